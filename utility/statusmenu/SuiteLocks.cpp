#include "utility/statusmenu/SuiteLocks.h"

#include "platform/sync/NamedMutex.h"
#include "utility/app/UtilityApp.h"

#include <memory>

namespace statusmenu {

namespace {

// Only a program that holds its lock runs. A lock file that cannot be had (left by
// a run under another account) is no running program: counting it as one would
// hold back every curve reload for good.
bool Probe(std::unique_ptr<qsync::NamedMutex>& field, const char* name)
{
    field = std::make_unique<qsync::NamedMutex>(name);
    const qsync::NamedMutex::Entry entry = field->tryEnter();
    if (entry == qsync::NamedMutex::Entry::Entered)
        field->unlock();
    field.reset();
    return entry == qsync::NamedMutex::Entry::HeldElsewhere;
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
