// The two programs on a real X server with two displays (Xorg's dummy driver, two
// RandR outputs side by side, no EDID on either): both name each display alike,
// whichever is primary; a display turned off while they are open leaves neither
// showing it; and the analysis program's main window lies wholly on one display
// where the primary one is too small for it. The analysis program's display list is
// read by a screen reader, the browser's title and every window's place from the
// X server; the clicks and keys go in through the server (xdotool).

#include "tests/support/BuildPaths.h"
#include "tests/support/DesktopSession.h"
#include "tests/support/ToolRun.h"
#include "tests/support/XClient.h"
#include "tests/support/DummyTwoOutputs.h"
#include "tests/support/ScreenReader.h"
#include "tests/support/XSession.h"
#include "tests/utility/program/DisplayRecord.h"

#include "platform/display/DisplayServices.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRect>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace {

using testsupport::WaitUntil;

const QString kUtility = QString::fromUtf8(QUELLO_UTILITY_EXE);
const QString kTarsel = QString::fromUtf8(QUELLO_TARSEL_EXE);
constexpr int kStartMs = 120000;

struct ShownWindow {
    QString id;
    QString title;
    QRect frame;
};

class TwoDisplays : public ::testing::Test {
protected:
    // The server with two displays of these sizes, the tray, the reader and a fresh home.
    void Arrange(QSize left, QSize right)
    {
        if (const QString missing = testsupport::DummyTwoOutputs::missing(); !missing.isEmpty())
            GTEST_SKIP() << missing.toStdString();
        for (const char* tool : {"trayer"})
            if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty())
                GTEST_SKIP() << tool << " is not installed";
        if (const QString missing = testsupport::ScreenReader::missingTool(); !missing.isEmpty())
            GTEST_SKIP() << missing.toStdString() << " is not installed";
        for (const QString& program : {kUtility, kTarsel})
            if (!QFileInfo(program).isExecutable())
                GTEST_SKIP() << "the program is not built: " << program.toStdString();

        server = std::make_unique<testsupport::DummyTwoOutputs>(left, right, 60000);
        ASSERT_FALSE(server->display().isEmpty()) << server->failure().toStdString();
        x = testsupport::XClient::kept(server->display());
        leftRect = QRect(QPoint(0, 0), left);
        rightRect = QRect(QPoint(left.width(), 0), right);
        reader = std::make_unique<testsupport::ScreenReader>(server->display());
        ASSERT_TRUE(reader->failure().isEmpty()) << reader->failure().toStdString();

        QProcessEnvironment base = QProcessEnvironment::systemEnvironment();
        base.insert(QStringLiteral("DISPLAY"), server->display());
        home = testsupport::MakeFreshHome("quello-two-displays", reader->environment(base));
        // The real world: the X server's displays and the XDG colour folders.
        home.env.remove(QStringLiteral("QUELLO_VIRTUAL_WORLD"));
        home.env.remove(QStringLiteral("QUELLO_PROFILE_FOLDERS"));
        home.env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        home.env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
    }

    // The status area the utility's icon docks in, at the top right.
    ::testing::AssertionResult StartTray()
    {
        tray.process.setProcessEnvironment(home.env);
        tray.process.start(QStringLiteral("trayer"),
                           {"--edge", "top", "--align", "right", "--widthtype", "request", "--height", "24"});
        if (!tray.process.waitForStarted(10000))
            return ::testing::AssertionFailure() << "trayer did not start";
        return ::testing::AssertionSuccess();
    }

    QString Run(const QString& tool, const QStringList& args) const
    {
        if (tool == QLatin1String("xdotool"))
            return x->xdotool(args).value_or(QString());
        const testsupport::ToolResult ran = testsupport::RunToolIn(tool, args, home.env.toStringList(), 20000);
        return ran.succeeded() ? QString::fromUtf8(ran.out) : QString();
    }

    void Start(testsupport::ChildProcess& child, const QString& program, const QString& log)
    {
        child.process.setProcessEnvironment(home.env);
        child.process.setWorkingDirectory(home.root);
        child.process.setProcessChannelMode(QProcess::MergedChannels);
        child.process.setStandardOutputFile(home.root + QLatin1Char('/') + log);
        child.process.start(program, QStringList());
        ASSERT_TRUE(child.process.waitForStarted(kStartMs)) << program.toStdString() << " did not start";
    }

    QString Log(const QString& log) const
    {
        QFile f(home.root + QLatin1Char('/') + log);
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }

    // The program's viewable windows, as the X server has them.
    std::vector<ShownWindow> WindowsOf(const QString& program) const
    {
        std::vector<ShownWindow> windows;
        for (const testsupport::XTreeWindow& w : x->tree())
            if (w.instance == program && w.windowClass == program && w.viewable)
                windows.push_back(ShownWindow{w.hexId(), w.name.value_or(QString()), w.frame});
        return windows;
    }

    std::optional<ShownWindow> WaitForWindow(const QString& program, const std::function<bool(const ShownWindow&)>& wanted,
                                             int limitMs) const
    {
        std::optional<ShownWindow> found;
        WaitUntil(
            [&] {
                for (const ShownWindow& w : WindowsOf(program))
                    if (wanted(w)) {
                        found = w;
                        return true;
                    }
                return false;
            },
            limitMs);
        return found;
    }

    static bool IsMainWindow(const ShownWindow& w) { return w.frame.size() == QSize(985, 677); }
    static bool IsBrowser(const ShownWindow& w) { return w.title.contains(QStringLiteral("Profile Management")); }

    // Starts the analysis program and waits for its main window and its display records.
    std::optional<ShownWindow> StartTarsel(testsupport::ChildProcess& tarsel)
    {
        Start(tarsel, kTarsel, QStringLiteral("tarsel.txt"));
        const auto main = WaitForWindow(QStringLiteral("QuelloTarsel"), IsMainWindow, kStartMs);
        EXPECT_TRUE(main) << "the analysis program showed no main window within " << kStartMs / 1000
                          << " s; its output:\n" << Log(QStringLiteral("tarsel.txt")).toStdString();
        return main;
    }

    // The names the analysis program's display list holds, as the screen reader
    // reads them from the main window, once the list holds the names wanted.
    std::pair<bool, QStringList> WaitForList(const QStringList& wanted, const QStringList& unwanted)
    {
        QStringList said;
        const bool found = WaitUntil(
            [&] {
                said.clear();
                for (const QStringList& window : reader->windowTexts())
                    said << window;
                for (const QString& name : wanted)
                    if (!said.contains(name))
                        return false;
                for (const QString& name : unwanted)
                    if (said.contains(name))
                        return false;
                return true;
            },
            60000);
        return {found, said};
    }

    // The records the analysis program wrote: the left edge of each display's
    // place on the desktop with the name kept for it.
    std::map<int, std::string> RecordedNames() const
    {
        std::map<int, std::string> names;
        const QDir folder(home.root + QStringLiteral("/config/Veltrano/Quello/DisplayInformation"));
        const QRegularExpression left(QStringLiteral("<DesktopLocationLeft>(-?\\d+)</DesktopLocationLeft>"));
        const QRegularExpression user(QStringLiteral("<DisplayNameUser>([^<]*)</DisplayNameUser>"));
        for (const QString& file : folder.entryList({QStringLiteral("*.xml")}, QDir::Files)) {
            QFile f(folder.filePath(file));
            if (!f.open(QIODevice::ReadOnly))
                continue;
            const QString text = QString::fromUtf8(f.readAll());
            const auto l = left.match(text);
            const auto u = user.match(text);
            if (l.hasMatch() && u.hasMatch())
                names[l.captured(1).toInt()] = u.captured(1).toStdString();
        }
        return names;
    }

    // Starts the utility, opens its status menu with a click on its tray icon and
    // chooses Profile Management with the keys; answers the browser's window.
    std::optional<ShownWindow> OpenBrowser(testsupport::ChildProcess& utility)
    {
        if (!ChooseFromMenu(utility, QStringLiteral("Profile Management...")))
            return std::nullopt;
        const auto browser = WaitForWindow(QStringLiteral("QuelloUtility"), IsBrowser, 60000);
        EXPECT_TRUE(browser) << "the browser did not open within 60 s; the utility's output:\n"
                             << Log(QStringLiteral("utility.txt")).toStdString();
        return browser;
    }

    // Starts the utility, opens its status menu with a click on its tray icon and
    // chooses the item with the keys; false where it could not.
    bool ChooseFromMenu(testsupport::ChildProcess& utility, const QString& item)
    {
        Start(utility, kUtility, QStringLiteral("utility.txt"));
        std::optional<ShownWindow> icon;
        // The tray places the icon in steps; it is clicked where it stays.
        const bool settled = WaitUntil(
            [&] {
                std::optional<ShownWindow> now;
                for (const ShownWindow& w : WindowsOf(QStringLiteral("QuelloUtility")))
                    if (w.frame.width() <= 32 && w.frame.height() <= 32 && w.frame.width() > 8)
                        now = w;
                const bool same = now && icon && now->frame == icon->frame;
                icon = now;
                if (!same)
                    testsupport::Pause(500);
                return same;
            },
            kStartMs);
        EXPECT_TRUE(settled && icon) << "no icon of the utility at a steady place in the tray within "
                                     << kStartMs / 1000 << " s; its output:\n"
                                     << Log(QStringLiteral("utility.txt")).toStdString();
        if (!settled || !icon)
            return false;
        // On a loaded machine the icon may be embedded before the program listens to
        // it: then the user clicks again.
        const auto items = WaitUntil(
            [&]() -> std::optional<std::vector<testsupport::ScreenReader::Item>> {
                Run(QStringLiteral("xdotool"), {QStringLiteral("mousemove"), QString::number(icon->frame.center().x()),
                                                QString::number(icon->frame.center().y()), QStringLiteral("click"),
                                                QStringLiteral("1")});
                return WaitUntil([&] { return reader->menuShown(); }, 20000);
            },
            60000);
        EXPECT_TRUE(items) << "no menu came up within 60 s of clicking the icon";
        if (!items)
            return false;
        // Up from the bottom, over the items a user can choose, to the item.
        int ups = 0;
        bool reached = false;
        for (auto it = items->rbegin(); it != items->rend() && !reached; ++it) {
            if (it->role == QStringLiteral("separator") || !it->enabled || it->text.isEmpty())
                continue;
            ++ups;
            reached = it->text == item;
        }
        EXPECT_TRUE(reached) << "the menu offers no " << item.toStdString();
        if (!reached)
            return false;
        for (int i = 0; i < ups; ++i)
            Run(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("Up")});
        Run(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("Return")});
        return true;
    }

    QString Title(const QString& name) const { return QStringLiteral("[") + name + QStringLiteral("]"); }

    // A click at a point of a window, given in the window's own coordinates.
    void ClickIn(const ShownWindow& window, QPoint at) const
    {
        Run(QStringLiteral("xdotool"), {QStringLiteral("mousemove"), QString::number(window.frame.x() + at.x()),
                                        QString::number(window.frame.y() + at.y()), QStringLiteral("click"),
                                        QStringLiteral("1")});
    }

    // What the user types as a display's name in its record: the record of the
    // display whose left edge is at `left` gets `name`; false when there is none.
    bool TypeName(int left, const QString& name) const
    {
        const QDir records(home.root + QStringLiteral("/config/Veltrano/Quello/DisplayInformation"));
        const QRegularExpression user(QStringLiteral("<DisplayNameUser>[^<]*</DisplayNameUser>"));
        for (const QString& file : records.entryList({QStringLiteral("*.xml")}, QDir::Files)) {
            QFile f(records.filePath(file));
            if (!f.open(QIODevice::ReadOnly))
                return false;
            QString text = QString::fromUtf8(f.readAll());
            f.close();
            if (!text.contains(QStringLiteral("<DesktopLocationLeft>%1</DesktopLocationLeft>").arg(left)))
                continue;
            text.replace(user, QStringLiteral("<DisplayNameUser>") + name + QStringLiteral("</DisplayNameUser>"));
            return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(text.toUtf8()) > 0;
        }
        return false;
    }

    QString Messages() const
    {
        QFile f(home.messages());
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }

    // Moves the browser onto the display, as a drag there would leave it, and waits
    // until it stands wholly on it with that display's name in its title.
    std::optional<ShownWindow> MoveBrowser(const ShownWindow& browser, const QRect& display, const QString& name)
    {
        const QPoint to = display.center() - QPoint(browser.frame.width() / 2, browser.frame.height() / 2);
        Run(QStringLiteral("xdotool"), {QStringLiteral("windowmove"), browser.id, QString::number(to.x()), QString::number(to.y())});
        return WaitForWindow(
            QStringLiteral("QuelloUtility"),
            [&](const ShownWindow& w) { return IsBrowser(w) && display.contains(w.frame) && w.title.endsWith(Title(name)); },
            30000);
    }

    // The title of every shown window of the program, with its place.
    std::string Describe(const QString& program) const
    {
        std::string shown;
        for (const ShownWindow& w : WindowsOf(program))
            shown += "\n  \"" + w.title.toStdString() + "\" " + std::to_string(w.frame.width()) + "x" +
                     std::to_string(w.frame.height()) + " at " + std::to_string(w.frame.x()) + "," +
                     std::to_string(w.frame.y());
        return shown;
    }

    QRect leftRect, rightRect;
    // Declared first among the processes: the X server ends after everything on it.
    std::unique_ptr<testsupport::DummyTwoOutputs> server;
    std::shared_ptr<testsupport::XClient> x;
    std::unique_ptr<testsupport::ScreenReader> reader;
    testsupport::FreshHome home;
    testsupport::ChildProcess tray;
};

// The displays are numbered by their place, left to right, in both programs: the
// analysis program's list and records, and the browser's title on the display it
// opens on and on the other one. The second round runs on the records of the first,
// as a user who made the other display primary meets them; the last gives the left
// display a name of the user's own.
TEST_F(TwoDisplays, BothProgramsNameEachDisplayAlikeWithEitherOutputPrimary)
{
    Arrange(QSize(1280, 1024), QSize(1280, 1024));
    if (IsSkipped() || HasFatalFailure())
        return;
    ASSERT_TRUE(StartTray());

    // Neither display names itself (no EDID): both programs name each by its
    // connector, and the records keep the numbered names they are found under.
    const QString leftName = QStringLiteral("DUMMY0");
    const QString rightName = QStringLiteral("DUMMY1");
    const QString leftRecorded = QStringLiteral("UNKNOWN-X-1");
    const QString rightRecorded = QStringLiteral("UNKNOWN-X-2");
    for (const QString& primary : {QStringLiteral("DUMMY0"), QStringLiteral("DUMMY1")}) {
        SCOPED_TRACE(("with " + primary + " primary").toStdString());
        ASSERT_TRUE(server->makePrimary(primary)) << server->failure().toStdString();

        testsupport::ChildProcess tarsel;
        ASSERT_TRUE(StartTarsel(tarsel));
        const auto [listed, said] = WaitForList({leftName, rightName}, {});
        EXPECT_TRUE(listed) << "the display list does not name both displays; the reader heard: "
                            << said.join(QStringLiteral(" | ")).toStdString();
        const std::map<int, std::string> recorded = RecordedNames();
        const std::map<int, std::string> expected{{leftRect.x(), leftRecorded.toStdString()},
                                                  {rightRect.x(), rightRecorded.toStdString()}};
        EXPECT_EQ(recorded, expected) << "the records name the displays by another order";

        // The browser names the display it opens on, then the other one it is moved to.
        testsupport::ChildProcess utility;
        const auto browser = OpenBrowser(utility);
        ASSERT_TRUE(browser);
        const bool onLeft = leftRect.contains(browser->frame);
        ASSERT_TRUE(onLeft || rightRect.contains(browser->frame)) << "the browser is on no one display:" << Describe("QuelloUtility");
        const auto titled = WaitForWindow(
            QStringLiteral("QuelloUtility"),
            [&](const ShownWindow& w) { return IsBrowser(w) && w.title.endsWith(Title(onLeft ? leftName : rightName)); },
            30000);
        EXPECT_TRUE(titled) << "the browser on the " << (onLeft ? "left" : "right") << " display is titled otherwise:"
                            << Describe("QuelloUtility");
        const auto moved = MoveBrowser(*browser, onLeft ? rightRect : leftRect, onLeft ? rightName : leftName);
        EXPECT_TRUE(moved) << "moved onto the " << (onLeft ? "right" : "left") << " display, the browser is titled otherwise:"
                           << Describe("QuelloUtility");
    }

    // The user's own name for the left display, kept in its record, is the name
    // both programs show for it.
    const QDir records(home.root + QStringLiteral("/config/Veltrano/Quello/DisplayInformation"));
    bool renamed = false;
    for (const QString& file : records.entryList({QStringLiteral("*.xml")}, QDir::Files)) {
        QFile f(records.filePath(file));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << file.toStdString();
        QByteArray text = f.readAll();
        f.close();
        if (!text.contains("<DesktopLocationLeft>0</DesktopLocationLeft>"))
            continue;
        text.replace("<DisplayNameUser>" + leftRecorded.toUtf8() + "</DisplayNameUser>",
                     "<DisplayNameUser>Left Studio</DisplayNameUser>");
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate)) << file.toStdString();
        f.write(text);
        renamed = text.contains("Left Studio");
    }
    ASSERT_TRUE(renamed) << "no record of the left display named " << leftRecorded.toStdString();
    testsupport::ChildProcess tarsel;
    ASSERT_TRUE(StartTarsel(tarsel));
    const auto [listed, said] = WaitForList({QStringLiteral("Left Studio"), rightName}, {leftName});
    EXPECT_TRUE(listed) << "the display list does not show the user's name; the reader heard: "
                        << said.join(QStringLiteral(" | ")).toStdString();
    testsupport::ChildProcess utility;
    const auto browser = OpenBrowser(utility);
    ASSERT_TRUE(browser);
    const auto titled = leftRect.contains(browser->frame)
        ? WaitForWindow(
              QStringLiteral("QuelloUtility"),
              [&](const ShownWindow& w) { return IsBrowser(w) && w.title.endsWith(Title(QStringLiteral("Left Studio"))); },
              30000)
        : MoveBrowser(*browser, leftRect, QStringLiteral("Left Studio"));
    EXPECT_TRUE(titled) << "on the left display the browser is titled otherwise:" << Describe("QuelloUtility");
}

// Names the user typed into the records that look like the names the programs
// write (the left display's without its number, the right one's with the other
// display's number) are the user's: two starts of the analysis program keep them in
// the records and its list, and two starts of the utility show them in the browser.
TEST_F(TwoDisplays, NamesTheUserTypedThatLookAutomaticSurviveTwoStartsOfEachProgram)
{
    Arrange(QSize(1280, 1024), QSize(1280, 1024));
    if (IsSkipped() || HasFatalFailure())
        return;
    ASSERT_TRUE(StartTray());
    {
        testsupport::ChildProcess tarsel;
        ASSERT_TRUE(StartTarsel(tarsel));
        const auto [listed, said] = WaitForList({QStringLiteral("DUMMY0"), QStringLiteral("DUMMY1")}, {});
        ASSERT_TRUE(listed) << "the display list does not name both displays; the reader heard: "
                            << said.join(QStringLiteral(" | ")).toStdString();
    }
    const QString leftTyped = QStringLiteral("UNKNOWN-X");
    const QString rightTyped = QStringLiteral("UNKNOWN-X-1");
    ASSERT_TRUE(TypeName(leftRect.x(), leftTyped));
    ASSERT_TRUE(TypeName(rightRect.x(), rightTyped));
    const std::map<int, std::string> typed{{leftRect.x(), leftTyped.toStdString()}, {rightRect.x(), rightTyped.toStdString()}};

    for (int start = 1; start <= 2; ++start) {
        SCOPED_TRACE("start " + std::to_string(start));
        testsupport::ChildProcess tarsel;
        ASSERT_TRUE(StartTarsel(tarsel));
        const auto [listed, said] = WaitForList({leftTyped, rightTyped}, {QStringLiteral("DUMMY0"), QStringLiteral("DUMMY1")});
        EXPECT_TRUE(listed) << "the display list does not show the user's names; the reader heard: "
                            << said.join(QStringLiteral(" | ")).toStdString();
        EXPECT_EQ(RecordedNames(), typed) << "the records lost the user's names";
    }
    for (int start = 1; start <= 2; ++start) {
        SCOPED_TRACE("utility start " + std::to_string(start));
        testsupport::ChildProcess utility;
        const auto browser = OpenBrowser(utility);
        ASSERT_TRUE(browser);
        const bool onLeft = leftRect.contains(browser->frame);
        const QString name = onLeft ? leftTyped : rightTyped;
        EXPECT_TRUE(WaitForWindow(
            QStringLiteral("QuelloUtility"), [&](const ShownWindow& w) { return IsBrowser(w) && w.title.endsWith(Title(name)); },
            30000))
            << "the browser is not titled with the user's name " << name.toStdString() << ":" << Describe("QuelloUtility");
        EXPECT_EQ(RecordedNames(), typed);
    }
}

// The user chose the right display; it is unplugged before Begin Tests. The list
// now holds the left display alone, and Begin Tests refuses in words instead of
// measuring that one unasked.
TEST_F(TwoDisplays, BeginTestsRefusesInWordsWhenTheChosenDisplayWasUnplugged)
{
    Arrange(QSize(1280, 1024), QSize(1280, 1024));
    if (IsSkipped() || HasFatalFailure())
        return;
    testsupport::ChildProcess tarsel;
    const auto main = StartTarsel(tarsel);
    ASSERT_TRUE(main);
    const auto [listed, said] = WaitForList({QStringLiteral("DUMMY0"), QStringLiteral("DUMMY1")}, {});
    ASSERT_TRUE(listed) << "the display list does not name both displays; the reader heard: "
                        << said.join(QStringLiteral(" | ")).toStdString();
    // The display pop-up (its place in the window's layout table), the second row.
    // On a loaded machine the window may be shown before it takes clicks: then the
    // user clicks again.
    const auto isList = [](const ShownWindow& w) { return !IsMainWindow(w) && w.frame.width() < 400 && w.frame.height() < 200; };
    const bool opened = WaitUntil(
        [&] {
            // Where the window is now: it may have moved since it was first shown.
            const auto now = WaitForWindow(QStringLiteral("QuelloTarsel"), IsMainWindow, 5000);
            if (!now)
                return false;
            ClickIn(*now, QPoint(754 + 90, 221 + 10));
            return WaitForWindow(QStringLiteral("QuelloTarsel"), isList, 5000).has_value();
        },
        60000);
    ASSERT_TRUE(opened) << "the display pop-up's list did not open within 60 s of clicking it:" << Describe("QuelloTarsel");
    Run(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("Down")});
    Run(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("Return")});
    ASSERT_TRUE(WaitUntil([&] { return !WaitForWindow(QStringLiteral("QuelloTarsel"), isList, 1); }, 30000))
        << "the display pop-up's list did not close within 30 s:" << Describe("QuelloTarsel");

    ASSERT_TRUE(server->turnOff(QStringLiteral("DUMMY1"))) << server->failure().toStdString();
    const auto [refreshed, heard] = WaitForList({QStringLiteral("DUMMY0")}, {QStringLiteral("DUMMY1")});
    ASSERT_TRUE(refreshed) << "within 60 s the display list still offers the display turned off; the reader heard: "
                           << heard.join(QStringLiteral(" | ")).toStdString();
    const auto shown = WaitForWindow(
        QStringLiteral("QuelloTarsel"), [&](const ShownWindow& w) { return IsMainWindow(w) && leftRect.contains(w.frame); },
        60000);
    ASSERT_TRUE(shown) << "the main window is not on the remaining display:" << Describe("QuelloTarsel");

    // Begin Tests (its place in the window's layout table).
    ClickIn(*shown, QPoint(222 + 80, 592 + 11));
    const QString refusal = QStringLiteral("The display DUMMY1 is no longer connected.");
    const bool refused = WaitUntil([&] { return Messages().contains(refusal); }, 60000);
    EXPECT_TRUE(refused) << "Begin Tests did not refuse in words; the boxes said:\n" << Messages().toStdString()
                         << "\nthe program's output:\n" << Log(QStringLiteral("tarsel.txt")).toStdString();
}

// A display turned off while both programs are open: the browser on it comes onto
// the remaining display with that display's name, and the analysis program's list
// no longer offers it.
TEST_F(TwoDisplays, ADisplayTurnedOffLeavesNeitherProgramShowingIt)
{
    Arrange(QSize(1280, 1024), QSize(1280, 1024));
    if (IsSkipped() || HasFatalFailure())
        return;
    ASSERT_TRUE(StartTray());
    ASSERT_TRUE(server->makePrimary(QStringLiteral("DUMMY1"))) << server->failure().toStdString();

    testsupport::ChildProcess tarsel;
    ASSERT_TRUE(StartTarsel(tarsel));
    const auto [listed, said] = WaitForList({QStringLiteral("DUMMY0"), QStringLiteral("DUMMY1")}, {});
    ASSERT_TRUE(listed) << "the display list does not name both displays; the reader heard: "
                        << said.join(QStringLiteral(" | ")).toStdString();
    testsupport::ChildProcess utility;
    const auto browser = OpenBrowser(utility);
    ASSERT_TRUE(browser);
    if (!rightRect.contains(browser->frame)) {
        ASSERT_TRUE(MoveBrowser(*browser, rightRect, QStringLiteral("DUMMY1")))
            << "the browser did not come onto the right display:" << Describe("QuelloUtility");
    }

    ASSERT_TRUE(server->turnOff(QStringLiteral("DUMMY1"))) << server->failure().toStdString();

    const auto moved = WaitForWindow(
        QStringLiteral("QuelloUtility"),
        [&](const ShownWindow& w) { return IsBrowser(w) && leftRect.contains(w.frame) && w.title.endsWith(Title("DUMMY0")); },
        60000);
    EXPECT_TRUE(moved) << "within 60 s the browser did not come wholly onto the remaining display under its name; shown:"
                       << Describe("QuelloUtility");

    const auto [refreshed, heard] = WaitForList({QStringLiteral("DUMMY0")}, {QStringLiteral("DUMMY1")});
    EXPECT_TRUE(refreshed) << "within 60 s the display list still offers the display turned off; the reader heard: "
                           << heard.join(QStringLiteral(" | ")).toStdString();
    // The analysis program's main window stayed where it could be seen.
    EXPECT_TRUE(WaitForWindow(QStringLiteral("QuelloTarsel"),
                              [&](const ShownWindow& w) { return IsMainWindow(w) && leftRect.contains(w.frame); }, 60000))
        << "the analysis program's main window is not on the remaining display:" << Describe("QuelloTarsel");
}

// Two displays without an EDID, each with the record a main program leaves (under
// the numbered name it keeps, "UNKNOWN-X-1"): the utility's start-up and loss
// messages named them by their connectors, while Explain Status ("Calibration:
// ** UNKNOWN-X-1 **") and the change log's "Monitor Appeared" lines used the
// record's name. Every line the user reads names each display by its connector.
TEST_F(TwoDisplays, TheUtilityNamesADisplayWithoutAnEdidByItsConnectorInExplainStatusAndTheChangeLog)
{
    Arrange(QSize(1280, 1024), QSize(1024, 768));
    if (IsSkipped() || HasFatalFailure())
        return;
    ASSERT_TRUE(StartTray());
    ASSERT_TRUE(testsupport::WriteUtilityLogFlag(home.root));
    {
        auto displays = qdisplay::DisplayServices::createRandR(server->display().toStdString());
        ASSERT_TRUE(displays) << "no RandR on the dummy server";
        const QString records = home.root + QStringLiteral("/config/Veltrano/Quello/DisplayInformation");
        ASSERT_TRUE(QDir().mkpath(records));
        for (const qdisplay::DisplayInfo& d : displays->activeDisplays()) {
            QFile record(records + QLatin1Char('/') + QString::fromStdString(d.uuid) + QStringLiteral(".xml"));
            ASSERT_TRUE(record.open(QIODevice::WriteOnly)) << record.fileName().toStdString();
            record.write(utilitytest::DisplayRecord(
                d.uuid, d.bounds.x == 0 ? QStringLiteral("UNKNOWN-X-1") : QStringLiteral("UNKNOWN-X-2")));
        }
    }
    const auto statusLog = [&] { return Log(QStringLiteral("config/Veltrano/QuelloUtility/QuelloUtility.log")); };

    testsupport::ChildProcess utility;
    ASSERT_TRUE(ChooseFromMenu(utility, QStringLiteral("Explain Status...")));
    const auto [explained, texts] = reader->waitForText(
        [](const QString& text) { return text.contains(QStringLiteral("** DUMMY0 **")) && text.contains(QStringLiteral("** DUMMY1 **")); },
        60000);
    EXPECT_TRUE(explained) << "Explain Status names the displays otherwise; shown: "
                           << texts.join(QStringLiteral(" | ")).toStdString();
    for (const QString& text : texts)
        EXPECT_FALSE(text.contains(QStringLiteral("UNKNOWN"))) << text.toStdString();
    Run(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("Return")});

    // The right display unplugged and plugged in again.
    const auto line = [](const char* heading, const char* output) {
        return QStringLiteral("%1-- %2 (").arg(QLatin1String(heading), QLatin1String(output));
    };
    ASSERT_TRUE(WaitUntil([&] { return statusLog().count(line("Monitor Appeared", "DUMMY1")) == 1; }, 60000))
        << "the first display check logged no DUMMY1 within 60 s; the status log:\n" << statusLog().toStdString();
    ASSERT_TRUE(server->turnOff(QStringLiteral("DUMMY1"))) << server->failure().toStdString();
    EXPECT_TRUE(WaitUntil([&] { return statusLog().contains(line("Monitor Disappeared", "DUMMY1")); }, 60000))
        << "the status log:\n" << statusLog().toStdString();
    ASSERT_TRUE(server->xrandr({"--output", "DUMMY1", "--mode", "quello-1024x768", "--right-of", "DUMMY0"}))
        << server->failure().toStdString();
    EXPECT_TRUE(WaitUntil([&] { return statusLog().count(line("Monitor Appeared", "DUMMY1")) == 2; }, 60000))
        << "the status log:\n" << statusLog().toStdString();
    EXPECT_TRUE(statusLog().contains(line("Monitor Appeared", "DUMMY0"))) << statusLog().toStdString();
    EXPECT_FALSE(statusLog().contains(QStringLiteral("UNKNOWN"))) << statusLog().toStdString();
    for (const QString& text : {Log(QStringLiteral("utility.txt")), Messages()})
        EXPECT_FALSE(text.contains(QStringLiteral("UNKNOWN"))) << text.toStdString();
}

// An 800 x 600 primary display left of a larger one: the main window, too large for
// the primary display, opens wholly on the larger one, Begin Tests row included.
TEST_F(TwoDisplays, TheMainWindowOpensWhollyOnTheDisplayItFits)
{
    Arrange(QSize(800, 600), QSize(1920, 1080));
    if (IsSkipped() || HasFatalFailure())
        return;
    testsupport::ChildProcess tarsel;
    const auto main = StartTarsel(tarsel);
    ASSERT_TRUE(main);
    // Where it settles: a window moved after it was shown is looked at again.
    const auto placed = WaitForWindow(
        QStringLiteral("QuelloTarsel"), [&](const ShownWindow& w) { return IsMainWindow(w) && rightRect.contains(w.frame); },
        30000);
    const std::string shown = Describe("QuelloTarsel");
    EXPECT_TRUE(placed) << "the main window is not wholly on the 1920 x 1080 display right of the 800 x 600 one; "
                        << "the displays:\n" << Run(QStringLiteral("xrandr"), {QStringLiteral("--listmonitors")}).toStdString()
                        << "the program's windows:" << shown << "\nits output:\n" << Log(QStringLiteral("tarsel.txt")).toStdString();
}

} // namespace
