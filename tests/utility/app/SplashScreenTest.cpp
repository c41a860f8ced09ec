// The About box and the version and stage texts.
#include "UtilityFixture.h"

#include "utility/app/SplashScreen.h"
#include "utility/state/Utils.h"

#include <QImage>
#include <QLabel>

#include <algorithm>
#include <cmath>

namespace utilitytest {
namespace {

// The version data is set through a free function and outlives a single application object.
// TearDown therefore puts the default values back, so that a bug number or stage set here does not
// reach the next test.
class AboutTest : public UtilityFixture {
protected:
    void TearDown() override
    {
        SetAppVersionData(AppVersionData{});
        UtilityFixture::TearDown();
    }
};

TEST_F(AboutTest, VersionTextsFromTheTemplate)
{
    // With "##" in the template the number takes its place and a leading "@@ " is dropped; without
    // it the number goes at the end and "@@" stays. The bug number and, with the Control key down,
    // "-0" are always appended to the end of the whole text, so "## and more" with bug 2 gives
    // "3.5 and more.2".
    const struct {
        const char* templ;
        bool control;
        int bug;
        const char* text;
    } cases[] = {
        {"@@ Version ##", false, 0, "Version 3.5"},
        {"@@ Version ##", false, 2, "Version 3.5.2"},
        {"@@ Version ##", true, 0, "Version 3.5-0"},
        {"@@ Version ##", true, 2, "Version 3.5.2-0"},
        {"Build", false, 0, "Build 3.5"},
        {"Build", false, 2, "Build 3.5.2"},
        {"@@ Build", false, 0, "@@ Build 3.5"},
        {"## and more", false, 2, "3.5 and more.2"},
        {"------- OSX version, build", false, 0, "------- OSX version, build 3.5"},
    };
    for (const auto& c : cases) {
        AppVersionData data;
        data.BugVersion = c.bug;
        SetAppVersionData(data);
        controlKey = c.control;
        EXPECT_EQ(app->GetVersionString(c.templ), c.text) << c.templ << " " << c.control << " " << c.bug;
    }
}

TEST_F(AboutTest, StageNames)
{
    // Stage 3 clears both strings, while a code outside 0 to 3 leaves the caller's strings as they
    // were.
    const struct {
        int stage;
        const char* letter;
        const char* name;
    } cases[] = {{0, "d", "Dev"}, {1, "a", "Alpha"}, {2, "b", "Beta"}, {3, "", ""}, {7, "x", "kept"}, {-1, "x", "kept"}};
    for (const auto& c : cases) {
        AppVersionData data;
        data.StageCode = c.stage;
        SetAppVersionData(data);
        // Starting values that no stage yields, so that "left alone" and "cleared" can be told
        // apart.
        QString letter = "x";
        QString name = "kept";
        app->GetStageStrings(letter, name);
        EXPECT_EQ(letter, c.letter) << c.stage;
        EXPECT_EQ(name, c.name) << c.stage;
    }
}

TEST_F(AboutTest, HidesAfterFifteenSecondsOrOnAMousePress)
{
    app->fAppName = "QuelloUtility";
    app->DoAbout(false, false);
    SplashScreen* first = app->m_SplashScreen;
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(first->isVisible());
    EXPECT_EQ(first->windowTitle(), Utils::GetApplicationName() + " 3.5");
    EXPECT_EQ(first->size(), QSize(694, 232));
    EXPECT_EQ(first->AppNameText()->text(), "QuelloUtility");
    // isVisibleTo ignores whether the window itself is on screen, so it tells a label hidden on
    // its own account from one hidden with its window. The name and version labels carry their
    // texts although they are hidden.
    EXPECT_FALSE(first->AppNameText()->isVisibleTo(first));
    EXPECT_EQ(first->AllVersionText()->text(), "Version 3.5");
    EXPECT_FALSE(first->AllVersionText()->isVisibleTo(first));
    EXPECT_FALSE(first->MBS_Version()->isVisibleTo(first)) << "no kit version with the Control key up";
    EXPECT_TRUE(first->CopyrightText()->isVisibleTo(first));
    // 14999 ms and then 1 ms pin the delay to exactly 15 seconds.
    timers.advance(14999);
    EXPECT_TRUE(first->isVisible());
    timers.advance(1);
    EXPECT_FALSE(first->isVisible());

    app->DoAbout(false, false);
    SplashScreen* second = app->m_SplashScreen;
    ASSERT_NE(second, first) << "a hidden About box is not reused";
    testsupport::WindowDriver::find("SplashScreen").clickWindow(QPoint(10, 10));
    EXPECT_FALSE(second->isVisible());
}

TEST_F(AboutTest, TheCopyrightLineReadsOnThePicture)
{
    app->DoAbout(false, false);
    testsupport::Window w = testsupport::WindowDriver::find("SplashScreen");
    const QImage shown = w.grab().convertToFormat(QImage::Format_RGB32);
    ASSERT_FALSE(shown.isNull());
    // The copyright line's area as the window shows it: its lightest pixels are the
    // picture behind the letters, its darkest the letters. WCAG's contrast ratio
    // between the two is at least 4.5 for text that reads.
    const QRect line = w.geometryOf("CopyrightText").intersected(shown.rect());
    // The area was cut to the picture's bounds, so each pixel read below exists; an empty area
    // would leave the loop without a single pixel to measure.
    ASSERT_FALSE(line.isEmpty());
    // Relative luminance: each sRGB channel is made linear, then weighted. The weights add up to
    // 1, so black gives 0 and white gives 1.
    const auto luminance = [](QRgb rgb) {
        const auto channel = [](int c) {
            const double v = c / 255.0;
            return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
        };
        return 0.2126 * channel(qRed(rgb)) + 0.7152 * channel(qGreen(rgb)) + 0.0722 * channel(qBlue(rgb));
    };
    // The starting values are the wrong way round on purpose, so that the first pixel replaces
    // both.
    double darkest = 1, lightest = 0;
    for (int y = line.top(); y <= line.bottom(); ++y)
        for (int x = line.left(); x <= line.right(); ++x) {
            const double l = luminance(shown.pixel(x, y));
            darkest = std::min(darkest, l);
            lightest = std::max(lightest, l);
        }
    // The 0.05 terms keep the divisor above zero. Against letters of luminance 0 the picture has
    // to reach 0.175, as 0.225 / 0.05 is 4.5.
    EXPECT_GE((lightest + 0.05) / (darkest + 0.05), 4.5)
        << "letters of luminance " << darkest << " on a picture of " << lightest;
    // The letters are the label's own colour, the theme's text colour.
    EXPECT_EQ(w.textColor("CopyrightText"), QColor(0, 0, 0));
}

TEST_F(AboutTest, ChoosingAboutTwiceStartsTheDelayAnew)
{
    controlKey = true;
    app->DoAbout(false, false);
    SplashScreen* first = app->m_SplashScreen;
    EXPECT_TRUE(first->MBS_Version()->isVisibleTo(first));
    // The first box is 10 of its 15 seconds old when the second one replaces it. After 10 more
    // seconds the first delay would have run out, yet the second box still has 5 seconds left.
    timers.advance(10000);
    app->DoAbout(false, false);
    EXPECT_FALSE(first->isVisible());
    SplashScreen* second = app->m_SplashScreen;
    timers.advance(10000);
    EXPECT_TRUE(second->isVisible());
    timers.advance(5000);
    EXPECT_FALSE(second->isVisible());
}

TEST_F(AboutTest, AboutBoxIsLogged)
{
    Globals::gLogFile = true;
    // Start-up has not run in this test, so the folder that holds the log is made here.
    QDir().mkpath(SettingsFolder());
    app->DoAbout(false, false);
    const QStringList lines = ReadLog().split('\n');
    ASSERT_GE(lines.size(), 3);
    EXPECT_TRUE(lines[0].endsWith("] >>>> In app.DoAbout"));
    EXPECT_TRUE(lines[1].endsWith("] <<<< Exiting app.DoAbout"));
    EXPECT_EQ(lines[2], "") << "one blank line after";
}

} // namespace
} // namespace utilitytest
