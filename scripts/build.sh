#!/usr/bin/env bash
# Configures and builds one flavour of the suite.
#   scripts/build.sh release   -> build/release  (the programs)
#   scripts/build.sh test      -> build/test     (tests under ASan and UBSan)
#   scripts/build.sh fuzz      -> build/fuzz     (libFuzzer targets, clang)
#   scripts/build.sh bench     -> build/bench    (Google Benchmark targets)
set -euo pipefail
cd "$(dirname "$0")/.."
flavour=${1:-release}
jobs=${JOBS:-$(nproc)}
case "$flavour" in
  release) args=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUELLO_TESTS=OFF) ;;
  # Line tables only: sanitizer reports keep file and line, and the build stays
  # quick. -O1, as the sanitizers' own guide advises: unoptimised, the checked
  # code runs several times slower, and a suite run on a busy machine with it.
  # The test cases' own sources are compiled unoptimised: each case runs once, and
  # optimising them took half of the build's time for no measurable gain in the run.
  # Each target's sources are compiled sixteen at a time (cmake/UnityBuild.cmake),
  # the product's libraries with one precompiled header of the Qt and standard
  # headers they share (cmake/QuelloHelpers.cmake).
  test)    args=(-DCMAKE_BUILD_TYPE=Debug "-DCMAKE_CXX_FLAGS_DEBUG=-O1 -g1" "-DCMAKE_C_FLAGS_DEBUG=-O1 -g1"
                 -DQUELLO_SANITIZE=ON -DQUELLO_TESTS=ON -DQUELLO_TEST_SOURCE_FLAGS=-O0 -DQUELLO_PRODUCT_PCH=ON
                 -DQUELLO_UNITY_BATCH=${QUELLO_UNITY_BATCH:-16}) ;;
  fuzz)    args=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUELLO_TESTS=OFF -DQUELLO_FUZZ=ON
                 -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DQUELLO_SANITIZE=ON) ;;
  bench)   args=(-DCMAKE_BUILD_TYPE=Release -DQUELLO_TESTS=OFF -DQUELLO_BENCH=ON) ;;
  *) echo "unknown flavour: $flavour" >&2; exit 2 ;;
esac
# ccache, where it is installed, keeps rebuilds of unchanged sources quick; paths
# are taken relative to the checkout so that another clone hits the same cache. The
# test programs share one precompiled header (cmake/QuelloHelpers.cmake): ccache
# caches the files that use it only when told to trust the header's defines and to
# judge included files by their contents, not by a fresh clone's new file times.
if command -v ccache >/dev/null 2>&1; then
  args+=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
  export CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=1
  export CCACHE_SLOPPINESS=${CCACHE_SLOPPINESS:-pch_defines,time_macros,include_file_mtime,include_file_ctime}
fi
# lld links a test program in about 40 % of the default linker's CPU time; the
# release programs keep the system's linker.
if [ "$flavour" = test ] && command -v ld.lld >/dev/null 2>&1; then
  args+=(-DCMAKE_EXE_LINKER_FLAGS=-fuse-ld=lld -DCMAKE_SHARED_LINKER_FLAGS=-fuse-ld=lld
         -DCMAKE_MODULE_LINKER_FLAGS=-fuse-ld=lld)
fi
cmake -S . -B "build/$flavour" -G Ninja "${args[@]}" >/dev/null
cmake --build "build/$flavour" -j "$jobs"
