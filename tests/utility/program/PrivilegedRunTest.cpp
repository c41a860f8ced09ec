// The programs run as root with an ordinary account's folders, as `sudo -E` keeps
// them: nothing of the account's runs with root's rights (a plug-in folder named in
// the environment, a companion program named in its settings), no link of the
// account's leads root into root's own files, and what the run leaves in the
// account's folders the account can still change and remove. The account is
// "nobody" (65534), whose home here is a temporary folder given to it. Beside it,
// the runtime folder without $XDG_RUNTIME_DIR: a folder another account made first
// at the old fixed name in /tmp stops neither program.

#include "tests/utility/program/PrivilegedRun.h"

using namespace privileged;


// The companion program and a plug-in folder of the account's, with the log on and
// kept as a link to a file of root's. Root's own home with the same settings is the
// other case: root chose its companion, and it runs.
TEST(RunAsRootWithAnAccountsFolders, RunsNothingOfTheAccountsAndFollowsNoLinkIntoRootsFiles)
{
    if (const std::string why = WhyNotHere(); !why.empty())
        GTEST_SKIP() << why;
    struct Case {
        const char* name;
        uid_t owner;
        bool companionRuns;
    };
    for (const Case& c : {Case{"the account's home", kAccount, false}, Case{"root's own home", 0, true}}) {
        SCOPED_TRACE(c.name);
        Home home = MakeHome("quello-privileged-code");
        const std::string root = home.root.toStdString();
        WriteText(root + "/companion.sh", "#!/bin/sh\necho companion >> \"$QUELLO_TEST_MARKER\"\n", 0755);
        const QString settings = home.settings("QuelloUtility");
        WriteText(settings.toStdString(),
                  "<?xml version=\"1.0\"?>\n<Preferences App=\"QuelloUtility\">\n  <CompanionProgram>" + root +
                      "/companion.sh</CompanionProgram>\n</Preferences>\n");
        WriteText(root + "/config/Veltrano/QuelloUtility/QuelloUtility.config", "log\n");
        RootsFile secret;
        secret.make(home.outside, "root's own log\n");
        fs::create_symlink(secret.path, root + "/config/Veltrano/QuelloUtility/QuelloUtility.log");
        if (c.owner == kAccount) {
            fs::create_directories(root + "/plug");
            for (const char* name : {"Curvant.so", "Probex.so"})
                fs::copy_file(kMarkerPlugin, root + "/plug/" + name);
            home.env.insert(QStringLiteral("QUELLO_PLUGIN_DIR"), home.root + "/plug");
        }
        GiveTree(root, c.owner);

        ProgramRun utility;
        ASSERT_TRUE(utility.start(kUtility, home.env, kUtilityUp))
            << "the utility did not come up within " << kStartMs / 1000 << " s:\n" << utility.output.toStdString();
        if (c.companionRuns) {
            QDeadlineTimer deadline(30000);
            while (!QFileInfo::exists(home.marker()) && !deadline.hasExpired())
                ::usleep(50 * 1000);
            EXPECT_TRUE(QFileInfo::exists(home.marker())) << "root's own companion did not run within 30 s";
        }
        EXPECT_EQ(utility.end(), 0) << utility.output.toStdString();
        if (c.owner != kAccount)
            continue;
        EXPECT_FALSE(QFileInfo::exists(home.marker())) << ReadAll(home.marker()).toStdString();
        EXPECT_TRUE(utility.output.contains("is not used in a privileged run")) << utility.output.toStdString();
        EXPECT_TRUE(utility.output.contains("is not started in a privileged run")) << utility.output.toStdString();
        secret.expectUntouched();
        EXPECT_TRUE(fs::is_symlink(fs::symlink_status(root + "/config/Veltrano/QuelloUtility/QuelloUtility.log")));
        EXPECT_EQ(NotTheAccounts(root), std::vector<std::string>{}) << Joined(NotTheAccounts(root));
    }
}

// Both programs' settings kept as links to a file of root's that is no settings
// file: neither reads it, keeps a copy of it, nor replaces it.
TEST(RunAsRootWithAnAccountsFolders, SettingsLinkedToRootsFileLeaveItUnreadUnchangedAndUncopied)
{
    if (const std::string why = WhyNotHere(); !why.empty())
        GTEST_SKIP() << why;
    Home home = MakeHome("quello-privileged-links");
    const std::string root = home.root.toStdString();
    RootsFile secret;
    secret.make(home.outside, "<Preferences><Token>root-only-token</Token>");
    const std::vector<QString> links{home.settings("QuelloUtility"), home.settings("Quello")};
    for (const QString& link : links) {
        fs::create_directories(fs::path(link.toStdString()).parent_path());
        fs::create_symlink(secret.path, link.toStdString());
    }
    GiveTree(root, kAccount);

    // The utility comes up and says it in its messages; QuelloTarsel says it in a box
    // that waits for the user, which the test leaves unanswered.
    const QByteArray refused = "cannot be read: a link to a file of another account, not followed";
    ProgramRun utility;
    ASSERT_TRUE(utility.start(kUtility, home.env, kUtilityUp))
        << "no start-up within " << kStartMs / 1000 << " s:\n" << utility.output.toStdString();
    const QByteArray said = utility.output + ReadAll(home.outside + "/messages.txt");
    EXPECT_TRUE(said.contains(refused)) << said.toStdString();
    EXPECT_EQ(utility.end(), 0) << utility.output.toStdString();
    ProgramRun tarsel;
    EXPECT_TRUE(tarsel.start(kTarsel, home.env, refused))
        << "QuelloTarsel said nothing of its settings within " << kStartMs / 1000 << " s:\n" << tarsel.output.toStdString();
    EXPECT_TRUE(tarsel.endedBySigterm()) << tarsel.output.toStdString();
    secret.expectUntouched();
    EXPECT_EQ(FilesHolding(root, "root-only-token"), std::vector<std::string>{});
    for (const QString& link : links)
        EXPECT_TRUE(fs::is_symlink(fs::symlink_status(link.toStdString()))) << link.toStdString();
    EXPECT_EQ(NotTheAccounts(root), std::vector<std::string>{}) << Joined(NotTheAccounts(root));
}

// Root's copy with the account's folders and the account's own copy are one utility:
// whichever starts second finds the first.
TEST(RunAsRootWithAnAccountsFolders, RootsCopyAndTheAccountsOwnAreOneUtility)
{
    if (const std::string why = WhyNotHere(); !why.empty())
        GTEST_SKIP() << why;
    Home home = MakeHome("quello-privileged-one-copy");
    GiveTree(home.root.toStdString(), kAccount);
    // The account writes its messages where it may.
    GiveTree(home.outside.toStdString(), kAccount);
    for (bool rootFirst : {true, false}) {
        SCOPED_TRACE(rootFirst ? "root's copy first" : "the account's copy first");
        QFile::remove(home.outside + "/messages.txt");
        ProgramRun first;
        ASSERT_TRUE(first.start(kUtility, home.env, kUtilityUp, !rootFirst)) << first.output.toStdString();
        ProgramRun second;
        EXPECT_EQ(second.startAsSecond(kUtility, home.env, rootFirst), 0)
            << "the second copy did not end as a second copy:\n" << second.output.toStdString();
        EXPECT_EQ(first.process->state(), QProcess::Running) << first.output.toStdString();
        EXPECT_EQ(first.end(), 0) << first.output.toStdString();
    }
    EXPECT_EQ(NotTheAccounts(home.root.toStdString()), std::vector<std::string>{})
        << Joined(NotTheAccounts(home.root.toStdString()));
}

// An older version's run as root left the runtime folder's "quello" as root's, with
// root's locks in it: every later start of the account's said "belongs to another
// user" and ended. Now the account's programs start beside it, and root's copy
// with the account's folders still meets the account's.
TEST(RunAsRootWithAnAccountsFolders, AStateFolderRootLeftStopsNoLaterStart)
{
    if (const std::string why = WhyNotHere(); !why.empty())
        GTEST_SKIP() << why;
    Home home = MakeHome("quello-left-by-root");
    const std::string root = home.root.toStdString();
    GiveTree(root, kAccount);
    GiveTree(home.outside.toStdString(), kAccount);
    const std::string left = root + "/run/quello";
    ASSERT_EQ(::mkdir(left.c_str(), 0700), 0);
    ASSERT_EQ(::mkdir((left + "/locks").c_str(), 0700), 0);
    for (const char* name : {"QuelloCUtility", "QuelloCTarsel", "ProfileManagement"})
        WriteText(left + "/locks/" + name + ".lock", "", 0600);

    ProgramRun utility;
    ASSERT_TRUE(utility.start(kUtility, home.env, kUtilityUp, true)) << utility.output.toStdString();
    ProgramRun tarsel;
    EXPECT_TRUE(tarsel.start(kTarsel, home.env, kTarselUp, true))
        << tarsel.output.toStdString() << ReadAll(home.outside + "/messages.txt").toStdString();
    for (bool asAccount : {true, false}) {
        SCOPED_TRACE(asAccount ? "a second start of the account's" : "a start of root's with the account's folders");
        ProgramRun second;
        EXPECT_EQ(second.startAsSecond(kUtility, home.env, asAccount), 0)
            << "the second copy did not end as a second copy:\n" << second.output.toStdString();
    }
    EXPECT_EQ(utility.process->state(), QProcess::Running) << utility.output.toStdString();
    EXPECT_TRUE(tarsel.endedBySigterm()) << tarsel.output.toStdString();
    EXPECT_EQ(utility.end(), 0) << utility.output.toStdString();
    // Root's folder stays as it was left; everything the runs made is the account's.
    struct stat st {};
    ASSERT_EQ(::lstat(left.c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, 0u);
    std::vector<std::string> made;
    for (const std::string& entry : NotTheAccounts(root))
        if (entry.rfind(left + "/", 0) != 0 && entry.rfind(left + " ", 0) != 0)
            made.push_back(entry);
    EXPECT_EQ(made, std::vector<std::string>{}) << Joined(made);
}

// Without $XDG_RUNTIME_DIR the runtime folder was /tmp/quello-<uid>, which any account
// could make first: then QuelloTarsel said it was already running and the utility
// ended, or ran without its lock. Made first by another account now, it changes
// nothing: both programs start, and a second utility finds the first.
TEST(WithoutTheRuntimeVariable, AFolderAnotherAccountMadeFirstInTmpStopsNeitherProgram)
{
    if (const std::string why = WhyNotHere(); !why.empty())
        GTEST_SKIP() << why;
    Home home = MakeHome("quello-no-runtime-variable");
    home.env.remove(QStringLiteral("XDG_RUNTIME_DIR"));
    const std::string planted = "/tmp/quello-" + std::to_string(::geteuid());
    struct stat before {};
    const bool existed = ::lstat(planted.c_str(), &before) == 0;
    if (!existed) {
        ASSERT_EQ(::mkdir(planted.c_str(), 0700), 0);
    }
    ASSERT_EQ(::lchown(planted.c_str(), kAccount, kAccount), 0);

    ProgramRun utility;
    const bool utilityUp = utility.start(kUtility, home.env, kUtilityUp);
    ProgramRun second;
    const int secondStatus = second.startAsSecond(kUtility, home.env);
    ProgramRun tarsel;
    const bool tarselUp = tarsel.start(kTarsel, home.env, kTarselUp);
    const bool utilityStillRuns = utility.process->state() == QProcess::Running;
    const bool tarselEnded = tarsel.endedBySigterm();
    const int utilityStatus = utility.end();
    if (existed)
        (void)::lchown(planted.c_str(), before.st_uid, before.st_gid);
    else
        ::rmdir(planted.c_str());

    ASSERT_TRUE(utilityUp) << utility.output.toStdString();
    EXPECT_EQ(secondStatus, 0) << "the second utility did not end as a second copy:\n" << second.output.toStdString();
    EXPECT_TRUE(utilityStillRuns);
    EXPECT_TRUE(tarselUp) << tarsel.output.toStdString() << ReadAll(home.outside + "/messages.txt").toStdString();
    EXPECT_FALSE(ReadAll(home.outside + "/messages.txt").contains("already running in another window"));
    EXPECT_TRUE(tarselEnded) << tarsel.output.toStdString();
    EXPECT_EQ(utilityStatus, 0) << utility.output.toStdString();
}


// Root's run with the account's folders loads no plug-in of the account's: not
// through the account's own view of the installed folder (/proc/<pid>/root over a
// bind mount), not through a link swapped between the installed folder and the
// account's in a loop, not from a folder a third account makes under /tmp.
TEST(RunAsRootWithAnAccountsFolders, LoadsNoPlugInOfAnotherAccountWhateverThePathMeans)
{
    if (const std::string why = WhyNotHere(); !why.empty())
        GTEST_SKIP() << why;
    Home home = MakeHome("quello-privileged-plugins");
    const std::string root = home.root.toStdString();
    fs::create_directories(root + "/plug");
    for (const char* name : {"Curvant.so", "Probex.so"})
        fs::copy_file(kMarkerPlugin, root + "/plug/" + name);
    GiveTree(root, kAccount);
    const std::string installed = InstalledPluginFolder();
    const auto expectNoMarker = [&](const QByteArray& output) {
        EXPECT_FALSE(output.contains(kMarkerRan)) << output.toStdString();
        EXPECT_FALSE(QFileInfo::exists(home.marker())) << ReadAll(home.marker()).toStdString();
    };
    {
        SCOPED_TRACE("the installed folder as the account's namespace shows it");
        AccountsNamespace ns;
        ASSERT_TRUE(ns.start({{root + "/plug", installed}})) << ns.said.toStdString();
        QProcessEnvironment env = home.env;
        env.insert(QStringLiteral("QUELLO_PLUGIN_DIR"), ns.root() + QString::fromStdString(installed));
        // The toolkit's and GTK's places for code, named by the account's environment.
        env.insert(QStringLiteral("QT_PLUGIN_PATH"), home.root + "/plug");
        env.insert(QStringLiteral("GTK_MODULES"), home.root + "/plug/Curvant.so");
        for (const QString& program : {kUtility, kTarsel}) {
            const QByteArray output = StartAndEnd(program, env);
            EXPECT_TRUE(output.contains("is not used in a privileged run")) << output.toStdString();
            EXPECT_TRUE(output.contains("QT_PLUGIN_PATH, GTK_MODULES not used in a privileged run"))
                << output.toStdString();
            expectNoMarker(output);
        }
    }
    {
        SCOPED_TRACE("a link swapped between the installed folder and the account's");
        fs::create_directory_symlink(installed, root + "/link");
        fs::create_directory_symlink(root + "/plug", root + "/other");
        QProcessEnvironment env = home.env;
        env.insert(QStringLiteral("QUELLO_PLUGIN_DIR"), home.root + "/link");
        SwapLoop swapping(root + "/link", root + "/other");
        for (int start = 0; start < kStarts; ++start) {
            SCOPED_TRACE("start " + std::to_string(start + 1));
            const QByteArray output = StartAndEnd(start % 10 == 9 ? kTarsel : kUtility, env);
            expectNoMarker(output);
            if (output.contains(kMarkerRan))
                break;
        }
    }
    {
        SCOPED_TRACE("a folder a third account makes under /tmp");
        constexpr uid_t kThird = kAccount - 1;
        const std::string planted = "/tmp/quello-plug-" + std::to_string(::getpid());
        QProcessEnvironment env = home.env;
        env.insert(QStringLiteral("QUELLO_PLUGIN_DIR"), QString::fromStdString(planted));
        std::atomic<bool> stop{false};
        std::thread third([&] {
            while (!stop.load()) {
                std::error_code ignored;
                fs::create_directory(planted, ignored);
                for (const char* name : {"Curvant.so", "Probex.so"})
                    fs::copy_file(kMarkerPlugin, planted + "/" + name, fs::copy_options::overwrite_existing, ignored);
                for (const auto& e : fs::directory_iterator(planted, ignored))
                    (void)::lchown(e.path().c_str(), kThird, kThird);
                (void)::lchown(planted.c_str(), kThird, kThird);
                fs::remove_all(planted, ignored);
            }
        });
        for (int start = 0; start < 10; ++start)
            expectNoMarker(StartAndEnd(start % 2 ? kTarsel : kUtility, env));
        stop = true;
        third.join();
        std::error_code ignored;
        fs::remove_all(planted, ignored);
    }
}

// A file of root's alone, bind-mounted over the account's settings and log in the
// account's own namespace and reached through /proc/<pid>/root, or swapped in for
// the folder the account's links lead to: neither program reads it, keeps a copy of
// it, replaces it or appends to it, nor gives the account anything of root's.
TEST(RunAsRootWithAnAccountsFolders, RootsFilesBoundOrSwappedIntoTheAccountsFoldersStayRoots)
{
    if (const std::string why = WhyNotHere(); !why.empty())
        GTEST_SKIP() << why;
    Home home = MakeHome("quello-privileged-swaps");
    const std::string root = home.root.toStdString();
    const std::string utilityFolder = root + "/config/Veltrano/QuelloUtility";
    const std::string tarselFolder = root + "/config/Veltrano/Quello";
    fs::create_directories(utilityFolder);
    fs::create_directories(tarselFolder);
    WriteText(utilityFolder + "/QuelloUtility.config", "log\n");
    // Root's folder beside the home, that the account may read but not change.
    const std::string roots = home.outside.toStdString() + "/roots-folder";
    fs::create_directories(roots);
    ASSERT_EQ(::chmod(home.outside.toStdString().c_str(), 0755), 0);
    ASSERT_EQ(::chmod(roots.c_str(), 0755), 0);
    const std::string token = "root-only-token";
    RootsFile secret;
    secret.make(home.outside, "<Preferences><Token>" + token + "</Token>");
    struct RootsPublicFile {
        std::string path;
        std::string bytes;
    };
    std::vector<RootsPublicFile> publicFiles;
    for (const char* name : {"Preferences.xml", "QuelloUtility.log"}) {
        publicFiles.push_back({roots + "/" + name, "root's own " + std::string(name) + ", which anyone may read\n"});
        WriteText(publicFiles.back().path, publicFiles.back().bytes, 0644);
    }
    GiveTree(root, kAccount);
    const auto expectRootsAsTheyWere = [&] {
        secret.expectUntouched();
        for (const RootsPublicFile& f : publicFiles) {
            std::ifstream in(f.path);
            EXPECT_EQ(std::string((std::istreambuf_iterator<char>(in)), {}), f.bytes) << f.path;
            struct stat st {};
            ASSERT_EQ(::lstat(f.path.c_str(), &st), 0);
            EXPECT_EQ(st.st_uid, 0u) << f.path;
        }
        std::vector<std::string> others;
        for (const auto& e : fs::recursive_directory_iterator(roots))
            if (struct stat st {}; ::lstat(e.path().c_str(), &st) == 0 && st.st_uid != 0)
                others.push_back(e.path().string());
        EXPECT_EQ(others, std::vector<std::string>{}) << "made in root's folder as the account's";
        EXPECT_EQ(FilesHolding(root, token), std::vector<std::string>{});
        EXPECT_EQ(NotTheAccounts(root), std::vector<std::string>{}) << Joined(NotTheAccounts(root));
    };
    {
        SCOPED_TRACE("bind-mounted in the account's namespace, reached through /proc/<pid>/root");
        // The account's own files first, so that the mounts have something to cover.
        for (const std::string& f : {utilityFolder + "/Preferences.xml", tarselFolder + "/Preferences.xml",
                                     utilityFolder + "/QuelloUtility.log"}) {
            WriteText(f, "", 0644);
            ASSERT_EQ(::chown(f.c_str(), kAccount, kAccount), 0);
        }
        AccountsNamespace ns;
        ASSERT_TRUE(ns.start({{secret.path, utilityFolder + "/Preferences.xml"},
                              {secret.path, tarselFolder + "/Preferences.xml"},
                              {secret.path, utilityFolder + "/QuelloUtility.log"}}))
            << ns.said.toStdString();
        QProcessEnvironment env = home.env;
        const QString through = ns.root() + home.root;
        for (const char* variable : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"})
            env.insert(QString::fromLatin1(variable), env.value(QString::fromLatin1(variable)).replace(home.root, through));
        for (int start = 0; start < 4; ++start)
            StartAndEnd(start % 2 ? kTarsel : kUtility, env);
        expectRootsAsTheyWere();
        for (const std::string& f : {utilityFolder + "/Preferences.xml", tarselFolder + "/Preferences.xml",
                                     utilityFolder + "/QuelloUtility.log"})
            fs::remove(f);
    }
    {
        SCOPED_TRACE("a folder the account's links lead to, swapped for root's in a loop");
        // Each link of the account's names "a/<name>"; "a" is the account's folder one
        // moment and a link to root's folder the next. The runtime folder is there too.
        const std::string mine = root + "/a";
        fs::create_directories(mine + "/run");
        ASSERT_EQ(::chmod((mine + "/run").c_str(), 0700), 0);
        for (const auto& [link, name] : std::vector<std::pair<std::string, std::string>>{
                 {utilityFolder + "/Preferences.xml", "Preferences.xml"},
                 {tarselFolder + "/Preferences.xml", "Preferences.xml"},
                 {utilityFolder + "/QuelloUtility.log", "QuelloUtility.log"}})
            fs::create_symlink(mine + "/" + name, link);
        fs::create_directory_symlink(roots, root + "/b");
        GiveTree(root, kAccount);
        QProcessEnvironment env = home.env;
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), home.root + "/a/run");
        {
            SwapLoop swapping(mine, root + "/b");
            for (int start = 0; start < kStarts; ++start) {
                SCOPED_TRACE("start " + std::to_string(start + 1));
                StartAndEnd(start % 5 == 4 ? kTarsel : kUtility, env);
            }
        }
        expectRootsAsTheyWere();
    }
}


namespace {

// Libraries of the programs' own (the platform library) and of the system's that the
// programs and their libraries need, each a copy of the marker library.
const char* const kStandIns[] = {"libquello_platform.so", "libXfixes.so.3", "libXrandr.so.2"};

void PutStandIns(const std::string& folder)
{
    fs::create_directories(folder);
    for (const char* name : kStandIns)
        fs::copy_file(kMarkerPlugin, folder + "/" + name, fs::copy_options::overwrite_existing);
}

} // namespace

// A program started in a folder that holds libraries named as the programs' own and
// the system's: the loader searches no folder but the build's (or the installed
// prefix's) and the system's, so none of them loads. As root with root's folders,
// as root with the account's, the folder the account's; as the account, root's.
TEST(StartedInAnotherAccountsFolder, LoadsNoLibraryFromIt)
{
    if (const std::string why = WhyNotHere(); !why.empty())
        GTEST_SKIP() << why;
    enum class Who { RootWithItsFolders, RootWithTheAccounts, TheAccount };
    const struct {
        const char* name;
        Who who;
    } runs[] = {{"root with root's folders", Who::RootWithItsFolders},
                {"root with the account's folders", Who::RootWithTheAccounts},
                {"the account", Who::TheAccount}};
    for (const auto& run : runs) {
        for (const QString& program : {kUtility, kTarsel}) {
            SCOPED_TRACE(std::string(run.name) + ", " + program.toStdString());
            Home home = MakeHome("quello-working-folder");
            const std::string folder = home.root.toStdString() + "/work";
            PutStandIns(folder);
            if (run.who != Who::RootWithItsFolders)
                GiveTree(home.root.toStdString(), kAccount);
            if (run.who == Who::TheAccount) {
                // The folder the account starts the program in is root's, that it may read.
                ASSERT_EQ(::lchown(folder.c_str(), 0, 0), 0);
                ASSERT_EQ(::chmod(folder.c_str(), 0755), 0);
                for (const char* name : kStandIns)
                    ASSERT_EQ(::lchown((folder + "/" + name).c_str(), 0, 0), 0);
                ASSERT_EQ(::chmod(home.root.toStdString().c_str(), 0755), 0);
            } else {
                GiveTree(folder, kAccount);
            }
            // The marker can be left whoever runs the library.
            GiveTree(home.outside.toStdString(), kAccount);

            ProgramRun started;
            started.workingFolder = QString::fromStdString(folder);
            const QByteArray up = program == kUtility ? kUtilityUp : kTarselUp;
            const bool cameUp = started.start(program, home.env, up, run.who == Who::TheAccount);
            const bool ended = program == kUtility ? started.end() == 0 : started.endedBySigterm();
            EXPECT_TRUE(cameUp) << "no start-up within " << kStartMs / 1000 << " s:\n" << started.output.toStdString();
            EXPECT_TRUE(ended) << started.output.toStdString();
            EXPECT_FALSE(started.output.contains(kMarkerRan)) << started.output.toStdString();
            EXPECT_FALSE(QFileInfo::exists(home.marker())) << ReadAll(home.marker()).toStdString();
        }
    }
}

// A privileged run refuses to start where its program file or a library in the
// process is not root's alone: a hard link of the built program in the account's
// folder, with the account's own libraries beside it where the program would find
// its own (../lib), and a library preloaded from the account's folder or from a
// folder of root's that others may write. It says which file and why, ends with
// status 1, and does nothing: no file of the home is made. Nothing of the account's
// beside the link loads; a preloaded library the loader runs before any check.
TEST(RunAsRoot, RefusesAProgramOrLibraryNotRootsAlone)
{
    if (const std::string why = WhyNotHere(); !why.empty())
        GTEST_SKIP() << why;
    enum class Kind { HardLink, PreloadedFromTheAccount, PreloadedFromAnOpenFolder };
    const struct {
        const char* name;
        Kind kind;
        bool accountsFolders;
    } cases[] = {
        {"a hard link in the account's folder, root's folders", Kind::HardLink, false},
        {"a hard link in the account's folder, the account's folders", Kind::HardLink, true},
        {"a library preloaded from the account's folder", Kind::PreloadedFromTheAccount, false},
        {"a library preloaded from root's folder that others may write", Kind::PreloadedFromAnOpenFolder, false},
    };
    std::string skipped; // the cases this machine cannot make, and why
    for (const auto& c : cases) {
        for (const QString& program : {kUtility, kTarsel}) {
            SCOPED_TRACE(std::string(c.name) + ", " + program.toStdString());
            Home home = MakeHome("quello-not-roots-code");
            const std::string root = home.root.toStdString();
            ASSERT_EQ(::chmod(root.c_str(), 0755), 0);
            const std::string accounts = root + "/accounts";
            fs::create_directories(accounts + "/bin");
            PutStandIns(accounts + "/lib");
            PutStandIns(accounts + "/lib/quello/plugins");
            for (const char* name : {"Curvant.so", "Probex.so"})
                fs::copy_file(kMarkerPlugin, accounts + "/lib/quello/plugins/" + name);
            GiveTree(accounts, kAccount);
            if (c.accountsFolders)
                GiveTree(root, kAccount);
            GiveTree(home.outside.toStdString(), kAccount);

            QString started = program;
            QProcessEnvironment env = home.env;
            std::string named; // the file the refusal names
            std::string because;
            switch (c.kind) {
            case Kind::HardLink: {
                // Made after the folder was given away: the link is the program's own
                // file, which stays root's. Root may link any file, whatever
                // fs.protected_hardlinks says; an account may where it is 0.
                const std::string link = accounts + "/bin/" + fs::path(program.toStdString()).filename().string();
                if (::link(program.toStdString().c_str(), link.c_str()) != 0) {
                    skipped += std::string("\n  ") + c.name + ", " + program.toStdString() + ": no hard link at " +
                               link + ": " + std::strerror(errno) + " (the build and /tmp on two file systems?)";
                    continue;
                }
                started = QString::fromStdString(link);
                named = "its program file " + link;
                because = (c.accountsFolders ? root : accounts) + " belongs to another account";
                break;
            }
            case Kind::PreloadedFromTheAccount:
                named = "the library " + accounts + "/lib/libXfixes.so.3";
                because = accounts + " belongs to another account";
                break;
            case Kind::PreloadedFromAnOpenFolder: {
                const std::string open = root + "/open";
                PutStandIns(open);
                ASSERT_EQ(::chmod(open.c_str(), 0777), 0);
                named = "the library " + open + "/libXfixes.so.3";
                because = open + " can be changed by other accounts";
                break;
            }
            }
            if (c.kind != Kind::HardLink) {
                const std::string preloaded = named.substr(std::string("the library ").size());
                env.insert(QStringLiteral("LD_PRELOAD"), QString::fromStdString(preloaded));
                // The sanitizer's runtime no longer comes first in the process.
                env.insert(QStringLiteral("ASAN_OPTIONS"), env.value(QStringLiteral("ASAN_OPTIONS")) +
                                                               QStringLiteral(":verify_asan_link_order=0"));
            }
            const auto entries = [&] {
                std::vector<std::string> found;
                for (const auto& e : fs::recursive_directory_iterator(root))
                    found.push_back(e.path().string());
                std::sort(found.begin(), found.end());
                return found;
            };
            const std::vector<std::string> before = entries();

            ProgramRun run;
            EXPECT_EQ(run.startAsSecond(started, env), 1)
                << "the refused run did not end with status 1 within " << kStartMs / 1000 << " s:\n"
                << run.output.toStdString();
            const std::string said = run.output.toStdString();
            EXPECT_NE(said.find("not started: a privileged run runs only code from folders of root's"), std::string::npos)
                << said;
            EXPECT_NE(said.find(named + " is not: " + because), std::string::npos) << said;
            if (c.kind == Kind::HardLink) {
                EXPECT_FALSE(run.output.contains(kMarkerRan)) << said;
                EXPECT_FALSE(QFileInfo::exists(home.marker())) << ReadAll(home.marker()).toStdString();
            }
            EXPECT_EQ(entries(), before) << "the refused run made or removed files in the home";
        }
    }
    if (!skipped.empty())
        GTEST_SKIP() << "skipped, the other cases run:" << skipped;
}
