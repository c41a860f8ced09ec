#pragma once
// The utility from the defaults on a private X server with a system tray
// (trayer), read by a screen reader (tests/support/ScreenReader): started as its
// own process in a fresh private home in the default virtual world, its icon
// found in the tray as the X server lists the program's windows, its menu opened
// with real clicks and walked with real keys.

#include "tests/support/BuildPaths.h"
#include "tests/support/PrivateWorld.h"
#include "tests/support/PrivateXServer.h"
#include "tests/support/ScreenReader.h"
#include "tests/support/XSession.h"

#include "platform/profile/IccContainer.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSize>
#include <QStandardPaths>
#include <QString>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace utilitytest {

using testsupport::WaitUntil;

inline const QString kProgram = QString::fromUtf8(QUELLO_UTILITY_EXE);
inline constexpr int kStartMs = 120000;

inline QString ReadAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

// A display profile with calibration curves, as a file in the profile folder the
// browser lists (the home's data/icc).
inline bool WriteListedProfile(const QString& root, const std::string& name)
{
    qprofile::IccContainer profile;
    profile.header().version = 0x02400000;
    profile.header().deviceClass = qprofile::sig("mntr");
    profile.header().colorSpace = qprofile::sig("RGB ");
    profile.header().pcs = qprofile::sig("XYZ ");
    profile.setTag(qprofile::sig("vcgt"), qprofile::encodeVcgt(qdisplay::GammaTable::identity()));
    return profile.save(root.toStdString() + "/data/icc/" + name);
}

struct ShownWindow {
    QString id;
    int width = 0, height = 0, x = 0, y = 0;
};

// The program's mapped windows as the X server has them (menus included, which a
// search for top-level windows does not list), with their sizes and places.
inline std::vector<ShownWindow> ProgramWindows(const testsupport::XSession& x,
                                       const std::function<bool(const ShownWindow&)>& wanted)
{
    std::vector<ShownWindow> windows;
    // Any title (the icon and the menu have the program's name, the dialogs their own).
    for (const testsupport::XTreeWindow& w : x.client().tree()) {
        if (w.instance != QLatin1String("QuelloUtility") || w.windowClass != QLatin1String("QuelloUtility"))
            continue;
        const ShownWindow window{w.hexId(), w.frame.width(), w.frame.height(), w.frame.x(), w.frame.y()};
        if (wanted(window) && w.viewable)
            windows.push_back(window);
    }
    return windows;
}

// The program's window of this size once it shows, within limitMs.
inline std::optional<ShownWindow> WaitForWindowOfSize(const testsupport::XSession& x, QSize size, int limitMs)
{
    return WaitUntil(
        [&]() -> std::optional<ShownWindow> {
            const auto shown = ProgramWindows(
                x, [&](const ShownWindow& w) { return w.width == size.width() && w.height == size.height(); });
            return shown.empty() ? std::nullopt : std::optional<ShownWindow>(shown.front());
        },
        limitMs);
}

inline std::optional<ShownWindow> Icon(const testsupport::XSession& x)
{
    const auto icon = ProgramWindows(x, [](const ShownWindow& w) { return w.width <= 32 && w.height <= 32 && w.width > 8; });
    return icon.empty() ? std::nullopt : std::optional<ShownWindow>(icon.front());
}

// A shown window of the program of this size, other than the tray icon.
inline std::optional<QString> ShownOfSize(const testsupport::XSession& x, QSize size)
{
    for (const QString& window : x.ShownWindows("QuelloUtility"))
        if (x.WindowSize(window) == size)
            return window;
    return std::nullopt;
}

inline const QSize kAlertSize(600, 300);

using Item = testsupport::ScreenReader::Item;

// The utility from the defaults on a private X server with a tray, read by a
// screen reader: its icon in the tray at a steady place.
class TrayedDefaults {
public:
    TrayedDefaults() : x(1920, 1200) {}

    static QString missingTool()
    {
        if (const QString missing = testsupport::MissingXTool(); !missing.isEmpty())
            return missing;
        for (const char* tool : {"trayer"})
            if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty())
                return QString::fromLatin1(tool);
        return testsupport::ScreenReader::missingTool();
    }

    // prepare: what the home holds beyond the defaults, written into its root
    // before the program starts.
    ::testing::AssertionResult start(const char* prefix, const std::function<void(const QString&)>& prepare = {})
    {
        if (auto started = startProgram(prefix, prepare); !started)
            return started;
        return waitForIcon();
    }

    // The tray and the program, not waiting for its icon.
    ::testing::AssertionResult startProgram(const char* prefix, const std::function<void(const QString&)>& prepare)
    {
        if (!x.started())
            return ::testing::AssertionFailure() << "the X server " << x.display().toStdString() << " did not come up";
        reader = std::make_unique<testsupport::ScreenReader>(x.display());
        if (!reader->failure().isEmpty())
            return ::testing::AssertionFailure() << reader->failure().toStdString();
        if (auto started = startTray(); !started)
            return started;

        // Message boxes (not the utility's own alerts) are written to messages and answered at once.
        fresh = testsupport::MakeFreshHome(prefix, reader->environment(x.environment()));
        if (realWorld) {
            fresh.env.remove(QStringLiteral("QUELLO_VIRTUAL_WORLD"));
            fresh.env.remove(QStringLiteral("QUELLO_PROFILE_FOLDERS"));
        }
        if (environment)
            environment(fresh.env);
        if (prepare)
            prepare(fresh.root);
        if (!testsupport::StartIn(program, kProgram, fresh, kStartMs))
            return ::testing::AssertionFailure() << "the program did not start";
        return ::testing::AssertionSuccess();
    }

    // The status area (trayer), owning the tray selection.
    ::testing::AssertionResult startTray()
    {
        tray.process.setProcessEnvironment(x.environment());
        tray.process.start("trayer", {"--edge", "top", "--align", "right", "--widthtype", "request", "--height", "24"});
        if (!tray.process.waitForStarted(10000))
            return ::testing::AssertionFailure() << "trayer did not start";
        // A program that starts before the tray owns its selection finds no status area.
        testsupport::XWindowView view(x.display().toStdString());
        if (!view.connected())
            return ::testing::AssertionFailure() << "no connection to the X server " << x.display().toStdString();
        if (!WaitUntil([&] { return view.selectionOwned("_NET_SYSTEM_TRAY_S0"); }, kStartMs))
            return ::testing::AssertionFailure()
                   << "trayer took no tray selection (_NET_SYSTEM_TRAY_S0) within " << kStartMs / 1000 << " s";
        return ::testing::AssertionSuccess();
    }

    // The status area ends and starts again, as a panel does when it restarts; true
    // once the new one owns the tray selection and the icon sits in it again.
    ::testing::AssertionResult restartTray()
    {
        tray.process.terminate();
        if (!tray.process.waitForFinished(30000))
            return ::testing::AssertionFailure() << "trayer did not end within 30 s of SIGTERM";
        testsupport::XWindowView view(x.display().toStdString());
        if (!WaitUntil([&] { return !view.selectionOwned("_NET_SYSTEM_TRAY_S0"); }, 30000))
            return ::testing::AssertionFailure() << "the tray selection stayed owned after trayer ended";
        if (auto started = startTray(); !started)
            return started;
        icon.reset();
        return waitForIcon();
    }

    // The program's icon in the tray at a steady place.
    ::testing::AssertionResult waitForIcon()
    {
        // The tray grows and moves as the icon arrives: the icon counts once it is at
        // the same place in two looks a moment apart.
        const bool settled = WaitUntil(
            [&] {
                const auto now = Icon(x);
                const bool same = now && icon && now->x == icon->x && now->y == icon->y && now->width == icon->width;
                icon = now;
                return same;
            },
            kStartMs);
        if (!settled || !icon)
            return ::testing::AssertionFailure() << "no icon at a steady place in the tray within " << kStartMs / 1000
                                                 << " s; output:\n" << output();
        return ::testing::AssertionSuccess();
    }

    // Opens the menu with a click of this mouse button on the icon; answers its
    // items as the screen reader has them. On a loaded machine the icon may be
    // embedded before the program listens to it: then the user clicks again.
    std::optional<std::vector<Item>> openMenu(int button = 1)
    {
        return WaitUntil(
            [&]() -> std::optional<std::vector<Item>> {
                if (const auto now = Icon(x))
                    icon = now;
                x.Tool({"mousemove", QString::number(icon->x + icon->width / 2),
                        QString::number(icon->y + icon->height / 2), "click", QString::number(button)});
                return WaitUntil([&] { return reader->menuShown(); }, 20000);
            },
            60000);
    }

    // Opens the menu as openMenu does, once it offers the item of this text: a menu
    // opened while a box of the utility was still closing has every item but Quit
    // dimmed, and the user closes it and opens it again.
    std::optional<std::vector<Item>> openMenuOffering(const QString& text)
    {
        std::optional<std::vector<Item>> items;
        WaitUntil(
            [&] {
                items = openMenu();
                if (!items)
                    return true;
                if (std::any_of(items->begin(), items->end(),
                                [&](const Item& i) { return i.text == text && i.enabled; }))
                    return true;
                // The menu closes: one window of the program fewer.
                const auto all = [](const ShownWindow&) { return true; };
                const std::size_t open = ProgramWindows(x, all).size();
                x.Tool({"key", "Escape"});
                WaitUntil([&] { return ProgramWindows(x, all).size() < open; }, 10000);
                return false;
            },
            30000);
        return items;
    }

    // Walks the open menu with the Down key, as a screen-reader user does, until
    // the item of this text has the focus; at most once round the menu's items.
    ::testing::AssertionResult focusItem(const QString& text, const std::vector<Item>& items)
    {
        QStringList heard;
        for (std::size_t step = 0; step <= items.size(); ++step) {
            x.Tool({"key", "Down"});
            auto taken = WaitUntil([&] { return reader->focusTaken(); }, 10000);
            // A key that came before the menu took the keyboard moved nothing: the
            // user presses it again.
            for (int again = 0; !taken && heard.isEmpty() && again < 2; ++again) {
                x.Tool({"key", "Down"});
                taken = WaitUntil([&] { return reader->focusTaken(); }, 10000);
            }
            if (!taken)
                return ::testing::AssertionFailure() << "Down moved the focus to no item within 10 s; heard so far: "
                                                     << heard.join(QStringLiteral(" | ")).toStdString();
            heard << *taken;
            if (*taken == text)
                return ::testing::AssertionSuccess();
        }
        return ::testing::AssertionFailure() << "no item \"" << text.toStdString() << "\" once round the menu; heard: "
                                             << heard.join(QStringLiteral(" | ")).toStdString();
    }

    std::string output() const { return ReadAll(fresh.output()).toStdString(); }

    // The real world (the X server's displays and the XDG colour folders), not the
    // default virtual world; set before start.
    bool realWorld = false;
    // The session's environment as the user has it, changed before start.
    std::function<void(QProcessEnvironment&)> environment;

    testsupport::XSession x;
    std::unique_ptr<testsupport::ScreenReader> reader;
    testsupport::ChildProcess tray;
    testsupport::FreshHome fresh;
    testsupport::ChildProcess program;
    std::optional<ShownWindow> icon;
};

inline std::string Describe(const std::vector<Item>& items)
{
    std::string text;
    for (const Item& item : items)
        text += "\n  " + item.role.toStdString() + ": " + item.text.toStdString() + (item.enabled ? "" : " (dimmed)");
    return text;
}

} // namespace utilitytest

namespace testsupport {

inline void PrintTo(const ScreenReader::Item& item, std::ostream* out)
{
    *out << item.role.toStdString() << " \"" << item.text.toStdString() << "\"" << (item.enabled ? "" : " dimmed");
}

} // namespace testsupport
