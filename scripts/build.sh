#!/usr/bin/env bash
# Installs what is missing and builds everything into build/ (or $BUILD_DIR); arguments go to
# CMake's configure step. Progress goes to standard error, one line per step. When nothing that
# decides the build has changed since the last successful build, it returns at once.
set -euo pipefail
cd "$(dirname "$0")/.."
build="${BUILD_DIR:-build}"
type="${BUILD_TYPE:-RelWithDebInfo}"
stamp="$build/.scriblon-build-state"

say() { echo "==> $*" >&2; }

# What decides the build before it runs: every file of the source tree (name, size, change times;
# build folders and Git's own data left out), the configure arguments and compiler settings, and
# the installed packages (headers and libraries change with them).
sources_state() {
  local prune=(-path ./.git)
  for d in */ .[!.]*/; do
    [ -e "$d/CMakeCache.txt" ] && prune+=(-o -path "./${d%/}")
  done
  {
    printf '%s\n' "type=$type" "args=$*" "cc=${CC:-} cxx=${CXX:-}" \
      "flags=${CFLAGS:-} ${CXXFLAGS:-} ${LDFLAGS:-}"
    stat -c '%n %s %Y' /var/lib/dpkg/status 2>/dev/null || true
    find . \( "${prune[@]}" \) -prune -o -type f -printf '%P %s %T@ %C@\n' | LC_ALL=C sort
  } | sha256sum
}

# What the build made: its cache and every executable near the top of the build folder (the
# programs, the tests, the benchmarks), so a deleted or rebuilt output is seen as a change.
outputs_state() {
  [ -f "$build/CMakeCache.txt" ] || { echo none; return; }
  {
    stat -c '%n %s %Y' "$build/CMakeCache.txt"
    find "$build" -maxdepth 3 -name CMakeFiles -prune -o -type f -executable \
      -printf '%P %s %T@\n' | LC_ALL=C sort
  } | sha256sum
}

before=$(sources_state "$@")
if [ -f "$stamp" ] && [ "$(<"$stamp")" = "$before$(outputs_state)" ]; then
  exit 0
fi

say "Checking the packages that building needs"
bash scripts/setup.sh >&2

say "Configuring $build/ ($type)"
log="$build/configure.log"
mkdir -p "$build"
if ! cmake -S . -B "$build" -DCMAKE_BUILD_TYPE="$type" "$@" >"$log" 2>&1; then
  cat "$log" >&2
  exit 1
fi

say "Building in $build/ with $(nproc) jobs"
rm -f "$stamp"
cmake --build "$build" -j"$(nproc)" >&2
# The sources as they were when the build started: an edit made during the build is a change.
echo "$before$(outputs_state)" >"$stamp"
say "Built: $build/app/scriblon, $build/cli/scriblon-cli"
