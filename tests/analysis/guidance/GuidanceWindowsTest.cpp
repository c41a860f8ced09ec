// The guidance, patch and target windows as the user sees them: their places on
// the measured display, their texts, their keys, and the reference choice.
#include "tests/analysis/guidance/GuidanceHarness.h"

#include "analysis/guidance/wndCalibrationAccuracy.h"
#include "analysis/guidance/wndCalibrationProgress.h"
#include "analysis/guidance/wndNext.h"
#include "analysis/guidance/wndNextUniformityResult.h"
#include "analysis/guidance/wndOSDSettings.h"
#include "analysis/guidance/wndPatch.h"
#include "analysis/guidance/wndPlaceSensor.h"
#include "analysis/guidance/wndPlaceSensorToMeasureUniformity.h"
#include "analysis/guidance/wndProgress.h"
#include "analysis/guidance/wndTarget.h"
#include "analysis/measure/Task.h"
#include "analysis/state/globals.h"
#include "analysis/state/ProgramUtilities.h"
#include "shared/ui/MessageBox.h"

#include <QDir>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QStyleHints>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace guidancetest;
using testsupport::Window;
using testsupport::WindowDriver;

namespace {

// The tests work on process-wide state: the shared windows behind Instance(), the window set of
// measure::Windows() and globals::currentthread. CloseAll runs after each test, also when an
// ASSERT has left the body early, so windows opened by one test are not left for the next to find.
class GuidanceWindows : public ::testing::Test {
protected:
    void TearDown() override { CloseAll(); }
};

// The guidance window's place: one eighth into the free space of the display.
QPoint EighthIn(const qdisplay::Rect& b, int w, int h)
{
    // Integer division drops the remainder. On a 1920 by 1080 display at the origin, a 464 by 180
    // window gets x = 1456 / 8 = 182 and y = 900 / 8 = 112. The display's own origin is added, so
    // the place also holds on a display that does not start at 0, 0.
    return QPoint(b.x + (b.width - w) / 8, b.y + (b.height - h) / 8);
}

} // namespace

TEST_F(GuidanceWindows, EachWindowStandsOnTheMeasuredDisplayWithItsTexts)
{
    Reset();
    const qdisplay::Rect b = DisplayBounds();
    // Set before the windows are shown, because the prompts choose their Cancel button by the
    // running test. With 1, the OSD prompt has to hide its Cancel, which the last check relies on.
    globals::currentthread = 1;
    wndPlaceSensor::Instance().show();
    wndNext::Instance().show();
    wndProgress::Instance().show();
    wndCalibrationProgress::Instance().show();
    wndOSDSettings::Instance().show();
    wndPlaceSensorToMeasureUniformity::Instance().show();
    const QString title = globals::GetApplicationName() + " " + Utils::GetApplicationVersion();
    // A null button marks a window whose button is not checked; its caption and rectangle are then
    // ignored. Button rectangles are relative to the window, while the window's own place is in
    // display coordinates.
    const struct {
        const char* window;
        const char* label;
        const char* text;
        const char* button;
        const char* caption;
        QRect buttonRect;
    } cases[] = {
        {"wndPlaceSensor", "StaticText1", "Place the sensor on the target and click the OK button.",
         "cmdOKforMeasurement", "OK", QRect(338, 135, 99, 22)},
        {"wndNext", "StaticText1", "Measurement completed. Click Next to continue.", "Print", "Next",
         QRect(322, 135, 115, 22)},
        {"wndProgress", "StaticText1", "Measurements in progress...", "Cancel", "Cancel", QRect(322, 138, 115, 22)},
        {"wndCalibrationProgress", "StaticText1", "Sensor calibration is in progress, please wait...", nullptr, nullptr,
         {}},
        {"wndOSDSettings", "lbText", "Set the OSD setting as in the display and click Measure.", "Measure", "Measure",
         QRect(195, 138, 115, 22)},
        {"wndPlaceSensorToMeasureUniformity", "StaticText1",
         "To measure screen uniformity of the display, place the sensor on the Target white patch and click Measure.",
         "Cancel", "Cancel", QRect(322, 138, 115, 22)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.window);
        Window w = WindowDriver::find(c.window);
        // One size serves all six windows, so their places coincide too, and the expected
        // rectangle depends on the display alone.
        EXPECT_EQ(w.geometry(), QRect(EighthIn(b, 464, 180), QSize(464, 180)));
        EXPECT_EQ(w.title(), title);
        EXPECT_EQ(w.text(c.label), c.text);
        EXPECT_EQ(w.textColor(c.label), QColor(0, 0, 0));
        EXPECT_EQ(w.geometryOf("AlertCanvas"), QRect(30, 26, 64, 64));
        if (c.button != nullptr) {
            EXPECT_EQ(w.text(c.button), c.caption);
            EXPECT_EQ(w.geometryOf(c.button), c.buttonRect);
        }
    }
    EXPECT_FALSE(WindowDriver::find("wndOSDSettings").isShown("Cancel")) << "offered only to test 4";
}

TEST_F(GuidanceWindows, EveryControlSitsWhereItsLayoutPutsIt)
{
    Reset();
    globals::currentthread = 4; // both Cancel buttons of the prompts that depend on it are shown
    // ShowColorAccuracyChoice opens its window only if the data directory has a Tarsel folder; an
    // empty one is enough. The folder is asserted before the variable is set, so a failure there
    // cannot leave QUELLO_DATA_DIR behind for later tests.
    QTemporaryDir data;
    ASSERT_TRUE(QDir(data.path()).mkpath("Tarsel"));
    qputenv("QUELLO_DATA_DIR", data.path().toLocal8Bit());
    wndPlaceSensor::Instance().show();
    wndNext::Instance().show();
    wndProgress::Instance().show();
    wndCalibrationProgress::Instance().show();
    wndOSDSettings::Instance().show();
    wndPlaceSensorToMeasureUniformity::Instance().show();
    guidance::ShowColorAccuracyChoice();
    // The review is made with new and not through a shared instance. It is given up by the press
    // on its Cancel at the end of the test, so the pointer must not be used or deleted after that.
    auto* review = new wndNextUniformityResult();
    review->show();
    qunsetenv("QUELLO_DATA_DIR");
    const struct {
        const char* window;
        const char* control;
        QRect geometry;
    } cases[] = {
        {"wndPlaceSensor", "StaticText1", QRect(115, 26, 318, 46)},
        {"wndNext", "StaticText1", QRect(115, 26, 316, 34)},
        {"wndProgress", "StaticText1", QRect(115, 26, 318, 46)},
        {"wndCalibrationProgress", "StaticText1", QRect(117, 26, 318, 46)},
        {"wndCalibrationProgress", "AlertCanvas", QRect(30, 26, 64, 64)},
        {"wndOSDSettings", "lbText", QRect(115, 26, 318, 51)},
        {"wndOSDSettings", "Cancel", QRect(322, 138, 115, 22)},
        {"wndPlaceSensorToMeasureUniformity", "StaticText1", QRect(115, 26, 318, 71)},
        {"wndPlaceSensorToMeasureUniformity", "Measure", QRect(195, 138, 115, 22)},
        {"wndNextUniformityResult", "UniformityText", QRect(115, 26, 295, 71)},
        {"wndNextUniformityResult", "Cancel", QRect(293, 105, 115, 22)},
        {"wndNextUniformityResult", "AlertCanvas", QRect(30, 26, 64, 64)},
        {"wndCalibrationAccuracy", "mSelectFile", QRect(115, 60, 166, 20)},
        {"wndCalibrationAccuracy", "Cancel", QRect(194, 135, 115, 22)},
        {"wndCalibrationAccuracy", "cmdOKforMeasurement", QRect(321, 135, 116, 22)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.window) + "." + c.control);
        EXPECT_EQ(WindowDriver::find(c.window).geometryOf(c.control), c.geometry);
    }
    // The review is smaller than the 464 by 180 of the other windows, and its button named Cancel
    // carries the caption Next. Look it up by the control name, not by what the user reads.
    EXPECT_EQ(WindowDriver::find("wndNextUniformityResult").geometry().size(), QSize(435, 150));
    EXPECT_EQ(WindowDriver::find("wndNextUniformityResult").text("Cancel"), "Next");
    EXPECT_EQ(WindowDriver::find("wndCalibrationAccuracy").geometry().size(), QSize(464, 180));

    // The one resizable window keeps its buttons at the bottom right and its
    // prompt at the top left.
    wndPlaceSensorToMeasureUniformity& prompt = wndPlaceSensorToMeasureUniformity::Instance();
    // Growing from 464 by 180 to 600 by 260 adds 136 across and 80 down. Measure therefore moves
    // from 195, 138 to 331, 218 and Cancel from 322, 138 to 458, 218, both at their old size,
    // while the prompt text keeps its rectangle.
    prompt.resize(600, 260);
    Window grown = WindowDriver::find("wndPlaceSensorToMeasureUniformity");
    EXPECT_EQ(grown.geometryOf("Measure"), QRect(331, 218, 115, 22));
    EXPECT_EQ(grown.geometryOf("Cancel"), QRect(458, 218, 115, 22));
    EXPECT_EQ(grown.geometryOf("StaticText1"), QRect(115, 26, 318, 71));

    // Answering the review is also what frees it: the deletion is carried out while events are
    // processed, so the call after the press is part of the cleanup.
    WindowDriver::find("wndNextUniformityResult").press("Cancel");
    WindowDriver::processEvents();
}

TEST_F(GuidanceWindows, ReturnPushesTheDefaultButtonAndEscapeNeverAnswers)
{
    TestRun run = Reset();
    globals::currentthread = 3; // OK resumes nothing
    wndPlaceSensor::Instance().show();
    Window place = WindowDriver::find("wndPlaceSensor");
    // Without Cancel, Escape asks whether to stop the tests; the answer here is no
    // Yes, so the prompt stays.
    place.pressEscape();
    WindowDriver::processEvents();
    // Comparing the whole list checks the count as well as the text: a second question, or another
    // message before it, would fail here.
    EXPECT_EQ(run.messages, std::vector<QString>{guidance::StopTestsQuestion()});
    EXPECT_TRUE(WindowDriver::tryFind("wndPlaceSensor"));
    place.pressReturn();
    WindowDriver::processEvents();
    EXPECT_FALSE(WindowDriver::tryFind("wndPlaceSensor")) << "Return pushed OK, which closes the window";

    // The progress window has no default button: Return pushes nothing. Escape is
    // its Cancel, which ends the run on the start page.
    wndProgress::Instance().show();
    Window progress = WindowDriver::find("wndProgress");
    progress.pressReturn();
    WindowDriver::processEvents();
    EXPECT_TRUE(WindowDriver::tryFind("wndProgress")) << "no default button";
    // The page reads -1 as long as nothing has sent the main window to a page. Checking it before
    // Escape shows that the later 0, the start page, comes from Escape and not from the Return
    // before it.
    EXPECT_EQ(run.main.page, -1);
    progress.pressEscape();
    WindowDriver::processEvents();
    EXPECT_FALSE(WindowDriver::tryFind("wndProgress"));
    EXPECT_EQ(run.main.page, 0);
    EXPECT_TRUE(measure::StopThread());

    // A closed shared window comes back as a new one, opened again.
    wndPlaceSensor* first = &wndPlaceSensor::Instance();
    wndPlaceSensor::CloseInstance();
    // Existing() reports the window without making one, whereas Instance() makes it on demand, so
    // this check has to come first. The old address is not compared with the new one: freed memory
    // may be handed out again, and equal addresses would prove nothing.
    EXPECT_EQ(wndPlaceSensor::Existing(), nullptr);
    EXPECT_NE(&wndPlaceSensor::Instance(), nullptr);
    (void)first;
}

// A guidance window takes a key or a press only when it was made for it: not a
// held key's repeat, nothing sent to it once it has gone, and not the second click
// of a double click whose first was made before the window was shown (the reviews
// come one after the other in one place). The server's times are milliseconds.
TEST_F(GuidanceWindows, AWindowIsAnsweredOnlyByInputMadeForItWhileShown)
{
    Reset();
    // Taken from the platform's style hints, so the click times below follow whatever interval is
    // in force instead of assuming one.
    const int doubleClick = QGuiApplication::styleHints()->mouseDoubleClickInterval();
    // sendEvent delivers at once and straight to the widget, past the window system. That lets the
    // cases reach a button whose window is already hidden, and lets them choose the repeat flag
    // and the time freely.
    const auto returnKey = [](QWidget* to, bool repeat, ulong time) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"), repeat);
        press.setTimestamp(time);
        QCoreApplication::sendEvent(to, &press);
    };
    const auto click = [](QWidget* to, ulong time) {
        const QPoint at(to->width() / 2, to->height() / 2);
        // A push button acts on the release, so both halves are sent with the same time. The
        // release reports no buttons held, as a real one does after the single pressed button goes
        // up.
        for (const QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
            QMouseEvent event(type, at, to->mapToGlobal(at), Qt::LeftButton,
                              type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
            event.setTimestamp(time);
            QCoreApplication::sendEvent(to, &event);
        }
    };
    QWidget elsewhere;
    const ulong before = 100000;
    // With an interval of 400 ms, the earlier click is at 100000. One at 100200 is still its
    // second half and is refused; one at 100400 counts as new, so the limit itself is already
    // accepted. The first row's Return carries time 0 and must still be taken: the double-click
    // rule is about clicks, not keys.
    const struct {
        const char* what;
        std::function<void(wndNextUniformityResult&)> input;
        bool answered;
    } cases[] = {
        {"a Return", [&](wndNextUniformityResult& r) { returnKey(r.Cancel, false, 0); }, true},
        {"a held Return's repeat", [&](wndNextUniformityResult& r) { returnKey(r.Cancel, true, 0); }, false},
        {"a Return once it has gone", [&](wndNextUniformityResult& r) { r.hide(); returnKey(r.Cancel, false, 0); }, false},
        {"a click once it has gone", [&](wndNextUniformityResult& r) { r.hide(); click(r.Cancel, 0); }, false},
        {"the second click of a double click begun before it",
         [&](wndNextUniformityResult& r) { click(r.Cancel, before + ulong(doubleClick) / 2); }, false},
        {"a click a double-click time after the one before it",
         [&](wndNextUniformityResult& r) { click(r.Cancel, before + ulong(doubleClick)); }, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The earlier click goes to another widget and comes before the review exists. Made after
        // show(), it would no longer stand for a click begun before the window.
        click(&elsewhere, before);
        // QPointer turns null when the review is destroyed, which is how the test sees that Next
        // was taken. A refused input leaves the review alive, and the delete at the end of the
        // loop removes it; after an accepted one that delete gets null and does nothing.
        QPointer<wndNextUniformityResult> review = new wndNextUniformityResult();
        review->show();
        c.input(*review);
        WindowDriver::processEvents();
        EXPECT_EQ(review.isNull(), c.answered) << "Next took it";
        delete review.data();
    }
}

TEST_F(GuidanceWindows, ProgressCancelFollowsTheRunningTestAlsoInAKeptWindow)
{
    Reset();
    const struct {
        std::int64_t thread;
        // The two buttons are opposites in every row: test 4 has Cancel on the prompt, the others
        // on the progress window. The order goes 4, 5, 4 so that one kept window has to both gain
        // and lose its button; a choice made once at creation would fail on the second row.
        bool progressCancel;
        bool promptCancel;
    } cases[] = {{4, false, true}, {5, true, false}, {4, false, true}, {6, true, false}, {1, true, false}};
    measure::TestWindows& windows = measure::Windows();
    for (const auto& c : cases) {
        globals::currentthread = c.thread;
        windows.ProgressShow();
        EXPECT_EQ(WindowDriver::find("wndProgress").isShown("Cancel"), c.progressCancel) << c.thread;
        // Nothing here calls show() on the prompt, so UpdateCancel alone has to bring the button
        // in line with the current test.
        wndOSDSettings::Instance().UpdateCancel();
        EXPECT_EQ(Window(&wndOSDSettings::Instance()).isShown("Cancel"), c.promptCancel) << c.thread;
    }
}

TEST_F(GuidanceWindows, PatchAndTargetCoverTheMeasuredDisplay)
{
    Reset();
    const qdisplay::Rect b = DisplayBounds();
    measure::TestWindows& windows = measure::Windows();
    windows.TargetShow();
    Window target = WindowDriver::find("wndTarget");
    EXPECT_EQ(target.geometry(), QRect(b.x, b.y, b.width, b.height));
    // The origin is relative to the window, so the display's position does not enter. Halving is
    // in whole pixels: a free space of 101 gives an offset of 50.
    EXPECT_EQ(wndTarget::Existing()->OutlineOrigin(),
              QPoint((b.width - guidance::QuelloOutline().width()) / 2, (b.height - guidance::QuelloOutline().height()) / 2));
    const QImage shot = target.grab();
    EXPECT_EQ(QColor(shot.pixel(2, 2)), QColor(Qt::black));

    measure::PatchWindow& patch = windows.Patch();
    patch.Show();
    // The properties are set after Show(), so Refresh has to follow them before anything is
    // grabbed or compared.
    patch.checkboard = true;
    patch.patchcolorNS = {patch.m_colorspace(), 1, 1, 1, 1};
    patch.Refresh(true);
    Window shown = WindowDriver::find("wndPatch");
    EXPECT_EQ(shown.geometry(), QRect(b.x, b.y, b.width, b.height));
    EXPECT_EQ(patch.Bounds(), b);
    // What the window painted and what it told the virtual display agree.
    const QImage pixels = shown.grab();
    qdisplay::VirtualWorld& world = measuretest::World::Get().world();
    // The points are the centre, a point a sixth of the way down and one near the corner; on 1920
    // by 1080 these are 960, 540 and 960, 180 and 5, 5. The grab is indexed from the window's
    // corner, the virtual display from its own coordinates, hence the added b.x and b.y.
    for (const QPoint at : {QPoint(b.width / 2, b.height / 2), QPoint(b.width / 2, b.height / 6), QPoint(5, 5)}) {
        const QColor painted(pixels.pixel(at));
        const auto told = world.shownColorAt(measuretest::World::Get().display().id, b.x + at.x(), b.y + at.y());
        EXPECT_EQ((std::array<int, 3>{painted.red(), painted.green(), painted.blue()}), told) << at.x() << "," << at.y();
    }
    patch.Close();
    EXPECT_FALSE(patch.checkboard) << "a closed window's properties start afresh";
    EXPECT_EQ(patch.patchline, 3);
    // Closing must also be told to the virtual display, which shows black again where the patch
    // was. Otherwise a later simulated reading could still see the old colour.
    EXPECT_EQ(world.shownColorAt(measuretest::World::Get().display().id, b.x + b.width / 2.0, b.y + b.height / 2.0),
              (std::array<int, 3>{0, 0, 0}));
}

TEST_F(GuidanceWindows, ReferenceChoiceListsTextFilesInAnyCaseAndInsistsOnAChoice)
{
    TestRun run = Reset();
    QTemporaryDir data;
    const QString folder = data.filePath("Tarsel");
    ASSERT_TRUE(QDir().mkpath(folder));
    // The names probe the ending: case does not matter, but the dot does, so "txt" and "notxt" are
    // left out while ".txt", with nothing before the dot, is listed.
    for (const char* name : {"a.txt", "B.TXT", "c.csv", "txt", "notxt", ".txt"}) {
        QFile file(QDir(folder).filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    QStringList names;
    ASSERT_TRUE(wndCalibrationAccuracy::ReferenceFiles(folder, names));
    // The default sort goes by character code: the dot comes before capitals, and capitals before
    // small letters. That gives .txt, B.TXT, a.txt and makes the check independent of the order in
    // which the folder is read.
    names.sort();
    EXPECT_EQ(names, (QStringList{".txt", "B.TXT", "a.txt"}));
    // A missing folder is a failure, unlike one without matching files; the two lead to different
    // behaviour below, a message and no window against an open window that refuses OK.
    EXPECT_FALSE(wndCalibrationAccuracy::ReferenceFiles(data.filePath("missing"), names));

    // An empty folder: OK refuses and the window stays.
    QTemporaryDir empty;
    ASSERT_TRUE(QDir(empty.path()).mkpath("Tarsel"));
    qputenv("QUELLO_DATA_DIR", empty.path().toLocal8Bit());
    guidance::ShowColorAccuracyChoice();
    Window choice = WindowDriver::find("wndCalibrationAccuracy");
    EXPECT_EQ(choice.text("StaticText1"), "Select file with measurements in the list below:");
    choice.press("cmdOKforMeasurement");
    EXPECT_EQ(run.messages, std::vector<QString>{"You should select the file"});
    EXPECT_TRUE(WindowDriver::tryFind("wndCalibrationAccuracy"));
    // Cancel asks whether to stop the tests, whose earlier results the stop
    // drops: No keeps the choice and the target; Yes goes to the start page with
    // the main window shown and the target gone.
    measure::Windows().TargetShow();
    run.main.page = -1;
    // Answers are taken from the front, one per question, and once they run out the handler says
    // No. An unexpected third question would thus not stop the tests again, but would show up in
    // the count of asked.
    std::vector<int> answers{qui::kMsgNo, qui::kMsgYes};
    std::vector<QString> asked;
    {
        // While this handler is in scope the questions go to asked and not to run.messages. Both
        // vectors are declared outside the block because the handler holds references to them and
        // asked is read after it.
        const qui::ScopedMsgBoxHandler questions([&](const QString& message, int, const QString&) {
            asked.push_back(message);
            const int answer = answers.empty() ? int(qui::kMsgNo) : answers.front();
            if (!answers.empty())
                answers.erase(answers.begin());
            return answer;
        });
        choice.press("Cancel");
        WindowDriver::processEvents();
        EXPECT_TRUE(WindowDriver::tryFind("wndCalibrationAccuracy")) << "No keeps the choice open";
        EXPECT_TRUE(WindowDriver::tryFind("wndTarget")) << "No keeps the target";
        EXPECT_EQ(run.main.page, -1) << "No leaves the run where it was";
        choice.press("Cancel");
        WindowDriver::processEvents();
    }
    EXPECT_EQ(asked, std::vector<QString>(2, guidance::StopTestsQuestion()));
    EXPECT_EQ(run.main.page, 0);
    EXPECT_TRUE(run.main.visible);
    EXPECT_FALSE(WindowDriver::tryFind("wndCalibrationAccuracy"));
    EXPECT_FALSE(WindowDriver::tryFind("wndTarget"));

    // A missing folder: the message once, the start page, no window.
    run.messages.clear();
    run.main.page = -1;
    qputenv("QUELLO_DATA_DIR", data.filePath("nowhere").toLocal8Bit());
    // The target is put up and confirmed first; otherwise its absence at the end would hold even
    // if the failure path left it alone.
    measure::Windows().TargetShow();
    ASSERT_TRUE(WindowDriver::tryFind("wndTarget"));
    guidance::ShowColorAccuracyChoice();
    WindowDriver::processEvents();
    qunsetenv("QUELLO_DATA_DIR");
    // The text names '/Data/Tarsel' although the folder looked for lies under the temporary
    // directory, and it ends in a space. The comparison is exact, so both belong to the expected
    // message.
    EXPECT_EQ(run.messages, std::vector<QString>{"Can't find folder '/Data/Tarsel' "});
    EXPECT_EQ(run.main.page, 0);
    EXPECT_FALSE(WindowDriver::tryFind("wndCalibrationAccuracy"));
    EXPECT_FALSE(WindowDriver::tryFind("wndTarget")) << "the target does not stay over the display";
}

TEST_F(GuidanceWindows, SensorPictureIsShownWholeInItsBox)
{
    Reset();
    globals::currentthread = 1;
    wndPlaceSensor::Instance().show();
    Window w = WindowDriver::find("wndPlaceSensor");
    const QRect box = w.geometryOf("AlertCanvas");
    ASSERT_EQ(box.size(), QSize(64, 64));
    // The sensor's ring stands as far inside the box on the right and at the
    // bottom as on the left and at the top: nothing of it is cut.
    const QImage shown = w.control("AlertCanvas")->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const QRgb back = shown.pixel(0, 0);
    // Starts as a null rectangle, which a union ignores, so it grows into the bounding box of the
    // pixels that differ from the corner's colour. The corner must therefore be background.
    QRect ink;
    for (int y = 0; y < shown.height(); ++y)
        for (int x = 0; x < shown.width(); ++x)
            if (shown.pixel(x, y) != back)
                ink |= QRect(x, y, 1, 1);
    ASSERT_FALSE(ink.isEmpty());
    EXPECT_GE(ink.left(), 2);
    // right() is the last column inside the rectangle, hence the extra 1: ink from column 4 to 59
    // in a width of 64 leaves 64 - 1 - 59 = 4 on the right. A picture cut at the right edge would
    // leave 0 there against at least 2 on the left, beyond the tolerance of one pixel.
    EXPECT_NEAR(shown.width() - 1 - ink.right(), ink.left(), 1);
    EXPECT_NEAR(shown.height() - 1 - ink.bottom(), ink.top(), 1);
}
