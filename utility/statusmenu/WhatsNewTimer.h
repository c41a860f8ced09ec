#pragma once
// The periodic What's New check and the What's New command.
//
// The timer checks 15 s after it is made and then every 720 minutes; while
// another program of the suite runs or the profile browser is open it looks
// again a minute later. It never takes the busy semaphore. A check that finds
// unseen news posts the What's New notification.
//
// The command shows the news text as plain text; Learn More opens the address
// only when it is an https:// URL (MayOpenLearnMore). Showing unexpired news
// marks its version as seen, whether or not the user cancelled.

#include "platform/timer/TimerService.h"
#include "utility/app/Subsystems.h"

#include <QString>

#include <functional>

class UtilityApp;
class Preferences;

namespace statusmenu {

class WhatsNewTimer final : public utility::SubsystemTimer {
public:
    // check runs DoWhatsNewCheck; the probes answer whether the suite's other
    // programs run. Arms itself for 15 s.
    WhatsNewTimer(UtilityApp& app, std::function<void()> check, std::function<bool()> merloRunning,
                  std::function<bool()> tarselRunning);
    // -1: the regular period of 720 minutes; otherwise a delay in milliseconds.
    void Start(std::int64_t periodMs) override;
    void Stop() override { mTimer.setMode(qtimer::Timer::Mode::Off); }
    bool IsRunning() const override { return mTimer.enabled(); }
    void Event_Action();
    void WhatsNewEvent();

private:
    UtilityApp& mApp;
    std::function<void()> mCheck;
    std::function<bool()> mMerloRunning;
    std::function<bool()> mTarselRunning;
    qtimer::Timer mTimer;
};

// What the command shows and opens; tests replace it.
struct WhatsNewDialogServices {
    // Shows the What's New prompt (Learn More and Cancel, or OK alone when
    // withCancel is False); answers whether the user cancelled.
    std::function<bool(const QString& prompt, bool withCancel)> prompt;
    std::function<void(const QString& url)> openUrl;
};
WhatsNewDialogServices DefaultWhatsNewDialogServices();

// UtilityApp.DoWhatsNewDialog; check runs DoWhatsNewCheck first. Without a
// What's New server set it only says so.
void DoWhatsNewDialog(UtilityApp& app, Preferences& settings, const std::function<void()>& check,
                      const WhatsNewDialogServices& services);

} // namespace statusmenu
