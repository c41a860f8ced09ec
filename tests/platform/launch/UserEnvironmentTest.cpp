// The variables a program sets for itself are the user's again in what it starts:
// one the user had comes back with the user's value, one the user did not have is
// gone, and a program started detached gets exactly that environment.
#include "platform/launch/UserEnvironment.h"

#include "platform/clock/Clock.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>

namespace {

TEST(UserEnvironment, ProgramsStartedGetTheUsersValuesOfWhatTheProgramSetForItself)
{
    const struct {
        const char* name;
        const char* users; // nullptr: the user has none
        const char* own;
    } cases[] = {
        {"QUELLO_TEST_UNSET_BY_USER", nullptr, "none"},
        {"QUELLO_TEST_SET_BY_USER", "wayland;xcb", "xcb"},
        {"QUELLO_TEST_EMPTY_FOR_USER", "", "unix:path=/nonexistent"},
    };
    for (const auto& c : cases) {
        if (c.users)
            ::setenv(c.name, c.users, 1);
        else
            ::unsetenv(c.name);
    }
    const QProcessEnvironment user = QProcessEnvironment::systemEnvironment();
    for (const auto& c : cases) {
        qlaunch::setOwnVariable(c.name, c.own);
        // Set again: what the user had is remembered from the first time.
        qlaunch::setOwnVariable(c.name, c.own);
        EXPECT_STREQ(std::getenv(c.name), c.own) << c.name;
    }
    const QProcessEnvironment given = qlaunch::userEnvironment();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(given.contains(QString::fromLatin1(c.name)), c.users != nullptr);
        if (c.users)
            EXPECT_EQ(given.value(QString::fromLatin1(c.name)), QString::fromLatin1(c.users));
    }
    EXPECT_EQ(given, user);

    // A program started detached: a shell that writes what it was started with.
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString written = folder.filePath(QStringLiteral("environment"));
    ASSERT_TRUE(qlaunch::startDetached(
        QStringLiteral("/bin/sh"),
        {QStringLiteral("-c"), QStringLiteral("cat /proc/$$/environ > '%1.part' && mv '%1.part' '%1'").arg(written)}));
    qclock::Clock& clock = qclock::Clock::instance();
    const std::int64_t deadline = clock.microseconds() + 30'000'000;
    while (!QFileInfo::exists(written) && clock.microseconds() < deadline)
        clock.sleepMs(20);
    ASSERT_TRUE(QFileInfo::exists(written)) << "the started shell wrote nothing within 30 s";
    QFile f(written);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    QProcessEnvironment got;
    for (const QByteArray& entry : f.readAll().split('\0')) {
        const int equals = entry.indexOf('=');
        if (equals > 0)
            got.insert(QString::fromLocal8Bit(entry.left(equals)), QString::fromLocal8Bit(entry.mid(equals + 1)));
    }
    EXPECT_EQ(got, user);
}

} // namespace
