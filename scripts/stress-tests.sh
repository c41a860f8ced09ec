#!/usr/bin/env bash
# Shows that the test suite holds on a busy machine: with a CPU load of its own in
# the background (one busy process per core), it runs the whole CTest suite
# several times with twice as many jobs as cores, then repeats the tests that
# start processes, X servers or trays until one fails (20 times each). Prints how
# long each part took and ends with a failure status if any run failed.
#
#   scripts/stress-tests.sh [rounds]        rounds of the whole suite, default 5
#
# Environment: BUILD (default build/test, made by scripts/build.sh test), JOBS
# (default twice the cores), LOAD (busy processes, default one per core), REPEATS
# (default 20), PROCESS_TESTS (a CTest name pattern; default below).
set -euo pipefail
cd "$(dirname "$0")/.."
rounds=${1:-5}
build=${BUILD:-build/test}
cores=$(nproc)
jobs=${JOBS:-$((2 * cores))}
load=${LOAD:-$cores}
repeats=${REPEATS:-20}
# The tests that start the suite's programs, an X server, a tray or child
# processes they end. CTest labels belong to a whole test program, and these
# share their programs with tests that start nothing, so they are named here.
# The new user's six-test run (NewUserPath), the ways out of a running test
# (LeavingATest) and the utility's waits for a display change (UtilityReorder and
# Stores/UtilityHostileStore) take minutes a run: they run in every round of the
# whole suite instead.
default_process_tests='^(QuelloUtilityRealTray|UtilityRun|Companion|SingleInstanceTest|PlatformRandRDisplays|NamedMutexTest)\.'
default_process_tests+='|^(UtilityFromDefaults|TrayOverOwnWindows|TarselFromDefaults|TarselWithoutSessionBus|TarselSmallScreen|RealDesktop|QuelloUtilityFiles|ProgramWiring)\.'
default_process_tests+='|^(SettingsFolder|TarselBrokenSettings|ScreenFitOnX|FailedSave|TarselHelpLink)\.'
default_process_tests+='|^StartupTest\.(ASecondCopyShowsTheRunningTextAndQuitsWithZero|ACopyStartsAfterTheFirstWasKilled)$'
default_process_tests+='|^PlatformVirtualWorld\.AnotherProcessSeesTheLoadedTable$'
default_process_tests+='|^QuelloSettingsPreferencesTest\.SecondProgramSeesTheFirstOnesWrites$'
default_process_tests+='|^ProfileManagementTest\.AnotherProcessHoldingTheMutexKeepsTheWindowFromStayingOpen$'
process_tests=${PROCESS_TESTS:-$default_process_tests}

if [ ! -f "$build/CTestTestfile.cmake" ]; then
  echo "no test build in $build: run scripts/build.sh test first" >&2
  exit 2
fi

# The sanitizer settings of scripts/test.sh.
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=0:strict_string_checks=1:quarantine_size_mb=64:symbolize=0}
export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$PWD/scripts/lsan.supp:print_suppressions=0}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}

busy=()
stop_load() {
  for pid in "${busy[@]}"; do
    kill "$pid" 2>/dev/null || true
  done
  for pid in "${busy[@]}"; do
    wait "$pid" 2>/dev/null || true
  done
  busy=()
}
trap stop_load EXIT
trap 'exit 130' INT TERM
for ((i = 0; i < load; i++)); do
  yes >/dev/null &
  busy+=("$!")
done

echo "== $cores cores, $load busy processes, ctest -j $jobs, $rounds rounds of the whole suite"
failures=0
started=$SECONDS
for ((round = 1; round <= rounds; round++)); do
  begin=$SECONDS
  if ctest --test-dir "$build" --output-on-failure -j "$jobs" 2>&1 | python3 scripts/symbolize-frames.py; then
    result=passed
  else
    result=FAILED
    failures=$((failures + 1))
  fi
  echo "== round $round of $rounds: $result in $((SECONDS - begin)) s"
done
suite_seconds=$((SECONDS - started))

begin=$SECONDS
echo "== the tests that start processes, X servers or trays, each until it fails, at most $repeats times"
if ctest --test-dir "$build" --output-on-failure -j "$jobs" --repeat "until-fail:$repeats" -R "$process_tests" 2>&1 | python3 scripts/symbolize-frames.py; then
  result=passed
else
  result=FAILED
  failures=$((failures + 1))
fi
repeat_seconds=$((SECONDS - begin))

echo "== whole suite: $rounds rounds in $suite_seconds s; repeated tests: $result in $repeat_seconds s;" \
     "total $((SECONDS - started)) s on $cores cores"
[ "$failures" -eq 0 ]
