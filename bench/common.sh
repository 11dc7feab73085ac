# Sourced by the benchmark scripts: the converter to time (their first argument, else the build's),
# the corpus's photographs, the number of runs (RUNS, else the script's default_runs) and a scratch
# folder to work in, removed on exit.
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cli="$(realpath "${1:-$root/build/cli/scriblon-cli}")"
corpus="$root/../shared/corpus/jpeg/good"
runs="${RUNS:-$default_runs}"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cd "$work"
