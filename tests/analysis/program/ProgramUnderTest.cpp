#include "tests/support/BuildPaths.h"
#include "tests/support/ProgramSanitizers.h"
#include "tests/analysis/program/ProgramUnderTest.h"

#include "tests/support/HostileFiles.h"
#include "tests/support/PrivateWorld.h"
#include "tests/support/RequiredStep.h"
#include "tests/support/ScreenReader.h"
#include "tests/support/XClient.h"

#include <QDir>
#include <QFileInfo>
#include <QProcessEnvironment>
#include <QStringList>

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

namespace programtest {

namespace {

const QString kProgram = QString::fromUtf8(QUELLO_TARSEL_EXE);

std::string Describe(const XWindow& w)
{
    std::ostringstream out;
    out << '"' << w.name.toStdString() << "\" " << w.frame.width() << 'x' << w.frame.height() << '+'
        << w.frame.x() << '+' << w.frame.y() << (w.utility ? " (tool window)" : "");
    return out.str();
}

// Runs prepare; false when it skipped the test or stopped it with a fatal failure.
bool PreparedWithoutStop(const std::function<void(const QString& root)>& prepare, const QString& root)
{
    const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
    if (!test) {
        prepare(root);
        return true;
    }
    const ::testing::TestResult* result = test->result();
    const int before = result->total_part_count();
    prepare(root);
    for (int i = before; i < result->total_part_count(); ++i)
        if (result->GetTestPartResult(i).skipped() || result->GetTestPartResult(i).fatally_failed())
            return false;
    return true;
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

WindowMatch StopQuestion()
{
    return {"the question whether to stop the tests", [](const XWindow& w) {
                return !w.utility && !w.name.contains(QLatin1String("Save")) && w.frame.size() != layout::kPrompt &&
                       w.frame.size() != layout::kReview && w.frame.size() != layout::kMain &&
                       w.frame.width() < 900 && w.frame.height() < 600;
            }};
}

bool ProgramUnderTest::prepare()
{
    // Each step of a program test builds on the one before: a step that failed ends
    // the test, also from a helper, instead of leaving each later step to wait out
    // its whole limit for what cannot come.
    testsupport::StopTestsAtFatalFailures();
    if (const auto tool = MissingTool({QStringLiteral("Xvfb")})) {
        mCannot = *tool + QStringLiteral(" is not installed");
        return false;
    }
    if (!QFileInfo(kProgram).isExecutable()) {
        mCannot = QStringLiteral("the program is not built: ") + kProgram;
        return false;
    }
    return true;
}

ProgramUnderTest::ProgramUnderTest(QSize screen)
{
    if (!prepare())
        return;
    if (const auto why = mDesktop.start(screen)) {
        mCannot = *why;
        return;
    }
    // Watching before the program starts: no map of its windows is missed.
    mWatch = std::make_unique<testsupport::XMapWatch>(mDesktop.display().toStdString());
    if (!mWatch->connected())
        mCannot = QStringLiteral("the X server's events cannot be watched");
}

ProgramUnderTest::ProgramUnderTest(const QString& display, QSize root)
{
    if (!prepare())
        return;
    mDesktop.attach(display, root);
    mWatch = std::make_unique<testsupport::XMapWatch>(mDesktop.display().toStdString());
    if (!mWatch->connected())
        mCannot = QStringLiteral("the X server's events cannot be watched");
}

std::vector<std::string> ProgramUnderTest::offScreen() const
{
    std::vector<std::string> described;
    if (mWatch)
        for (const testsupport::XMappedWindow& w : mWatch->offScreen())
            described.push_back(w.describe());
    return described;
}

int ProgramUnderTest::maps() const
{
    return mWatch ? mWatch->maps() : 0;
}

std::optional<QRect> ProgramUnderTest::frameAtFirstMap(const XWindow& window) const
{
    if (!mWatch)
        return std::nullopt;
    const unsigned long top = mDesktop.client().topLevelOf(testsupport::WindowId(window.id));
    const std::optional<testsupport::XMappedWindow> mapped = mWatch->firstMap(top);
    if (!mapped)
        return std::nullopt;
    return QRect(mapped->x, mapped->y, mapped->width, mapped->height);
}

void ProgramUnderTest::Process::setupChildProcess()
{
    if (ordinaryUser)
        testsupport::DropFileOverridesInChild();
}

ProgramUnderTest::~ProgramUnderTest()
{
    stop();
}

bool ProgramUnderTest::start(const std::function<void(const QString& root)>& prepare,
                             const testsupport::ScreenReader* reader)
{
    mRoot = QString::fromStdString(testsupport::enterPrivateWorld("quello-tarsel-user"));
    QDir().mkpath(home());
    // A preparation that skips the test (no small disk here) or fails it starts
    // nothing: a program ended at once by SIGTERM, before its own handler is in
    // place, would be a failure of a test that never ran.
    if (prepare && !PreparedWithoutStop(prepare, mRoot)) {
        mFailure = "the preparation skipped or stopped the test; the program was not started";
        return false;
    }
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), home());
    env.insert(QStringLiteral("DISPLAY"), mDesktop.display());
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    env.insert(QStringLiteral("QUELLO_VIRTUAL_WORLD"), QStringLiteral("default"));
    // No session bus on this desktop, and none to be started for it.
    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("unix:path=") + mRoot + QStringLiteral("/no-bus"));
    // The X11 platform's own allocations are not the program's to free.
    env.insert(QStringLiteral("ASAN_OPTIONS"), testsupport::ProgramAsanOptions());
    for (const char* name : {"QUELLO_MESSAGE_LOG", "QT_FONT_DPI", "QT_SCALE_FACTOR", "QT_QPA_PLATFORMTHEME"})
        env.remove(QString::fromLatin1(name));
    env.insert(mExtraEnvironment);
    if (reader)
        env = reader->environment(env);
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

std::unique_ptr<QProcess> ProgramUnderTest::startAnotherCopy(const QStringList& variables)
{
    auto copy = std::make_unique<QProcess>();
    QProcessEnvironment env = mProgram.processEnvironment();
    for (const QString& variable : variables)
        env.insert(variable.section(QLatin1Char('='), 0, 0), variable.section(QLatin1Char('='), 1));
    copy->setProcessEnvironment(env);
    copy->setWorkingDirectory(home());
    copy->setProcessChannelMode(QProcess::MergedChannels);
    copy->start(kProgram, QStringList());
    if (!copy->waitForStarted(60000)) {
        mFailure = "the second copy of the program did not start";
        return nullptr;
    }
    return copy;
}

QString ProgramUnderTest::stop()
{
    if (mProgram.state() != QProcess::NotRunning) {
        // A logout's SIGTERM takes the program's own quit path: status 0.
        mProgram.terminate();
        if (!mProgram.waitForFinished(30000)) {
            mProgram.kill();
            mProgram.waitForFinished(10000);
            ADD_FAILURE() << "the program did not end within 30 s of SIGTERM";
        } else if (mProgram.exitStatus() != QProcess::NormalExit || mProgram.exitCode() != 0) {
            ADD_FAILURE() << "at SIGTERM the program ended with status " << mProgram.exitCode()
                          << (mProgram.exitStatus() != QProcess::NormalExit ? " (by a signal)" : "")
                          << "; its output:\n" << output().toStdString();
        }
    }
    return output();
}

QString ProgramUnderTest::output()
{
    if (!mProgram.isOpen())
        return mOutput; // never started
    // Takes in what the pipe holds now; nothing runs an event loop that would.
    while (running() && mProgram.waitForReadyRead(0))
        mOutput += QString::fromLocal8Bit(mProgram.readAll());
    mOutput += QString::fromLocal8Bit(mProgram.readAll());
    return mOutput;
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
    return mDesktop.windowsOf(pid());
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
    // A window just mapped may still be placed (centred, fitted to the screen, framed
    // by a window manager and then moved clear of what it must not cover): it counts
    // once two looks find it at the same place 100 ms apart, 500 ms under a window
    // manager, whose frame comes in its own time, so that a click at a point of it
    // lands there. A single look (a limit below that) takes it as found.
    const qint64 kSettledUs = mDesktop.client().windowManaged() ? 500000 : 100000;
    std::optional<XWindow> seen;
    qint64 seenAt = 0;
    const std::optional<XWindow> found = WaitFor(
        [&]() -> std::optional<XWindow> {
            if (!running())
                return std::nullopt;
            for (const XWindow& w : look()) {
                if (!match.test(w))
                    continue;
                if (limitMs * 1000 < 2 * kSettledUs)
                    return w;
                if (seen && seen->id == w.id && seen->frame == w.frame)
                    return NowUs() - seenAt >= kSettledUs ? std::optional<XWindow>(w) : std::nullopt;
                seen = w;
                seenAt = NowUs();
                return std::nullopt;
            }
            seen.reset();
            return std::nullopt;
        },
        limitMs);
    if (!found) {
        // What the program said last tells a window it never showed from one it was
        // slow to show.
        const QStringList said = output().split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        const QString last = said.mid(std::max(0, int(said.size()) - 20)).join(QLatin1Char('\n'));
        mFailure = "waited " + std::to_string(limitMs / 1000) + " s for " + match.what +
                   (running() ? "; shown instead:" + describeShown() : std::string("; the program ended")) +
                   (last.isEmpty() ? std::string("; it said nothing") : "; the last it said:\n" + last.toStdString());
    }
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

bool ProgramUnderTest::choose(const XWindow& window, QPoint at, const QStringList& keys, int limitMs)
{
    std::vector<QString> before;
    for (const XWindow& w : look())
        before.push_back(w.id);
    if (!click(window, at))
        return false;
    const std::optional<XWindow> list = waitShown(
        {"the drop-down list opened from " + Describe(window),
         [&](const XWindow& w) { return std::find(before.begin(), before.end(), w.id) == before.end(); }},
        limitMs);
    if (!list)
        return false;
    for (const QString& key : keys)
        if (!mDesktop.key(key)) {
            mFailure = "the key " + key.toStdString() + " could not be sent to " + Describe(*list);
            return false;
        }
    return waitGone(*list, limitMs);
}

} // namespace programtest
