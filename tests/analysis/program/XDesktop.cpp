#include "tests/analysis/program/XDesktop.h"

#include "tests/support/PrivateXServer.h"
#include "tests/support/ToolRun.h"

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
            return mServer.state() == QProcess::Running &&
                   run(QStringLiteral("xdotool"), {QStringLiteral("getdisplaygeometry")}, 5000).has_value();
        },
        30000);
    if (!up)
        return QStringLiteral("the X server on %1 did not answer within 30 s").arg(mDisplay);
    return std::nullopt;
}

std::optional<QString> XDesktop::run(const QString& tool, const QStringList& args, int timeoutMs) const
{
    const testsupport::ToolResult ran = testsupport::RunTool(tool, args, mDisplay, timeoutMs);
    if (!ran.succeeded())
        return std::nullopt;
    return QString::fromLocal8Bit(ran.out);
}

std::vector<XWindow> XDesktop::windowsOf(qint64 pid) const
{
    std::vector<XWindow> windows;
    const std::optional<QString> ids = run(QStringLiteral("xdotool"),
                                           {QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                            QStringLiteral("--pid"), QString::number(pid), QStringLiteral("")});
    if (!ids)
        return windows;
    static const QRegularExpression corners(
        QStringLiteral("Absolute upper-left X:\\s+(-?\\d+).*Absolute upper-left Y:\\s+(-?\\d+).*Width:\\s+(\\d+).*"
                       "Height:\\s+(\\d+).*Map State:\\s+(\\w+)"),
        QRegularExpression::DotMatchesEverythingOption);
    static const QRegularExpression title(QStringLiteral("xwininfo: Window id: \\S+ (?:\"(.*)\"|\\(has no name\\))"));
    for (const QString& id : ids->split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        const std::optional<QString> info = run(QStringLiteral("xwininfo"), {QStringLiteral("-id"), id});
        // A window destroyed since the search is gone; the root window is no window of the program.
        if (!info || info->contains(QLatin1String("(the root window)")))
            continue;
        const QRegularExpressionMatch m = corners.match(*info);
        if (!m.hasMatch() || m.captured(5) != QLatin1String("IsViewable"))
            continue;
        // A window manager's frame round a window of the program is found with it,
        // at the same size; it is not the program's, as its missing process id says.
        const std::optional<QString> props = run(
            QStringLiteral("xprop"), {QStringLiteral("-id"), id, QStringLiteral("_NET_WM_WINDOW_TYPE"), QStringLiteral("_NET_WM_PID")});
        if (!props || !props->contains(QStringLiteral("_NET_WM_PID(CARDINAL) = %1").arg(pid)))
            continue;
        XWindow w;
        w.id = id;
        w.name = title.match(*info).captured(1);
        w.frame = QRect(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt(), m.captured(4).toInt());
        w.utility = props->contains(QLatin1String("_NET_WM_WINDOW_TYPE_UTILITY"));
        windows.push_back(w);
    }
    return windows;
}

bool XDesktop::moveInto(const XWindow& window, QPoint at) const
{
    const QPoint p = window.frame.topLeft() + at;
    return run(QStringLiteral("xdotool"),
               {QStringLiteral("mousemove"), QStringLiteral("--sync"), QString::number(p.x()), QString::number(p.y())})
        .has_value();
}

bool XDesktop::focusInto(const XWindow& window, QPoint at) const
{
    if (!moveInto(window, at))
        return false;
    const qint64 begun = NowUs();
    while (!PastLimit(begun, 10000)) {
        const std::optional<QString> focused = run(QStringLiteral("xdotool"), {QStringLiteral("getwindowfocus")}, 5000);
        if (focused && focused->trimmed() == window.id)
            return true;
        Pause(50);
    }
    return true;
}

bool XDesktop::click(const XWindow& window, QPoint at) const
{
    return moveInto(window, at) &&
           run(QStringLiteral("xdotool"), {QStringLiteral("click"), QStringLiteral("1")}).has_value();
}

bool XDesktop::type(const QString& text) const
{
    return run(QStringLiteral("xdotool"), {QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("30"), text})
        .has_value();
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
    return run(QStringLiteral("xdotool"), {QStringLiteral("key"), keys}).has_value();
}

} // namespace programtest
