#include "tests/analysis/program/ProgramUnderTest.h"

#include "tests/support/PrivateWorld.h"

#include <QDir>
#include <QFileInfo>
#include <QProcessEnvironment>

#include <algorithm>
#include <sstream>

namespace programtest {

namespace {

const QString kProgram = QStringLiteral(QUELLO_TARSEL_EXE);

std::string Describe(const XWindow& w)
{
    std::ostringstream out;
    out << '"' << w.name.toStdString() << "\" " << w.frame.width() << 'x' << w.frame.height() << '+'
        << w.frame.x() << '+' << w.frame.y() << (w.utility ? " (tool window)" : "");
    return out.str();
}

} // namespace

WindowMatch Sized(const std::string& what, int width, int height, bool utility)
{
    return {what, [=](const XWindow& w) {
                return w.frame.width() == width && w.frame.height() == height && w.utility == utility;
            }};
}

WindowMatch Titled(const std::string& what, const QString& part)
{
    return {what, [=](const XWindow& w) { return w.name.contains(part); }};
}

ProgramUnderTest::ProgramUnderTest(QSize screen)
{
    if (const auto tool = MissingTool({QStringLiteral("Xvfb"), QStringLiteral("xdotool"), QStringLiteral("xwininfo"),
                                        QStringLiteral("xprop")})) {
        mCannot = *tool + QStringLiteral(" is not installed");
        return;
    }
    if (!QFileInfo(kProgram).isExecutable()) {
        mCannot = QStringLiteral("the program is not built: ") + kProgram;
        return;
    }
    if (const auto why = mDesktop.start(screen))
        mCannot = *why;
}

ProgramUnderTest::~ProgramUnderTest()
{
    stop();
}

bool ProgramUnderTest::start(const std::function<void(const QString& root)>& prepare)
{
    mRoot = QString::fromStdString(testsupport::enterPrivateWorld("quello-tarsel-user"));
    QDir().mkpath(home());
    if (prepare)
        prepare(mRoot);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), home());
    env.insert(QStringLiteral("DISPLAY"), mDesktop.display());
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    env.insert(QStringLiteral("QUELLO_VIRTUAL_WORLD"), QStringLiteral("default"));
    // No session bus on this desktop, and none to be started for it.
    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("unix:path=") + mRoot + QStringLiteral("/no-bus"));
    // The X11 platform's own allocations are not the program's to free.
    env.insert(QStringLiteral("ASAN_OPTIONS"), QStringLiteral("detect_leaks=0"));
    for (const char* name : {"QUELLO_MESSAGE_LOG", "QT_FONT_DPI", "QT_SCALE_FACTOR", "QT_QPA_PLATFORMTHEME"})
        env.remove(QString::fromLatin1(name));
    mProgram.setProcessEnvironment(env);
    mProgram.setWorkingDirectory(home());
    mProgram.setProcessChannelMode(QProcess::MergedChannels);
    mProgram.start(kProgram, QStringList());
    if (!mProgram.waitForStarted(60000)) {
        mFailure = "the program did not start";
        return false;
    }
    return true;
}

QString ProgramUnderTest::stop()
{
    if (mProgram.state() != QProcess::NotRunning) {
        mProgram.terminate();
        if (!mProgram.waitForFinished(30000)) {
            mProgram.kill();
            mProgram.waitForFinished(10000);
        }
    }
    return QString::fromLocal8Bit(mProgram.readAll());
}

std::optional<int> ProgramUnderTest::waitEnded(int limitMs)
{
    if (mProgram.state() != QProcess::NotRunning && !mProgram.waitForFinished(limitMs)) {
        mFailure = "waited " + std::to_string(limitMs / 1000) + " s for the program to end";
        return std::nullopt;
    }
    if (mProgram.exitStatus() != QProcess::NormalExit) {
        mFailure = "the program crashed";
        return std::nullopt;
    }
    return mProgram.exitCode();
}

std::vector<XWindow> ProgramUnderTest::look()
{
    std::vector<XWindow> shown = mDesktop.windowsOf(pid());
    for (const XWindow& w : shown) {
        // Qt's own 1 x 1 helper windows are no windows a user sees.
        if (w.frame.width() <= 1 || w.frame.height() <= 1)
            continue;
        if (!mDesktop.screen().contains(w.frame)) {
            const std::string d = Describe(w);
            if (std::find(mOffScreen.begin(), mOffScreen.end(), d) == mOffScreen.end())
                mOffScreen.push_back(d);
        }
    }
    return shown;
}

std::string ProgramUnderTest::describeShown()
{
    std::string text;
    for (const XWindow& w : mDesktop.windowsOf(pid()))
        text += "\n  " + Describe(w);
    return text.empty() ? std::string("\n  (no window)") : text;
}

std::optional<XWindow> ProgramUnderTest::waitShown(const WindowMatch& match, int limitMs)
{
    const std::optional<XWindow> found = WaitFor(
        [&]() -> std::optional<XWindow> {
            if (!running())
                return std::nullopt;
            for (const XWindow& w : look())
                if (match.test(w))
                    return w;
            return std::nullopt;
        },
        limitMs);
    if (!found)
        mFailure = "waited " + std::to_string(limitMs / 1000) + " s for " + match.what +
                   (running() ? "; shown instead:" + describeShown() : std::string("; the program ended"));
    return found;
}

bool ProgramUnderTest::waitGone(const XWindow& window, int limitMs)
{
    const bool gone = WaitFor(
        [&] {
            for (const XWindow& w : look())
                if (w.id == window.id)
                    return false;
            return true;
        },
        limitMs);
    if (!gone)
        mFailure = "waited " + std::to_string(limitMs / 1000) + " s for " + Describe(window) + " to close";
    return gone;
}

bool ProgramUnderTest::waitNoneShown(const WindowMatch& match, int limitMs)
{
    const bool none = WaitFor(
        [&] {
            for (const XWindow& w : look())
                if (match.test(w))
                    return false;
            return true;
        },
        limitMs);
    if (!none)
        mFailure = "waited " + std::to_string(limitMs / 1000) + " s for " + match.what + " to close";
    return none;
}

bool ProgramUnderTest::click(const XWindow& window, QPoint at)
{
    if (!mDesktop.click(window, at)) {
        mFailure = "the click on " + Describe(window) + " could not be sent";
        return false;
    }
    return true;
}

bool ProgramUnderTest::answer(const WindowMatch& prompt, QPoint button, int limitMs)
{
    const std::optional<XWindow> w = waitShown(prompt, limitMs);
    return w && click(*w, button) && waitGone(*w, limitMs);
}

} // namespace programtest
