// Every test program runs on the tests' own main. Whatever runtime folder its caller
// hands it, a test program leaves nothing in that folder nor in the temporary folder:
// the caller's may be the user's session folder, and where Qt would turn a folder
// down it makes runtime-<account> in $TMPDIR and never removes it; so the main gives
// the program a folder of its own and removes it at the end. Only a test program
// started by one of ours keeps that one's folder.
#include "tests/support/BuildPaths.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <functional>

#include <unistd.h>

namespace {

QString MadeFolder(const QString& path, QFile::Permissions mode)
{
    if (!QDir().mkpath(path) || !QFile::setPermissions(path, mode))
        return {};
    return path;
}

const QFile::Permissions kOwnerOnly = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner;

} // namespace

TEST(TestProgramRuntimeFolder, NothingIsLeftInTheTemporaryFolderWhateverFolderTheCallerHands)
{
    const QString probe = QString::fromUtf8(qtestbuild::binaryDir()) + QStringLiteral("/tests-bin/runtime_folder_probe");
    ASSERT_TRUE(QFileInfo(probe).isExecutable()) << "the probe is not built: " << probe.toStdString();
    const struct {
        const char* what;
        // Makes the folder handed as XDG_RUNTIME_DIR in the case's own folder; none
        // is handed where there is no function.
        std::function<QString(const QString& root)> folder;
        bool kept; // whether the test program takes it as its runtime folder
    } cases[] = {
        {"none", nullptr, false},
        {"this account's, that no one else may enter (the user's session folder)",
         [](const QString& root) { return MadeFolder(root + QStringLiteral("/run"), kOwnerOnly); }, false},
        {"the one of the test program that starts it",
         [](const QString& root) { return MadeFolder(root + QStringLiteral("/run"), kOwnerOnly); }, true},
        {"this account's, open to others",
         [](const QString& root) {
             return MadeFolder(root + QStringLiteral("/run"), kOwnerOnly | QFile::ReadOther | QFile::ExeOther);
         },
         false},
        {"one yet to be made, in a folder that is not there",
         [](const QString& root) { return root + QStringLiteral("/gone/run"); }, false},
        {"another account's, as su leaves it",
         [](const QString& root) {
             // Only root can give a folder away; to anyone else the root folder is one.
             if (::geteuid() != 0)
                 return QStringLiteral("/");
             const QString folder = MadeFolder(root + QStringLiteral("/run"), kOwnerOnly);
             return !folder.isEmpty() && ::chown(QFile::encodeName(folder).constData(), 65534, 65534) == 0 ? folder
                                                                                                             : QString();
         },
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("runtime folder handed: ") + c.what);
        QTemporaryDir root;
        ASSERT_TRUE(root.isValid()) << root.errorString().toStdString();
        const QString temporary = root.path() + QStringLiteral("/tmp");
        ASSERT_TRUE(QDir().mkpath(temporary));
        const QString handed = c.folder ? c.folder(root.path()) : QString();
        ASSERT_TRUE(!c.folder || !handed.isEmpty()) << "the handed folder could not be made";
        const QFileInfo before(handed);
        const QFile::Permissions modeBefore = before.exists() ? before.permissions() : QFile::Permissions();

        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("TMPDIR"), temporary);
        env.remove(QStringLiteral("XDG_RUNTIME_DIR"));
        env.remove(QStringLiteral("QUELLO_TEST_RUNTIME_DIR"));
        if (c.folder)
            env.insert(QStringLiteral("XDG_RUNTIME_DIR"), handed);
        if (c.kept)
            env.insert(QStringLiteral("QUELLO_TEST_RUNTIME_DIR"), handed);
        QProcess run;
        run.setProcessEnvironment(env);
        run.setProcessChannelMode(QProcess::MergedChannels);
        run.start(probe, QStringList());
        ASSERT_TRUE(run.waitForFinished(60000)) << "the probe did not end within 60 s";
        const QString said = QString::fromLocal8Bit(run.readAll());
        EXPECT_EQ(run.exitStatus(), QProcess::NormalExit) << said.toStdString();
        EXPECT_EQ(run.exitCode(), 0) << said.toStdString();
        const QRegularExpressionMatch taken = QRegularExpression(QStringLiteral("runtime folder: (.*)\\n")).match(said);
        ASSERT_TRUE(taken.hasMatch()) << said.toStdString();
        // Not kept, the folder taken is the main's own, in the temporary folder, which
        // must then be found empty.
        if (c.kept)
            EXPECT_EQ(taken.captured(1), handed);
        else
            EXPECT_TRUE(taken.captured(1).startsWith(temporary + QLatin1Char('/'))) << taken.captured(1).toStdString();

        const QStringList left =
            QDir(temporary).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
        EXPECT_TRUE(left.isEmpty()) << "left in the temporary folder: " << left.join(QStringLiteral(", ")).toStdString();
        // The caller's folder stays as it was, or not there; the probe's file is in
        // it only where it was the probe's own.
        const QFileInfo after(handed);
        EXPECT_EQ(after.exists(), before.exists());
        if (before.exists()) {
            EXPECT_EQ(after.permissions(), modeBefore);
            if (before.isDir() && handed != QStringLiteral("/")) {
                const QStringList inside =
                    QDir(handed).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
                EXPECT_EQ(inside, c.kept ? QStringList{QStringLiteral("probe.lock")} : QStringList())
                    << "in the caller's folder: " << inside.join(QStringLiteral(", ")).toStdString();
            }
        }
    }
}
