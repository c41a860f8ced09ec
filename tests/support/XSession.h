#pragma once
// A private X server (Xvfb) for tests that start a real program and drive it as a
// user would: the tests' X client finds its windows and sends real pointer and key
// events through the server's test extension.
// Every wait has a limit; a test skips, saying why, where a tool is missing.

#include "tests/support/EndedProcess.h"
#include "tests/support/ProgramSanitizers.h"
#include "tests/support/PrivateWorld.h"
#include "tests/support/ToolRun.h"
#include "tests/support/XClient.h"

#include <QColor>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QRect>
#include <QPoint>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSize>
#include <QStandardPaths>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <utility>

#include <stdlib.h>

namespace testsupport {

// Sleeps the calling thread for ms. (A QProcess that was never started returns from
// its waits at once: it is no pause.)
inline void Pause(int ms)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

// Waits until found() answers something true or ms pass; answers the last answer.
// Each look costs the X server, and a screen reader's look the program read, their
// time too: the looks come quickly at first, for what comes at once, then ten times
// a second.
template <typename F>
auto WaitUntil(F found, int ms) -> decltype(found())
{
    QDeadlineTimer deadline(ms);
    int pauseMs = 10;
    for (;;) {
        if (auto result = found(); result || deadline.hasExpired())
            return result;
        Pause(int(std::clamp<qint64>(deadline.remainingTime(), 1, pauseMs)));
        pauseMs = std::min(2 * pauseMs, 100);
    }
}

// A process ended at the end of the test, however the test ends.
struct ChildProcess {
    QProcess process;
    ~ChildProcess()
    {
        EndProcess(process);
    }
};

// The tools the session needs that are not installed; empty when all are.
inline QString MissingXTool()
{
    for (const char* tool : {"Xvfb"})
        if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty())
            return QString::fromLatin1(tool);
    return {};
}

// A fresh private home for a program started as a process of its own in the
// default virtual world, as a new user has it: no settings file, its folders made,
// and base (the X session's environment) pointed at them. Message boxes are
// written to messages() and answered at once.
struct FreshHome {
    QString root;
    QProcessEnvironment env;
    QString messages() const { return root + QStringLiteral("/messages.txt"); }
    QString output() const { return root + QStringLiteral("/output.txt"); }
};

inline FreshHome MakeFreshHome(const std::string& prefix, QProcessEnvironment base)
{
    FreshHome home{QString::fromStdString(makeTempFolder(prefix)), std::move(base)};
    for (const char* sub : {"/run", "/config", "/data/icc", "/cache"})
        QDir().mkpath(home.root + QLatin1String(sub));
    QFile::setPermissions(home.root + QStringLiteral("/run"),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QProcessEnvironment& env = home.env;
    env.insert(QStringLiteral("HOME"), home.root);
    env.insert(QStringLiteral("QUELLO_VIRTUAL_WORLD"), QStringLiteral("default"));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), home.root + QStringLiteral("/run"));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.root + QStringLiteral("/config"));
    env.insert(QStringLiteral("XDG_DATA_HOME"), home.root + QStringLiteral("/data"));
    env.insert(QStringLiteral("XDG_CACHE_HOME"), home.root + QStringLiteral("/cache"));
    env.insert(QStringLiteral("QUELLO_PROFILE_FOLDERS"), home.root + QStringLiteral("/data/icc"));
    env.insert(QStringLiteral("QUELLO_MESSAGE_LOG"), home.messages());
    // The X11 platform's own allocations are not the program's to free.
    env.insert(QStringLiteral("ASAN_OPTIONS"), testsupport::ProgramAsanOptions());
    return home;
}

// Starts executable in the home, its output into output(): a program never waits
// on a full pipe nobody reads. True once it runs.
inline bool StartIn(ChildProcess& program, const QString& executable, const FreshHome& home, int timeoutMs)
{
    program.process.setProcessEnvironment(home.env);
    program.process.setWorkingDirectory(home.root);
    program.process.setProcessChannelMode(QProcess::MergedChannels);
    program.process.setStandardOutputFile(home.output());
    program.process.start(executable, QStringList());
    return program.process.waitForStarted(timeoutMs);
}

class XSession {
public:
    // Starts Xvfb with one screen of this size; the server picks a free display
    // number itself and writes it to its output, so parallel tests never share one.
    // -noreset: without it the server resets each time its last client leaves (a
    // tool that looked at it), and a program connecting during that reset is refused.
    XSession(int width, int height) : mFrameFolder(QDir::tempPath() + QStringLiteral("/xsession-XXXXXX"))
    {
        QByteArray folder = mFrameFolder.toLocal8Bit();
        mFrameFolder = QString::fromLocal8Bit(mkdtemp(folder.data()));
        mServer.process.start(QStringLiteral("Xvfb"),
                              {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                               QStringLiteral("0"), QStringLiteral("%1x%2x24").arg(width).arg(height),
                               QStringLiteral("-fbdir"), mFrameFolder, QStringLiteral("-nolisten"), QStringLiteral("tcp"),
                               QStringLiteral("-noreset")});
        if (!mServer.process.waitForStarted(5000))
            return;
        QByteArray number;
        QDeadlineTimer deadline(30000);
        while (!number.contains('\n') && !deadline.hasExpired() && mServer.process.state() == QProcess::Running)
            if (mServer.process.waitForReadyRead(int(std::max<qint64>(deadline.remainingTime(), 1))))
                number += mServer.process.readAllStandardOutput();
        bool ok = false;
        const int display = number.trimmed().toInt(&ok);
        if (!ok)
            return;
        mDisplay = QStringLiteral(":%1").arg(display);
        mStarted = WaitUntil(
            [&] {
                mClient = XClient::kept(mDisplay);
                return mClient->screenSize().has_value();
            },
            20000);
    }

    ~XSession()
    {
        mClient.reset();
        mServer.process.terminate();
        mServer.process.waitForFinished(10000);
        QDir(mFrameFolder).removeRecursively();
    }

    bool started() const { return mStarted; }
    const QString& display() const { return mDisplay; }

    // The environment of a program shown on this server.
    QProcessEnvironment environment() const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DISPLAY"), mDisplay);
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        return env;
    }

    // The session's own X client, kept while the server runs.
    const XClient& client() const { return *mClient; }

    // An xdotool command line carried out by the session's X client; what xdotool
    // prints, or empty when it failed.
    QString Tool(const QStringList& args) const
    {
        return mClient ? mClient->xdotool(args).value_or(QString()).trimmed() : QString();
    }

    // Runs an X tool on this server; its output, or empty when it failed.
    QString Run(const QString& tool, const QStringList& args) const
    {
        if (tool == QLatin1String("xdotool"))
            return Tool(args);
        const testsupport::ToolResult ran = testsupport::RunTool(tool, args, mDisplay, 10000);
        return ran.succeeded() ? QString::fromLocal8Bit(ran.out).trimmed() : QString();
    }

    // The first shown window whose title matches the pattern (a regular
    // expression, case blind, as xdotool took it); nullopt when there is none.
    std::optional<QString> ShownWindow(const QString& titlePattern) const
    {
        const QStringList ids = ShownWindows(titlePattern);
        if (ids.isEmpty())
            return std::nullopt;
        return ids.front();
    }

    // Every shown window whose title matches the pattern.
    QStringList ShownWindows(const QString& titlePattern) const
    {
        QStringList ids;
        if (mClient)
            for (unsigned long id : mClient->search(titlePattern))
                ids << QString::number(id);
        return ids;
    }

    // The size of a window; nullopt when it cannot be asked.
    std::optional<QSize> WindowSize(const QString& window) const
    {
        return mClient ? mClient->size(WindowId(window)) : std::nullopt;
    }

    // A click of the left button at a point of a window (window coordinates).
    void Click(const QString& window, int x, int y) const
    {
        if (mClient && mClient->moveInto(WindowId(window), QPoint(x, y)))
            mClient->click(1);
    }

    // The top-left corner of a window on the screen; nullopt when it cannot be asked.
    std::optional<QPoint> WindowPosition(const QString& window) const
    {
        const std::optional<QPoint> at = mClient ? mClient->position(WindowId(window)) : std::nullopt;
        if (!at || at->x() < 0 || at->y() < 0)
            return std::nullopt;
        return at;
    }

    // What the screen shows in a rectangle, read from the server's frame buffer
    // (the XWD file Xvfb keeps with -fbdir); null when it cannot be read.
    QImage ScreenImage(const QRect& area) const
    {
        // Mapped, not read: the frame of a large screen is tens of megabytes, and a
        // look needs only the rows of the area.
        QFile file(mFrameFolder + QStringLiteral("/Xvfb_screen0"));
        if (!file.open(QIODevice::ReadOnly))
            return {};
        const qint64 size = file.size();
        if (size < 100)
            return {};
        const uchar* bytes = file.map(0, size);
        if (bytes == nullptr)
            return {};
        const auto field = [&](int index) {
            const uchar* b = bytes + 4 * index;
            return std::uint32_t(b[0]) << 24 | std::uint32_t(b[1]) << 16 | std::uint32_t(b[2]) << 8 | b[3];
        };
        const std::uint32_t headerSize = field(0), width = field(4), height = field(5), byteOrder = field(7),
                            bitsPerPixel = field(11), bytesPerLine = field(12), colours = field(19);
        const QRect screen(0, 0, int(width), int(height));
        if (bitsPerPixel != 32 || !screen.contains(area))
            return {};
        const qint64 pixels = qint64(headerSize) + 12 * qint64(colours);
        if (size < pixels + qint64(height) * bytesPerLine)
            return {};
        QImage image(area.size(), QImage::Format_RGB32);
        for (int y = 0; y < area.height(); ++y) {
            const uchar* row = bytes + pixels + qint64(area.y() + y) * bytesPerLine + 4 * qint64(area.x());
            auto* out = reinterpret_cast<QRgb*>(image.scanLine(y));
            for (int x = 0; x < area.width(); ++x) {
                const uchar* b = row + 4 * x;
                const std::uint32_t pixel = byteOrder == 0 ? std::uint32_t(b[0]) | std::uint32_t(b[1]) << 8 |
                                                                 std::uint32_t(b[2]) << 16
                                                           : std::uint32_t(b[3]) | std::uint32_t(b[2]) << 8 |
                                                                 std::uint32_t(b[1]) << 16;
                out[x] = 0xFF000000u | pixel;
            }
        }
        return image;
    }

    // The colour the screen shows at a point; invalid when it cannot be read.
    QColor ScreenColor(int x, int y) const
    {
        const QImage pixel = ScreenImage(QRect(x, y, 1, 1));
        return pixel.isNull() ? QColor() : QColor(pixel.pixel(0, 0));
    }

    // What a window shows (its content area); null when it cannot be read.
    QImage WindowImage(const QString& window) const
    {
        const auto at = WindowPosition(window);
        const auto size = WindowSize(window);
        return at && size ? ScreenImage(QRect(*at, *size)) : QImage();
    }

    // The colour at a point of a window (window coordinates).
    QColor WindowColor(const QString& window, int x, int y) const
    {
        const auto at = WindowPosition(window);
        return at ? ScreenColor(at->x() + x, at->y() + y) : QColor();
    }

private:
    QString mFrameFolder;
    QString mDisplay;
    ChildProcess mServer;
    std::shared_ptr<XClient> mClient;
    bool mStarted = false;
};

} // namespace testsupport
