#!/usr/bin/env bash
# Installs what is missing, builds, and starts Scriblon. With --cli, the command-line converter
# runs instead, with the remaining arguments (default: the sample picture). The build's progress
# goes to standard error, so the converter's text alone reaches standard output; when nothing has
# changed since the last build, the program starts at once.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/build.sh
build="${BUILD_DIR:-build}"
if [ "${1:-}" = "--cli" ]; then
  shift
  [ $# -gt 0 ] || set -- --columns 80 samples/scriblon.bmp
  exec "$build/cli/scriblon-cli" "$@"
fi
if [ -x "$build/app/scriblon" ] && { [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; }; then
  exec "$build/app/scriblon"
fi
echo "No display: converting the sample picture instead (scripts/run.sh --cli)." >&2
exec "$build/cli/scriblon-cli" --columns 80 samples/scriblon.bmp
