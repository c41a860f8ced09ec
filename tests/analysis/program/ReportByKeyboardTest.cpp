// The report window of the real program by the keyboard alone, as a user without
// a mouse has it: a saved run opened from the start page, then only keys. Ctrl+Tab,
// Ctrl+Shift+Tab, Ctrl+Page Down and Ctrl+Page Up go round the seven tabs; Tab
// reaches the tab bar, whose arrows, Home and End choose a tab, and the report,
// which the arrows, Page Down, End and Home scroll. What is checked is what the
// user sees: the chosen tab's colour and the report's pixels on the screen, and
// what a screen reader hears take the focus.
#include "tests/analysis/program/ProgramUnderTest.h"
#include "tests/support/ScreenReader.h"

#include <QFile>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace {

using namespace programtest;

const WindowMatch kMainWindow = Sized("the main window", layout::kMain.width(), layout::kMain.height());
const WindowMatch kReportWindow{"the report window", [](const XWindow& w) {
                                    return w.frame.width() >= 900 && w.frame.height() >= 600 &&
                                           w.frame.size() != layout::kMain;
                                }};
const WindowMatch kOpenDialog = Titled("the Open dialog", QStringLiteral("Open"));
// The start page's View Report button (window coordinates of its middle).
constexpr QPoint kViewReport{754 + 91, 368 + 11};

// The report window's seven tabs in their order, at the middles of their captions
// as the default font sets them (window coordinates).
struct Tab {
    const char* name;
    int x;
};
const Tab kTabs[] = {{"Gamut", 29},          {"Tone Response", 112},     {"Brightness and Contrast", 247},
                     {"OSD settings", 377},  {"Screen Uniformity", 488}, {"Color Accuracy", 605},
                     {"Monitor Rating", 712}};
constexpr int kTabCount = 7;
// The fill of the chosen tab, a few pixels below the bar's top.
constexpr std::uint32_t kChosenTab = 0x7BBBFB;
constexpr int kTabFillY = 4;

QString Xyz(double X, double Y, double Z)
{
    return QStringLiteral("%1;%2;%3").arg(X).arg(Y).arg(Z);
}

QString D65(double y)
{
    return Xyz(0.95047 * y, y, 1.08883 * y);
}

// A saved run holding all six tests, as the program writes one.
QByteArray SavedRun()
{
    QString xml = QStringLiteral("<?xml version=\"1.0\"?><Tarsel><Version>2</Version><DisplayName>Studio 27"
                                 "</DisplayName>");
    xml += QStringLiteral("<gamut><black>0.1;0.1;0.1</black><white>95.05;100;108.9</white><red>41.24;21.26;1.93</red>"
                          "<green>35.76;71.52;11.92</green><blue>18.05;7.22;95.05</blue></gamut>");
    xml += QStringLiteral("<tone><set><title>Standard</title>");
    for (int i = 0; i < 9; ++i)
        xml += QStringLiteral("<lum>") + D65(0.2 + 150 * std::pow(i / 8.0, 2.2)) + QStringLiteral("</lum>");
    xml += QStringLiteral("</set></tone><contrast>");
    for (int i = 0; i < 5; ++i)
        xml += QStringLiteral("<meas><black>") + D65(0.05 + 0.05 * i) + QStringLiteral("</black><white>") +
               D65(60 + 50 * i) + QStringLiteral("</white></meas>");
    xml += QStringLiteral("</contrast><osd><meas><title>Standard</title><black>") + D65(0.2) +
           QStringLiteral("</black><white>") + D65(250) + QStringLiteral("</white></meas></osd><uniformity>");
    for (int level : {100, 75, 50, 25}) {
        xml += QStringLiteral("<bright><title>Uniformity for Brightness %1%</title>").arg(level);
        for (int c = 0; c < 9; ++c)
            xml += QStringLiteral("<lum>") + D65(level * (c == 4 ? 2.0 : 1.8)) + QStringLiteral("</lum>");
        xml += QStringLiteral("</bright>");
    }
    xml += QStringLiteral("</uniformity><coloraccuracy><min>0.3</min><max>2.1</max><avg>1.0</avg>"
                          "<sample><name>Red</name><oLab>50;60;40</oLab><mLab>51;59;41</mLab><deltaE>2.1</deltaE>"
                          "<mRGB>255;0;0</mRGB></sample>"
                          "<sample><name>Grey</name><oLab>50;0;0</oLab><mLab>50.2;0.1;0</mLab><deltaE>0.3</deltaE>"
                          "<mRGB>128;128;128</mRGB></sample></coloraccuracy></Tarsel>");
    return xml.toUtf8();
}

class ReportByKeyboard : public ::testing::Test {
protected:
    // Starts the program with its screen reader, the saved run in the home.
    bool start()
    {
        program = std::make_unique<ProgramUnderTest>(QSize(1280, 1024));
        if (program->cannotRun()) {
            why = *program->cannotRun();
            return false;
        }
        if (const QString missing = testsupport::ScreenReader::missingTool(); !missing.isEmpty()) {
            why = missing + QStringLiteral(" is not installed; the menu cannot be read here");
            return false;
        }
        reader = std::make_unique<testsupport::ScreenReader>(program->desktop().display());
        EXPECT_TRUE(reader->failure().isEmpty()) << reader->failure().toStdString();
        const bool started = program->start(
            [this](const QString& root) {
                saved = root + QStringLiteral("/home/Studio run.xml");
                QFile file(saved);
                ASSERT_TRUE(file.open(QIODevice::WriteOnly));
                ASSERT_EQ(file.write(SavedRun()), SavedRun().size());
            },
            reader.get());
        EXPECT_TRUE(started) << program->failure();
        return started && !::testing::Test::HasFailure();
    }

    // View Report on the start page and the saved run chosen in the Open dialog
    // (the only clicks: they are the main window's), then the pointer into the
    // report window, whose keys are all the test sends from then on.
    void openSavedRun()
    {
        const auto main = program->waitShown(kMainWindow);
        ASSERT_TRUE(main) << program->failure();
        ASSERT_TRUE(program->click(*main, kViewReport)) << program->failure();
        const auto open = program->waitShown(kOpenDialog);
        ASSERT_TRUE(open) << program->failure();
        ASSERT_TRUE(program->desktop().focusInto(*open, open->frame.center() - open->frame.topLeft()));
        ASSERT_TRUE(program->desktop().key(QStringLiteral("ctrl+a")));
        ASSERT_TRUE(program->desktop().type(saved));
        ASSERT_TRUE(program->desktop().key(QStringLiteral("Return")));
        ASSERT_TRUE(program->waitGone(*open)) << program->failure();
        const auto shown = program->waitShown(kReportWindow);
        ASSERT_TRUE(shown) << program->failure();
        report = *shown;
        // The pointer rests off the report, in the screen's corner.
        awayPointer();
    }

    bool key(const char* keys) { return program->desktop().key(QString::fromLatin1(keys)); }
    // The pointer off every window: the keys go where the keyboard's focus is.
    void awayPointer()
    {
        const QRect screen = program->desktop().screen();
        ASSERT_TRUE(program->desktop().run(QStringLiteral("xdotool"),
                                           {QStringLiteral("mousemove"), QStringLiteral("--sync"),
                                            QString::number(screen.right()), QString::number(screen.bottom())}));
    }

    testsupport::XScreenPixels look() const
    {
        const QRect at = report.frame;
        return testsupport::ReadScreenPixels(program->desktop().display().toStdString(), at.x(), at.y(), at.width(),
                                             at.height());
    }
    // The tab the bar shows as chosen; -1 when none (or more than one) is.
    int chosenTab(const testsupport::XScreenPixels& now) const
    {
        int chosen = -1;
        for (int i = 0; i < kTabCount; ++i) {
            bool filled = false;
            for (int dx = -10; !now.empty() && dx <= 10; ++dx)
                filled = filled ||
                         (now.at(report.frame.x() + kTabs[i].x + dx, report.frame.y() + kTabFillY) & 0xFFFFFF) ==
                             kChosenTab;
            if (filled && chosen >= 0)
                return -1;
            if (filled)
                chosen = i;
        }
        return chosen;
    }
    // Waits until the bar shows tab as chosen and the window's pixels have stopped
    // changing; answers the settled look.
    testsupport::XScreenPixels settledOn(int tab, const std::string& after)
    {
        testsupport::XScreenPixels last;
        int alike = 0;
        const bool settled = WaitFor(
            [&] {
                testsupport::XScreenPixels now = look();
                alike = chosenTab(now) == tab && now.rgb == last.rgb ? alike + 1 : 0;
                last = std::move(now);
                return alike >= 3;
            },
            ProgramUnderTest::kStepMs);
        EXPECT_TRUE(settled) << after << ": the " << kTabs[tab].name << " tab chosen (the bar shows "
                             << (chosenTab(last) >= 0 ? kTabs[chosenTab(last)].name : "no single tab") << ")";
        return last;
    }
    // Waits until the window's pixels differ from before and have settled again.
    testsupport::XScreenPixels changedFrom(const testsupport::XScreenPixels& before, const std::string& after)
    {
        testsupport::XScreenPixels last;
        int alike = 0;
        const bool settled = WaitFor(
            [&] {
                testsupport::XScreenPixels now = look();
                alike = !now.empty() && now.rgb != before.rgb && now.rgb == last.rgb ? alike + 1 : 0;
                last = std::move(now);
                return alike >= 3;
            },
            ProgramUnderTest::kStepMs);
        EXPECT_TRUE(settled) << after << ": the report on the screen changed";
        return last;
    }

    std::unique_ptr<ProgramUnderTest> program;
    std::unique_ptr<testsupport::ScreenReader> reader;
    XWindow report;
    QString saved;
    QString why;
};

#define START_OR_SKIP()                                                                                               \
    do {                                                                                                              \
        const bool started = start();                                                                                 \
        if (!why.isEmpty())                                                                                           \
            GTEST_SKIP() << why.toStdString();                                                                        \
        ASSERT_TRUE(started);                                                                                         \
        openSavedRun();                                                                                               \
        if (HasFatalFailure())                                                                                        \
            return;                                                                                                   \
    } while (false)

TEST_F(ReportByKeyboard, EveryTabIsReachedAndTheReportScrolledByKeysAlone)
{
    START_OR_SKIP();
    settledOn(0, "the report opened");

    // Ctrl+Tab round all seven tabs and back to the first; each shows a page of
    // its own.
    std::vector<testsupport::XScreenPixels> pages;
    for (int step = 1; step <= kTabCount; ++step) {
        ASSERT_TRUE(key("ctrl+Tab"));
        pages.push_back(settledOn(step % kTabCount, "Ctrl+Tab " + std::to_string(step) + " times"));
    }
    for (int i = 0; i + 1 < kTabCount; ++i)
        EXPECT_NE(pages[std::size_t(i)].rgb, pages[std::size_t(i + 1)].rgb)
            << kTabs[i + 1].name << " and " << kTabs[(i + 2) % kTabCount].name << " show the same page";

    // Back and forth: Ctrl+Shift+Tab and Ctrl+Page Up go back round the first
    // tab, Ctrl+Page Down forward.
    const struct {
        const char* keys;
        int tab;
    } steps[] = {{"ctrl+shift+Tab", 6}, {"ctrl+Prior", 5}, {"ctrl+Next", 6}, {"ctrl+Next", 0}, {"ctrl+Prior", 6}};
    for (const auto& s : steps) {
        ASSERT_TRUE(key(s.keys));
        settledOn(s.tab, s.keys);
    }

    // The tab bar has the keyboard from the opening: Home, the arrows, End.
    ASSERT_TRUE(key("Home"));
    settledOn(0, "Home on the tab bar, which had the focus from the opening");
    ASSERT_TRUE(key("Right"));
    settledOn(1, "Right on the tab bar");
    ASSERT_TRUE(key("End"));
    settledOn(6, "End on the tab bar");
    ASSERT_TRUE(key("Left"));
    settledOn(5, "Left on the tab bar");
    ASSERT_TRUE(key("Home"));
    ASSERT_TRUE(key("Right"));
    const testsupport::XScreenPixels top = settledOn(1, "Home, then Right on the tab bar");

    // Tone Response: Tab past the two reference boxes into the report, which
    // Page Down and Page Up, the arrows, End and Home scroll; each key moves it.
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(key("Tab"));
    const testsupport::XScreenPixels focused = changedFrom(top, "Tab three times, into the report");
    ASSERT_TRUE(key("Next"));
    const testsupport::XScreenPixels paged = changedFrom(focused, "Page Down in the report");
    ASSERT_TRUE(key("Prior"));
    const testsupport::XScreenPixels pagedBack = changedFrom(paged, "Page Up in the report");
    EXPECT_EQ(pagedBack.rgb, focused.rgb) << "Page Up after Page Down is the top again";
    ASSERT_TRUE(key("Down"));
    const testsupport::XScreenPixels down = changedFrom(pagedBack, "Down in the report");
    ASSERT_TRUE(key("End"));
    const testsupport::XScreenPixels end = changedFrom(down, "End in the report");
    ASSERT_TRUE(key("Up"));
    const testsupport::XScreenPixels up = changedFrom(end, "Up at the report's end");
    ASSERT_TRUE(key("Home"));
    const testsupport::XScreenPixels home = changedFrom(up, "Home in the report");
    EXPECT_EQ(home.rgb, focused.rgb) << "Home brings the report back to its top";
    EXPECT_EQ(chosenTab(home), 1) << "the scrolling keys leave the tab as it was";
}

// The Tone Response report scrolled to its end by End: the Gray Ramp chart's
// frame is the last thing above the horizontal scroll bar, with the page's ground
// below it, so its "Input RGB" title and its bottom edge are whole on the screen.
// Read from the screen's pixels, upward from the scroll bar.
TEST_F(ReportByKeyboard, TheToneResponseReportScrollsToTheChartsWholeBottom)
{
    START_OR_SKIP();
    settledOn(0, "the report opened");
    ASSERT_TRUE(key("ctrl+Tab"));
    const testsupport::XScreenPixels top = settledOn(1, "Ctrl+Tab");
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(key("Tab"));
    const testsupport::XScreenPixels focused = changedFrom(top, "Tab three times, into the report");
    ASSERT_TRUE(key("End"));
    const testsupport::XScreenPixels end = changedFrom(focused, "End in the report");
    ASSERT_FALSE(end.empty());

    // The report's area (window coordinates, as its layout anchors it to the
    // window's size) and the horizontal scroll bar along its bottom.
    const QSize window = report.frame.size();
    const QRect area(22, 63, 1188 + window.width() - 1230, 531 + window.height() - 677);
    const int barTop = area.bottom() + 1 - 16;
    const QPoint origin = report.frame.topLeft();
    const auto at = [&](int x, int y) { return end.at(origin.x() + x, origin.y() + y) & 0xFFFFFF; };
    const auto dark = [](std::uint32_t rgb) {
        return std::max({(rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF}) < 80;
    };
    const int left = area.left() + 4;
    const int right = area.right() - 20;
    // Upward from the bar, past the page's ground and the chart's shadow: the first
    // row with a chart's ink is its bottom edge (a long dark line), not its white
    // inside running on under the bar.
    int row = barTop - 1;
    int longest = 0;
    int white = 0;
    for (; row > area.top(); --row) {
        longest = 0;
        white = 0;
        for (int x = left, run = 0; x <= right; ++x) {
            const std::uint32_t rgb = at(x, row);
            run = dark(rgb) ? run + 1 : 0;
            longest = std::max(longest, run);
            white += std::min({(rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF}) >= 250 ? 1 : 0;
        }
        if (longest >= 300 || white >= 50)
            break;
    }
    EXPECT_GE(longest, 300) << "the lowest of the chart above the scroll bar, " << barTop - row
                            << " pixels up, is its bottom edge (" << white << " white pixels there)";
    EXPECT_GE(barTop - row, 2) << "the page's ground shows between the chart's edge and the scroll bar";
}

// The main window's yes-or-no pages of the tone-response and the presets tests
// come up with the keyboard on their Yes button: a screen reader hears "Yes"
// take the focus, and space presses it (the page goes on to the names).
TEST_F(ReportByKeyboard, TheToneAndPresetsQuestionsStartOnTheirYesButton)
{
    for (const int tile : {1, 3}) {
        SCOPED_TRACE(tile == 1 ? "tone response" : "presets");
        // Each question from a fresh start, its test the only one ticked.
        reader.reset();
        program.reset();
        const bool started = start();
        if (!why.isEmpty())
            GTEST_SKIP() << why.toStdString();
        ASSERT_TRUE(started);
        const auto main = program->waitShown(kMainWindow);
        ASSERT_TRUE(main) << program->failure();
        const auto mainPixels = [&] {
            return testsupport::ReadScreenPixels(program->desktop().display().toStdString(), main->frame.x(),
                                                 main->frame.y(), main->frame.width(), main->frame.height());
        };
        ASSERT_TRUE(program->click(*main, layout::TileBox(tile))) << program->failure();
        (void)reader->focusTaken(); // what took the focus before
        ASSERT_TRUE(program->click(*main, layout::kBeginTests)) << program->failure();
        const std::optional<QString> yes = WaitFor(
            [&]() -> std::optional<QString> {
                const std::optional<QString> taken = reader->focusTaken();
                return taken == QStringLiteral("Yes") ? taken : std::nullopt;
            },
            ProgramUnderTest::kStepMs);
        EXPECT_TRUE(yes) << "Yes took the keyboard's focus on the question page";
        const testsupport::XScreenPixels question = mainPixels();
        ASSERT_TRUE(program->desktop().moveInto(*main, QPoint(main->frame.width() / 2, 60)));
        ASSERT_TRUE(key("space"));
        const bool onwards = WaitFor([&] { return mainPixels().rgb != question.rgb; }, ProgramUnderTest::kStepMs);
        EXPECT_TRUE(onwards) << "space on the question page pressed Yes";
    }
}

} // namespace
