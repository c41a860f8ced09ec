#!/usr/bin/env bash
# The 3D-LUT export beside its peers on the same profiles and the same 65-point grid:
# Argyll's collink (-ir, relative colorimetric) and OpenColorIO's ociobakelut, each on
# one core, then the engine's own benchmark (one worker on the same core, eight, and
# every core). Every figure is the median of RUNS runs (5 unless set); the machine and its
# load are printed with them, since other work on the machine moves the figures.
#   bash scripts/build.sh bench && bash bench/lut-peers.sh
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${RUNS:-5}
core=${CORE:-0}
bench=build/bench/bench-bin/engine_lut_bench
copy=build/bench/bench-bin/engine_lut_version2_copy
for tool in "$bench" "$copy"; do
  if [ ! -x "$tool" ]; then
    echo "no $tool: build the benchmarks first (bash scripts/build.sh bench)" >&2
    exit 2
  fi
done
for tool in collink ociobakelut taskset; do
  if ! command -v "$tool" >/dev/null; then
    echo "$tool is not installed: bash scripts/install-deps.sh" >&2
    exit 2
  fi
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "engine/icc/profiles/sRGB Profile.icc" "$work/display.icc"
cp engine/icc/profiles/P3D65.icc "$work/p3d65.icc"
cp engine/icc/profiles/AdobeRGB1998.icc "$work/adobergb.icc"
# Debian's collink (2.3.1) reads no version-4 profile: it ends with a segmentation fault
# on P3D65.icc. It is given a version-2 copy with the same white point, primaries and
# tone curves (within 0.03 CIE76 of the original over the RGB cube), so that the
# export's default case has its peer; ociobakelut reads the original.
"$copy" "$work/p3d65.icc" "$work/p3d65-v2.icc"

# The median wall time in seconds of RUNS runs of a command on one core, or why it
# gave none.
timed() {
  local times=() start end status
  for _ in $(seq "$runs"); do
    start=$(date +%s.%N)
    status=0
    taskset -c "$core" "$@" >"$work/log" 2>&1 || status=$?
    end=$(date +%s.%N)
    if [ "$status" -ne 0 ]; then
      echo "fails (status $status)"
      return
    fi
    times+=("$(awk -v a="$start" -v b="$end" 'BEGIN {print b - a}')")
  done
  printf '%s\n' "${times[@]}" | sort -n | awk '{v[NR] = $1} END {printf "%.3f s\n", v[int((NR + 1) / 2)]}'
}

echo "machine: $(nproc) cores, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2- | sed 's/^ *//')"
echo "load before: $(cut -d' ' -f1-3 /proc/loadavg)"
echo
echo "peers, one core, median of $runs:"
for target in p3d65 adobergb; do
  linked=$target
  [ "$target" = p3d65 ] && linked=p3d65-v2
  printf '  %-58s %s\n' "collink -ir -r 65, $linked to the sRGB display" \
    "$(timed collink -ir -r 65 "$work/$linked.icc" "$work/display.icc" "$work/link.icc")"
  printf '  %-58s %s\n' "ociobakelut --cubesize 65, $target to the sRGB display" \
    "$(timed ociobakelut --lut "$work/$target.icc" --invlut "$work/display.icc" \
        --format resolve_cube --cubesize 65 "$work/baked.cube")"
done
echo
echo "the engine, median of $runs (workers:0 is every core; one worker on the peers' core):"
"$bench" --benchmark_filter='grid:65/workers:[08]' --benchmark_repetitions="$runs" \
  --benchmark_report_aggregates_only=true 2>/dev/null | grep '_median' | sed 's/^/  /'
taskset -c "$core" "$bench" --benchmark_filter='grid:65/workers:1' --benchmark_repetitions="$runs" \
  --benchmark_report_aggregates_only=true 2>/dev/null | grep '_median' | sed 's/^/  /'
echo
echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"
