// The suite as `cmake --install` lays it out under a prefix of the test's own:
// both programs with their libraries, plug-ins and resources, their icons, a
// desktop entry for each and the utility's autostart entry, which the desktop's
// own checker accepts. Each program is then started as the desktop starts it,
// from the entry's Exec line, in a fresh private home on a private X server: the
// installed program finds its plug-ins and data beside itself, its windows carry
// its icon, and it ends with status 0.

#include "platform/display/DisplayServices.h"
#include "tests/support/BuildPaths.h"
#include "tests/support/XSession.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <csignal>
#include <cstdint>
#include <iostream>
#include <map>
#include <optional>
#include <string>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>

using testsupport::WaitUntil;

namespace {

constexpr int kStartMs = 120000;

QString ReadAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

// A desktop entry's key in its [Desktop Entry] group.
QString EntryValue(const QString& file, const QString& key)
{
    static const QRegularExpression line(QStringLiteral("^([A-Za-z0-9-]+)=(.*)$"),
                                         QRegularExpression::MultilineOption);
    for (auto it = line.globalMatch(ReadAll(file)); it.hasNext();) {
        const auto m = it.next();
        if (m.captured(1) == key)
            return m.captured(2);
    }
    return {};
}

// The program an Exec line starts (its first word, quotes taken off), and that
// nothing else follows it.
QString ProgramOf(const QString& exec)
{
    QString program = exec.trimmed();
    if (program.startsWith(QLatin1Char('"')) && program.endsWith(QLatin1Char('"')))
        return program.mid(1, program.size() - 2);
    return program.contains(QLatin1Char(' ')) ? QString() : program;
}

class Installation : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (const QString missing = testsupport::MissingXTool(); !missing.isEmpty())
            GTEST_SKIP() << missing.toStdString() << " is not installed";
        for (const char* tool : {"desktop-file-validate"})
            if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty())
                GTEST_SKIP() << tool << " is not installed";
        ASSERT_TRUE(prefixDir.isValid());
        prefix = prefixDir.path() + QStringLiteral("/prefix");

        ASSERT_NO_FATAL_FAILURE(install(prefix));
    }

    static void install(const QString& into, const QProcessEnvironment& env = QProcessEnvironment::systemEnvironment())
    {
        QProcess install;
        install.setProcessEnvironment(env);
        install.setProcessChannelMode(QProcess::MergedChannels);
        install.start(QStringLiteral(QUELLO_CMAKE_COMMAND),
                      {QStringLiteral("--install"), QString::fromUtf8(QUELLO_BINARY_DIR), QStringLiteral("--prefix"), into});
        ASSERT_TRUE(install.waitForFinished(240000)) << "cmake --install did not end within 240 s";
        ASSERT_EQ(install.exitStatus(), QProcess::NormalExit);
        ASSERT_EQ(install.exitCode(), 0) << install.readAll().toStdString();
    }

    // The installed program started from the entry in a fresh home: no variable
    // of the build's own points at the build tree.
    void startFromEntry(const QString& entry, const testsupport::XSession& x,
                        const std::function<void(const QString&)>& prepare = {})
    {
        const QString exec = EntryValue(entry, QStringLiteral("Exec"));
        const QString program = ProgramOf(exec);
        ASSERT_FALSE(program.isEmpty()) << "the Exec line \"" << exec.toStdString() << "\" of " << entry.toStdString();
        ASSERT_EQ(QFileInfo(program).absolutePath(), prefix + QStringLiteral("/bin")) << exec.toStdString();
        fresh = testsupport::MakeFreshHome("installed-program", x.environment());
        for (const char* variable : {"QUELLO_PLUGIN_DIR", "QUELLO_DATA_DIR", "LD_LIBRARY_PATH"})
            fresh.env.remove(QString::fromLatin1(variable));
        if (prepare)
            prepare(fresh.root);
        ASSERT_TRUE(testsupport::StartIn(process, program, fresh, 30000)) << "could not start " << program.toStdString();
    }

    // Every shown window of the program with its title, and whether it carries an icon.
    void expectIcons(const testsupport::XSession& x, const QString& titles)
    {
        const QStringList windows = x.ShownWindows(titles);
        ASSERT_FALSE(windows.isEmpty()) << "no window titled " << titles.toStdString() << " is shown";
        for (const QString& window : windows)
            EXPECT_TRUE(x.client().hasIcon(testsupport::WindowId(window)))
                << "window " << window.toStdString() << " (" << titles.toStdString() << ") carries no _NET_WM_ICON";
    }

    QString output() const { return ReadAll(fresh.output()); }

    QTemporaryDir prefixDir;
    QString prefix;
    testsupport::FreshHome fresh;
    testsupport::ChildProcess process;
};

// An executable shell script of the test's own in folder.
void WriteScript(const QString& folder, const QString& name, const QString& body)
{
    QFile script(folder + QLatin1Char('/') + name);
    ASSERT_TRUE(script.open(QIODevice::WriteOnly));
    ASSERT_GT(script.write((QStringLiteral("#!/bin/sh\n") + body).toUtf8()), 0);
    script.close();
    ASSERT_TRUE(script.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
}

// Stand-ins for tools a script would call: each writes its name and arguments to
// marks and fails.
void WriteStandIns(const QString& folder, const QStringList& tools, const QString& marks)
{
    for (const QString& tool : tools)
        WriteScript(folder, tool, QStringLiteral("echo %1 \"$*\" >> '%2'\nexit 1\n").arg(tool, marks));
}

} // namespace

TEST_F(Installation, LaysOutBothProgramsWithEntriesTheDesktopAccepts)
{
    for (const char* file :
         {"bin/QuelloTarsel", "bin/QuelloUtility", "lib/libTrelmo.so.1", "lib/libquello_platform.so",
          "lib/quello/plugins/Curvant.so", "lib/quello/plugins/Probex.so", "bin/Support/Resources/Defs/P3D65.icc",
          "share/quello/Tarsel/sRGB_Patches.txt", "share/icons/hicolor/48x48/apps/QuelloTarsel.png",
          "share/icons/hicolor/256x256/apps/QuelloUtility.png", "share/applications/QuelloTarsel.desktop",
          "share/applications/QuelloUtility.desktop", "etc/xdg/autostart/QuelloUtility.desktop"})
        EXPECT_TRUE(QFileInfo::exists(prefix + QLatin1Char('/') + QString::fromLatin1(file))) << file << " is not installed";

    for (const char* entry : {"share/applications/QuelloTarsel.desktop", "share/applications/QuelloUtility.desktop",
                              "etc/xdg/autostart/QuelloUtility.desktop"}) {
        const QString path = prefix + QLatin1Char('/') + QString::fromLatin1(entry);
        QProcess validate;
        validate.setProcessChannelMode(QProcess::MergedChannels);
        validate.start(QStringLiteral("desktop-file-validate"), {path});
        ASSERT_TRUE(validate.waitForFinished(30000)) << "desktop-file-validate did not end within 30 s";
        const QString said = QString::fromLocal8Bit(validate.readAll());
        EXPECT_EQ(validate.exitCode(), 0) << entry << ":\n" << said.toStdString();
        EXPECT_FALSE(said.contains(QStringLiteral("error"))) << entry << ":\n" << said.toStdString();
        const QString icon = EntryValue(path, QStringLiteral("Icon"));
        EXPECT_TRUE(QFileInfo::exists(prefix + QStringLiteral("/share/icons/hicolor/48x48/apps/") + icon +
                                      QStringLiteral(".png")))
            << entry << " names the icon \"" << icon.toStdString() << "\", which is not installed";
    }

    // Into the user's own ~/.local, the autostart entry goes where the desktop
    // looks for the user's own: ~/.config/autostart.
    const QString home = prefixDir.path() + QStringLiteral("/home");
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), home);
    env.remove(QStringLiteral("XDG_CONFIG_HOME"));
    ASSERT_NO_FATAL_FAILURE(install(home + QStringLiteral("/.local"), env));
    const QString autostart = home + QStringLiteral("/.config/autostart/QuelloUtility.desktop");
    ASSERT_TRUE(QFileInfo::exists(autostart)) << "no autostart entry in ~/.config/autostart";
    EXPECT_EQ(ProgramOf(EntryValue(autostart, QStringLiteral("Exec"))), home + QStringLiteral("/.local/bin/QuelloUtility"));
    EXPECT_TRUE(QFileInfo::exists(home + QStringLiteral("/.local/share/applications/QuelloUtility.desktop")));
}

namespace {

// What scripts/check-search-paths.py says of every ELF under a folder (each with
// its library search path), its status, and the search path it found in each file.
struct SearchPaths {
    int status = -1;
    QString said;
    std::map<QString, QString> byFile;
};

SearchPaths CheckSearchPaths(const QString& folder)
{
    SearchPaths found;
    QProcess check;
    check.setProcessChannelMode(QProcess::MergedChannels);
    check.start(QStringLiteral("python3"),
                {QString::fromUtf8(QUELLO_SOURCE_DIR) + QStringLiteral("/scripts/check-search-paths.py"), folder});
    if (!check.waitForFinished(120000)) {
        found.said = QStringLiteral("the check did not end within 120 s");
        return found;
    }
    found.said = QString::fromLocal8Bit(check.readAll());
    found.status = check.exitStatus() == QProcess::NormalExit ? check.exitCode() : -1;
    static const QRegularExpression line(QStringLiteral("^(?:ok|BAD) +\\S+ +\\[(.*)\\] (\\S+)"),
                                         QRegularExpression::MultilineOption);
    for (auto it = line.globalMatch(found.said); it.hasNext();) {
        const auto m = it.next();
        found.byFile[m.captured(2)] = m.captured(1);
    }
    return found;
}

} // namespace

// Every ELF installed names the prefix's lib/ folder by its absolute path, and
// nothing else: for the prefix given to `cmake --install`, and for a package's
// staging (DESTDIR), where it names the final prefix, not the staging folder. The
// platform library and the engine's need nothing of the suite's and carry no search path.
TEST_F(Installation, EachProgramAndLibraryFindsTheSuitesLibrariesInThePrefixAlone)
{
    const QString staging = prefixDir.path() + QStringLiteral("/staging");
    const QString finalPrefix = QStringLiteral("/opt/quello-staged-%1").arg(QCoreApplication::applicationPid());
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DESTDIR"), staging);
    ASSERT_NO_FATAL_FAILURE(install(finalPrefix, env));
    EXPECT_FALSE(QFileInfo::exists(finalPrefix)) << "the staged install wrote into the final prefix";
    const struct {
        const char* what;
        QString tree;
        QString prefix;
    } installs[] = {{"installed into the prefix", prefix, prefix}, {"staged for another prefix", staging + finalPrefix, finalPrefix}};
    for (const auto& c : installs) {
        SCOPED_TRACE(c.what);
        const SearchPaths found = CheckSearchPaths(c.tree);
        EXPECT_EQ(found.status, 0) << found.said.toStdString();
        for (const char* file : {"bin/QuelloTarsel", "bin/QuelloUtility", "lib/quello/plugins/Curvant.so",
                                 "lib/quello/plugins/Probex.so"}) {
            const QString path = c.tree + QLatin1Char('/') + QString::fromLatin1(file);
            ASSERT_TRUE(found.byFile.count(path)) << file << " is not listed:\n" << found.said.toStdString();
            EXPECT_EQ(found.byFile.at(path), c.prefix + QStringLiteral("/lib")) << file;
        }
        for (const char* file : {"lib/libquello_platform.so", "lib/libTrelmo.so.1.0.0"}) {
            const QString path = c.tree + QLatin1Char('/') + QString::fromLatin1(file);
            ASSERT_TRUE(found.byFile.count(path)) << file << " is not listed:\n" << found.said.toStdString();
            EXPECT_EQ(found.byFile.at(path), QString()) << file;
        }
    }
}

// Where the installed search paths cannot be written (no patchelf on the PATH, a
// prefix whose ':' would split the path), the install stops before it installs
// anything, and says why.
TEST(InstallWithoutItsSearchPaths, StopsBeforeInstallingAnythingAndSaysWhy)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QDir().mkpath(dir.path() + QStringLiteral("/empty"));
    const struct {
        const char* what;
        QString prefix;
        QString path;
        const char* said;
    } cases[] = {
        {"without patchelf", dir.path() + QStringLiteral("/prefix"), dir.path() + QStringLiteral("/empty"),
         "install the Debian package patchelf"},
        {"a prefix with a ':'", dir.path() + QStringLiteral("/pre:fix"), qEnvironmentVariable("PATH"), "holds a ':'"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("PATH"), c.path);
        QProcess install;
        install.setProcessEnvironment(env);
        install.setProcessChannelMode(QProcess::MergedChannels);
        install.start(QStringLiteral(QUELLO_CMAKE_COMMAND),
                      {QStringLiteral("--install"), QString::fromUtf8(QUELLO_BINARY_DIR), QStringLiteral("--prefix"), c.prefix});
        ASSERT_TRUE(install.waitForFinished(240000)) << "cmake --install did not end within 240 s";
        const QString said = QString::fromLocal8Bit(install.readAll()).simplified();
        EXPECT_EQ(install.exitStatus(), QProcess::NormalExit);
        EXPECT_NE(install.exitCode(), 0) << said.toStdString();
        EXPECT_TRUE(said.contains(QString::fromLatin1(c.said))) << said.toStdString();
        EXPECT_FALSE(QFileInfo::exists(c.prefix)) << "the install put files into " << c.prefix.toStdString();
    }
}

// The login's start of the utility: the autostart entry's Exec starts the
// installed utility, which loads its plug-ins from beside itself, finishes its
// start-up and ends on SIGTERM with status 0.
TEST_F(Installation, TheAutostartEntryStartsTheInstalledUtility)
{
    testsupport::XSession x(1280, 1024);
    ASSERT_TRUE(x.started()) << "the X server " << x.display().toStdString() << " did not come up";
    const QString settings = QStringLiteral("/config/Veltrano/QuelloUtility");
    ASSERT_NO_FATAL_FAILURE(startFromEntry(prefix + QStringLiteral("/etc/xdg/autostart/QuelloUtility.desktop"), x,
                                           [&](const QString& root) {
                                               // The flags file turns the log on.
                                               QDir().mkpath(root + settings);
                                               QFile flags(root + settings + QStringLiteral("/QuelloUtility.config"));
                                               ASSERT_TRUE(flags.open(QIODevice::WriteOnly));
                                               flags.write("log\n");
                                           }));
    const QString log = fresh.root + settings + QStringLiteral("/QuelloUtility.log");
    ASSERT_TRUE(WaitUntil(
        [&] {
            return process.process.state() != QProcess::Running ||
                   ReadAll(log).contains(QStringLiteral("<<<< Finished application Open"));
        },
        kStartMs))
        << "the installed utility did not finish its start-up within " << kStartMs / 1000 << " s; output:\n"
        << output().toStdString();
    ASSERT_EQ(process.process.state(), QProcess::Running) << "the installed utility ended; output:\n"
                                                          << output().toStdString();
    EXPECT_FALSE(output().contains(QStringLiteral(".so:"))) << "a plug-in was not loaded:\n" << output().toStdString();

    process.process.terminate();
    ASSERT_TRUE(process.process.waitForFinished(30000)) << "the utility did not end within 30 s of SIGTERM";
    EXPECT_EQ(process.process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(process.process.exitCode(), 0) << output().toStdString();
}

// The app grid's start of the analysis program: its main window comes up with the
// program's icon, and Ctrl+Q ends it with status 0.
TEST_F(Installation, TheDesktopEntryStartsTheInstalledAnalysisProgram)
{
    testsupport::XSession x(1280, 1024);
    ASSERT_TRUE(x.started()) << "the X server " << x.display().toStdString() << " did not come up";
    ASSERT_NO_FATAL_FAILURE(startFromEntry(prefix + QStringLiteral("/share/applications/QuelloTarsel.desktop"), x));
    ASSERT_TRUE(WaitUntil(
        [&] {
            return process.process.state() != QProcess::Running ||
                   output().contains(QStringLiteral("QuelloTarsel running"));
        },
        kStartMs))
        << "the installed program did not come up within " << kStartMs / 1000 << " s; output:\n"
        << output().toStdString();
    ASSERT_EQ(process.process.state(), QProcess::Running) << output().toStdString();
    EXPECT_FALSE(output().contains(QStringLiteral(".so:"))) << "a plug-in was not loaded:\n" << output().toStdString();
    const auto main = WaitUntil([&] { return x.ShownWindow(QStringLiteral("^Quello ")); }, 60000);
    ASSERT_TRUE(main) << "no main window within 60 s; output:\n" << output().toStdString();
    expectIcons(x, QStringLiteral("^Quello "));

    x.Tool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), *main});
    x.Tool({QStringLiteral("key"), QStringLiteral("ctrl+q")});
    ASSERT_TRUE(process.process.waitForFinished(60000)) << "Ctrl+Q did not end the program within 60 s";
    EXPECT_EQ(process.process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(process.process.exitCode(), 0) << output().toStdString();
}

// scripts/run.sh in a Wayland session without Xwayland: it says in words that an
// X server is needed and how to start the program on one of its own instead, and
// says it first, before it installs or builds anything (the tools it would call
// for that are stand-ins here that leave a mark). With no session at all it starts
// a server of its own (RunScript.WithoutADesktop... below).
TEST(RunScript, WithoutAnXServerItSaysSoBeforeItInstallsOrBuilds)
{
    QTemporaryDir stand;
    ASSERT_TRUE(stand.isValid());
    const QString marks = stand.path() + QStringLiteral("/called");
    ASSERT_NO_FATAL_FAILURE(WriteStandIns(
        stand.path(), {QStringLiteral("apt-get"), QStringLiteral("dpkg-query"), QStringLiteral("cmake"), QStringLiteral("ninja"),
                       QStringLiteral("sudo")},
        marks));
    const struct {
        const char* platform;
        const char* waylandDisplay;
    } cases[] = {{"wayland", "wayland-0"}, {"", "wayland-0"}, {"xcb", "wayland-0"}};
    for (const auto& c : cases) {
        QProcessEnvironment env;
        env.insert(QStringLiteral("PATH"), stand.path() + QStringLiteral(":/usr/bin:/bin"));
        env.insert(QStringLiteral("HOME"), stand.path());
        if (*c.platform)
            env.insert(QStringLiteral("QT_QPA_PLATFORM"), QString::fromLatin1(c.platform));
        if (c.waylandDisplay)
            env.insert(QStringLiteral("WAYLAND_DISPLAY"), QString::fromLatin1(c.waylandDisplay));
        QProcess run;
        run.setProcessEnvironment(env);
        run.setProcessChannelMode(QProcess::MergedChannels);
        run.start(QStringLiteral("bash"), {QString::fromUtf8(QUELLO_SOURCE_DIR) + QStringLiteral("/scripts/run.sh")});
        ASSERT_TRUE(run.waitForFinished(60000)) << "scripts/run.sh did not end within 60 s";
        const QString said = QString::fromLocal8Bit(run.readAll());
        const std::string where = std::string("QT_QPA_PLATFORM=") + c.platform +
                                  (c.waylandDisplay ? " WAYLAND_DISPLAY=" + std::string(c.waylandDisplay) : "");
        EXPECT_EQ(run.exitCode(), 1) << where << ":\n" << said.toStdString();
        EXPECT_TRUE(said.contains(QStringLiteral("needs ")) &&
                    said.contains(QStringLiteral("env -u WAYLAND_DISPLAY bash scripts/run.sh")))
            << where << ":\n" << said.toStdString();
        EXPECT_TRUE(said.contains(QStringLiteral("Xwayland"))) << where << ":\n" << said.toStdString();
        EXPECT_FALSE(QFileInfo::exists(marks)) << where << ": it called " << ReadAll(marks).toStdString();
        QFile::remove(marks);
    }
}

// scripts/run.sh --help and -h: what the script takes (its options and the
// variables it reads), and nothing installed, built or started.
TEST(RunScript, HelpSaysWhatItTakesAndStartsNothing)
{
    QTemporaryDir stand;
    ASSERT_TRUE(stand.isValid());
    const QString marks = stand.path() + QStringLiteral("/called");
    ASSERT_NO_FATAL_FAILURE(WriteStandIns(stand.path(),
                                          {QStringLiteral("apt-get"), QStringLiteral("dpkg-query"), QStringLiteral("cmake"),
                                           QStringLiteral("ninja"), QStringLiteral("sudo"), QStringLiteral("Xvfb"),
                                           QStringLiteral("xauth"), QStringLiteral("setsid")},
                                          marks));
    for (const char* option : {"--help", "-h"}) {
        SCOPED_TRACE(option);
        QProcessEnvironment env;
        env.insert(QStringLiteral("PATH"), stand.path() + QStringLiteral(":/usr/bin:/bin"));
        env.insert(QStringLiteral("HOME"), stand.path());
        // A build whose program would start at once.
        env.insert(QStringLiteral("SKIP_BUILD"), QStringLiteral("1"));
        env.insert(QStringLiteral("BUILD"), QFileInfo(QString::fromUtf8(QUELLO_TARSEL_EXE)).absolutePath() +
                                                QStringLiteral("/.."));
        QProcess run;
        run.setProcessEnvironment(env);
        run.start(QStringLiteral("bash"),
                  {QString::fromUtf8(QUELLO_SOURCE_DIR) + QStringLiteral("/scripts/run.sh"), QString::fromLatin1(option)});
        ASSERT_TRUE(run.waitForFinished(60000)) << "scripts/run.sh " << option << " did not end within 60 s";
        const QString said = QString::fromLocal8Bit(run.readAllStandardOutput());
        const QString err = QString::fromLocal8Bit(run.readAllStandardError());
        EXPECT_EQ(run.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(run.exitCode(), 0) << err.toStdString();
        EXPECT_TRUE(err.isEmpty()) << err.toStdString();
        for (const char* taken : {"--real", "--virtual", "--screenshots [folder]", "--print-sensor-vendor", "--help",
                                  "SKIP_BUILD=1", "BUILD=", "JOBS=", "QUELLO_VIRTUAL_WORLD=", "QUELLO_SENSOR_VENDOR_ID="})
            EXPECT_TRUE(said.contains(QLatin1String(taken))) << "it names " << taken << ":\n" << said.toStdString();
        EXPECT_FALSE(said.contains(QLatin1String("QuelloTarsel running"))) << said.toStdString();
        EXPECT_FALSE(QFileInfo::exists(marks)) << "it called " << ReadAll(marks).toStdString();
        QFile::remove(marks);
    }
}

namespace {

// The width and height a PNG file's header gives; none when it is no PNG.
std::optional<QSize> PngSize(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray head = file.read(24);
    if (head.size() < 24 || !head.startsWith("\x89PNG\r\n\x1a\n") || head.mid(12, 4) != "IHDR")
        return std::nullopt;
    const auto field = [&](int at) {
        return int(std::uint8_t(head[at])) << 24 | int(std::uint8_t(head[at + 1])) << 16 |
               int(std::uint8_t(head[at + 2])) << 8 | int(std::uint8_t(head[at + 3]));
    };
    return QSize(field(16), field(20));
}

// Whether a process listens at the Unix socket.
bool Listened(const QString& path)
{
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    const QByteArray name = QFile::encodeName(path);
    if (std::size_t(name.size()) >= sizeof address.sun_path) {
        ::close(fd);
        return false;
    }
    std::memcpy(address.sun_path, name.constData(), std::size_t(name.size()));
    const bool answered = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    return answered;
}

// Whether a live X server other than `ours` holds display `number`: a server takes
// the display's lock file, which names its process, before it makes the display's
// socket and well before it listens there.
bool OtherServerAt(const QString& number, qint64 ours)
{
    QFile lock(QStringLiteral("/tmp/.X%1-lock").arg(number));
    if (!lock.open(QIODevice::ReadOnly))
        return false;
    bool read = false;
    const qint64 pid = QString::fromLatin1(lock.readAll()).trimmed().toLongLong(&read);
    if (!read || pid <= 1 || pid == ours)
        return false;
    errno = 0;
    return ::kill(pid_t(pid), 0) == 0 || errno == EPERM;
}

// The inode of a file, none when there is none.
std::optional<ino_t> InodeOf(const QString& path)
{
    struct stat st {};
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return std::nullopt;
    return st.st_ino;
}

// The default virtual world's displays together, in device pixels.
QRect DefaultWorldArea()
{
    QRect area;
    for (const qdisplay::VirtualDisplaySpec& display : qdisplay::defaultWorld())
        area |= QRect(display.bounds.x, display.bounds.y, display.bounds.width, display.bounds.height);
    return area;
}

// XAUTHORITY of the test process for as long as it lasts: the run's server takes
// only clients that show its cookie.
struct ScopedXAuthority {
    explicit ScopedXAuthority(const QString& file) { qputenv("XAUTHORITY", file.toLocal8Bit()); }
    ~ScopedXAuthority() { qunsetenv("XAUTHORITY"); }
};

} // namespace

// scripts/run.sh on a machine with no desktop session at all (neither DISPLAY nor
// WAYLAND_DISPLAY): it starts the program on an X server of its own, as large as
// the default virtual world's displays side by side, says which display that is
// and how to look at it, and the main window comes up there; --screenshots from
// a second shell saves a PNG of that window. However the program ends (Ctrl-C on
// the terminal, a SIGTERM to the script, the program's own Quit), the script ends
// with the program's status 0, and the server, its socket and the script's
// private folder are gone. QT_QPA_PLATFORM=wayland with no Wayland session is no
// session either. Installing and building are left out (SKIP_BUILD): the test
// build's program starts.
TEST(RunScript, WithoutADesktopItShowsTheProgramOnAServerOfItsOwnAndEndsItWithTheProgram)
{
    for (const char* tool : {"Xvfb", "xauth", "setsid", "xdotool", "xwd", "xwdtopnm", "pnmtopng"})
        if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty())
            GTEST_SKIP() << tool << " is not installed";
    const QString script = QString::fromUtf8(QUELLO_SOURCE_DIR) + QStringLiteral("/scripts/run.sh");
    const QString programs = QFileInfo(QString::fromUtf8(QUELLO_TARSEL_EXE)).absolutePath();
    const QRect world = DefaultWorldArea();
    ASSERT_GE(world.width(), 1920);
    ASSERT_GE(world.height(), 1080);
    enum class Ending { CtrlC, Sigterm, Quit };
    const struct {
        const char* what;
        Ending ending;
        const char* platform;
    } cases[] = {
        {"Ctrl-C on the terminal", Ending::CtrlC, nullptr},
        {"a SIGTERM to the script, QT_QPA_PLATFORM=wayland", Ending::Sigterm, "wayland"},
        {"the program's own Quit (Ctrl+Q), after --screenshots", Ending::Quit, "xcb"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        testsupport::FreshHome home = testsupport::MakeFreshHome("run-script", QProcessEnvironment::systemEnvironment());
        // A build folder of the run's own, its bin/ the test build's: what the script
        // keeps beside the build for --screenshots is the run's alone.
        const QString build = home.root + QStringLiteral("/build");
        ASSERT_TRUE(QDir().mkpath(build));
        ASSERT_TRUE(QFile::link(programs, build + QStringLiteral("/bin")));
        QProcessEnvironment& env = home.env;
        for (const char* variable : {"DISPLAY", "WAYLAND_DISPLAY", "XAUTHORITY", "QT_QPA_PLATFORM"})
            env.remove(QString::fromLatin1(variable));
        if (c.platform)
            env.insert(QStringLiteral("QT_QPA_PLATFORM"), QString::fromLatin1(c.platform));
        env.insert(QStringLiteral("SKIP_BUILD"), QStringLiteral("1"));
        env.insert(QStringLiteral("BUILD"), build);
        // The script's private folder lands in the home, where the test sees it go.
        env.insert(QStringLiteral("TMPDIR"), home.root);
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("unix:path=") + home.root +
                                                                   QStringLiteral("/no-bus"));
        testsupport::ChildProcess run;
        run.process.setProcessEnvironment(env);
        run.process.setWorkingDirectory(home.root);
        run.process.setProcessChannelMode(QProcess::MergedChannels);
        run.process.setStandardOutputFile(home.output());
        // A session of its own, as a terminal gives its shell: Ctrl-C reaches the
        // script and what it started in the foreground, its process group.
        run.process.start(QStringLiteral("setsid"), {QStringLiteral("bash"), script});
        ASSERT_TRUE(run.process.waitForStarted(30000)) << "scripts/run.sh did not start";
        const auto said = [&] { return ReadAll(home.output()); };

        static const QRegularExpression where(QStringLiteral("display (:[0-9]+).*XAUTHORITY=(\\S+)"),
                                              QRegularExpression::DotMatchesEverythingOption);
        const auto told = WaitUntil(
            [&]() -> std::optional<QRegularExpressionMatch> {
                const QRegularExpressionMatch m = where.match(said());
                return m.hasMatch() || run.process.state() != QProcess::Running ? std::optional(m) : std::nullopt;
            },
            kStartMs);
        ASSERT_TRUE(told && told->hasMatch()) << "the script named no display within " << kStartMs / 1000
                                              << " s:\n" << said().toStdString();
        const QString display = told->captured(1);
        EXPECT_TRUE(said().contains(QStringLiteral("--screenshots"))) << said().toStdString();
        EXPECT_FALSE(said().contains(QStringLiteral("xauth:"))) << "xauth speaks at the start:\n" << said().toStdString();
        const ScopedXAuthority cookie(told->captured(2));
        // Let go before the server ends: a connection the server breaks ends the test program.
        std::shared_ptr<testsupport::XClient> x = testsupport::XClient::kept(display);
        const std::optional<QSize> root = x->screenSize();
        ASSERT_TRUE(root) << "the script's server " << display.toStdString() << " does not answer";
        EXPECT_TRUE(QRect(QPoint(0, 0), *root).contains(world))
            << "a screen of " << root->width() << "x" << root->height() << " for the default world's displays";

        const auto main = WaitUntil(
            [&]() -> std::optional<unsigned long> {
                const std::vector<unsigned long> shown = x->search(QStringLiteral("^Quello "));
                return shown.empty() ? std::nullopt : std::optional(shown.front());
            },
            kStartMs);
        ASSERT_TRUE(main) << "no main window on " << display.toStdString() << " within " << kStartMs / 1000
                          << " s:\n" << said().toStdString();
        // The server by its process (the script's session file names it) and its
        // socket by its inode: once it has ended, another test's server may take the
        // same number.
        const QString socket = QStringLiteral("/tmp/.X11-unix/X") + display.mid(1);
        const std::optional<ino_t> socketInode = InodeOf(socket);
        EXPECT_TRUE(socketInode) << socket.toStdString();
        static const QRegularExpression serverLine(QStringLiteral("^server=([0-9]+)$"),
                                                   QRegularExpression::MultilineOption);
        const qint64 serverPid =
            serverLine.match(ReadAll(build + QStringLiteral("/virtual-x-session"))).captured(1).toLongLong();
        ASSERT_GT(serverPid, 1) << "the session file names the server's process";

        switch (c.ending) {
        case Ending::CtrlC:
            x.reset();
            ASSERT_EQ(::kill(-pid_t(run.process.processId()), SIGINT), 0);
            break;
        case Ending::Sigterm:
            x.reset();
            run.process.terminate();
            break;
        case Ending::Quit: {
            const QString pictures = home.root + QStringLiteral("/pictures");
            QProcess shots;
            shots.setProcessEnvironment(env);
            shots.setWorkingDirectory(home.root);
            shots.setProcessChannelMode(QProcess::MergedChannels);
            shots.start(QStringLiteral("bash"), {script, QStringLiteral("--screenshots"), pictures});
            ASSERT_TRUE(shots.waitForFinished(60000)) << "--screenshots did not end within 60 s";
            const QString shotsSaid = QString::fromLocal8Bit(shots.readAll());
            EXPECT_EQ(shots.exitCode(), 0) << shotsSaid.toStdString();
            const QStringList saved = QDir(pictures).entryList({QStringLiteral("*.png")}, QDir::Files);
            ASSERT_EQ(saved.size(), 1) << "one picture of the one window shown:\n" << shotsSaid.toStdString();
            EXPECT_EQ(PngSize(pictures + QLatin1Char('/') + saved.front()), x->size(*main))
                << saved.front().toStdString() << ": the main window's size";
            ASSERT_TRUE(x->setFocus(*main, 10000)) << "the main window takes the keyboard's focus";
            ASSERT_TRUE(x->keys({QStringLiteral("ctrl+q")}));
            x.reset();
            break;
        }
        }
        ASSERT_TRUE(run.process.waitForFinished(60000)) << "the script did not end within 60 s:\n" << said().toStdString();
        EXPECT_EQ(run.process.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(run.process.exitCode(), 0) << said().toStdString();
        errno = 0;
        EXPECT_TRUE(::kill(pid_t(serverPid), 0) != 0 && errno == ESRCH) << "the server (process " << serverPid << ") runs on";
        // Another test's server may have taken the number since, and the file system
        // the gone socket's inode number with it: a socket left by this one is one
        // that nobody answers at and no other server holds (a server starting there
        // has made its socket before it listens).
        EXPECT_FALSE(InodeOf(socket) == socketInode && !Listened(socket) && !OtherServerAt(display.mid(1), serverPid))
            << "the server's socket " << socket.toStdString() << " is left";
        EXPECT_EQ(QDir(home.root).entryList({QStringLiteral("quello-run-*")}, QDir::AllEntries | QDir::Hidden),
                  QStringList())
            << "the script's private folder is left";
        EXPECT_FALSE(QFileInfo::exists(build + QStringLiteral("/virtual-x-session"))) << "the session file is left";
    }
}

// scripts/install-deps.sh, the README's commands' first step, with stand-ins for
// the account (id), dpkg, apt-get, sudo and the locales. A package that only
// awaits another's triggers is installed already; one another program left
// half-configured is handed to apt-get with the missing ones; where dpkg itself
// was interrupted, dpkg --configure -a runs before apt-get tries again. An
// account that cannot be root (no sudo, or a sudo that asks for a password where
// there is no terminal) gets the missing packages named and the one command that
// installs them, and status 1; nothing is installed.
TEST(InstallScript, InstallsWhatIsMissingOrSaysWhichAndTheCommandThatInstallsIt)
{
    const QString script = QString::fromUtf8(QUELLO_SOURCE_DIR) + QStringLiteral("/scripts/install-deps.sh");
    const QString allLocales = QStringLiteral("C\nC.utf8\nPOSIX\nde_DE.utf8\ntr_TR.utf8\nar_EG.utf8\nfa_IR.utf8\n");
    enum class Sudo { Missing, AsksForAPassword, Lets };
    const struct {
        const char* what;
        int uid;
        Sudo sudo;
        QString statuses; // dpkg's word for each package unlike "installed", as `case` patterns
        QString locales;  // what `locale -a` lists
        bool interrupted; // the first install stops, as apt-get does where dpkg was interrupted
        int status;
        QStringList said; // on stderr
        QStringList called; // lines of the stand-ins' marks, in order; none when empty
    } cases[] = {
        {"an account without sudo", 1000, Sudo::Missing,
         "xvfb) echo not-installed;; cmake) echo half-configured;; xauth) echo triggers-pending;;", allLocales, false, 1,
         {"these packages are not installed: xvfb\n", "left unfinished by another program: cmake\n",
          "sudo is not installed",
          "  su -c 'apt-get update && apt-get install -y --no-install-recommends xvfb cmake'\n"},
         {}},
        {"a sudo that asks for a password with no terminal to give it", 1000, Sudo::AsksForAPassword,
         "xvfb) echo not-installed;;", allLocales, false, 1,
         {"these packages are not installed: xvfb\n", "no terminal",
          "  su -c 'apt-get update && apt-get install -y --no-install-recommends xvfb'\n"},
         {}},
        {"a locale not generated, without sudo", 1000, Sudo::Missing, "", QStringLiteral("C\nde_DE.utf8\n"), false, 1,
         {"these locales are not generated: tr_TR.UTF-8 ar_EG.UTF-8 fa_IR.UTF-8\n",
          "  su -c 'bash " + script + "'\n"},
         {}},
        {"a sudo that lets the account", 1000, Sudo::Lets, "xvfb) echo not-installed;; cmake) echo unpacked;;",
         allLocales, false, 0, {},
         {"apt-get -o DPkg::Lock::Timeout=300 update -qq",
          "apt-get -o DPkg::Lock::Timeout=300 install -y -qq --no-install-recommends xvfb cmake"}},
        {"root, with only a package awaiting another's triggers", 0, Sudo::Missing, "xauth) echo triggers-pending;;",
         allLocales, false, 0, {}, {}},
        {"root, where dpkg was interrupted", 0, Sudo::Missing, "xvfb) echo not-installed;;", allLocales, true, 0, {},
         {"apt-get -o DPkg::Lock::Timeout=300 update -qq",
          "apt-get -o DPkg::Lock::Timeout=300 install -y -qq --no-install-recommends xvfb", "dpkg --configure -a",
          "apt-get -o DPkg::Lock::Timeout=300 install -y -qq --no-install-recommends xvfb"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (!c.locales.contains(QLatin1String("tr_TR")) && !QFileInfo::exists(QStringLiteral("/etc/locale.gen"))) {
            std::cout << c.what << ": left out, this machine has no /etc/locale.gen to generate locales from"
                      << std::endl;
            continue;
        }
        QTemporaryDir stand;
        ASSERT_TRUE(stand.isValid());
        const QString marks = stand.path() + QStringLiteral("/called");
        // Only these tools: no sudo of the machine's own is found.
        for (const char* tool : {"dirname", "basename", "grep", "env"}) {
            const QString path = QStandardPaths::findExecutable(QString::fromLatin1(tool));
            ASSERT_FALSE(path.isEmpty()) << tool;
            ASSERT_TRUE(QFile::link(path, stand.path() + QLatin1Char('/') + QString::fromLatin1(tool)));
        }
        ASSERT_NO_FATAL_FAILURE(WriteScript(stand.path(), QStringLiteral("id"),
                                            QStringLiteral("[ \"$1\" = -u ] && echo %1\n").arg(c.uid)));
        ASSERT_NO_FATAL_FAILURE(WriteScript(stand.path(), QStringLiteral("dpkg-query"),
                                            QStringLiteral("for p; do :; done\ncase \"$p\" in %1 *) echo installed;; "
                                                           "esac\n")
                                                .arg(c.statuses)));
        ASSERT_NO_FATAL_FAILURE(
            WriteScript(stand.path(), QStringLiteral("locale"), QStringLiteral("printf '%1'\n").arg(c.locales)));
        const QString interrupted = stand.path() + QStringLiteral("/interrupted");
        ASSERT_NO_FATAL_FAILURE(WriteScript(
            stand.path(), QStringLiteral("apt-get"),
            QStringLiteral("echo apt-get \"$*\" >> '%1'\n"
                           "case \"$*\" in *' install '*) if [ -e '%2' ]; then /bin/rm '%2'; echo \"E: dpkg was "
                           "interrupted\" >&2; exit 100; fi;; esac\n")
                .arg(marks, interrupted)));
        ASSERT_NO_FATAL_FAILURE(
            WriteScript(stand.path(), QStringLiteral("dpkg"), QStringLiteral("echo dpkg \"$*\" >> '%1'\n").arg(marks)));
        if (c.interrupted) {
            ASSERT_TRUE(QFile(interrupted).open(QIODevice::WriteOnly));
        }
        switch (c.sudo) {
        case Sudo::Missing:
            break;
        case Sudo::AsksForAPassword:
            ASSERT_NO_FATAL_FAILURE(WriteScript(stand.path(), QStringLiteral("sudo"),
                                                QStringLiteral("echo 'sudo: a password is required' >&2\nexit 1\n")));
            break;
        case Sudo::Lets:
            ASSERT_NO_FATAL_FAILURE(WriteScript(stand.path(), QStringLiteral("sudo"),
                                                QStringLiteral("[ \"$1\" = -n ] && shift\n\"$@\"\n")));
            break;
        }
        QProcessEnvironment env;
        env.insert(QStringLiteral("PATH"), stand.path());
        env.insert(QStringLiteral("HOME"), stand.path());
        QProcess run;
        run.setProcessEnvironment(env);
        run.start(QStringLiteral("/bin/bash"), {script});
        ASSERT_TRUE(run.waitForFinished(60000)) << "scripts/install-deps.sh did not end within 60 s";
        const QString err = QString::fromLocal8Bit(run.readAllStandardError());
        EXPECT_EQ(run.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(run.exitCode(), c.status) << err.toStdString();
        for (const QString& words : c.said)
            EXPECT_TRUE(err.contains(words)) << "it says \"" << words.toStdString() << "\":\n" << err.toStdString();
        EXPECT_FALSE(err.contains(QLatin1String("xauth"))) << "a package awaiting triggers is installed:\n"
                                                           << err.toStdString();
        EXPECT_EQ(ReadAll(marks).trimmed().toStdString(), c.called.join(QLatin1Char('\n')).toStdString())
            << err.toStdString();
    }
}
