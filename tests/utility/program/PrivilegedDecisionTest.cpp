// A privileged run's decision on whose rights its files take, and what it hands on:
// every step of each folder judged by descriptor, so that no name changed after the
// decision (a home made in /tmp meanwhile, a link re-pointed) leads root into its own
// files; plain su's mix of root's home and the account's runtime folder; the
// programs started for the account, which get nothing of root's; the C library's
// variables; and the toolkit's runtime folder, which is never made in /tmp.

#include "tests/utility/program/PrivilegedRun.h"

#include "platform/display/DisplayServices.h"
#include "platform/profile/IccContainer.h"

#include <iostream>
#include <map>
#include <sstream>

#include <sys/inotify.h>
#include <sys/socket.h>
#include <sys/un.h>

#include <csignal>
#include <cstdio>

using namespace privileged;

namespace {

constexpr uid_t kThird = kAccount - 1;

// A shell loop of an account's, run as that account until the test ends.
struct AccountLoop {
    std::unique_ptr<testsupport::AccountProcess> process;
    AccountLoop(uid_t account, const std::string& script)
    {
        process = std::make_unique<testsupport::AccountProcess>(account);
        // What the loop's commands say of names taken from under them is of no interest.
        process->setStandardOutputFile(QProcess::nullDevice());
        process->setStandardErrorFile(QProcess::nullDevice());
        // Asked to end, the shell waits for the command under way and then exits, so
        // that no ln or mv of the loop outlives it and makes a name after the test's
        // clean-up.
        process->start(QStringLiteral("sh"), {QStringLiteral("-c"), QString::fromStdString("trap 'exit 0' TERM; " + script)});
        process->waitForStarted(30000);
    }
    bool running() const { return process->state() == QProcess::Running; }
    ~AccountLoop() { testsupport::EndProcess(*process); }
};

// Every entry of a folder as it stands: kind, owner, inode, size, time and bytes.
std::map<std::string, std::string> Snapshot(const std::string& root)
{
    std::map<std::string, std::string> entries;
    for (const auto& e : fs::recursive_directory_iterator(root)) {
        struct stat st {};
        if (::lstat(e.path().c_str(), &st) != 0)
            continue;
        std::string bytes;
        if (S_ISREG(st.st_mode)) {
            std::ifstream in(e.path());
            bytes.assign(std::istreambuf_iterator<char>(in), {});
        }
        entries[e.path().string()] = std::to_string(st.st_mode) + " uid " + std::to_string(st.st_uid) + " ino " +
                                     std::to_string(st.st_ino) + " size " + std::to_string(st.st_size) + " mtime " +
                                     std::to_string(st.st_mtim.tv_sec) + "." + std::to_string(st.st_mtim.tv_nsec) +
                                     " " + bytes;
    }
    return entries;
}

std::string SnapshotChanges(const std::map<std::string, std::string>& before,
                            const std::map<std::string, std::string>& after)
{
    std::string changes;
    for (const auto& [path, was] : before)
        if (!after.count(path))
            changes += "\n  gone: " + path;
        else if (after.at(path) != was)
            changes += "\n  changed: " + path + " (" + was + " -> " + after.at(path) + ")";
    for (const auto& [path, now] : after)
        if (!before.count(path))
            changes += "\n  made: " + path + " (" + now + ")";
    return changes;
}

// A folder of root's, open to read, with root's own settings in it: what a run with
// root's rights would replace, and a run with the account's could not.
std::string MakeRootsFolder(const Home& home)
{
    const std::string roots = home.outside.toStdString() + "/roots-home";
    for (const char* program : {"QuelloUtility", "Quello"}) {
        const std::string folder = roots + "/.config/Veltrano/" + program;
        fs::create_directories(folder);
        WriteText(folder + "/Preferences.xml",
                  "<?xml version=\"1.0\"?>\n<Preferences App=\"" + std::string(program) + "\"/>\n<!-- root's own -->\n",
                  0644);
    }
    WriteText(roots + "/.config/Veltrano/QuelloUtility/QuelloUtility.config", "log\n", 0644);
    (void)::chmod(home.outside.toStdString().c_str(), 0755);
    for (const auto& e : fs::recursive_directory_iterator(roots))
        if (e.is_directory())
            (void)::chmod(e.path().c_str(), 0755);
    (void)::chmod(roots.c_str(), 0755);
    return roots;
}

// What a start said of whose rights it took: those of an account, or a refusal; a
// start that says neither took root's own.
bool TookAnAccountsRightsOrRefused(const QByteArray& output)
{
    return output.contains("reads and writes files with the rights of") ||
           output.contains("other accounts may change") || output.contains("more than one account");
}

} // namespace

// Root's decision on whose rights its files take is judged on every step of every
// folder, so that nothing changed after it leads root into its own files: a home
// not yet there in /tmp that a third account makes meanwhile, and the account's home
// kept as a link re-pointed between a folder of root's and the account's own, in its
// home and in /tmp. Each start takes an account's rights or refuses, and root's
// folder and file stay as they were.
TEST(RunAsRootWithFoldersOthersCanChange, NoNameChangedAfterTheDecisionLeadsRootIntoItsOwnFiles)
{
    if (const std::string why = WhyNotHere(); !why.empty())
        GTEST_SKIP() << why;
    Home home = MakeHome("quello-decision-race");
    const std::string roots = MakeRootsFolder(home);
    RootsFile secret;
    secret.make(home.outside, "root's own file\n");
    GiveTree(home.root.toStdString(), kAccount);
    const auto before = Snapshot(roots);
    const std::string pid = std::to_string(::getpid());
    const std::string own = home.root.toStdString() + "/own-home";
    fs::create_directories(own);
    GiveTree(own, kAccount);

    struct Case {
        std::string name;
        std::string homeVariable;
        uid_t loopAccount;
        std::string loop;
        int starts;
    };
    const std::string unmade = "/tmp/quello-unmade-" + pid;
    const std::string inHome = home.root.toStdString() + "/home-link";
    const std::string inTmp = "/tmp/quello-home-link-" + pid;
    std::vector<Case> cases{
        {"a home not yet there in /tmp, made by a third account", unmade, kThird,
         "while :; do mkdir -p '" + unmade + "/.config' 2>/dev/null; ln -sfn '" + roots + "/.config/Veltrano' '" +
             unmade + "/.config/Veltrano' 2>/dev/null; ln -sfn '" + secret.path + "' '" + unmade +
             "/.bashrc' 2>/dev/null; rm -rf '" + unmade + "'; done",
         kStarts},
        {"the account's home, a link in its folder re-pointed at root's", inHome, kAccount,
         "while :; do ln -sfn '" + roots + "' '" + inHome + ".new' && mv -T '" + inHome + ".new' '" + inHome +
             "'; ln -sfn '" + own + "' '" + inHome + ".new' && mv -T '" + inHome + ".new' '" + inHome + "'; done",
         kStarts},
    };
    std::ifstream protectedLinks("/proc/sys/fs/protected_symlinks");
    int protectedSymlinks = 1;
    protectedLinks >> protectedSymlinks;
    if (protectedSymlinks == 0)
        cases.push_back({"the account's home, a link in /tmp re-pointed at root's", inTmp, kAccount,
                         "while :; do ln -sfn '" + roots + "' '" + inTmp + ".new' && mv -T '" + inTmp + ".new' '" +
                             inTmp + "'; ln -sfn '" + own + "' '" + inTmp + ".new' && mv -T '" + inTmp + ".new' '" +
                             inTmp + "'; done",
                         10});
    else
        std::cout << "[ SKIPPED  ] the case of a link in /tmp: fs.protected_symlinks is on, and the kernel itself "
                     "keeps root from following another account's link there\n";

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QProcessEnvironment env = home.env;
        env.insert(QStringLiteral("HOME"), QString::fromStdString(c.homeVariable));
        for (const char* variable : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_RUNTIME_DIR"})
            env.remove(QString::fromLatin1(variable));
        AccountLoop loop(c.loopAccount, c.loop);
        ASSERT_TRUE(loop.running()) << "the account's loop did not start";
        for (int start = 0; start < c.starts; ++start) {
            SCOPED_TRACE("start " + std::to_string(start + 1));
            const QByteArray output = StartAndEnd(start % 5 == 4 ? kTarsel : kUtility, env);
            EXPECT_TRUE(TookAnAccountsRightsOrRefused(output)) << output.toStdString();
            if (!TookAnAccountsRightsOrRefused(output))
                break;
        }
    }
    std::error_code ignored;
    for (const std::string& path : {unmade, inTmp, inTmp + ".new"})
        fs::remove_all(path, ignored);
    EXPECT_EQ(SnapshotChanges(before, Snapshot(roots)), "") << "root's folder changed";
    secret.expectUntouched();
}

namespace {

// The built-in world's first display, as every process of the world names it.
std::string FirstDisplayUuid()
{
    const std::string state = testsupport::makeTempFolder("quello-world-state");
    const auto displays = qdisplay::DisplayServices::createVirtual("", state);
    const auto active = displays ? displays->activeDisplays() : std::vector<qdisplay::DisplayInfo>{};
    return active.empty() ? std::string() : active.front().uuid;
}

// Root's own home, as plain su leaves it: root's alone, with a display profile
// chosen for the first display and the utility's log on.
struct RootsHome {
    std::string root;
    std::string profile;
    std::string log() const { return root + "/.config/Veltrano/QuelloUtility/QuelloUtility.log"; }
};

RootsHome MakeRootsHome()
{
    RootsHome home;
    home.root = testsupport::makeTempFolder("quello-roots-home");
    home.profile = home.root + "/.local/share/icc/Calibrated.icc";
    fs::create_directories(fs::path(home.profile).parent_path());
    qprofile::IccContainer profile;
    profile.header().version = 0x02400000;
    profile.header().deviceClass = qprofile::sig("mntr");
    profile.header().colorSpace = qprofile::sig("RGB ");
    profile.header().pcs = qprofile::sig("XYZ ");
    qdisplay::GammaTable curves = qdisplay::GammaTable::identity();
    for (std::size_t i = 0; i < curves.size(); ++i)
        curves.blue[i] = std::uint16_t(curves.blue[i] * 0.8);
    profile.setTag(qprofile::sig("vcgt"), qprofile::encodeVcgt(curves));
    profile.save(home.profile);
    const std::string uuid = FirstDisplayUuid();
    WriteText(home.root + "/.config/quello/display-profiles.json",
              "{\"displays\": {\"" + uuid + "\": {\"current\": \"" + home.profile + "\", \"history\": [\"" +
                  home.profile + "\"]}}}\n",
              0600);
    WriteText(home.root + "/.config/Veltrano/QuelloUtility/QuelloUtility.config", "log\n", 0600);
    return home;
}

} // namespace

// Plain su keeps root's own home and hands the account's runtime folder: the run
// works in root's folders with root's rights and loads the display's curves, takes a
// runtime folder of its own instead of the account's (said once), and makes nothing
// in the account's. Root's folders mixed with the account's are refused, both named.
TEST(RunAsRootWithRootsHome, TakesARuntimeFolderOfItsOwnBesideTheAccountsAndLoadsTheCurves)
{
    if (const std::string why = WhyNotHere(); !why.empty())
        GTEST_SKIP() << why;
    Home account = MakeHome("quello-su-account");
    GiveTree(account.root.toStdString(), kAccount);
    const RootsHome roots = MakeRootsHome();
    QProcessEnvironment env = account.env;
    env.insert(QStringLiteral("HOME"), QString::fromStdString(roots.root));
    env.insert(QStringLiteral("QUELLO_PROFILE_FOLDERS"), QString::fromStdString(roots.root + "/.local/share/icc"));
    for (const char* variable : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"})
        env.remove(QString::fromLatin1(variable));
    const QString runtime = account.root + "/run";

    ProgramRun utility;
    ASSERT_TRUE(utility.start(kUtility, env, kUtilityUp)) << utility.output.toStdString();
    const QByteArray loaded = "SUCCESSFULLY LOADED";
    QDeadlineTimer deadline(60000);
    while (!ReadAll(QString::fromStdString(roots.log())).contains(loaded) && !deadline.hasExpired())
        ::usleep(100 * 1000);
    EXPECT_EQ(utility.end(), 0) << utility.output.toStdString();
    const QByteArray said = utility.output;
    EXPECT_TRUE(ReadAll(QString::fromStdString(roots.log())).contains(loaded))
        << "no curves loaded; the log:\n" << ReadAll(QString::fromStdString(roots.log())).toStdString()
        << "\noutput:\n" << said.toStdString();
    EXPECT_EQ(said.count("$XDG_RUNTIME_DIR " + runtime.toUtf8() + " is not used"), 1) << said.toStdString();
    EXPECT_FALSE(said.contains("Permission denied")) << said.toStdString();
    EXPECT_FALSE(said.contains("rights of")) << said.toStdString();
    EXPECT_FALSE(said.contains("QStandardPaths")) << said.toStdString();
    EXPECT_EQ(QDir(runtime).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System),
              QStringList{}) << "made in the account's runtime folder";
    std::vector<std::string> others;
    for (const auto& e : fs::recursive_directory_iterator(roots.root))
        if (struct stat st {}; ::lstat(e.path().c_str(), &st) == 0 && st.st_uid != 0)
            others.push_back(e.path().string());
    EXPECT_EQ(others, std::vector<std::string>{}) << "made in root's home as another account's";

    SCOPED_TRACE("root's home beside the account's configuration folder");
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), account.root + "/config");
    ProgramRun mixed;
    EXPECT_EQ(mixed.startAsSecond(kUtility, env), 1) << mixed.output.toStdString();
    EXPECT_TRUE(mixed.output.contains("root's own folders and another account's")) << mixed.output.toStdString();
    EXPECT_TRUE(mixed.output.contains(QByteArray("$HOME ") + roots.root.c_str())) << mixed.output.toStdString();
    EXPECT_TRUE(mixed.output.contains(("$XDG_CONFIG_HOME " + account.root + "/config").toUtf8()))
        << mixed.output.toStdString();
}

namespace {

// A process as /proc shows it: its descriptors and what they lead to, its
// environment, its user ids, session and controlling terminal.
struct ProcessView {
    std::map<int, std::string> descriptors;
    std::map<std::string, std::string> environment;
    std::string uids;
    unsigned long long ignoredSignals = 0;
    long session = -1;
    long terminal = -1;
};

ProcessView ViewOf(pid_t pid)
{
    ProcessView view;
    const std::string proc = "/proc/" + std::to_string(pid);
    std::error_code ignored;
    for (const auto& e : fs::directory_iterator(proc + "/fd", ignored))
        view.descriptors[std::stoi(e.path().filename().string())] = fs::read_symlink(e.path(), ignored).string();
    std::ifstream environ(proc + "/environ");
    for (std::string entry; std::getline(environ, entry, '\0');)
        if (const std::size_t equals = entry.find('='); equals != std::string::npos)
            view.environment[entry.substr(0, equals)] = entry.substr(equals + 1);
    std::ifstream status(proc + "/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("Uid:", 0) == 0)
            view.uids = line.substr(4);
        else if (line.rfind("SigIgn:", 0) == 0)
            view.ignoredSignals = std::stoull(line.substr(7), nullptr, 16);
    // stat: pid (comm) state ppid pgrp session tty_nr ...; comm may hold spaces.
    std::ifstream stat(proc + "/stat");
    const std::string text((std::istreambuf_iterator<char>(stat)), {});
    if (const std::size_t close = text.rfind(')'); close != std::string::npos) {
        std::istringstream fields(text.substr(close + 2));
        std::string state;
        long ppid = 0, group = 0;
        fields >> state >> ppid >> group >> view.session >> view.terminal;
    }
    return view;
}

// A socket of root's alone, bound at path and never answering: an agent's, say.
bool MakeRootsSocket(const std::string& path)
{
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
    const bool bound = fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    if (fd >= 0)
        ::close(fd);
    return bound && ::chmod(path.c_str(), 0600) == 0;
}

} // namespace

// The speech program the utility starts for the account (its "debug" flag on, its
// spd-say first on its PATH) holds nothing of root's: /dev/null on 0, 1 and 2 and no
// other descriptor (not the one root's shell left open), a session of its own with
// no terminal, no signal ignored, the account's ids, and an environment without
// sudo's words, root's agent, X authority file, Kerberos cache or session bus. The account's own run
// starts it alike, its standard output and error its own.
TEST(RunAsRootWithAnAccountsFolders, AProgramStartedForTheAccountHoldsNothingOfRoots)
{
    if (const std::string why = WhyNotHere(); !why.empty())
        GTEST_SKIP() << why;
    if (!QFileInfo(QStringLiteral("/usr/bin/setpriv")).isExecutable())
        GTEST_SKIP() << "util-linux's setpriv is not installed";
    Home home = MakeHome("quello-started-for-account");
    const std::string root = home.root.toStdString();
    const std::string outside = home.outside.toStdString();
    WriteText(root + "/config/Veltrano/QuelloUtility/QuelloUtility.config", "debug\n");
    WriteText(root + "/bin/spd-say", "#!/bin/sh\necho $$ > \"$HOME/spoken.part\"\nmv \"$HOME/spoken.part\" \"$HOME/spoken.pid\"\nexec sleep 120\n", 0755);
    GiveTree(root, kAccount);
    ASSERT_TRUE(MakeRootsSocket(outside + "/agent.sock"));
    for (const char* name : {"xauthority", "krb5cc", "bus"})
        WriteText(outside + "/" + name, "root's own\n", 0600);
    RootsFile kept;
    kept.make(home.outside, "root's file that root's shell left open\n");

    struct Case {
        const char* name;
        bool asAccount;
    };
    for (const Case& c : {Case{"root's run with the account's folders", false}, Case{"the account's own run", true}}) {
        SCOPED_TRACE(c.name);
        QFile::remove(home.root + "/spoken.pid");
        QProcessEnvironment env = home.env;
        env.insert(QStringLiteral("PATH"), home.root + "/bin:" + env.value(QStringLiteral("PATH")));
        if (!c.asAccount) {
            env.insert(QStringLiteral("SSH_AUTH_SOCK"), home.outside + "/agent.sock");
            env.insert(QStringLiteral("SSH_AGENT_PID"), QStringLiteral("1"));
            env.insert(QStringLiteral("XAUTHORITY"), home.outside + "/xauthority");
            env.insert(QStringLiteral("KRB5CCNAME"), "FILE:" + home.outside + "/krb5cc");
            env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), "unix:path=" + home.outside + "/bus");
            env.insert(QStringLiteral("SUDO_USER"), QStringLiteral("nobody"));
            env.insert(QStringLiteral("SUDO_UID"), QString::number(kAccount));
            env.insert(QStringLiteral("SUDO_COMMAND"), kUtility);
        } else {
            env.insert(QStringLiteral("QUELLO_MESSAGE_LOG"), home.root + "/messages.txt");
        }
        // Root's shell leaves a descriptor open to a file of root's (the account's own
        // shell, to a file it may read).
        ProgramRun utility;
        utility.process = c.asAccount ? std::make_unique<testsupport::AccountProcess>(kAccount)
                                      : std::make_unique<QProcess>();
        utility.process->setProcessEnvironment(env);
        utility.process->setWorkingDirectory(QStringLiteral("/"));
        utility.process->setProcessChannelMode(QProcess::MergedChannels);
        utility.process->start(QStringLiteral("/bin/sh"),
                               {QStringLiteral("-c"), QStringLiteral("exec 7<\"$0\"; exec \"$1\""),
                                c.asAccount ? QStringLiteral("/dev/null") : QString::fromStdString(kept.path), kUtility});
        ASSERT_TRUE(utility.process->waitForStarted(kStartMs));
        const QString pidFile = home.root + "/spoken.pid";
        QDeadlineTimer deadline(kStartMs);
        while (!QFileInfo::exists(pidFile) && !deadline.hasExpired() && utility.process->state() == QProcess::Running) {
            utility.process->waitForReadyRead(200);
            utility.output += utility.process->readAll();
        }
        ASSERT_TRUE(QFileInfo::exists(pidFile)) << "no speech program started within " << kStartMs / 1000 << " s:\n"
                                                << utility.output.toStdString();
        const pid_t spoken = pid_t(ReadAll(pidFile).trimmed().toLong());
        ASSERT_GT(spoken, 0);
        // The speech program's shell has become sleep by now, or becomes it at once.
        QDeadlineTimer execed(10000);
        while (!ReadAll(QStringLiteral("/proc/%1/comm").arg(spoken)).startsWith("sleep") && !execed.hasExpired())
            ::usleep(20 * 1000);
        ProcessView view = ViewOf(spoken);
        const ProcessView program = ViewOf(pid_t(utility.process->processId()));
        ::kill(spoken, SIGKILL);

        std::map<int, std::string> expected{{0, "/dev/null"}};
        if (!c.asAccount)
            expected.insert({{1, "/dev/null"}, {2, "/dev/null"}});
        else
            for (const int fd : {1, 2})
                expected[fd] = program.descriptors.count(fd) ? program.descriptors.at(fd) : "";
        EXPECT_EQ(view.descriptors, expected);
        EXPECT_TRUE(program.descriptors.count(7)) << "the program itself did not get the shell's descriptor 7";
        EXPECT_NE(view.session, program.session);
        EXPECT_EQ(view.terminal, 0);
        EXPECT_EQ(view.uids, "\t65534\t65534\t65534\t65534");
        // The utility lets a write to a gone peer fail rather than end it; what it
        // starts ignores no signal it did not choose to.
        EXPECT_NE(program.ignoredSignals & (1ull << (SIGPIPE - 1)), 0u);
        EXPECT_EQ(view.ignoredSignals, 0u) << std::hex << view.ignoredSignals;
        if (!c.asAccount) {
            for (const char* gone : {"SUDO_USER", "SUDO_UID", "SUDO_COMMAND", "SSH_AUTH_SOCK", "SSH_AGENT_PID",
                                     "XAUTHORITY", "KRB5CCNAME", "DBUS_SESSION_BUS_ADDRESS"})
                EXPECT_EQ(view.environment.count(gone), 0u) << gone << "=" << view.environment[gone];
        }
        EXPECT_EQ(view.environment["HOME"], root);
        EXPECT_EQ(view.environment["PATH"], env.value(QStringLiteral("PATH")).toStdString());
        EXPECT_EQ(utility.end(), 0) << utility.output.toStdString();
    }
    kept.expectUntouched();
}

// A run as root with the account's folders forgets the C library's places the
// account could name as well: with LOCPATH naming a locale folder of the account's
// (which sudo -E keeps), the run opens nothing there; the account's own run, which
// the folder is made for, reads it, as the inotify watch that sees both shows.
TEST(RunAsRootWithAnAccountsFolders, ReadsNoLocaleFolderOfTheAccounts)
{
    if (const std::string why = WhyNotHere(); !why.empty())
        GTEST_SKIP() << why;
    const fs::path source = "/usr/lib/locale/C.utf8";
    if (!fs::exists(source / "LC_CTYPE"))
        GTEST_SKIP() << "the C library's C.utf8 locale is not installed";
    Home home = MakeHome("quello-locale-path");
    const std::string locale = home.root.toStdString() + "/locale";
    const std::string de = locale + "/de_DE.UTF-8";
    fs::create_directories(de);
    fs::copy(source, de, fs::copy_options::recursive);
    GiveTree(home.root.toStdString(), kAccount);
    GiveTree(home.outside.toStdString(), kAccount);
    QProcessEnvironment env = home.env;
    env.insert(QStringLiteral("LOCPATH"), QString::fromStdString(locale));
    env.insert(QStringLiteral("LC_ALL"), QStringLiteral("de_DE.UTF-8"));
    env.insert(QStringLiteral("LANG"), QStringLiteral("de_DE.UTF-8"));

    for (const bool asAccount : {true, false}) {
        SCOPED_TRACE(asAccount ? "the account's own run" : "root's run with the account's folders");
        const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        ASSERT_GE(watch, 0);
        for (const std::string& folder : {locale, de})
            ASSERT_GE(::inotify_add_watch(watch, folder.c_str(), IN_OPEN | IN_ACCESS), 0) << folder;
        ProgramRun utility;
        ASSERT_TRUE(utility.start(kUtility, env, kUtilityUp, asAccount)) << utility.output.toStdString();
        EXPECT_EQ(utility.end(), 0) << utility.output.toStdString();
        char events[4096];
        const ssize_t n = ::read(watch, events, sizeof events);
        ::close(watch);
        if (asAccount) {
            EXPECT_GT(n, 0) << "the account's own run read nothing of LOCPATH: the watch cannot tell";
        } else {
            EXPECT_LE(n, 0) << "root's run opened the account's locale files";
            EXPECT_TRUE(utility.output.contains("LOCPATH")) << utility.output.toStdString();
        }
    }
}

// The toolkit makes no runtime folder of its own in the temporary folder, in a run
// of root's with the account's folders (whose runtime folder the toolkit, judging by
// the effective user, turns down), in root's own run without $XDG_RUNTIME_DIR, and in
// the account's own run without it (as after su -).
TEST(PrivilegedAndOrdinaryRuns, LeaveTheToolkitNoRuntimeFolderToMakeInTmp)
{
    if (const std::string why = WhyNotHere(); !why.empty())
        GTEST_SKIP() << why;
    Home home = MakeHome("quello-toolkit-runtime");
    GiveTree(home.root.toStdString(), kAccount);
    GiveTree(home.outside.toStdString(), kAccount);
    const RootsHome roots = MakeRootsHome();
    struct Case {
        const char* name;
        bool asAccount;
        bool rootsHome;
        bool runtimeVariable;
    };
    const std::vector<std::string> tmpFolders{"/tmp/runtime-root", "/tmp/runtime-nobody"};
    std::map<std::string, bool> existed;
    for (const std::string& folder : tmpFolders)
        existed[folder] = fs::exists(folder);
    for (const Case& c : {Case{"root's run with the account's folders", false, false, true},
                          Case{"root's own run without $XDG_RUNTIME_DIR", false, true, false},
                          Case{"the account's own run without $XDG_RUNTIME_DIR", true, false, false}}) {
        SCOPED_TRACE(c.name);
        QProcessEnvironment env = home.env;
        if (c.rootsHome) {
            env.insert(QStringLiteral("HOME"), QString::fromStdString(roots.root));
            for (const char* variable : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"})
                env.remove(QString::fromLatin1(variable));
        }
        if (!c.runtimeVariable)
            env.remove(QStringLiteral("XDG_RUNTIME_DIR"));
        // Where the toolkit would make one of its own, for the account's own run.
        env.insert(QStringLiteral("TMPDIR"), home.outside);
        for (const QString& program : {kUtility, kTarsel}) {
            SCOPED_TRACE(program.toStdString());
            ProgramRun run;
            ASSERT_TRUE(run.start(program, env, program == kUtility ? kUtilityUp : kTarselUp, c.asAccount))
                << run.output.toStdString();
            if (program == kUtility)
                EXPECT_EQ(run.end(), 0) << run.output.toStdString();
            else
                EXPECT_TRUE(run.endedBySigterm()) << run.output.toStdString();
            EXPECT_FALSE(run.output.contains("QStandardPaths")) << run.output.toStdString();
            EXPECT_EQ(QDir(home.outside).entryList({QStringLiteral("runtime-*")}, QDir::AllEntries | QDir::Hidden),
                      QStringList{});
            for (const std::string& folder : tmpFolders) {
                if (!existed[folder]) {
                    EXPECT_FALSE(fs::exists(folder)) << folder << " was made";
                }
            }
        }
    }
}
