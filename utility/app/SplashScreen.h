#pragma once
// The About box: a global floating window, 694 x 232, with the program's backdrop
// picture, a title of name and short version, and the copyright line. It hides
// itself after its delay, on a mouse press, at Escape, Return, Enter or Space, or
// with its close button. Its
// failures are reported with the module number 14.

#include "shared/ui/Window.h"

#include <cstdint>
#include <memory>

class ButtonPushTimer;
class QLabel;

class SplashScreen : public qui::Window {
    Q_OBJECT
public:
    SplashScreen(bool onStartup, bool showUserName, std::int64_t delay);
    ~SplashScreen() override;

    // Hides the window; it is not closed.
    void Dispose();

    QLabel* AppNameText() const { return mAppName; }
    QLabel* AllVersionText() const { return mAllVersion; }
    QLabel* MBS_Version() const { return mKitVersion; }
    QLabel* CopyrightText() const { return mCopyright; }
    ButtonPushTimer* DelayTimer() const { return fDelayTimer.get(); }

    std::int64_t fDelayTimeSecs = 0;
    std::int64_t fMyModuleNumber = 14;
    bool fOnStartup = false;
    bool fShowUserName = false;

protected:
    void Event_Close() override;
    bool Event_MouseDown(int x, int y) override;
    bool Event_KeyDown(const QString& key) override;
    void Event_Paint(QPainter& painter) override;

private:
    void OpenWindow();

    std::unique_ptr<ButtonPushTimer> fDelayTimer;
    QLabel* mAppName = nullptr;
    QLabel* mAllVersion = nullptr;
    QLabel* mKitVersion = nullptr;
    QLabel* mCopyright = nullptr;
};
