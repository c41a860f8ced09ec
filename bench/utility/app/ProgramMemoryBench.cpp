// The memory both programs hold where a user finds them, on a real X server of the
// benchmark's own (Xvfb), each in the default virtual world and a fresh home:
//   - BM_UtilityMemory: the utility with its status menu shown (a second start
//     brings it where no status area is), with the profile browser open, and after
//     the browser's Close;
//   - BM_UtilityBrowserMemory/N: the utility over a folder of N display profiles, with
//     its menu shown, then after each of ten openings of the profile browser (its list
//     read whole) and its Close;
//   - BM_TarselMemory: QuelloTarsel at its start page.
// Counters: resident set (VmRSS) and proportional set (Pss, smaps_rollup) in MB at
// each of those moments (closed_1 to closed_10 after the closings). Targets in a release build: the utility under 60 MB with
// its menu shown and after the browser closes, QuelloTarsel under 50 MB. A stage
// that does not come within its limit ends the benchmark with the reason.
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include "bench/BuiltPrograms.h"
#include "bench/utility/ProfileFolder.h"

#include <benchmark/benchmark.h>

#include <functional>
#include <optional>
#include <string>

namespace {

constexpr int kStageMs = 60000;
// Memory is read once the program had time to settle after the window came up.
constexpr int kSettleMs = 2000;

void Pause(int ms)
{
    QProcess().waitForFinished(ms);
}

bool WaitFor(const std::function<bool()>& done, int ms)
{
    QDeadlineTimer deadline(ms);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        Pause(100);
    }
    return true;
}

// Kilobytes of a "Name:   1234 kB" line of a /proc file of the process.
double Megabytes(qint64 pid, const char* file, const char* name)
{
    QFile f(QStringLiteral("/proc/%1/%2").arg(pid).arg(QLatin1String(file)));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith(name))
            return line.mid(int(qstrlen(name))).trimmed().split(' ').first().toDouble() / 1024.0;
    return -1;
}

struct Memory {
    double rss = -1, pss = -1;
};

Memory MemoryOf(qint64 pid)
{
    return {Megabytes(pid, "status", "VmRSS:"), Megabytes(pid, "smaps_rollup", "Pss:")};
}

class XServer {
public:
    XServer()
    {
        mServer.start(QStringLiteral("Xvfb"), {QStringLiteral("-displayfd"), QStringLiteral("1"),
                                                QStringLiteral("-screen"), QStringLiteral("0"),
                                                QStringLiteral("1920x1080x24"), QStringLiteral("-nolisten"),
                                                QStringLiteral("tcp"), QStringLiteral("-noreset")});
        QByteArray number;
        QDeadlineTimer deadline(30000);
        while (!number.contains('\n') && !deadline.hasExpired() && mServer.waitForReadyRead(1000))
            number += mServer.readAllStandardOutput();
        bool ok = false;
        const int display = number.trimmed().toInt(&ok);
        if (ok)
            mDisplay = QStringLiteral(":%1").arg(display);
    }
    ~XServer()
    {
        mServer.terminate();
        mServer.waitForFinished(10000);
    }
    const QString& display() const { return mDisplay; }

    // xdotool on this server; its output.
    QString Tool(const QStringList& args) const
    {
        QProcess tool;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DISPLAY"), mDisplay);
        tool.setProcessEnvironment(env);
        tool.start(QStringLiteral("xdotool"), args);
        if (!tool.waitForFinished(10000))
            tool.kill();
        tool.waitForFinished(1000);
        return QString::fromLocal8Bit(tool.readAllStandardOutput()).trimmed();
    }

    // The shown window of the process whose title holds the text.
    std::optional<QString> Window(const QProcess& program, const QString& title) const
    {
        for (const QString& id : Tool({QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                       QStringLiteral("--pid"), QString::number(program.processId())})
                                     .split(QLatin1Char('\n'), Qt::SkipEmptyParts))
            if (Tool({QStringLiteral("getwindowname"), id}).contains(title))
                return id;
        return std::nullopt;
    }

private:
    QProcess mServer;
    QString mDisplay;
};

// A fresh home in the default virtual world, on the server; the program's output
// goes to a file nobody has to read.
class Program {
public:
    Program(const XServer& x, const char* executable) : mExecutable(QString::fromLatin1(executable))
    {
        for (const char* sub : {"/run", "/config", "/data/icc", "/cache"})
            QDir().mkpath(mHome.path() + QLatin1String(sub));
        QFile::setPermissions(mHome.path() + QStringLiteral("/run"),
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        mEnv = QProcessEnvironment::systemEnvironment();
        // QT_XCB_GL_INTEGRATION is passed on: xcb_glx shows what the GL stack costs.
        for (const char* name : {"QT_QPA_PLATFORM", "QT_SCALE_FACTOR"})
            mEnv.remove(QString::fromLatin1(name));
        mEnv.insert(QStringLiteral("DISPLAY"), x.display());
        mEnv.insert(QStringLiteral("HOME"), mHome.path());
        mEnv.insert(QStringLiteral("QUELLO_VIRTUAL_WORLD"), QStringLiteral("default"));
        mEnv.insert(QStringLiteral("XDG_RUNTIME_DIR"), mHome.path() + QStringLiteral("/run"));
        mEnv.insert(QStringLiteral("XDG_CONFIG_HOME"), mHome.path() + QStringLiteral("/config"));
        mEnv.insert(QStringLiteral("XDG_DATA_HOME"), mHome.path() + QStringLiteral("/data"));
        mEnv.insert(QStringLiteral("XDG_CACHE_HOME"), mHome.path() + QStringLiteral("/cache"));
        mEnv.insert(QStringLiteral("QUELLO_PROFILE_FOLDERS"), mHome.path() + QStringLiteral("/data/icc"));
    }
    ~Program()
    {
        for (QProcess* p : {&mSecond, &mProcess}) {
            if (p->state() == QProcess::NotRunning)
                continue;
            p->terminate();
            if (!p->waitForFinished(10000)) {
                p->kill();
                p->waitForFinished(5000);
            }
        }
    }
    bool start(QProcess& process)
    {
        process.setProcessEnvironment(mEnv);
        process.setWorkingDirectory(mHome.path());
        process.setStandardOutputFile(mHome.path() + QStringLiteral("/output.txt"), QIODevice::Append);
        process.setStandardErrorFile(mHome.path() + QStringLiteral("/output.txt"), QIODevice::Append);
        process.start(mExecutable, QStringList());
        return process.waitForStarted(30000);
    }
    bool start() { return start(mProcess); }
    bool startSecond() { return start(mSecond) && mSecond.waitForFinished(kStageMs); }
    QString home() const { return mHome.path(); }
    const QProcess& process() const { return mProcess; }

private:
    QString mExecutable;
    QTemporaryDir mHome;
    QProcessEnvironment mEnv;
    QProcess mProcess;
    QProcess mSecond;
};

// The CPU time the process has taken, in clock ticks (utime and stime of its stat).
long long CpuTicks(qint64 pid)
{
    QFile f(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray stat = f.readAll();
    // The fields after the command's parenthesis: state is the first, utime the 12th.
    const QList<QByteArray> fields = stat.mid(stat.lastIndexOf(')') + 2).split(' ');
    return fields.size() > 12 ? fields[11].toLongLong() + fields[12].toLongLong() : -1;
}

// Until the process has taken no CPU time for half a second (its work done: a list
// read whole, memory handed back), at most ms.
bool WaitUntilIdle(qint64 pid, int ms)
{
    QDeadlineTimer deadline(ms);
    long long last = CpuTicks(pid);
    for (;;) {
        Pause(500);
        const long long now = CpuTicks(pid);
        if (now == last && now >= 0)
            return true;
        if (deadline.hasExpired())
            return false;
        last = now;
    }
}

// QProcess's signals need an application object.
void EnsureApplication()
{
    static int argc = 1;
    static char name[] = "program_memory_bench";
    static char* argv[] = {name, nullptr};
    if (!QCoreApplication::instance())
        new QCoreApplication(argc, argv);
}

void Report(benchmark::State& state, const std::string& stage, const Memory& m)
{
    state.counters[stage + "_rss_mb"] = m.rss;
    state.counters[stage + "_pss_mb"] = m.pss;
}

std::optional<std::string> Missing()
{
    EnsureApplication();
    for (const char* tool : {"Xvfb", "xdotool"})
        if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty())
            return std::string(tool) + " is not installed";
    return std::nullopt;
}

// From the bottom of the status menu shown: Quit, then Profile Management; the
// browser's window once it is shown, none where it did not come within the limit.
std::optional<QString> OpenBrowser(const XServer& x, const Program& utility)
{
    x.Tool({QStringLiteral("key"), QStringLiteral("Up"), QStringLiteral("Up"), QStringLiteral("Return")});
    std::optional<QString> browser;
    WaitFor(
        [&] {
            browser = x.Window(utility.process(), QStringLiteral("Profile Management"));
            return browser.has_value();
        },
        kStageMs);
    return browser;
}

// The browser's Close button; whether the window went within the limit.
bool CloseBrowser(const XServer& x, const Program& utility, const QString& browser)
{
    x.Tool({QStringLiteral("mousemove"), QStringLiteral("--window"), browser, QStringLiteral("923"),
            QStringLiteral("554"), QStringLiteral("click"), QStringLiteral("1")});
    return WaitFor([&] { return !x.Window(utility.process(), QStringLiteral("Profile Management")); }, kStageMs);
}

void BM_UtilityMemory(benchmark::State& state)
{
    if (const auto missing = Missing()) {
        state.SkipWithError(missing->c_str());
        return;
    }
    for (auto _ : state) {
        XServer x;
        Program utility(x, benchUtilityProgram);
        if (x.display().isEmpty() || !utility.start()) {
            state.SkipWithError("the X server or the utility did not start");
            return;
        }
        const QString door = utility.home() + QStringLiteral("/run/quello/QuelloUtility.socket");
        if (!WaitFor([&] { return QFileInfo::exists(door); }, kStageMs) || !utility.startSecond()) {
            state.SkipWithError("the utility did not come up for a second start within 60 s");
            return;
        }
        if (!WaitFor([&] { return x.Window(utility.process(), QStringLiteral("QuelloUtility")).has_value(); },
                     kStageMs)) {
            state.SkipWithError("the status menu did not come up within 60 s");
            return;
        }
        Pause(kSettleMs);
        Report(state, "menu", MemoryOf(utility.process().processId()));
        const std::optional<QString> browser = OpenBrowser(x, utility);
        if (!browser) {
            state.SkipWithError("the profile browser did not open within 60 s");
            return;
        }
        Pause(kSettleMs);
        Report(state, "browser", MemoryOf(utility.process().processId()));
        if (!CloseBrowser(x, utility, *browser)) {
            state.SkipWithError("the profile browser did not close within 60 s");
            return;
        }
        Pause(kSettleMs);
        Report(state, "closed", MemoryOf(utility.process().processId()));
    }
}
BENCHMARK(BM_UtilityMemory)->Iterations(1)->Unit(benchmark::kSecond);

void BM_UtilityBrowserMemory(benchmark::State& state)
{
    if (const auto missing = Missing()) {
        state.SkipWithError(missing->c_str());
        return;
    }
    const int profiles = int(state.range(0));
    for (auto _ : state) {
        XServer x;
        Program utility(x, benchUtilityProgram);
        if (!writeProfileFolder((utility.home() + QStringLiteral("/data/icc")).toStdString(),
                                (utility.home() + QStringLiteral("/model.icc")).toStdString(), profiles)) {
            state.SkipWithError("the profiles could not be written");
            return;
        }
        if (x.display().isEmpty() || !utility.start()) {
            state.SkipWithError("the X server or the utility did not start");
            return;
        }
        const qint64 pid = utility.process().processId();
        const QString door = utility.home() + QStringLiteral("/run/quello/QuelloUtility.socket");
        if (!WaitFor([&] { return QFileInfo::exists(door); }, kStageMs)) {
            state.SkipWithError("the utility did not come up within 60 s");
            return;
        }
        for (int opening = 0; opening <= 10; opening++) {
            // A second start brings the menu up where no status area is.
            if (!utility.startSecond() ||
                !WaitFor([&] { return x.Window(utility.process(), QStringLiteral("QuelloUtility")).has_value(); },
                         kStageMs)) {
                state.SkipWithError("the status menu did not come up within 60 s");
                return;
            }
            if (opening == 0) {
                WaitUntilIdle(pid, kStageMs);
                Pause(kSettleMs);
                Report(state, "menu", MemoryOf(pid));
                x.Tool({QStringLiteral("key"), QStringLiteral("Escape")});
                continue;
            }
            const std::optional<QString> browser = OpenBrowser(x, utility);
            if (!browser || !WaitUntilIdle(pid, kStageMs)) {
                state.SkipWithError("the profile browser did not open and read its list within 60 s");
                return;
            }
            if (opening == 1)
                Report(state, "browser", MemoryOf(pid));
            if (!CloseBrowser(x, utility, *browser)) {
                state.SkipWithError("the profile browser did not close within 60 s");
                return;
            }
            WaitUntilIdle(pid, kStageMs);
            Pause(kSettleMs);
            Report(state, "closed_" + std::to_string(opening), MemoryOf(pid));
        }
    }
}
BENCHMARK(BM_UtilityBrowserMemory)->Arg(2000)->Arg(20000)->Iterations(1)->Unit(benchmark::kSecond);

void BM_TarselMemory(benchmark::State& state)
{
    if (const auto missing = Missing()) {
        state.SkipWithError(missing->c_str());
        return;
    }
    for (auto _ : state) {
        XServer x;
        Program tarsel(x, benchTarselProgram);
        if (x.display().isEmpty() || !tarsel.start()) {
            state.SkipWithError("the X server or QuelloTarsel did not start");
            return;
        }
        if (!WaitFor([&] { return x.Window(tarsel.process(), QStringLiteral("Quello 6.5")).has_value(); },
                     kStageMs)) {
            state.SkipWithError("the start page did not come up within 60 s");
            return;
        }
        Pause(kSettleMs);
        Report(state, "start_page", MemoryOf(tarsel.process().processId()));
    }
}
BENCHMARK(BM_TarselMemory)->Iterations(1)->Unit(benchmark::kSecond);

} // namespace
