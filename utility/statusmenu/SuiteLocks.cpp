#include "utility/statusmenu/SuiteLocks.h"

#include "platform/sync/NamedMutex.h"
#include "utility/app/UtilityApp.h"

#include <memory>

namespace statusmenu {

namespace {

bool Probe(std::unique_ptr<qsync::NamedMutex>& field, const char* name)
{
    field = std::make_unique<qsync::NamedMutex>(name);
    const bool free = field->tryLock();
    if (free)
        field->unlock();
    field.reset();
    return !free;
}

} // namespace

bool MerloIsRunning(UtilityApp& app)
{
    return Probe(app.fMutexMerlo, "QuelloC");
}

bool TarselIsRunning(UtilityApp& app)
{
    return Probe(app.fMutexTarsel, "QuelloCTarsel");
}

void SaveMerloStatus(UtilityApp& app, bool running)
{
    app.fSavedMerloStatus = running;
}

bool MerloStatusChanged(UtilityApp& app, bool& running)
{
    running = MerloIsRunning(app);
    return running != app.fSavedMerloStatus;
}

void DoMutexSetBusy(UtilityApp& app)
{
    app.fMutexBusy = std::make_unique<qsync::NamedMutex>("QuelloCBusy");
    if (app.fMutexBusy->tryLock()) {
        app.fMutexBusyEntered = true;
        return;
    }
    app.DoAlert(QStringLiteral("Tried to re-lock a busy Quello! Utility will now quit."), false, false, true);
    app.DoQuit(QString());
}

void DoMutexClearBusy(UtilityApp& app)
{
    if (!app.fMutexBusy || !app.fMutexBusyEntered)
        return;
    app.fMutexBusy->unlock();
    app.fMutexBusyEntered = false;
    app.fMutexBusy.reset();
}

} // namespace statusmenu
