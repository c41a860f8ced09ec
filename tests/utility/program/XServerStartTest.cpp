// How both programs come to their X server. Each first checks that the server
// answers, and keeps that connection until the toolkit has its own: on a server
// that resets when its last client leaves (Xvfb without -noreset, as a user starts
// it by hand) the check's close, as the only client, reset the server, and a
// loaded machine's toolkit connected during that reset and aborted. The server's
// audit log shows every connection and its end in the order the server took them.
// On a server that lets the check in and then takes no more clients, the program
// says so in one line and ends with status 1, not with the toolkit's abort.

#include "tests/support/BuildPaths.h"
#include "tests/support/XSession.h"

#include "platform/display/XConnection.h"

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <vector>

namespace {

using testsupport::WaitUntil;

// A sanitized program loads both plug-ins before it is up.
constexpr int kStartMs = 120000;
constexpr int kServerMs = 30000;
// Xvfb's smallest client limit.
constexpr int kMaxClients = 64;

struct Program {
    const char* name;
    QString path;
};
void PrintTo(const Program& program, std::ostream* out)
{
    *out << program.name;
}

const Program kPrograms[] = {{"QuelloTarsel", QString::fromUtf8(QUELLO_TARSEL_EXE)},
                             {"QuelloUtility", QString::fromUtf8(QUELLO_UTILITY_EXE)}};

QString ReadText(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

// Xvfb as a user starts it by hand: it resets whenever its last client leaves.
// With -audit 2 it logs each connection with its process id, and each end.
class ResettingXServer {
public:
    ResettingXServer(const QString& folder, const QStringList& extra) : mLog(folder + QStringLiteral("/xvfb.log"))
    {
        mProcess.setStandardErrorFile(mLog);
        mProcess.start(QStringLiteral("Xvfb"), QStringList{QStringLiteral("-displayfd"), QStringLiteral("1"),
                                                            QStringLiteral("-audit"), QStringLiteral("2"),
                                                            QStringLiteral("-nolisten"), QStringLiteral("tcp"),
                                                            QStringLiteral("-screen"), QStringLiteral("0"),
                                                            QStringLiteral("1280x1024x24")} +
                                                    extra);
        if (!mProcess.waitForStarted(kServerMs))
            return;
        QByteArray number;
        QDeadlineTimer deadline(kServerMs);
        while (!number.contains('\n') && !deadline.hasExpired() && mProcess.state() == QProcess::Running)
            if (mProcess.waitForReadyRead(int(std::max<qint64>(deadline.remainingTime(), 1))))
                number += mProcess.readAllStandardOutput();
        bool ok = false;
        const int display = number.trimmed().toInt(&ok);
        if (ok)
            mDisplay = QStringLiteral(":%1").arg(display);
    }
    ~ResettingXServer() { testsupport::EndProcess(mProcess); }

    // Empty when the server named no display within its limit.
    const QString& display() const { return mDisplay; }
    QString log() const { return ReadText(mLog); }

private:
    QString mLog;
    QProcess mProcess;
    QString mDisplay;
};

// What the audit log says of one process's connections, in the server's order.
struct Connections {
    int made = 0;           // by the process
    bool serverLeftEmpty = false; // by a disconnect of the process's, after its first connection
};

Connections ConnectionsOf(const QString& log, qint64 pid)
{
    static const QRegularExpression kConnected(QStringLiteral("client (\\d+) connected .*pid=(\\d+)"));
    static const QRegularExpression kDisconnected(QStringLiteral("client (\\d+) disconnected"));
    Connections seen;
    std::map<QString, qint64> live; // client number -> process
    for (const QString& line : log.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        if (const auto m = kConnected.match(line); m.hasMatch()) {
            live[m.captured(1)] = m.captured(2).toLongLong();
            if (m.captured(2).toLongLong() == pid)
                ++seen.made;
        } else if (const auto d = kDisconnected.match(line); d.hasMatch()) {
            const auto it = live.find(d.captured(1));
            const bool ours = it != live.end() && it->second == pid;
            if (it != live.end())
                live.erase(it);
            if (ours && live.empty() && seen.made > 0)
                seen.serverLeftEmpty = true;
        }
    }
    return seen;
}

testsupport::FreshHome HomeOn(const QString& display)
{
    QProcessEnvironment base = QProcessEnvironment::systemEnvironment();
    base.remove(QStringLiteral("WAYLAND_DISPLAY"));
    base.remove(QStringLiteral("QT_QPA_PLATFORM"));
    base.insert(QStringLiteral("DISPLAY"), display);
    return testsupport::MakeFreshHome("quello-x-start", base);
}

class XServerStart : public ::testing::TestWithParam<Program> {
protected:
    void SetUp() override
    {
        if (!testsupport::MissingXTool().isEmpty())
            GTEST_SKIP() << "Xvfb is not installed";
        if (!QFileInfo(GetParam().path).isExecutable())
            GTEST_SKIP() << "the program is not built: " << GetParam().path.toStdString();
    }
    const QString folder = QString::fromStdString(testsupport::makeTempFolder("quello-x-start-server"));
};

// The check's connection and the toolkit's overlap: the server never sees the
// program leave it without a client, and so never resets under the toolkit.
TEST_P(XServerStart, KeepsItsCheckOpenUntilTheToolkitHasConnected)
{
    ResettingXServer server(folder, {});
    ASSERT_FALSE(server.display().isEmpty()) << "Xvfb named no display within " << kServerMs / 1000 << " s:\n"
                                             << server.log().toStdString();
    const testsupport::FreshHome home = HomeOn(server.display());
    testsupport::ChildProcess program;
    ASSERT_TRUE(testsupport::StartIn(program, GetParam().path, home, kStartMs));
    const qint64 pid = program.process.processId();
    // The check and the toolkit: two connections, or an end.
    const bool connectedTwice = WaitUntil(
        [&] { return ConnectionsOf(server.log(), pid).made >= 2 || program.process.state() != QProcess::Running; },
        kStartMs);
    const Connections seen = ConnectionsOf(server.log(), pid);
    ASSERT_TRUE(connectedTwice && seen.made >= 2)
        << "the program made " << seen.made << " connections within " << kStartMs / 1000 << " s; its output:\n"
        << ReadText(home.output()).toStdString() << "\nthe server's log:\n"
        << server.log().toStdString();
    EXPECT_FALSE(seen.serverLeftEmpty) << "the program left the server without a client before the toolkit "
                                          "connected, and the server reset; its log:\n"
                                       << server.log().toStdString();
    program.process.terminate();
    ASSERT_TRUE(program.process.waitForFinished(kStartMs)) << "the program did not end at SIGTERM";
    EXPECT_EQ(program.process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.process.exitCode(), 0) << ReadText(home.output()).toStdString();
}

// A server that lets the check in and takes no further client: the toolkit cannot
// connect, and the program says so in one line and ends with status 1.
TEST_P(XServerStart, SaysInOneLineWhereTheToolkitCannotConnectAfterTheCheck)
{
    ResettingXServer server(folder, {QStringLiteral("-maxclients"), QString::number(kMaxClients)});
    ASSERT_FALSE(server.display().isEmpty()) << "Xvfb named no display within " << kServerMs / 1000 << " s:\n"
                                             << server.log().toStdString();
    // Every place taken, then one given back: the check's.
    std::vector<std::unique_ptr<qdisplay::XConnection>> held;
    for (int i = 0; i <= kMaxClients; ++i) {
        auto connection = std::make_unique<qdisplay::XConnection>(server.display().toStdString());
        if (!connection->open())
            break;
        held.push_back(std::move(connection));
    }
    ASSERT_FALSE(held.empty()) << "the test's own connection to " << server.display().toStdString();
    ASSERT_LT(held.size(), std::size_t(kMaxClients + 1)) << "the server took more than its " << kMaxClients
                                                         << " clients";
    held.pop_back();

    const testsupport::FreshHome home = HomeOn(server.display());
    testsupport::ChildProcess program;
    program.process.setProcessEnvironment(home.env);
    program.process.setWorkingDirectory(home.root);
    program.process.start(GetParam().path, QStringList());
    ASSERT_TRUE(program.process.waitForStarted(kStartMs)) << "the program did not start";
    const qint64 pid = program.process.processId();
    // Its end, or a second connection of its own: the toolkit's, which it should
    // not have had.
    WaitUntil(
        [&] { return program.process.waitForFinished(0) || ConnectionsOf(server.log(), pid).made >= 2; }, kStartMs);
    ASSERT_EQ(program.process.state(), QProcess::NotRunning)
        << "the program still runs: it made " << ConnectionsOf(server.log(), pid).made
        << " connections (the check's place was free again for the toolkit's)";
    const QString err = QString::fromLocal8Bit(program.process.readAllStandardError());
    EXPECT_EQ(program.process.exitStatus(), QProcess::NormalExit) << err.toStdString();
    EXPECT_EQ(program.process.exitCode(), 1) << err.toStdString();
    const QString needs = QString::fromLatin1(GetParam().name) +
                          QStringLiteral(" needs an X server (Xwayland on a Wayland desktop) to show its windows: the "
                                         "X server ") +
                          server.display() + QStringLiteral(" (DISPLAY) answered, then took no connection");
    const QStringList lines = err.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    EXPECT_EQ(lines.filter(needs).size(), 1) << err.toStdString();
    EXPECT_TRUE(lines.filter(QStringLiteral("Reinstalling")).isEmpty()) << err.toStdString();
    EXPECT_TRUE(lines.filter(QStringLiteral("could not connect to display")).isEmpty()) << err.toStdString();
}

INSTANTIATE_TEST_SUITE_P(BothPrograms, XServerStart, ::testing::ValuesIn(kPrograms),
                         [](const ::testing::TestParamInfo<Program>& info) { return std::string(info.param.name); });

} // namespace
