#!/usr/bin/env bash
# Development tool: builds the programs (release flavour), starts each one under
# Xvfb in the virtual world with --screenshots, and saves a PNG of every window in
# the programs' screenshot tables (analysis/app/Screenshots.cpp,
# utility/app/Screenshots.cpp) under build/screenshots/<program>/. CI does not run it.
#   scripts/screenshots.sh            build, then take every picture
#   SKIP_BUILD=1 scripts/screenshots.sh   take them with the build already there
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
if [ -z "${SKIP_BUILD:-}" ]; then
  bash scripts/build.sh release
fi
bin=$root/build/release/bin
out=$root/build/screenshots
rm -rf "$out"
mkdir -p "$out"

# A world of its own, so that the pictures never touch the user's settings.
world=$(mktemp -d /tmp/quello-screenshots-XXXXXX)
trap 'rm -rf "$world"' EXIT
mkdir -p "$world/run" "$world/config" "$world/data/icc" "$world/cache"
chmod 700 "$world/run"
export QUELLO_VIRTUAL_WORLD=${QUELLO_VIRTUAL_WORLD:-default}
export XDG_RUNTIME_DIR=$world/run XDG_CONFIG_HOME=$world/config XDG_DATA_HOME=$world/data
export XDG_CACHE_HOME=$world/cache QUELLO_PROFILE_FOLDERS=$world/data/icc
export QT_QPA_PLATFORM=xcb

status=0
for program in QuelloTarsel QuelloUtility; do
  if [ ! -x "$bin/$program" ]; then
    echo "screenshots: $bin/$program is missing" >&2
    status=1
    continue
  fi
  mkdir -p "$out/$program"
  if ! xvfb-run -a -s "-screen 0 1920x1080x24" "$bin/$program" --screenshots "$out/$program"; then
    status=1
  fi
done
echo "screenshots in $out"
exit $status
