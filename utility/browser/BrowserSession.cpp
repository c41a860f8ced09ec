/*
 * Holds the one table of replaceable functions through which the profile browser reaches the rest
 * of the utility. services() hands out a reference to it, so an entry assigned there takes effect
 * for every later caller. resetServices() assigns fresh defaults into the same object, which keeps
 * references already held valid. The sort-direction pair converts between a stored integer and the
 * list's enum.
 */
#include "utility/browser/BrowserSession.h"

#include "utility/app/UtilityApp.h"
#include "utility/state/Globals.h"

#include "platform/sync/NamedMutex.h"
#include "shared/settings/QCU_Prefs.h"

#include <QApplication>
#include <QFileDialog>

namespace ProfileBrowser {

namespace {

BrowserServices defaultServices()
{
    BrowserServices s;
    s.MerloIsRunning = [] { return qsync::NamedMutex::isLockedElsewhere("QuelloC"); };
    s.TarselIsRunning = [] { return qsync::NamedMutex::isLockedElsewhere("QuelloCTarsel"); };
    s.DoTextPrompt = [](const QString& prompt, bool withCancel, int screen) {
        return App().DoTextPrompt(prompt, withCancel, screen);
    };
    s.DoTextPromptWithReply = [](const QString& prompt, QString& reply, bool withCancel, int screen) {
        return App().DoTextPromptWithReply(prompt, reply, withCancel, screen);
    };
    s.DoAlert = [](const QString& text, bool dontShowAgain, bool withCancel, bool autoDismiss) {
        return App().DoAlert(text, dontShowAgain, withCancel, autoDismiss);
    };
    s.SaveAsDialog = [](const QString& suggestedName, const QString& title, const QString& folder) {
        return QFileDialog::getSaveFileName(nullptr, title, folder + QLatin1Char('/') + suggestedName,
                                            QStringLiteral("CUBE (*.cube)"));
    };
    // Does nothing, yet must be set: calling an empty std::function throws.
    s.MonitorMonitorsUpdate = [] {};
    s.MouseDown = [] { return QApplication::mouseButtons() != Qt::NoButton; };
    s.Read3DLutSettings = [](UtilityApp& app) {
        QCU_Prefs* prefs = Globals::gPrefs.get();
        // Without a preferences object the five fields keep the values they had.
        if (!prefs)
            return;
        app.f3DLutRes = prefs->GetValueInteger(QStringLiteral("lutRes"));
        app.f3DLutColorSpace = prefs->GetValueInteger(QStringLiteral("lutColorSpace"));
        app.f3DLutUseCalibrationLUTs = prefs->GetValueBoolean(QStringLiteral("lutUseCalibration"));
        app.f3DLutUseLightnessMapping = prefs->GetValueBoolean(QStringLiteral("lutUseLightness"));
        app.f3DLutChromaPercent = prefs->GetValueInteger(QStringLiteral("lutChromaPercent"));
    };
    return s;
}

BrowserServices& servicesObject()
{
    // Built at the first call, not at program start.
    static BrowserServices s = defaultServices();
    return s;
}

} // namespace

BrowserServices& services() { return servicesObject(); }

void resetServices() { servicesObject() = defaultServices(); }

SortDirection sortDirectionOf(std::int64_t value)
{
    // Only the sign counts: 5 gives Ascending, -5 Descending, 0 None.
    return value > 0 ? SortDirection::Ascending : value < 0 ? SortDirection::Descending : SortDirection::None;
}

// The value survives a round trip only while Ascending is above zero, Descending below it and None
// zero.
std::int64_t sortDirectionValue(SortDirection direction) { return std::int64_t(direction); }

} // namespace ProfileBrowser
