#pragma once
// The analysis tests run through the real guidance and patch windows in the
// measurement tests' virtual world. The main window's side is a recording stand-in;
// message boxes are recorded instead of shown; the patch window's pauses run on a
// virtual timer service.

#include "analysis/guidance/GuidanceTestWindows.h"
#include "tests/analysis/measure/MeasureHarness.h"
#include "tests/support/WindowDriver.h"

#include <QString>

#include <functional>
#include <memory>
#include <vector>

namespace guidancetest {

class RecordingMain final : public guidance::MainWindowSide {
public:
    void MainShow() override { visible = true; log.push_back("main.show"); }
    void MainHide() override { visible = false; log.push_back("main.hide"); }
    void MainSetPage(int p) override { page = p; log.push_back("main.page " + std::to_string(p)); }
    void NextTest(int n) override
    {
        nextTests.push_back(n);
        if (onNextTest)
            onNextTest(n);
    }
    QString GammaPresetText() override { return gammaText; }
    void SetGammaPresetText(const QString& text) override { gammaText = text; }
    void FocusNewMeasurement() override {}
    int OSDRowCount() override { return int(osdRows.size()); }
    QString OSDRowText(int row) override { return osdRows.at(std::size_t(row)); }
    void ClearOSDRows() override { osdRows.clear(); }

    bool visible = true;
    int page = -1;
    std::vector<int> nextTests;
    QString gammaText;
    std::vector<QString> osdRows;
    std::vector<std::string> log;
    std::function<void(int)> onNextTest;
};

struct TestRun {
    measuretest::World& world;
    RecordingMain& main;
    std::vector<QString>& messages;
};

// A fresh world and windows for one test (see above). Closes what the previous
// test left open.
TestRun Reset();
// Closes every guidance window and deletes closed windows.
void CloseAll();
// The patch window's place and the measured display's bounds.
qdisplay::Rect DisplayBounds();

// Answers the next n showings of windows of that name by pressing a button; each
// answer may check the window first. A window that is hidden and shown again (the
// prompts the tests keep) counts as a new showing. Answers for several names run
// side by side; each name's answers run in order.
void AnswerEach(testsupport::WindowDriver& driver, const QString& window, const QString& button, int n,
                std::function<void(testsupport::Window&, int)> check = nullptr);
// Whether every answer queued through AnswerEach has run.
bool AllAnswered();
// Drops the answers still waiting.
void ForgetAnswers();

} // namespace guidancetest
