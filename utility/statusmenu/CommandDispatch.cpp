#include "utility/statusmenu/CommandDispatch.h"

#include "utility/app/UtilityApp.h"
#include "utility/state/Globals.h"
#include "utility/texts/UtilityTexts.h"

namespace statusmenu {

namespace {

template <class F, class... A>
void Run(const F& action, A&&... args)
{
    if (action)
        action(std::forward<A>(args)...);
}

// Commands that may run while another program of the suite runs.
bool AllowedWhileSuiteRuns(std::int64_t tag)
{
    switch (tag) {
    case kTagExplainStatus:
    case kTagPreferences:
    case kTagAbout:
    case kTagRoomLight:
    case kTagProfileManagement:
    case kTagWhatsNew:
    case kTagQuit:
        return true;
    default:
        return false;
    }
}

} // namespace

void DoHandleQuelloCMenu(UtilityApp& app, const CommandActions& actions, const OneClickTags& tags, std::int64_t tag,
                         const QString& title)
{
    const bool wasHidden = !app.IsMyProcessVisible();
    if (app.fQuitting)
        return;
    (void)title; // the one-click name comes from the menu's own list, not the title
    if (tag == kTagAbout) {
        Run(actions.activate);
        Run(actions.about);
    } else if (tag == kTagPreferences) {
        Run(actions.activate);
        Run(actions.preferences);
    } else if (tag == kTagStartupLUTs) {
        Run(actions.loadAllLUTs, true);
    } else if (tag == kTagLoadLUTs) {
        Run(actions.loadAllLUTs, false);
    } else if (tag == kTagClearLUTs) {
        Run(actions.clearAllLUTs);
    } else if (tag == kTagExplainStatus) {
        Run(actions.activate);
        Run(actions.status);
    } else if (tag == kTagRoomLight) {
        Run(actions.roomLight);
    } else if (tag == kTagLaunch) {
        Run(actions.launchMain);
    } else if (tag == kTagQuit) {
        Run(actions.activate);
        // DoAlert answers whether the user cancelled. The confirmation's automatic
        // dismissal answers Cancel here: the utility never quits unasked.
        const bool cancelled = app.DoAlert(UtilityStrings::kQuitConfirm(), false, true, true, true);
        if (!cancelled)
            app.DoQuit(QString());
    } else if (tag >= tags.firstCalibrate && tag <= tags.lastCalibrate) {
        Run(actions.oneClickCalibrate, tag - tags.firstCalibrate);
    } else if (tag >= tags.firstRecalibrate && tag <= tags.lastRecalibrate) {
        Run(actions.oneClickRecalibrate, tag - tags.firstRecalibrate);
    } else if (tag == kTagProfileManagement) {
        Run(actions.activate);
        Run(actions.profileManagement);
    } else if (tag == kTagWhatsNew) {
        Run(actions.activate);
        Run(actions.whatsNew);
    } else if (Globals::DEBUG_) {
        Run(actions.messageBox, QStringLiteral("UtilityApp.DoHandleQuelloCMenu-unknown command ") + QString::number(tag));
    }
    if (wasHidden)
        app.DoSetVisibility(false);
}

CommandTimer::CommandTimer(UtilityApp& app, CommandActions actions, const OneClickTags& tags)
    : mApp(app), mActions(std::move(actions)), mTags(tags)
{
    mTimer.setAction([this] { Event_Action(); });
}

void CommandTimer::Start(std::int64_t periodMs, std::int64_t tag, const QString& title)
{
    fCommand = tag;
    fTitle = title;
    mTimer.setMode(qtimer::Timer::Mode::Single);
    mTimer.setPeriod(periodMs);
}

void CommandTimer::Event_Action()
{
    mTimer.setMode(qtimer::Timer::Mode::Off);
    if (Globals::DEBUG_)
        Globals::BugSpeak(QStringLiteral("Command"));
    if (Globals::gPlaySounds)
        Globals::PlayClick();
    bool suiteRuns = mActions.merloRunning && mActions.merloRunning();
    if (!suiteRuns)
        suiteRuns = mActions.tarselRunning && mActions.tarselRunning();
    if (suiteRuns && !AllowedWhileSuiteRuns(fCommand))
        return;
    if (!Globals::gSemaphore)
        return;
    const bool taken = Globals::gSemaphore->TrySignal();
    // A command holding the semaphore is the window the user has open (the profile
    // browser, the settings dialog, an alert) or a job waiting on its alert: Quit
    // ends them all and needs nothing the semaphore guards. A second Quit while the
    // first one asks is dropped, so that one answer decides.
    if (!taken && (fCommand != kTagQuit || mRunning == kTagQuit))
        return;
    const std::int64_t outer = mRunning;
    mRunning = fCommand;
    DoHandleQuelloCMenu(mApp, mActions, mTags, fCommand, fTitle);
    mRunning = outer;
    if (taken)
        Globals::gSemaphore->Release();
}

} // namespace statusmenu
