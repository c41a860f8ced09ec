#pragma once
// Where the build put the two programs that the start-up and memory benchmarks run.
// The paths come from a small source that the build writes into its own folder
// (quello_bench_programs in cmake/QuelloHelpers.cmake), so that no file of the checkout
// carries them.

extern const char* const benchTarselProgram;
extern const char* const benchUtilityProgram;
