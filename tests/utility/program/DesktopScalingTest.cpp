// Both programs on a dense screen, scaled the ways Linux desktops scale Qt: the
// font DPI a desktop sets (Xft.dpi 192, as GNOME's and Xfce's settings do) with
// high-DPI scaling asked for in the environment, Qt's own QT_SCALE_FACTOR, or
// QT_SCREEN_SCALE_FACTORS as KDE Plasma sets it. At twice the density every window
// opens at exactly twice its size in the X server's pixels, and its texts and
// pictures keep their 1x proportions to it: the profile browser shows its whole
// intro and the Date column its time of day, the main window's steps their
// pictures beside their captions, as at 1x. Measured against
// the same programs at 1x on the same screen. Skips, saying why, where a tool is
// missing.

#include "tests/support/BuildPaths.h"
#include "tests/support/WorldFile.h"
#include "tests/support/XSession.h"
#include "tests/utility/profiles/FixtureProfiles.h"

#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QRect>
#include <QSize>
#include <QStandardPaths>
#include <QString>
#include <QStringList>
#include <QThread>

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <optional>
#include <string>

namespace {

using testsupport::ChildProcess;
using testsupport::FreshHome;
using testsupport::WaitUntil;
using testsupport::XSession;

const QString kUtility = QString::fromUtf8(QUELLO_UTILITY_EXE);
const QString kTarsel = QString::fromUtf8(QUELLO_TARSEL_EXE);
constexpr int kStartMs = 120000;
const QSize kScreen(3840, 2160);

// The parts of the browser's layout whose texts are compared (its content
// coordinates at 1x): the intro beside the icon, and the list's Date column below
// its heading.
const QRect kIntro(96, 14, 884, 71);
const QRect kDateCells(300, 146, 150, 290);
// QuelloTarsel's main window: the steps on its left, pictures and captions in light
// colours on its grey.
const QRect kSteps(0, 170, 172, 180);

struct Scaling {
    const char* what;
    const char* xftDpi;  // the X server's resource, none when null
    QStringList set;     // NAME=value
    int factor;
};

// The programs' windows as this scaling shows them.
struct Seen {
    QSize main;       // QuelloTarsel's main window
    QImage mainPicture;
    QSize menu;       // the utility's status menu
    QImage browser;   // the profile browser's content
};

// The rectangle of dark text pixels in a part of a picture; empty when none is.
QRect Ink(const QImage& picture, const QRect& part)
{
    QRect ink;
    const QRect inside = part & picture.rect();
    for (int y = inside.top(); y <= inside.bottom(); ++y)
        for (int x = inside.left(); x <= inside.right(); ++x)
            if (qGray(picture.pixel(x, y)) < 96)
                ink |= QRect(x, y, 1, 1);
    return ink;
}

// The rectangle of whatever stands out from the part's background (its top-left
// pixel's colour), light marks included.
QRect Marks(const QImage& picture, const QRect& part)
{
    QRect marks;
    const QRect inside = part & picture.rect();
    if (inside.isEmpty())
        return marks;
    const QRgb background = picture.pixel(inside.topLeft());
    for (int y = inside.top(); y <= inside.bottom(); ++y)
        for (int x = inside.left(); x <= inside.right(); ++x) {
            const QRgb p = picture.pixel(x, y);
            if (std::abs(qRed(p) - qRed(background)) + std::abs(qGreen(p) - qGreen(background)) +
                    std::abs(qBlue(p) - qBlue(background)) >
                90)
                marks |= QRect(x, y, 1, 1);
        }
    return marks;
}

QRect Scaled(const QRect& r, int factor)
{
    return {r.x() * factor, r.y() * factor, r.width() * factor, r.height() * factor};
}

std::optional<QString> WindowOf(const XSession& x, const ChildProcess& program, const QString& titlePart)
{
    const QStringList ids = x.Tool({QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--pid"),
                                    QString::number(program.process.processId())})
                                .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    for (const QString& id : ids)
        if (x.Tool({QStringLiteral("getwindowname"), id}).contains(titlePart))
            return id;
    return std::nullopt;
}

// A window's picture once it shows what `ready` asks and has stopped changing: the
// same in two captures 300 ms apart. A window whose first texts are on screen may still
// be drawing the rest; nullopt when it did not settle within the limit.
std::optional<QImage> SettledPicture(const XSession& x, const QString& window,
                                     const std::function<bool(const QImage&)>& ready, int limitMs)
{
    std::optional<QImage> last;
    return WaitUntil(
        [&]() -> std::optional<QImage> {
            const QImage picture = x.WindowImage(window);
            if (picture.isNull() || !ready(picture)) {
                last.reset();
                return std::nullopt;
            }
            if (last && *last == picture)
                return picture;
            last = picture;
            QThread::msleep(300);
            return std::nullopt;
        },
        limitMs);
}

// The server made to scale so, with xrdb's Xft.dpi where asked; the environment
// the programs start with.
QProcessEnvironment ScaledEnvironment(const XSession& x, const Scaling& scaling)
{
    if (scaling.xftDpi) {
        const QString resources = QString::fromStdString(testsupport::makeTempFolder("quello-xrdb")) +
                                  QStringLiteral("/resources");
        QFile file(resources);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly) && file.write(scaling.xftDpi) > 0 && file.flush());
        file.close();
        x.Run(QStringLiteral("xrdb"), {QStringLiteral("-merge"), resources});
        EXPECT_TRUE(x.Run(QStringLiteral("xrdb"), {QStringLiteral("-query")}).contains(QLatin1String("Xft.dpi")))
            << "xrdb did not set " << scaling.xftDpi;
    }
    QProcessEnvironment base = x.environment();
    for (const char* name : {"QT_FONT_DPI", "QT_SCALE_FACTOR", "QT_SCREEN_SCALE_FACTORS", "QT_AUTO_SCREEN_SCALE_FACTOR",
                             "QT_ENABLE_HIGHDPI_SCALING", "QT_QPA_PLATFORMTHEME"})
        base.remove(QString::fromLatin1(name));
    for (const QString& assignment : scaling.set)
        base.insert(assignment.section(QLatin1Char('='), 0, 0), assignment.section(QLatin1Char('='), 1));
    return base;
}

// Starts the utility in the home and brings its menu by a second start, as where
// no status area is; the menu's window, none (with the failure recorded) when it
// does not come.
std::optional<QString> StartWithMenu(const XSession& x, ChildProcess& utility, const FreshHome& home)
{
    if (!testsupport::StartIn(utility, kUtility, home, 30000)) {
        ADD_FAILURE() << "the utility did not start";
        return std::nullopt;
    }
    const QString door = home.root + QStringLiteral("/run/quello/QuelloUtility.socket");
    EXPECT_TRUE(WaitUntil([&] { return QFileInfo::exists(door); }, kStartMs)) << "no door at " << door.toStdString();
    ChildProcess second;
    EXPECT_TRUE(testsupport::StartIn(second, kUtility, home, 30000)) << "the second start did not start";
    EXPECT_TRUE(second.process.waitForFinished(60000)) << "the second start did not end within 60 s";
    EXPECT_EQ(second.process.exitCode(), 0);
    const auto menu = WaitUntil([&] { return WindowOf(x, utility, QStringLiteral("QuelloUtility")); }, kStartMs);
    EXPECT_TRUE(menu) << "the second start brought no menu within " << kStartMs / 1000 << " s";
    return menu;
}

// Starts both programs in fresh homes on a fresh 3840x2160 server scaled so, and
// reads their windows from it: the main window, then the utility's menu (a second
// start brings it where no status area is) and the profile browser it opens.
void Look(const Scaling& scaling, Seen& seen)
{
    XSession x(kScreen.width(), kScreen.height());
    ASSERT_TRUE(x.started()) << "Xvfb did not start";
    const QProcessEnvironment base = ScaledEnvironment(x, scaling);
    const int f = scaling.factor;

    {
        FreshHome home = testsupport::MakeFreshHome("quello-scaled-tarsel", base);
        ChildProcess tarsel;
        ASSERT_TRUE(testsupport::StartIn(tarsel, kTarsel, home, 30000)) << "QuelloTarsel did not start";
        const auto main = WaitUntil([&] { return WindowOf(x, tarsel, QStringLiteral("Quello 6.5")); }, kStartMs);
        ASSERT_TRUE(main) << "QuelloTarsel showed no main window within " << kStartMs / 1000 << " s";
        seen.main = x.WindowSize(*main).value_or(QSize());
        // Its steps are drawn once it is shown.
        seen.mainPicture =
            SettledPicture(
                x, *main, [&](const QImage& picture) { return !Marks(picture, Scaled(kSteps, f)).isEmpty(); }, kStartMs)
                .value_or(QImage());
        // The main window's Quit, at its layout place in the server's pixels.
        x.Click(*main, 879 * f, 602 * f);
        ASSERT_TRUE(tarsel.process.waitForFinished(60000)) << "Quit did not end QuelloTarsel within 60 s";
        EXPECT_EQ(tarsel.process.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(tarsel.process.exitCode(), 0);
    }

    FreshHome home = testsupport::MakeFreshHome("quello-scaled-utility", base);
    fixtures::ProfileSpec spec;
    spec.description = "Desk At Noon";
    fixtures::writeProfile(home.root.toStdString() + "/data/icc/DeskAtNoon.icc", spec);
    ChildProcess utility;
    const auto menu = StartWithMenu(x, utility, home);
    ASSERT_TRUE(menu);
    seen.menu = x.WindowSize(*menu).value_or(QSize());
    // From the bottom of the menu: Quit, then Profile Management.
    x.Tool({QStringLiteral("key"), QStringLiteral("Up"), QStringLiteral("Up"), QStringLiteral("Return")});
    const auto browser =
        WaitUntil([&] { return WindowOf(x, utility, QStringLiteral("Profile Management")); }, kStartMs);
    ASSERT_TRUE(browser) << "the browser did not open within " << kStartMs / 1000 << " s";
    // The server draws the pointer into what it shows: it goes to the screen's far
    // corner, off the browser, wherever the main window's Quit left it.
    x.Tool({QStringLiteral("mousemove"), QString::number(kScreen.width() - 1), QString::number(kScreen.height() - 1)});
    // Its list is filled once the folders are read: the profile's row shows its date.
    const auto filled = SettledPicture(
        x, *browser, [&](const QImage& picture) { return !Ink(picture, Scaled(kDateCells, f)).isEmpty(); }, kStartMs);
    EXPECT_TRUE(filled) << "the browser's list showed no date within " << kStartMs / 1000 << " s";
    seen.browser = filled.value_or(QImage());
    utility.process.terminate();
    ASSERT_TRUE(utility.process.waitForFinished(60000)) << "the utility did not end within 60 s of SIGTERM";
    EXPECT_EQ(utility.process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(utility.process.exitCode(), 0);
}

// The window of the utility a menu command opens, as the X server has it (device
// pixels): the utility started in a fresh home whose one display is the whole
// screen, its menu brought by a second start, the command chosen by its keys.
std::optional<QRect> OpenedByMenu(const XSession& x, const QProcessEnvironment& base, const QStringList& keys)
{
    const QString world = testsupport::WorldOf({QRect(QPoint(0, 0), kScreen)});
    EXPECT_FALSE(world.isEmpty());
    FreshHome home = testsupport::MakeFreshHome("quello-scaled-placement", base);
    home.env.insert(QStringLiteral("QUELLO_VIRTUAL_WORLD"), world);
    ChildProcess utility;
    const auto menu = StartWithMenu(x, utility, home);
    std::optional<QRect> opened;
    if (menu) {
        x.Tool(QStringList{QStringLiteral("key")} + keys);
        // The first window of the utility's shown once the menu has gone.
        opened = WaitUntil(
            [&]() -> std::optional<QRect> {
                const QStringList ids =
                    x.Tool({QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--pid"),
                            QString::number(utility.process.processId())})
                        .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
                for (const QString& id : ids) {
                    const auto size = x.WindowSize(id);
                    const auto at = x.WindowPosition(id);
                    if (id != *menu && size && at && size->width() > 200)
                        return QRect(*at, *size);
                }
                return std::nullopt;
            },
            kStartMs);
        EXPECT_TRUE(opened) << "the command opened no window within " << kStartMs / 1000 << " s";
    }
    utility.process.terminate();
    EXPECT_TRUE(utility.process.waitForFinished(60000)) << "the utility did not end within 60 s of SIGTERM";
    EXPECT_EQ(utility.process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(utility.process.exitCode(), 0);
    return opened;
}

} // namespace

// Explain Status, Preferences and About open centred across the screen, at the
// height they have at 1x (half or a quarter of the height left over), at twice
// the density as at 1x: twice their size, not their 1x place doubled and held on
// the screen.
TEST(DesktopScaling, AtTwiceTheDensityTheUtilitysWindowsOpenWhereTheyDoAtOnce)
{
    if (const QString missing = testsupport::MissingXTool(); !missing.isEmpty())
        GTEST_SKIP() << missing.toStdString() << " is not installed";
    if (QStandardPaths::findExecutable(QStringLiteral("xrdb")).isEmpty())
        GTEST_SKIP() << "xrdb is not installed";
    if (!QFileInfo(kUtility).isExecutable())
        GTEST_SKIP() << "the program is not built: " << kUtility.toStdString();
    // The menu from its top (Explain Status) or from its bottom, Quit last.
    const struct {
        const char* what;
        QStringList keys;
    } windows[] = {
        {"Explain Status", {QStringLiteral("Down"), QStringLiteral("Return")}},
        {"Preferences", {QStringLiteral("Up"), QStringLiteral("Up"), QStringLiteral("Up"), QStringLiteral("Up"),
                         QStringLiteral("Up"), QStringLiteral("Up"), QStringLiteral("Return")}},
        {"About", {QStringLiteral("Up"), QStringLiteral("Up"), QStringLiteral("Up"), QStringLiteral("Up"),
                   QStringLiteral("Up"), QStringLiteral("Return")}},
    };
    const Scaling scalings[] = {
        {"1x", "Xft.dpi: 96\n", {QStringLiteral("QT_AUTO_SCREEN_SCALE_FACTOR=1")}, 1},
        {"Xft.dpi 96 and QT_SCALE_FACTOR=2", "Xft.dpi: 96\n", {QStringLiteral("QT_SCALE_FACTOR=2")}, 2},
        {"Xft.dpi 192 and QT_AUTO_SCREEN_SCALE_FACTOR=1", "Xft.dpi: 192\n",
         {QStringLiteral("QT_AUTO_SCREEN_SCALE_FACTOR=1")}, 2},
    };
    for (const auto& window : windows) {
        SCOPED_TRACE(window.what);
        std::optional<QRect> atOnce;
        for (const Scaling& scaling : scalings) {
            SCOPED_TRACE(scaling.what);
            XSession x(kScreen.width(), kScreen.height());
            ASSERT_TRUE(x.started()) << "Xvfb did not start";
            const std::optional<QRect> shown = OpenedByMenu(x, ScaledEnvironment(x, scaling), window.keys);
            ASSERT_TRUE(shown);
            if (scaling.factor == 1) {
                atOnce = shown;
                continue;
            }
            ASSERT_TRUE(atOnce);
            EXPECT_EQ(shown->size(), atOnce->size() * 2);
            // Centred across, to the rounding of a logical pixel.
            EXPECT_LE(std::abs(shown->center().x() - kScreen.width() / 2), 2)
                << shown->width() << "x" << shown->height() << "+" << shown->x() << "+" << shown->y();
            // As far down the height left over as at 1x.
            const double share = double(shown->y()) / (kScreen.height() - shown->height());
            const double shareAtOnce = double(atOnce->y()) / (kScreen.height() - atOnce->height());
            EXPECT_NEAR(share, shareAtOnce, 0.01)
                << shown->width() << "x" << shown->height() << "+" << shown->x() << "+" << shown->y();
        }
    }
}

TEST(DesktopScaling, AtTwiceTheDensityEveryWindowIsTwiceItsSizeAndItsTextsKeepTheirProportions)
{
    if (const QString missing = testsupport::MissingXTool(); !missing.isEmpty())
        GTEST_SKIP() << missing.toStdString() << " is not installed";
    if (QStandardPaths::findExecutable(QStringLiteral("xrdb")).isEmpty())
        GTEST_SKIP() << "xrdb is not installed";
    for (const QString& program : {kUtility, kTarsel})
        if (!QFileInfo(program).isExecutable())
            GTEST_SKIP() << "the program is not built: " << program.toStdString();

    Seen one;
    {
        SCOPED_TRACE("1x");
        Look({"1x", "Xft.dpi: 96\n", {QStringLiteral("QT_AUTO_SCREEN_SCALE_FACTOR=1")}, 1}, one);
    }
    if (HasFatalFailure())
        return;
    EXPECT_EQ(one.main, QSize(985, 677));
    const QRect intro = Ink(one.browser, kIntro), dates = Ink(one.browser, kDateCells);
    ASSERT_FALSE(intro.isEmpty() || dates.isEmpty()) << "the browser at 1x shows no intro or no date";
    const QRect steps = Marks(one.mainPicture, kSteps);
    ASSERT_FALSE(steps.isEmpty()) << "the main window at 1x shows no steps";

    const Scaling scalings[] = {
        {"Xft.dpi 192 and QT_AUTO_SCREEN_SCALE_FACTOR=1", "Xft.dpi: 192\n",
         {QStringLiteral("QT_AUTO_SCREEN_SCALE_FACTOR=1")}, 2},
        {"Xft.dpi 192 and QT_ENABLE_HIGHDPI_SCALING=1", "Xft.dpi: 192\n",
         {QStringLiteral("QT_ENABLE_HIGHDPI_SCALING=1")}, 2},
        {"Xft.dpi 96 and QT_SCALE_FACTOR=2", "Xft.dpi: 96\n", {QStringLiteral("QT_SCALE_FACTOR=2")}, 2},
        // As KDE Plasma scales a screen.
        {"Xft.dpi 192 and QT_SCREEN_SCALE_FACTORS=2", "Xft.dpi: 192\n",
         {QStringLiteral("QT_AUTO_SCREEN_SCALE_FACTOR=0"), QStringLiteral("QT_SCREEN_SCALE_FACTORS=2")}, 2},
    };
    for (const Scaling& scaling : scalings) {
        SCOPED_TRACE(scaling.what);
        Seen seen;
        Look(scaling, seen);
        if (HasFatalFailure())
            return;
        EXPECT_EQ(seen.main, one.main * 2) << "the main window";
        EXPECT_EQ(seen.menu, one.menu * 2) << "the status menu";
        // Text drawn at twice the size lies where twice the 1x text lies, give or take
        // the hinting of a glyph's edge: the intro's last line and the date's time of
        // day are there, not cut off by their boxes.
        const auto near = [](const QRect& got, const QRect& want) {
            constexpr int kSlack = 4;
            return std::abs(got.left() - want.left()) <= kSlack && std::abs(got.top() - want.top()) <= kSlack &&
                   std::abs(got.right() - want.right()) <= kSlack && std::abs(got.bottom() - want.bottom()) <= kSlack;
        };
        const struct {
            const char* what;
            QRect got;
            QRect at1x;
        } parts[] = {
            {"the browser's intro", Ink(seen.browser, Scaled(kIntro, 2)), intro},
            {"the browser's dates", Ink(seen.browser, Scaled(kDateCells, 2)), dates},
            {"the main window's steps", Marks(seen.mainPicture, Scaled(kSteps, 2)), steps},
        };
        for (const auto& part : parts) {
            const QRect want = Scaled(part.at1x, 2);
            EXPECT_TRUE(near(part.got, want))
                << part.what << " cover " << part.got.x() << "," << part.got.y() << " " << part.got.width() << "x"
                << part.got.height() << " instead of " << want.x() << "," << want.y() << " " << want.width() << "x"
                << want.height();
        }
    }
}
