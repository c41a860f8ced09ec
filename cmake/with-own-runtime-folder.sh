#!/bin/sh
# Runs a build-time tool that starts the toolkit (the icon writers) with a runtime
# folder of its own, removed when the tool ends. A build has none it may use:
# XDG_RUNTIME_DIR is unset under CI and another account's under su, and the toolkit
# would then make runtime-<account> in the temporary folder and leave it there.
#   sh with-own-runtime-folder.sh tool [argument...]
set -u
folder=$(mktemp -d) || exit 1
XDG_RUNTIME_DIR=$folder "$@"
status=$?
rm -rf "$folder"
exit "$status"
