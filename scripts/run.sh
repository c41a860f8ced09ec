#!/usr/bin/env bash
# Installs what is missing, builds the programs and starts the display-analysis
# program, QuelloTarsel.
#
#   bash scripts/run.sh [--real | --virtual] [program arguments...]
#   bash scripts/run.sh --screenshots [folder]
#   bash scripts/run.sh --print-sensor-vendor
#   bash scripts/run.sh --help | -h
#
#   --real           the real displays and sensor, also without a suite colorimeter
#   --virtual        the virtual world (simulated displays and colorimeter)
#   --screenshots    given in another terminal while a run goes on: a PNG of each
#                    window the program shows on the run's virtual X server, in the
#                    folder (build/run-screenshots unless one is given)
#   --print-sensor-vendor  the USB vendor id looked for, as four hex digits
#   --help, -h       this text
#
# Without --real or --virtual the program works with the real displays and sensor
# when a suite colorimeter is on the USB bus, and otherwise in the default virtual
# world, which it says here and in its window title.
#
# With a desktop session the program starts there. Without one (neither DISPLAY nor
# WAYLAND_DISPLAY set) it starts on a virtual X server of its own (Xvfb) as large as
# the default virtual world, which ends when the program ends (Quit, Ctrl-C, or a
# SIGTERM to the script); the script says the server's display.
#
# Variables:
#   SKIP_BUILD=1              start the program already built, installing and building nothing
#   BUILD=folder              the build folder whose bin/QuelloTarsel starts (build/release)
#   JOBS=n                    compile n files at a time (as many as there are cores)
#   QUELLO_VIRTUAL_WORLD=...  a virtual world ("default", or a world file), kept as given
#   QUELLO_SENSOR_VENDOR_ID=  the suite colorimeter's USB vendor id (default 0x0a0d)
set -euo pipefail
cd "$(dirname "$0")/.."

build=${BUILD:-build/release}
# What --screenshots needs to find the program on the virtual X server of a run
# still going: the server's display, its cookie file, the program's process id; and
# the server's.
session_file=$build/virtual-x-session

mode=auto
case "${1:-}" in
  # The text at the top of this file, without its comment signs.
  --help | -h)
    awk 'NR > 1 { if (!/^#/) exit; sub(/^# ?/, ""); print }' "$0"
    exit 0
    ;;
  --real) mode=real; shift ;;
  --virtual) mode=virtual; shift ;;
  # The vendor id this script looks for, as four hex digits, and nothing else.
  --print-sensor-vendor) mode=print-sensor-vendor; shift ;;
  --screenshots) mode=screenshots; shift ;;
esac

# The suite's USB vendor id as four hex digits, from QUELLO_SENSOR_VENDOR_ID read
# by the programs' own rule (qsensors::vendorIdFromText): 1 to 65535 in decimal
# without a leading zero, or 0x and one to four hexadecimal digits. Any other text
# names no id; like the programs, this says so on stderr and takes the default.
# The text is checked before the shell computes with it.
sensor_vendor_hex() {
  local text="${QUELLO_SENSOR_VENDOR_ID:-}" value=0
  local hex='0123456789abcdefABCDEF'
  if [[ -z "$text" ]]; then
    value=$((16#0a0d))
  elif [[ "$text" =~ ^0[xX]([$hex]{1,4})$ ]]; then
    value=$((16#${BASH_REMATCH[1]}))
  elif [[ "$text" =~ ^[123456789][0123456789]{0,4}$ ]]; then
    value=$((10#$text))
  fi
  if (( value < 1 || value > 0xffff )); then
    echo "QUELLO_SENSOR_VENDOR_ID \"$text\" is no USB vendor id: write 1 to 65535 in decimal without" \
      "a leading zero, or 0x and one to four hexadecimal digits. The default 0x0a0d is used." >&2
    value=$((16#0a0d))
  fi
  printf '%04x' "$value"
}

# A suite colorimeter: the vendor id given (four hex digits) with one of the suite's
# sensors' product ids.
suite_sensor_present() {
  local vendor="$1" dev
  for dev in /sys/bus/usb/devices/*; do
    [[ -r "$dev/idVendor" && -r "$dev/idProduct" ]] || continue
    [[ "$(cat "$dev/idVendor")" == "$vendor" ]] || continue
    case "$(cat "$dev/idProduct")" in
      0a00|0a0a|0a0b|0500) return 0 ;;
    esac
  done
  return 1
}

if [[ "$mode" == print-sensor-vendor ]]; then
  sensor_vendor_hex
  echo
  exit 0
fi

# A PNG of each window the program shows on the virtual X server of the run going on.
if [[ "$mode" == screenshots ]]; then
  folder=${1:-build/run-screenshots}
  display='' xauthority='' pid=''
  if [[ -r "$session_file" ]]; then
    while IFS='=' read -r key value; do
      case "$key" in
        display) display=$value ;;
        xauthority) xauthority=$value ;;
        pid) pid=$value ;;
      esac
    done < "$session_file"
  fi
  if [[ -z "$display" || -z "$pid" ]] || ! kill -0 "$pid" 2>/dev/null; then
    echo "QuelloTarsel does not run on a virtual X server of scripts/run.sh now (nothing in $session_file)." >&2
    exit 1
  fi
  for tool in xdotool xwd xwdtopnm pnmtopng; do
    if ! command -v "$tool" >/dev/null 2>&1; then
      echo "scripts/run.sh --screenshots needs $tool: bash scripts/install-deps.sh installs it." >&2
      exit 1
    fi
  done
  mkdir -p "$folder"
  export DISPLAY=$display XAUTHORITY=$xauthority
  saved=0
  for window in $(xdotool search --onlyvisible --pid "$pid" 2>/dev/null); do
    [[ "$window" =~ ^[0-9]+$ ]] || continue
    name=$(xdotool getwindowname "$window" 2>/dev/null | tr -c 'A-Za-z0-9._-' '-' | cut -c1-60) || name=''
    file="$folder/window-$window-${name:-untitled}.png"
    # A window closed meanwhile gives no picture; the others still do.
    if xwd -silent -id "$window" 2>/dev/null | xwdtopnm 2>/dev/null | pnmtopng > "$file" 2>/dev/null &&
        [[ -s "$file" ]]; then
      echo "$file"
      saved=$((saved + 1))
    else
      rm -f "$file"
    fi
  done
  if (( saved == 0 )); then
    echo "QuelloTarsel shows no window on $display now." >&2
    exit 1
  fi
  exit 0
fi

# A window needs a desktop session (or a virtual X server). The programs draw
# through an X server: on a Wayland desktop that is its Xwayland, which the
# desktop names in DISPLAY beside WAYLAND_DISPLAY, and such a session is a desktop
# like any other. A Wayland session without Xwayland has no X server to offer,
# and QT_QPA_PLATFORM=wayland does not change that: that is said before anything
# is installed or built. Without any session the program gets an X server of its
# own. Only a platform that shows no window (offscreen) needs none.
needs_x_server=yes
case "${QT_QPA_PLATFORM:-}" in
  offscreen*|minimal*) needs_x_server=no ;;
esac
virtual_x=no
if [[ -z "${DISPLAY:-}" && "$needs_x_server" == yes ]]; then
  if [[ -n "${WAYLAND_DISPLAY:-}" ]]; then
    echo "QuelloTarsel needs an X server (Xwayland on a Wayland desktop) to show its windows, and this" >&2
    echo "Wayland session has none (DISPLAY is not set). Turn on the desktop's" >&2
    echo "Xwayland (X11 support), or start it on a virtual X server of its own:" >&2
    echo "  env -u WAYLAND_DISPLAY bash scripts/run.sh $*" >&2
    exit 1
  fi
  virtual_x=yes
fi

case "$mode" in
  real)
    unset QUELLO_VIRTUAL_WORLD
    echo "QuelloTarsel: real displays and sensor (--real)."
    vendor="$(sensor_vendor_hex)"
    if ! suite_sensor_present "$vendor"; then
      echo "QuelloTarsel: no suite colorimeter was found on the USB bus (vendor id $vendor)."
      echo "Plug one in before starting a test; see the README for the udev rule that lets you open it."
    fi
    ;;
  virtual)
    export QUELLO_VIRTUAL_WORLD="${QUELLO_VIRTUAL_WORLD:-default}"
    echo "QuelloTarsel: virtual world '${QUELLO_VIRTUAL_WORLD}' (--virtual): simulated displays and colorimeter."
    ;;
  auto)
    if [[ -n "${QUELLO_VIRTUAL_WORLD:-}" ]]; then
      echo "QuelloTarsel: virtual world '${QUELLO_VIRTUAL_WORLD}' (from QUELLO_VIRTUAL_WORLD)."
    elif suite_sensor_present "$(sensor_vendor_hex)"; then
      echo "QuelloTarsel: a suite colorimeter is connected; using the real displays and sensor."
    else
      export QUELLO_VIRTUAL_WORLD=default
      echo "QuelloTarsel: no suite colorimeter on the USB bus; starting in the default virtual world"
      echo "(simulated displays and colorimeter). Use --real to work with the real displays anyway."
    fi
    ;;
esac

if [[ -z "${SKIP_BUILD:-}" ]]; then
  bash scripts/install-deps.sh
  bash scripts/build.sh release
fi
program=$build/bin/QuelloTarsel
if [[ ! -x "$program" ]]; then
  echo "QuelloTarsel is not built: $program is missing." >&2
  exit 1
fi
if [[ "$virtual_x" == no ]]; then
  exec "$program" "$@"
fi

# The default virtual world's two displays side by side, 1920 x 1080 and 2560 x 1440
# to its right (qdisplay::defaultWorld, platform/display/VirtualWorldFile.cpp): the
# simulated colorimeter reads what the server shows where a display lies.
screen_size=4480x1440

# The server's cookie and its display number in a fresh folder only the user can
# enter (mktemp -d makes it so); the server
# takes only clients that show the cookie, as xvfb-run sets it up.
run_dir=$(mktemp -d "${TMPDIR:-/tmp}/quello-run-XXXXXX")
xvfb_pid=''
program_pid=''
end_server() {
  # Only this run's: a later run on a server of its own may have written its own since.
  if [[ -n "$program_pid" ]] && grep -qx "pid=$program_pid" "$session_file" 2>/dev/null; then
    rm -f "$session_file"
  fi
  if [[ -n "$xvfb_pid" ]] && kill -0 "$xvfb_pid" 2>/dev/null; then
    kill -TERM "$xvfb_pid" 2>/dev/null || true
    for ((i = 0; i < 100; i++)); do
      kill -0 "$xvfb_pid" 2>/dev/null || break
      sleep 0.1
    done
    kill -KILL "$xvfb_pid" 2>/dev/null || true
    wait "$xvfb_pid" 2>/dev/null || true
  fi
  rm -rf "$run_dir"
}
trap end_server EXIT
# Ctrl-C, a SIGTERM or a closed terminal ends the program through its own quit
# path; the server ends after it.
end_program() {
  if [[ -n "$program_pid" ]]; then
    kill -TERM "$program_pid" 2>/dev/null || true
  else
    exit 130
  fi
}
trap end_program INT TERM HUP

# The server reads its file whenever it starts afresh, also while this script would
# be writing the clients' file: each has its own. The server takes any cookie of
# its file, whichever display the file names.
cookie=$(od -An -N16 -tx1 /dev/urandom | tr -d ' \n')
# Each file is made empty first, for the user alone: xauth says on stderr, even
# with -q, that a file it adds to does not exist yet.
(umask 077 && : > "$run_dir/server-cookie" && : > "$run_dir/xauthority")
xauth -q -f "$run_dir/server-cookie" add :0 . "$cookie"
: > "$run_dir/display-number"
# In a session of its own, so that a Ctrl-C on the terminal reaches the program and
# this script, not the server the program still draws on.
setsid Xvfb -displayfd 3 -auth "$run_dir/server-cookie" -nolisten tcp -screen 0 "${screen_size}x24" \
  3>"$run_dir/display-number" </dev/null >"$run_dir/xvfb.log" 2>&1 &
xvfb_pid=$!
number=''
for ((i = 0; i < 300; i++)); do
  read -r number < "$run_dir/display-number" || true
  [[ -n "$number" ]] && break
  kill -0 "$xvfb_pid" 2>/dev/null || break
  sleep 0.1
done
if [[ ! "$number" =~ ^[0-9]+$ ]]; then
  echo "The virtual X server (Xvfb) did not start within 30 s:" >&2
  cat "$run_dir/xvfb.log" >&2
  exit 1
fi
export DISPLAY=:$number XAUTHORITY=$run_dir/xauthority
xauth -q add "$DISPLAY" . "$cookie"
export QT_QPA_PLATFORM=xcb

echo "QuelloTarsel: there is no desktop session here (DISPLAY and WAYLAND_DISPLAY are not set), so it runs"
echo "on a virtual X server of its own: display $DISPLAY, $screen_size, the default virtual world's displays"
echo "side by side. The server ends when the program ends (Quit, Ctrl-C here, or a SIGTERM to this script)."
echo "To look at the program meanwhile, from another terminal in this folder:"
echo "  bash scripts/run.sh --screenshots [folder]   # a PNG of each of its windows (build/run-screenshots)"
echo "  DISPLAY=$DISPLAY XAUTHORITY=$XAUTHORITY <an X program>   # any X client on that display"

"$program" "$@" &
program_pid=$!
printf 'display=%s\nxauthority=%s\npid=%s\nserver=%s\n' "$DISPLAY" "$XAUTHORITY" "$program_pid" "$xvfb_pid" \
  > "$session_file"
# wait returns early when a signal comes: it is asked again until the program has
# ended, and once more for its status where it ended as the signal came (127: that
# status was had already).
while :; do
  wait "$program_pid" && status=0 || status=$?
  kill -0 "$program_pid" 2>/dev/null || break
done
if (( status > 128 )); then
  wait "$program_pid" && again=0 || again=$?
  (( again == 127 )) || status=$again
fi
exit "$status"
