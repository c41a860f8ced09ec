#pragma once
// The AddressSanitizer options of a program a test starts and whose leaks at exit
// are not its own (the X11 platform's and the desktop libraries' allocations): the
// test run's own options (ASAN_OPTIONS, as scripts/test.sh sets them for the whole
// run), so that its choices (the quarantine, the depth of the recorded stacks)
// reach the programs as they reach the test programs, with these changed:
// - no leak check at exit;
// - no strict string checks: libxkbcommon, under Qt's X11 platform, hands strndup
//   a buffer with no terminator within the length it names, which strndup allows
//   and the strict check reports as an overflow at start;
// - 12 frames, not 30, in the stack kept for each allocation and free: unwinding
//   and storing them on every call is a large part of what the sanitizer's
//   allocator costs a drawing program. Nothing found is lost (the stacks only say where a block
//   was allocated and freed, in a report); with the leak check off no suppression
//   reads them;
// - frames named in the program's own report (the run itself prints module and
//   offset only): without the leak check, symbols are read only for a report.
// Every other finding still ends the program with a failure.

#include <QString>

namespace testsupport {

inline QString ProgramAsanOptions()
{
    const QString run = qEnvironmentVariable("ASAN_OPTIONS");
    const QString own = QStringLiteral("strict_string_checks=0:malloc_context_size=12:detect_leaks=0:symbolize=1");
    // A later assignment of the same option wins.
    return run.isEmpty() ? own : run + QLatin1Char(':') + own;
}

} // namespace testsupport
