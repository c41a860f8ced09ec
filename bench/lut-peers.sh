#!/usr/bin/env bash
# The 3D-LUT export beside its peers on the same profiles: Argyll's collink (-ir,
# relative colorimetric) at every grid size the export offers (17, 33 and 65 points a
# side) and OpenColorIO's ociobakelut at 65, each on one core, then the engine's own
# benchmark at the same sizes (one worker on the peers' core, and every core), with the
# cases of its slower paths: a display known only through its gamut checker (3D tables
# alone), displays of 40,000- and 65,535-entry curve tables, and a grey profile's gamut
# checker from one thread and from every core. Every figure is the median of RUNS runs
# (5 unless set) with the spread of the runs (half the distance from the fastest to the
# slowest, or the benchmark's standard deviation), which is its precision here; the
# machine and its load are printed with them, since other work on the machine moves the
# figures.
# Where Argyll's targen, fakeread and colprof are installed, a display profile of 3D
# tables is made as a profiling program makes one (colprof -qm -al, from readings of the
# sRGB profile; or the profile TABLES names is taken), and collink and the engine convert
# to it too, collink on one core at every grid size beside the engine's one worker, with
# the engine's first export (which makes everything) and its later ones (which find what
# the first made of the profiles).
# Beside each engine figure, held_worst is the largest difference of the table from
# Little CMS's own perceptual transform of the two profiles over the held_points grid
# points the display clearly holds.
# The engine is also timed as collink is, a whole process at a time on the same core: a
# small program of C that binds libTrelmo as the utility does and makes one export
# (engine_lut_export_process), with the held points' worst difference of its table;
# beside every whole process the libraries it loads (the loader's own count of the objects
# it started), and the same for an empty program and for a process whose one call the
# engine refuses, and for processes that only bind Qt's two libraries or the engine's.
# The engine and collink run in turns, a run of one and then a run of the other, and
# beside their medians stands the median of the engine's time over collink's in the same
# turn, with the least and the greatest: the machine's speed moves from one moment to the
# next (other work on it, its processors' clocks), and a turn's two runs meet the same
# machine.
#   bash scripts/build.sh bench && bash bench/lut-peers.sh
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${RUNS:-5}
core=${CORE:-0}
bench=build/bench/bench-bin/engine_lut_bench
copy=build/bench/bench-bin/engine_lut_version2_copy
process=build/bench/bench-bin/engine_lut_export_process
held=build/bench/bench-bin/engine_lut_held_worst
library=$PWD/build/bench/lib/libTrelmo.so.1
for tool in "$bench" "$copy" "$process" "$held" "$library"; do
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
cp "engine/icc/profiles/Generic XYZ Profile.icc" "$work/xyz.icc"
# A display profile the engine refuses: no profile at all.
head -c 300 /dev/zero >"$work/refused.icc"
# Debian's collink (2.3.1) reads no version-4 profile: it ends with a segmentation fault
# on P3D65.icc. It is given a version-2 copy with the same white point, primaries and
# tone curves (within 0.03 CIE76 of the original over the RGB cube), so that the
# export's default case has its peer; ociobakelut reads the original.
"$copy" "$work/p3d65.icc" "$work/p3d65-v2.icc"
# The display of 3D tables: 300 patches of the sRGB profile read through fakeread, made
# into a profile of 3D tables at colprof's medium quality (some 20 s).
# TABLES names such a profile to use in its place, so that runs before and after a change
# compare the same display.
tables=""
if [ -n "${TABLES:-}" ]; then
  cp "$TABLES" "$work/tables.icc" && tables=$work/tables.icc
elif command -v targen >/dev/null && command -v fakeread >/dev/null && command -v colprof >/dev/null; then
  (cd "$work" && targen -v0 -d3 -G -f 300 tables >/dev/null && fakeread display.icc tables >/dev/null &&
     colprof -v0 -qm -al -D "3D tables" tables >/dev/null 2>&1) && tables=$work/tables.icc
fi
if [ -z "$tables" ]; then
  echo "no Argyll targen, fakeread and colprof: the display of 3D tables is the benchmark's own"
fi

# The median wall time in milliseconds of RUNS runs of a command on one core, with half
# the spread of the runs, or why it gave none. A run ends with the status $expect (0
# unless set).
timed() {
  local times=() status took
  for _ in $(seq "$runs"); do
    status=0
    took=$(run_once "$@") || status=$?
    if [ "$status" -ne "${expect:-0}" ]; then
      echo "fails (status $status)"
      return
    fi
    times+=("$took")
  done
  printf '%s\n' "${times[@]}" | summary
}

# One run of a command on the peers' core: its wall time in milliseconds; returns the
# command's status.
run_once() {
  local start end status=0
  start=$(date +%s.%N)
  taskset -c "$core" "$@" >"$work/log" 2>&1 || status=$?
  end=$(date +%s.%N)
  awk -v a="$start" -v b="$end" 'BEGIN {print (b - a) * 1000}'
  return "$status"
}

# The median of the times in milliseconds on standard input, one a line, with half the
# distance from the least to the greatest.
summary() {
  sort -g | awk '{v[NR] = $1} END {printf "%.1f ms +- %.1f\n", v[int((NR + 1) / 2)], (v[NR] - v[1]) / 2}'
}

# Two commands timed in turns: the first, then the second, RUNS times, so that
# a change of the machine's speed while they run falls on both alike. The arguments name
# two arrays holding the commands. Sets turn_first and turn_second to each one's median
# and half spread (as timed prints them), and turn_ratio to the median of the second's
# time over the first's in the same turn, with the least and the greatest; where a run
# fails, turn_first says which and turn_ratio is empty.
turns() {
  local -n one=$1 other=$2
  local times_one=() times_two=() ratios=() which took status
  turn_first="" turn_second="" turn_ratio=""
  for _ in $(seq "$runs"); do
    for which in one other; do
      local -n command=$which
      status=0
      took=$(run_once "${command[@]}") || status=$?
      if [ "$status" -ne 0 ]; then
        turn_first="fails (status $status: ${command[*]:0:2})"
        return
      fi
      if [ "$which" = one ]; then times_one+=("$took"); else times_two+=("$took"); fi
    done
    ratios+=("$(awk -v a="${times_one[-1]}" -v b="${times_two[-1]}" 'BEGIN {print b / a}')")
  done
  turn_first=$(printf '%s\n' "${times_one[@]}" | summary)
  turn_second=$(printf '%s\n' "${times_two[@]}" | summary)
  turn_ratio=$(printf '%s\n' "${ratios[@]}" | sort -g |
    awk '{v[NR] = $1} END {printf "%.2f (%.2f to %.2f)\n", v[int((NR + 1) / 2)], v[1], v[NR]}')
}

# How many libraries a run of a command loads: the objects whose start the loader
# reports (itself and the C library for an empty program).
libraries() {
  LD_DEBUG=libs "$@" 2>&1 >/dev/null | grep -c 'calling init:' || true
}

# collink and the engine's whole process in turns, the same conversion at the same grid:
# each one's median time and the libraries it loaded, the engine's table's held points'
# worst difference (the utility's options: 10 % more chroma), and the engine's time over
# collink's turn by turn.
beside_collink() {
  local linked=$1 target=$2 display=$3 grid=$4 name=$5
  local peer=(collink -ir -r "$grid" "$work/$linked.icc" "$display" "$work/link.icc")
  local ours=("$process" "$library" "$display" "$work/$target.icc" "$work/xyz.icc" "$work/process.cube" "$grid")
  turns peer ours
  if [ -z "$turn_ratio" ]; then
    printf '  %-58s %s\n' "collink -ir -r $grid and the engine's process, to $name" "$turn_first"
    return
  fi
  printf '  %-58s %s; loads %s libraries\n' "collink -ir -r $grid, $linked to $name" "$turn_first" \
    "$(libraries "${peer[@]}")"
  printf '  %-58s %s; loads %s libraries; %s\n' "the engine's process, $grid, $target to $name" "$turn_second" \
    "$(libraries "${ours[@]}")" "$("$held" "$display" "$work/$target.icc" "$work/process.cube" "$grid" 10)"
  printf '  %-58s %s\n' "  the engine's over collink's, turn by turn" "$turn_ratio"
}

echo "machine: $(nproc) cores, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2- | sed 's/^ *//')"
echo "load before: $(cut -d' ' -f1-3 /proc/loadavg)"
echo
echo "whole processes, one core, median of $runs; the engine's binds libTrelmo and makes one export:"
printf '  %-58s %s; loads %s libraries\n' "an empty program" "$(timed "$process")" "$(libraries "$process")"
# What binding the libraries costs a process before any export: Qt Core and Qt Gui alone
# (the engine's interfaces take their types, so its library needs both), and the engine's
# library with all it needs.
printf '  %-58s %s; loads %s libraries\n' "Qt Core and Qt Gui alone, bound" "$(timed "$process" --load libQt5Core.so.5 libQt5Gui.so.5)" \
  "$(libraries "$process" --load libQt5Core.so.5 libQt5Gui.so.5)"
printf '  %-58s %s; loads %s libraries\n' "the engine's library, bound" "$(timed "$process" --load "$library")" \
  "$(libraries "$process" --load "$library")"
refused=("$library" "$work/refused.icc" "$work/p3d65.icc" "$work/xyz.icc" "$work/process.cube" 17)
printf '  %-58s %s; loads %s libraries\n' "the engine, a call that refuses" "$(expect=1 timed "$process" "${refused[@]}")" \
  "$(libraries "$process" "${refused[@]}")"
for target in p3d65 adobergb; do
  linked=$target
  [ "$target" = p3d65 ] && linked=p3d65-v2
  for grid in 17 33 65; do
    beside_collink "$linked" "$target" "$work/display.icc" "$grid" "the sRGB display"
  done
  printf '  %-58s %s\n' "ociobakelut --cubesize 65, $target to the sRGB display" \
    "$(timed ociobakelut --lut "$work/$target.icc" --invlut "$work/display.icc" \
        --format resolve_cube --cubesize 65 "$work/baked.cube")"
  if [ -n "$tables" ]; then
    for grid in 17 33 65; do
      beside_collink "$linked" "$target" "$tables" "$grid" "the display of 3D tables"
    done
  fi
done
echo

# The benchmark's median and standard deviation of each case, in milliseconds, and the
# case's held points and their worst difference where it has them.
engine() {
  QUELLO_BENCH_TABLE_DISPLAY=$tables "$@" --benchmark_repetitions="$runs" --benchmark_report_aggregates_only=true \
    --benchmark_format=csv 2>/dev/null |
    awk -F, '/_median"/ {name = $1; gsub(/"|_median|\/process_time\/real_time/, "", name); median[name] = $3; cpu[name] = $4; order[++n] = name
                         label = $8; gsub(/"/, "", label); split(label, h, " ")
                         if (h[1] == "held_worst") held[name] = sprintf("; held_worst %.2g over %d points", h[2], h[4])}
             /_stddev"/ {name = $1; gsub(/"|_stddev|\/process_time\/real_time/, "", name); spread[name] = $3}
             END {for (i = 1; i <= n; i++) printf "  %-62s %9.1f ms +- %.1f (CPU %.1f ms%s)\n", order[i], median[order[i]], spread[order[i]], cpu[order[i]], held[order[i]]}'
}
cases='BM_Create3DLut(_AdobeRGB|_TableDisplay|_ProfiledDisplay|_ProfiledDisplay_AdobeRGB|_Curves40000|_Curves65535)?/grid:(17|33|65)|BM_GamutChecker_Grey'
echo "the engine, median of $runs, every core (workers:0):"
engine "$bench" --benchmark_filter="($cases)/.*workers:0"
echo "the engine, median of $runs, one worker on the peers' core:"
engine taskset -c "$core" "$bench" --benchmark_filter="($cases|BM_Create3DLut(_ProfiledDisplay)?_First/grid:(17|33|65))/.*workers:1"
echo
echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"
