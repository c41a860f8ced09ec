#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each for the given number of
# seconds (default 60), starting from its seeds: fuzz/<area>/corpus/<target name>,
# the folder its CTest replay reads too. A target without seeds stops the script
# before anything runs. Several targets run at once, half as many as there are
# cores unless FUZZ_PARALLEL says otherwise; each writes its log to
# build/fuzz/logs/<target>.log. The script fails when any target finds a fault.
#   scripts/run-fuzzers.sh [seconds] [target ...]
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
shift || true
parallel=${FUZZ_PARALLEL:-$(( $(nproc) / 2 ))}
(( parallel >= 1 )) || parallel=1

bash scripts/build.sh fuzz

targets=("$@")
if (( ${#targets[@]} == 0 )); then
  # The targets this build defines; a binary left by an earlier build of a
  # target since renamed or removed is named and passed over.
  defined=" $(cmake --build build/fuzz --target help | sed -n 's/^\([A-Za-z0-9_]*\): phony$/\1/p' | tr '\n' ' ') "
  for bin in build/fuzz/fuzz-bin/*; do
    [ -x "$bin" ] || continue
    name=$(basename "$bin")
    if [[ "$defined" == *" $name "* ]]; then
      targets+=("$name")
    else
      echo "   $name: left from an earlier build, not run"
    fi
  done
fi
(( ${#targets[@]} > 0 )) || { echo "no fuzz targets were built" >&2; exit 1; }

# Every target's seed folder, by the one naming rule; all are checked first.
declare -A seeds
missing=0
for name in "${targets[@]}"; do
  if [ ! -x "build/fuzz/fuzz-bin/$name" ]; then
    echo "no such fuzz target: $name" >&2
    missing=1
    continue
  fi
  folder=$(find fuzz -type d -path "*/corpus/$name" | head -n 1)
  if [ -z "$folder" ] || [ -z "$(find "$folder" -type f | head -n 1)" ]; then
    echo "no seeds for $name: expected files in fuzz/<area>/corpus/$name" >&2
    missing=1
    continue
  fi
  seeds[$name]=$folder
done
(( missing == 0 )) || exit 1

logs=build/fuzz/logs
mkdir -p "$logs"
run_one() {
  local name=$1
  local work=build/fuzz/corpus/$name
  local artifacts=build/fuzz/findings/$name/
  mkdir -p "$work" "$artifacts"
  # New inputs go to the work folder; the seed folder is only read.
  "build/fuzz/fuzz-bin/$name" -max_total_time="$seconds" -print_final_stats=1 \
    -artifact_prefix="$artifacts" "$work" "${seeds[$name]}" >"$logs/$name.log" 2>&1
}

echo "== ${#targets[@]} targets for ${seconds}s each, $parallel at a time (logs in $logs)"
for name in "${targets[@]}"; do
  while (( $(jobs -rp | wc -l) >= parallel )); do
    wait -n || true
  done
  rm -f "$logs/$name.status"
  ( if run_one "$name"; then echo 0; else echo $?; fi >"$logs/$name.status" ) &
  echo "   $name started"
done
wait

failed=()
for name in "${targets[@]}"; do
  status=$(cat "$logs/$name.status" 2>/dev/null || echo "no status")
  runs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$logs/$name.log" | grep -o '[0-9]*$' || true)
  if [ "$status" = 0 ]; then
    echo "   $name: clean, ${runs:-?} runs"
  else
    echo "   $name: FAILED ($status), see $logs/$name.log"
    failed+=("$name")
  fi
done
if (( ${#failed[@]} > 0 )); then
  echo "fuzz findings in: ${failed[*]}" >&2
  exit 1
fi
echo "all ${#targets[@]} targets ran clean"
