#pragma once
// The steps that put the real programs on a desktop of the test's own, shared by
// the program tests that run them on a private X server: the programs' environment
// in the real world, the utility's log flag, an XEmbed status area (trayer) and the
// utility's icon in it. Every wait has a limit and says what it waited for.

#include "tests/support/PrivateXServer.h"
#include "tests/support/XSession.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <stdlib.h>

namespace testsupport {

// What keeps a program test from running here, in words for its skip: the first
// tool not installed or the first program not built; "" when all are there.
inline std::string MissingToolOrProgram(std::initializer_list<const char*> tools,
                                        std::initializer_list<QString> programs = {})
{
    for (const char* tool : tools)
        if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty())
            return std::string(tool) + " is not installed";
    for (const QString& program : programs)
        if (!QFileInfo(program).isExecutable())
            return "the program is not built: " + program.toStdString();
    return {};
}

// Enters a private world of the test's own (folders under a fresh root, see
// PrivateWorld.h) in the real world: none of the virtual world's variables are
// left for the programs the test starts. Answers the root.
inline QString EnterRealWorld(const std::string& prefix)
{
    const QString root = QString::fromStdString(enterPrivateWorld(prefix));
    unsetenv("QUELLO_VIRTUAL_WORLD");
    unsetenv("QUELLO_PROFILE_FOLDERS");
    return root;
}

// Xvfb with RandR of this screen ("1920x1080x24"), on no TCP port; its display()
// is empty, with failure() saying why, where it did not come up within 30 s.
inline std::unique_ptr<PrivateXServer> StartRandRServer(const std::string& screen)
{
    return std::make_unique<PrivateXServer>(screen, std::vector<std::string>{"+extension", "RANDR", "-nolisten", "tcp"},
                                            30000);
}

// The environment of a program shown on display with root as its home, in the real
// world: the X server's displays and the XDG colour folders, not the virtual
// world; the X11 platform; message boxes written to <root>/messages.txt.
inline QProcessEnvironment RealWorldEnvironment(const QString& display, const QString& root)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("QUELLO_VIRTUAL_WORLD"));
    env.remove(QStringLiteral("QUELLO_PROFILE_FOLDERS"));
    env.insert(QStringLiteral("DISPLAY"), display);
    env.insert(QStringLiteral("HOME"), root);
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    env.insert(QStringLiteral("QUELLO_MESSAGE_LOG"), root + QStringLiteral("/messages.txt"));
    // The X11 platform's own allocations are not the programs' to free; every other
    // finding of the sanitizers ends a program with a failure.
    env.insert(QStringLiteral("ASAN_OPTIONS"), testsupport::ProgramAsanOptions());
    return env;
}

// The utility's flags file in the home with the log flag set: its status log goes
// to config/Veltrano/QuelloUtility/QuelloUtility.log too.
inline ::testing::AssertionResult WriteUtilityLogFlag(const QString& root)
{
    const QString folder = root + QStringLiteral("/config/Veltrano/QuelloUtility");
    QDir().mkpath(folder);
    QFile flags(folder + QStringLiteral("/QuelloUtility.config"));
    if (!flags.open(QIODevice::WriteOnly) || flags.write("log\n") != 4)
        return ::testing::AssertionFailure() << "cannot write " << flags.fileName().toStdString();
    return ::testing::AssertionSuccess();
}

// Starts trayer, a status area that docks icons by XEmbed, at the top right of the
// screen (with more of its options where given), and waits until it owns the tray
// selection: a utility that starts before finds no status area.
inline ::testing::AssertionResult StartXEmbedTray(QProcess& tray, const QProcessEnvironment& env, const XWindowView& view,
                                                  const QStringList& options = {})
{
    tray.setProcessEnvironment(env);
    tray.start(QStringLiteral("trayer"),
                       QStringList{QStringLiteral("--edge"), QStringLiteral("top"), QStringLiteral("--align"),
                                   QStringLiteral("right")} +
                           options);
    if (!tray.waitForStarted(10000))
        return ::testing::AssertionFailure() << "trayer did not start within 10 s";
    if (!WaitUntil([&] { return view.selectionOwned("_NET_SYSTEM_TRAY_S0"); }, 60000))
        return ::testing::AssertionFailure() << "trayer took no tray selection (_NET_SYSTEM_TRAY_S0) within 60 s";
    return ::testing::AssertionSuccess();
}

// The program's icon, once a status area has embedded it: a small viewable window
// another client took from the root window.
inline std::optional<XWindowState> TrayIconOf(const XWindowView& view, const std::string& program)
{
    for (const XWindowState& w : view.windowsOfClass(program))
        if (w.width > 8 && w.width <= 64 && w.height > 8 && w.height <= 64 && w.viewable && !w.childOfRoot)
            return w;
    return std::nullopt;
}

} // namespace testsupport
