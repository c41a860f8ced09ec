/*
 * Checks exceptions that carry a call stack, their sorting into numbered kinds, and the way
 * uncaught ones reach an application-wide hook. QUELLO_FRAME puts a name on the current thread's
 * list of frames until its scope ends, and an exception takes over that list when it is
 * constructed. GetExceptionData then turns an exception into a number and a name. A failure in a
 * timer's handler or in a worker's guarded body ends in the hook, which is called while the main
 * thread handles its events.
 */
#include "shared/ui/Application.h"
#include "shared/ui/ExceptionData.h"
#include "shared/ui/RuntimeException.h"
#include "tests/support/WindowDriver.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QThread>
#include <QTimer>

#include <memory>
#include <thread>
#include <vector>

namespace {

using namespace qui;

void innerThrows()
{
    QUELLO_FRAME("Inner.Throws");
    throw NilObjectException("gone");
}

void outerCalls()
{
    QUELLO_FRAME("Outer.Calls");
    innerThrows();
}

TEST(RuntimeExceptionTest, CapturesMarkedFramesInnermostLastAndUnwindsThem)
{
    try {
        outerCalls();
        FAIL() << "no exception";
    } catch (const RuntimeException& e) {
        // Both markers are already gone here, because unwinding destroys them before the handler
        // runs; the exception must therefore hold its own copy of the names.
        EXPECT_EQ(e.stack(), (std::vector<std::string>{"Outer.Calls", "Inner.Throws"}));
        EXPECT_STREQ(e.className(), "NilObjectException");
        EXPECT_EQ(e.message(), "gone");
    }
    EXPECT_TRUE(currentFrames().empty()) << "markers must pop while the exception unwinds";
    EXPECT_TRUE(RuntimeException("no markers").stack().empty());
}

TEST(RuntimeExceptionTest, FramesAreKeptPerThread)
{
    QUELLO_FRAME("Main.Test");
    std::vector<std::string> seen;
    std::thread worker([&] {
        QUELLO_FRAME("Worker.Run");
        // The exception is built but not thrown, so its constructor alone must collect the frames.
        // Only the worker's marker may appear, although Main.Test is still active on the other
        // thread.
        seen = OutOfBoundsException().stack();
    });
    worker.join();
    EXPECT_EQ(seen, std::vector<std::string>{"Worker.Run"});
    EXPECT_EQ(currentFrames(), std::vector<std::string>{"Main.Test"});
}

TEST(RuntimeExceptionTest, CheckedAccessThrowsTheFrameworksKinds)
{
    std::vector<int> values{1, 2, 3};
    EXPECT_EQ(at(values, 2), 3);
    at(values, 0) = 7;
    EXPECT_EQ(values[0], 7);
    // The bad indexes are one below the range, the size itself, which is the first index past the
    // end, and 2 to the power 40, which would become 0 and pass if it were cut to 32 bits.
    for (std::int64_t bad : {std::int64_t(-1), std::int64_t(3), std::int64_t(1) << 40})
        EXPECT_THROW(at(values, bad), OutOfBoundsException) << bad;

    std::shared_ptr<int> none;
    EXPECT_THROW(checked(none), NilObjectException);
    auto some = std::make_shared<int>(5);
    EXPECT_EQ(checked(some), 5);
}

// Returns the exception by its base class, so the classification has to find the real type at run
// time. The message is the same for each kind and gives no hint.
template <class Kind>
std::unique_ptr<std::exception> make()
{
    return std::make_unique<Kind>("x");
}

TEST(ExceptionDataTest, ClassifiesEveryKindOfTheTable)
{
    struct Row {
        std::unique_ptr<std::exception> error;
        std::int64_t number;
        const char* name;
        bool answer;
    };
    // A row owns its exception and can be moved but not copied, so the rows are pushed one by one;
    // a braced list of rows would need copies.
    std::vector<Row> rows;
    rows.push_back({make<IllegalCastException>(), 1, "IllegalCastException", false});
    rows.push_back({make<InvalidParentException>(), 2, "InvalidParentException", false});
    rows.push_back({make<KeyNotFoundException>(), 3, "KeyNotFoundException", false});
    // The expected name differs from the class name in letter case, as does XMLDOMException below,
    // so the table spells out each name.
    rows.push_back({make<KeychainException>(), 4, "KeyChainException", false});
    rows.push_back({make<NilObjectException>(), 5, "NilObjectException", false});
    rows.push_back({make<OLEException>(), 6, "OLEException", false});
    rows.push_back({make<OutOfBoundsException>(), 7, "OutOfBoundsException", false});
    rows.push_back({make<OutOfMemoryException>(), 8, "OutOfMemoryException", false});
    // The numbers go from 8 to 10; no row expects 9.
    rows.push_back({make<RegExException>(), 10, "RegExException", false});
    rows.push_back({make<RegistryAccessErrorException>(), 11, "RegistryAccessErrorException", false});
    rows.push_back({make<ShellNotRunningException>(), 12, "ShellNotRunningException", false});
    rows.push_back({make<StackOverflowException>(), 13, "StackOverflowException", false});
    rows.push_back({make<ThreadAlreadyRunningException>(), 14, "ThreadAlreadyRunningException", false});
    rows.push_back({make<TypeMismatchException>(), 15, "TypeMismatchException", false});
    rows.push_back({make<UnsupportedFormatException>(), 16, "UnsupportedFormatException", false});
    rows.push_back({make<XMLDomException>(), 17, "XMLDOMException", false});
    rows.push_back({make<XMLException>(), 18, "XMLException", false});
    rows.push_back({make<XMLReaderException>(), 19, "XMLReaderException", false});
    // The one kind for which GetExceptionData answers true.
    rows.push_back({make<EndException>(), 20, "EndException", true});
    // 21 is the number for whatever has no entry of its own: the plain base class, IOException,
    // and a standard exception from outside this family.
    rows.push_back({make<RuntimeException>(), 21, "UnknownException", false});
    rows.push_back({make<IOException>(), 21, "UnknownException", false});
    rows.push_back({std::make_unique<std::runtime_error>("plain"), 21, "UnknownException", false});
    for (const Row& row : rows) {
        // No row expects -1, so a number left unset shows up as a mismatch.
        std::int64_t number = -1;
        QString name;
        EXPECT_EQ(GetExceptionData(*row.error, number, name), row.answer) << row.name;
        EXPECT_EQ(number, row.number) << row.name;
        EXPECT_EQ(name, QString::fromLatin1(row.name));
    }
}

class SubNil : public NilObjectException {
    using NilObjectException::NilObjectException;
};

// A kind derived from a listed one gets the number and name of its base, 5 and NilObjectException
// here, and does not fall through to 21.
TEST(ExceptionDataTest, SubclassesMatchTheirBaseKind)
{
    std::int64_t number = 0;
    QString name;
    EXPECT_FALSE(GetExceptionData(SubNil("sub"), number, name));
    EXPECT_EQ(number, 5);
    EXPECT_EQ(name, "NilObjectException");
}

// Failures that no handler caught reach the application's hook on the main thread.
class UnhandledHookTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        testsupport::ensureApplication();
        previous_ = Application::setUnhandledExceptionHook([this](RuntimeException& e) {
            caught_.push_back({e.className(), e.message(), e.stack(), QThread::currentThread()});
            return true;
        });
    }
    // The hook captures this fixture's pointer, so the previous hook has to be back before the
    // fixture is destroyed.
    void TearDown() override { Application::setUnhandledExceptionHook(std::move(previous_)); }

    struct Caught {
        std::string kind;
        std::string message;
        std::vector<std::string> stack;
        QThread* thread;
    };
    std::vector<Caught> caught_;
    UnhandledExceptionHook previous_;
};

TEST_F(UnhandledHookTest, ExceptionInAnEventHandlerReachesTheHook)
{
    // Both timers fire inside processEvents below. The first failure must not keep the second
    // handler from running, hence two records.
    QTimer::singleShot(0, [] {
        QUELLO_FRAME("wndMain.Timer_Action");
        throw OutOfBoundsException("row 9");
    });
    QTimer::singleShot(0, [] { throw std::runtime_error("plain failure"); });
    testsupport::WindowDriver::processEvents();
    ASSERT_EQ(caught_.size(), 2u);
    EXPECT_EQ(caught_[0].kind, "OutOfBoundsException");
    EXPECT_EQ(caught_[0].stack, std::vector<std::string>{"wndMain.Timer_Action"});
    // A standard exception reaches the hook as a RuntimeException that keeps the original text as
    // its message.
    EXPECT_EQ(caught_[1].kind, "RuntimeException");
    EXPECT_EQ(caught_[1].message, "plain failure");
}

TEST_F(UnhandledHookTest, ExceptionInAWorkerThreadReachesTheHookOnTheMainThread)
{
    std::thread worker([] {
        // An exception that left the thread's function would end the program through
        // std::terminate, so runGuarded has to catch it inside the worker.
        runGuarded([] {
            QUELLO_FRAME("OSDThread.Event_Run");
            throw NilObjectException("no sensor");
        });
    });
    worker.join();
    EXPECT_TRUE(caught_.empty()) << "delivered through the main thread's event loop, not at once";
    testsupport::WindowDriver::processEvents();
    ASSERT_EQ(caught_.size(), 1u);
    EXPECT_EQ(caught_[0].kind, "NilObjectException");
    // The frames are still the worker's, although that thread has ended and the hook ran on the
    // main one.
    EXPECT_EQ(caught_[0].stack, std::vector<std::string>{"OSDThread.Event_Run"});
    EXPECT_EQ(caught_[0].thread, QCoreApplication::instance()->thread());
}

} // namespace
