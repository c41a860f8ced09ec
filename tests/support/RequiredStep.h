#pragma once
// A step that the rest of a test builds on: a window that must be shown, a click
// that must be sent. When it fails, the failure is recorded at the step and the
// whole test ends at once, from however deep a helper the step is taken. ASSERT_*
// returns only from the function it is written in: a helper of a program test that
// met a window that never came would hand back to the test, and each later step
// would then wait out its full limit for a window that cannot come.
//
// The test ends by an exception, which GoogleTest catches round the test body;
// the objects the test made are destroyed on the way out (its program ended, its
// X server stopped), as after an ASSERT_* in the test body itself.

#include <gtest/gtest.h>

#include <optional>
#include <source_location>
#include <stdexcept>
#include <string>
#include <thread>
#include <type_traits>
#include <utility>

namespace testsupport {

class TestStopped : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Records a fatal failure at where and ends the test.
[[noreturn]] inline void StopTest(const std::string& why, const std::source_location& where)
{
    GTEST_MESSAGE_AT_(where.file_name(), int(where.line()), why.c_str(), ::testing::TestPartResult::kFatalFailure);
    throw TestStopped("the test stopped at a failed step: " + why);
}

// The words of a failure: a text, or a function that answers it, called only once
// the step has failed (what a program showed instead is asked after the wait, not
// before it, as the order of a call's arguments would have it).
template <typename Why>
std::string WordsOf(const Why& why)
{
    if constexpr (std::is_invocable_v<const Why&>)
        return std::string(why());
    else
        return std::string(why);
}

// done, or the test ends with why.
template <typename Why>
void Require(bool done, const Why& why, std::source_location where = std::source_location::current())
{
    if (!done)
        StopTest(WordsOf(why), where);
}

// The value a step found, or the test ends with why.
template <typename T, typename Why>
T Required(std::optional<T> found, const Why& why, std::source_location where = std::source_location::current())
{
    if (!found)
        StopTest(WordsOf(why), where);
    return std::move(*found);
}

// From the first call on, every fatal failure on the calling thread (an ASSERT_* or
// FAIL() in a helper, however deep) ends the test at once, as a failed step does:
// a test that cannot pass then fails at its first limit. It is GoogleTest's own way
// of carrying fatal failures out of helpers: a listener, after the others, that
// throws its AssertionException, which the test's runner knows as reported already.
// A failure on another thread goes on as GoogleTest has it (an exception there
// would end the process).
class StopAtFatalFailure final : public ::testing::EmptyTestEventListener {
public:
    void OnTestPartResult(const ::testing::TestPartResult& result) override
    {
        if (result.fatally_failed() && std::this_thread::get_id() == mThread)
            throw ::testing::AssertionException(result);
    }

private:
    std::thread::id mThread = std::this_thread::get_id();
};

inline void StopTestsAtFatalFailures()
{
    static const bool installed = [] {
        ::testing::UnitTest::GetInstance()->listeners().Append(new StopAtFatalFailure);
        return true;
    }();
    (void)installed;
}

} // namespace testsupport
