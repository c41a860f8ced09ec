/*
 * Runs the What's New check periodically and carries out the What's New command. The timer is
 * single-shot: each event either postpones itself or runs the check, notifies and starts the next
 * period, so every path has to end in Start. The dialog function shares the application's
 * fWhatsNew fields with it: once the user has been shown current news, it clears fWhatsNewShow,
 * which ends the notifications for that version.
 */
#include "utility/statusmenu/WhatsNewTimer.h"

#include "platform/launch/UserEnvironment.h"
#include "shared/settings/Preferences.h"
#include "utility/app/TextPromptWindow.h"
#include "utility/app/UtilityApp.h"
#include "utility/state/Globals.h"
#include "utility/statusmenu/UserNotifications.h"
#include "utility/statusmenu/WhatsNew.h"
#include "utility/texts/UtilityTexts.h"

#include <QLabel>
#include <QUrl>

namespace statusmenu {

namespace {

// 720 minutes, that is 12 hours or 43,200,000 ms.
constexpr std::int64_t kRegularPeriodMs = 720LL * 60 * 1000;
constexpr std::int64_t kPostponeMs = 60000;

} // namespace

WhatsNewTimer::WhatsNewTimer(UtilityApp& app, std::function<void()> check, std::function<bool()> merloRunning,
                             std::function<bool()> tarselRunning)
    : mApp(app), mCheck(std::move(check)), mMerloRunning(std::move(merloRunning)),
      mTarselRunning(std::move(tarselRunning))
{
    mTimer.setAction([this] { Event_Action(); });
    Stop();
    // The first event comes 15 seconds after creation, not after a full period.
    Start(15000);
}

void WhatsNewTimer::Start(std::int64_t periodMs)
{
    mTimer.setMode(qtimer::Timer::Mode::Single);
    mTimer.setPeriod(periodMs == -1 ? kRegularPeriodMs : periodMs);
}

void WhatsNewTimer::Event_Action()
{
    mTimer.setMode(qtimer::Timer::Mode::Off);
    if (Globals::DEBUG_ || Globals::gPlaySounds)
        Globals::PlayClick();
    bool suiteRuns = mMerloRunning && mMerloRunning();
    if (!suiteRuns)
        suiteRuns = mTarselRunning && mTarselRunning();
    if (suiteRuns || mApp.fDoingProfileManagement) {
        Start(kPostponeMs);
        return;
    }
    WhatsNewEvent();
}

void WhatsNewTimer::WhatsNewEvent()
{
    if (mCheck)
        mCheck();
    // The flag may also stem from the stored settings, so news can be announced even when the
    // fetch brought nothing.
    if (mApp.fWhatsNewShow)
        DoNotificationWhatsNew();
    Start(-1);
}

WhatsNewDialogServices DefaultWhatsNewDialogServices()
{
    WhatsNewDialogServices services;
    services.prompt = [](const QString& text, bool withCancel) {
        TextPromptWindow window(text, withCancel);
        // The server's text is shown as it is, never as markup.
        window.PromptText()->setTextFormat(Qt::PlainText);
        window.ShowModal();
        const bool cancelled = window.DidCancel();
        window.close();
        return cancelled;
    };
    services.openUrl = [](const QString& url) { qlaunch::openUrl(QUrl(url)); };
    return services;
}

void DoWhatsNewDialog(UtilityApp& app, Preferences& settings, const std::function<void()>& check,
                      const WhatsNewDialogServices& services)
{
    // Without a server there is nothing to fetch and nothing to ask about.
    if (!WhatsNewUrl(settings)) {
        app.DoAlert(QStringLiteral("There isn't any What's New information to show: no What's New server is set."),
                    false, false, true);
        return;
    }
    // Runs first, so that the fields read below are the newest to be had; a failed fetch leaves
    // the earlier ones.
    if (check)
        check();
    if (app.fWhatsNewURL.isEmpty()) {
        app.DoAlert(FennickStrings::kExtraWhatsNewNothingToShow(), false, false, true);
        return;
    }
    const bool expired = app.fWhatsNewExpired;
    const QString text = expired ? FennickStrings::kWhatsNewExpired() : app.fWhatsNewReason;
    // An expired notice is shown without Cancel and ends there: no address is opened and the
    // version is not marked as seen. Without a prompt hook the answer counts as cancelled.
    const bool cancelled = services.prompt ? services.prompt(text, !expired) : true;
    if (expired)
        return;
    if (!cancelled && MayOpenLearnMore(app.fWhatsNewURL) && services.openUrl)
        services.openUrl(app.fWhatsNewURL);
    // Reached after Cancel too: being shown the news counts, not opening the address. The version
    // is stored as well, so that a later Recompute, even after a restart, does not bring it back.
    app.fWhatsNewVersionLastSeen = app.fWhatsNewVersionCurrent;
    settings.SetValue(QStringLiteral("WhatsNewVersionLastSeen"), app.fWhatsNewVersionCurrent);
    app.fWhatsNewShow = false;
}

} // namespace statusmenu
