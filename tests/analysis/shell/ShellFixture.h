#pragma once
// The shell tests' process: a private world, the application object, and the
// application's quit request recorded instead of ending the test program.

#include "analysis/shell/App.h"
#include "analysis/state/globals.h"
#include "shared/ui/Theme.h"
#include "tests/support/PrivateWorld.h"
#include "tests/support/WindowDriver.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

// A main screen of the given rectangle for the life of a scope (the dialogs that
// centre themselves on the main screen read it).
class ScopedMainScreen {
public:
    explicit ScopedMainScreen(QRect screen) : previous_(qui::setMainScreenSource([screen] { return screen; })) {}
    ~ScopedMainScreen() { qui::setMainScreenSource(std::move(previous_)); }
    ScopedMainScreen(const ScopedMainScreen&) = delete;
    ScopedMainScreen& operator=(const ScopedMainScreen&) = delete;

private:
    qui::ScreenRectSource previous_;
};

class ShellTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        if (gRoot.empty())
            gRoot = testsupport::enterPrivateWorld("tarsel-shell");
        testsupport::ensureApplication();
    }

    void SetUp() override
    {
        App::ResetForTests();
        App::quitRequest = [this](int code) { quits.push_back(code); };
    }

    void TearDown() override
    {
        App::ResetForTests();
        globals::gNewPrefs.reset();
        globals::gQCU_Prefs.reset();
        globals::gGamma.reset();
        testsupport::WindowDriver::processEvents();
    }

    std::vector<int> quits;
    static inline std::string gRoot;
};
