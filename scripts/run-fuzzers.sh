#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each for the given number of
# seconds (default 60), starting from its seed corpus. A finding stops the script.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
bash scripts/build.sh fuzz
for bin in build/fuzz/fuzz-bin/*; do
  [ -x "$bin" ] || continue
  name=$(basename "$bin")
  corpus=$(find fuzz -type d -path "*corpus/$name" | head -n 1)
  work=build/fuzz/corpus/$name
  mkdir -p "$work"
  echo "== $name for ${seconds}s"
  "$bin" -max_total_time="$seconds" -print_final_stats=1 "$work" ${corpus:+"$corpus"}
done
