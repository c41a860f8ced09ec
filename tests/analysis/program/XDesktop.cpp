#include "tests/analysis/program/XDesktop.h"

#include "tests/support/PrivateXServer.h"
#include "tests/support/ToolRun.h"
#include "tests/support/XClient.h"

#include "platform/clock/Clock.h"

#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QStandardPaths>

namespace programtest {

qint64 NowUs()
{
    return qclock::Clock::instance().microseconds();
}

bool PastLimit(qint64 startUs, int limitMs)
{
    return NowUs() - startUs > qint64(limitMs) * 1000;
}

void Pause(int ms)
{
    qclock::Clock::instance().sleepMs(ms);
}

std::optional<QString> MissingTool(const QStringList& tools)
{
    for (const QString& tool : tools)
        if (QStandardPaths::findExecutable(tool).isEmpty())
            return tool;
    return std::nullopt;
}

XDesktop::~XDesktop()
{
    mClient.reset();
    if (mServer.state() != QProcess::NotRunning) {
        mServer.terminate();
        if (!mServer.waitForFinished(10000)) {
            mServer.kill();
            mServer.waitForFinished(5000);
        }
    }
}

std::optional<QString> XDesktop::start(QSize screen)
{
    mScreen = screen;
    const QString size = QStringLiteral("%1x%2x24").arg(screen.width()).arg(screen.height());
    // The server picks a display number nobody uses and writes it to its output: a
    // number the test chose could be taken meanwhile by a test beside it, whose
    // server would then answer in this one's place.
    mServer.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    mServer.start(QStringLiteral("Xvfb"), {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                                           QStringLiteral("0"), size, QStringLiteral("-nolisten"), QStringLiteral("tcp"),
                                           QStringLiteral("-noreset")});
    if (!mServer.waitForStarted(10000))
        return QStringLiteral("Xvfb did not start");
    QByteArray number;
    const qint64 begun = NowUs();
    while (!number.contains('\n') && mServer.state() == QProcess::Running && !PastLimit(begun, 30000))
        if (mServer.waitForReadyRead(1000))
            number += mServer.readAllStandardOutput();
    bool ok = false;
    const int display = number.trimmed().toInt(&ok);
    if (!ok)
        return QStringLiteral("Xvfb named no display within 30 s");
    mDisplay = QStringLiteral(":%1").arg(display);
    const bool up = WaitFor(
        [&] {
            if (mServer.state() != QProcess::Running)
                return false;
            mClient = testsupport::XClient::kept(mDisplay);
            return mClient->screenSize().has_value();
        },
        30000);
    if (!up)
        return QStringLiteral("the X server on %1 did not answer within 30 s").arg(mDisplay);
    return std::nullopt;
}

std::optional<QString> XDesktop::run(const QString& tool, const QStringList& args, int timeoutMs) const
{
    if (tool == QLatin1String("xdotool"))
        return client().xdotool(args);
    const testsupport::ToolResult ran = testsupport::RunTool(tool, args, mDisplay, timeoutMs);
    if (!ran.succeeded())
        return std::nullopt;
    return QString::fromLocal8Bit(ran.out);
}

const testsupport::XClient& XDesktop::client() const
{
    // A desktop attached to another's server connects on first use.
    if (!mClient)
        mClient = testsupport::XClient::on(mDisplay);
    return *mClient;
}

std::vector<XWindow> XDesktop::windowsOf(qint64 pid) const
{
    std::vector<XWindow> windows;
    const testsupport::XClient& x = client();
    for (unsigned long id : x.search(QString(), pid)) {
        // A window destroyed since the search is gone.
        const std::optional<testsupport::XTreeWindow> info = x.window(id);
        if (!info || !info->viewable)
            continue;
        // A window manager's frame round a window of the program is found with it,
        // at the same size; it is not the program's, as its missing process id says.
        if (x.cardinal(id, "_NET_WM_PID") != std::optional<unsigned long>(static_cast<unsigned long>(pid)))
            continue;
        XWindow w;
        w.id = QString::number(id);
        w.name = info->name.value_or(QString());
        w.frame = info->frame;
        w.utility = x.atomNames(id, "_NET_WM_WINDOW_TYPE")
                        .value_or(QStringList())
                        .contains(QLatin1String("_NET_WM_WINDOW_TYPE_UTILITY"));
        windows.push_back(w);
    }
    return windows;
}

bool XDesktop::moveInto(const XWindow& window, QPoint at) const
{
    return client().moveTo(window.frame.topLeft() + at);
}

bool XDesktop::focusInto(const XWindow& window, QPoint at) const
{
    if (!moveInto(window, at))
        return false;
    const unsigned long id = testsupport::WindowId(window.id);
    const qint64 begun = NowUs();
    while (!PastLimit(begun, 10000)) {
        if (client().focus() == id)
            return true;
        Pause(50);
    }
    return true;
}

void XDesktop::spaceFrom(unsigned long window) const
{
    const qint64 since = NowUs() - mLastInputUs;
    if (window != mLastInputWindow && mLastInputUs != 0 && since < kNewWindowInputMs * 1000)
        Pause(int(kNewWindowInputMs - since / 1000));
    mLastInputWindow = window;
    mLastInputUs = NowUs();
}

// The space runs from when the server has taken the input (the client's calls end
// then), not from when it was sent: on a busy machine the server may take it late,
// and the program judges the space by the server's times.
void XDesktop::inputTaken() const
{
    mLastInputUs = NowUs();
}

bool XDesktop::click(const XWindow& window, QPoint at) const
{
    if (!moveInto(window, at))
        return false;
    spaceFrom(testsupport::WindowId(window.id));
    const bool clicked = client().click(1);
    inputTaken();
    return clicked;
}

bool XDesktop::type(const QString& text) const
{
    spaceFrom(client().focus());
    const bool typed = client().type(text, 30);
    inputTaken();
    return typed;
}

bool XDesktop::requestClose(const XWindow& window) const
{
    bool converted = false;
    const unsigned long id = window.id.toULong(&converted, 0);
    if (!converted)
        return false;
    return testsupport::XWindowView(mDisplay.toStdString()).requestClose(id);
}

bool XDesktop::key(const QString& keys) const
{
    spaceFrom(client().focus());
    const bool sent = client().keys({keys});
    inputTaken();
    return sent;
}

} // namespace programtest
