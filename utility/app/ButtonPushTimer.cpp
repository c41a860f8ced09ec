/*
 * Answers or hides a window when a one-shot timer fires. Init stores the period, and in its longer
 * form the window and the answer to give, and leaves the timer off; Start arms it, Stop disarms
 * it, and Event_Action acts on the window.
 */
#include "utility/app/ButtonPushTimer.h"

#include "utility/app/AlertDialog.h"
#include "utility/app/SplashScreen.h"
#include "utility/app/UtilityApp.h"

ButtonPushTimer::ButtonPushTimer()
{
    mTimer.setAction([this] { Event_Action(); });
}

ButtonPushTimer::ButtonPushTimer(QWidget* window, std::int64_t period) : ButtonPushTimer()
{
    ReportingFailures(fMyModuleNumber, 1, [&] {
        fWindow = window;
        Init(period);
    });
}

void ButtonPushTimer::Init(std::int64_t period)
{
    ReportingFailures(fMyModuleNumber, 2, [&] {
        // Switched off first, so a new period never applies to a pending shot; Start must be
        // called again.
        mTimer.setMode(qtimer::Timer::Mode::Off);
        fPeriod = period;
        mTimer.setPeriod(period);
    });
}

void ButtonPushTimer::Init(QWidget* window, std::int64_t period, bool answerCancel)
{
    ReportingFailures(fMyModuleNumber, 22, [&] {
        fWindow = window;
        fAnswerCancel = answerCancel;
        Init(period);
    });
}

void ButtonPushTimer::Start()
{
    ReportingFailures(fMyModuleNumber, 3, [&] { mTimer.setMode(qtimer::Timer::Mode::Single); });
}

void ButtonPushTimer::Stop()
{
    ReportingFailures(fMyModuleNumber, 4, [&] { mTimer.setMode(qtimer::Timer::Mode::Off); });
}

void ButtonPushTimer::Event_Action()
{
    ReportingFailures(fMyModuleNumber, 5, [&] {
        // fWindow is a QPointer and turns null when the window is deleted, so a late firing
        // matches neither cast and does nothing.
        if (auto* about = qobject_cast<SplashScreen*>(fWindow.data()))
            about->Dispose();
        else if (auto* alert = qobject_cast<AlertDialog*>(fWindow.data()))
            alert->DisposeFromButton(fAnswerCancel);
    });
}
