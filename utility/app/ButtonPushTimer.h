#pragma once
// The one-shot timer that answers an alert (as OK unless told otherwise) or hides the About box after a
// delay. Its failures are reported with the module number 10.

#include "platform/timer/TimerService.h"

#include <QPointer>
#include <QWidget>

#include <cstdint>

class ButtonPushTimer {
public:
    ButtonPushTimer();
    ButtonPushTimer(QWidget* window, std::int64_t period);

    void Init(std::int64_t period);
    // answerCancel: an alert is answered as Cancel instead of OK.
    void Init(QWidget* window, std::int64_t period, bool answerCancel = false);
    void Start();
    void Stop();
    // The firing: hides an About box, answers an alert, ignores anything else.
    void Event_Action();

    bool IsRunning() const { return mTimer.enabled(); }
    std::int64_t Period() const { return fPeriod; }
    QWidget* Window() const { return fWindow; }

    std::int64_t fMyModuleNumber = 10;

private:
    std::int64_t fPeriod = 0;
    bool fAnswerCancel = false;
    QPointer<QWidget> fWindow;
    qtimer::Timer mTimer;
};
