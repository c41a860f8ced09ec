#!/usr/bin/env bash
# Installs what is missing, builds the suite with AddressSanitizer and
# UndefinedBehaviorSanitizer, and runs every test (fuzz seed corpora included).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
bash scripts/build.sh test
# quarantine_size_mb: freed blocks are held back from reuse, so that a use after
# the free is caught, for the last 64 MB freed instead of 256 MB. Each program a
# test starts churns through fresh pages for the whole quarantine (page faults
# and the kernel's clearing of pages: system time in every run); what is given up
# is a use of a block after 64 MB more have been freed, not a use soon after.
# symbolize=0: a sanitizer prints each stack frame as a module and an offset, and
# scripts/symbolize-frames.py adds the function, file and line to each such frame of
# the run's output. At the exit of every test program the leak check matches its
# suppressions against the stacks of the libraries' leaks; symbolizing, it first
# read the debugging information of the sanitizer's own library (and of libc, where
# its debugging package is installed) for that: a tenth of a second of CPU in each
# test process. The suppressions name modules, which need no symbols: every finding
# is still found, reported and named.
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=0:strict_string_checks=1:quarantine_size_mb=64:symbolize=0}
export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$PWD/scripts/lsan.supp:print_suppressions=0}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
ctest --test-dir build/test --output-on-failure -j "${JOBS:-$(nproc)}" 2>&1 | python3 scripts/symbolize-frames.py
