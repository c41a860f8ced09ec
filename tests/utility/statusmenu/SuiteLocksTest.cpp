#include "utility/statusmenu/SuiteLocks.h"

#include "platform/sync/NamedMutex.h"
#include "platform/world/World.h"
#include "tests/support/PrivateWorld.h"
#include "utility/app/UtilityApp.h"

#include <gtest/gtest.h>

#include <string>

#include <unistd.h>

namespace {

class SuiteLocks : public ::testing::Test {
protected:
    static void SetUpTestSuite() { testsupport::enterPrivateWorld("quello-suitelocks"); }
    UtilityApp app;
};

} // namespace

TEST_F(SuiteLocks, ProbesSeeTheOtherProgramsAndLeaveTheNamesFree)
{
    const struct {
        const char* name;
        bool (*probe)(UtilityApp&);
    } programs[] = {{"QuelloC", statusmenu::MerloIsRunning}, {"QuelloCTarsel", statusmenu::TarselIsRunning}};
    for (const auto& program : programs) {
        SCOPED_TRACE(program.name);
        EXPECT_FALSE(program.probe(app));
        EXPECT_FALSE(qsync::NamedMutex::isLockedElsewhere(program.name)); // the probe gave it back
        qsync::NamedMutex other(program.name);
        ASSERT_TRUE(other.tryLock());
        EXPECT_TRUE(program.probe(app));
        EXPECT_TRUE(other.isHeld());
        other.unlock();
        EXPECT_FALSE(program.probe(app));
    }
    EXPECT_FALSE(app.fMutexMerlo);
    EXPECT_FALSE(app.fMutexTarsel);

    // Lock files that cannot be had (their folder another account's, left by a run
    // as root) are no running program: the curve reloads are not held back for good.
    if (::geteuid() == 0) {
        const std::string locks = qworld::stateDir() + "/locks";
        ASSERT_EQ(::chown(locks.c_str(), 65534, 65534), 0);
        for (const auto& program : programs)
            EXPECT_FALSE(program.probe(app)) << program.name;
        ASSERT_EQ(::chown(locks.c_str(), ::getuid(), ::getgid()), 0);
    }

    // The saved start-up status is compared, not updated.
    statusmenu::SaveMerloStatus(app, false);
    qsync::NamedMutex merlo("QuelloC");
    ASSERT_TRUE(merlo.tryLock());
    bool running = false;
    EXPECT_TRUE(statusmenu::MerloStatusChanged(app, running));
    EXPECT_TRUE(running);
    EXPECT_FALSE(app.fSavedMerloStatus);
}

TEST_F(SuiteLocks, BusyLockIsHeldBetweenSetAndClear)
{
    statusmenu::DoMutexClearBusy(app); // not held: nothing happens
    statusmenu::DoMutexSetBusy(app);
    EXPECT_TRUE(app.fMutexBusyEntered);
    qsync::NamedMutex analysis("QuelloCBusy");
    EXPECT_FALSE(analysis.tryLock()); // the analysis program sees the sensor in use
    statusmenu::DoMutexClearBusy(app);
    EXPECT_FALSE(app.fMutexBusyEntered);
    EXPECT_FALSE(app.fMutexBusy);
    EXPECT_TRUE(analysis.tryLock());
}
