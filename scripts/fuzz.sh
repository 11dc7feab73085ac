#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs one of them for a while:
#   scripts/fuzz.sh TARGET SECONDS     e.g. scripts/fuzz.sh picture 120
# TARGET names fuzz/ 's executable without its "fuzz-" prefix (picture, form-reader, ...).
# Seeds: for the picture target the corpus in ../shared/corpus, each file with the format byte
# the target reads first, and the crafted metafiles; for the form reader the form descriptions
# of app/ and components/; for the others fuzz/seeds/TARGET when there is one. Every input runs under a time limit and a memory limit, so that a picture that takes
# too long or too much memory is a finding like a crash. Findings land in
# build-fuzz/findings/TARGET/; inputs worth keeping in build-fuzz/work/TARGET/.
# Environment: FUZZ_BUILD_DIR (build-fuzz), FUZZ_TIMEOUT (seconds per input, 10),
# FUZZ_RSS_MB (memory per process, 2048), FUZZ_MAX_LEN (bytes per input, 65536), FUZZ_JOBS (1).
set -euo pipefail
cd "$(dirname "$0")/.."

if [ $# -ne 2 ]; then
  echo "usage: $0 TARGET SECONDS" >&2
  exit 2
fi
target="$1"
seconds="$2"
build="${FUZZ_BUILD_DIR:-build-fuzz}"
corpus="$(cd .. && pwd)/shared/corpus"

if ! command -v clang++ >/dev/null; then
  echo "$0: clang++ is needed (Debian: clang libclang-rt-14-dev)" >&2
  exit 1
fi

launcher=()
if command -v ccache >/dev/null; then
  launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi
CC=clang CXX=clang++ cmake -S . -B "$build" -DSCRIBLON_FUZZ=ON -DSCRIBLON_BUILD_TESTS=OFF -DSCRIBLON_BUILD_BENCH=OFF \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo "${launcher[@]}" >/dev/null
cmake --build "$build" -j"$(nproc)" --target "fuzz-$target" fuzz-seeds

seeds="$build/seeds/$target"
work="$build/work/$target"
findings="$build/findings/$target"
rm -rf "$seeds"
mkdir -p "$seeds" "$work" "$findings"
if [ "$target" = picture ]; then
  # The target's first byte picks the format: 0 bmp, 1 gif, 2 jpg, 3 ico, 4 emf, 5 wmf, 6 png.
  byte=0
  for kind in bmp gif jpeg ico emf wmf png; do
    for file in "$corpus/$kind"/good/* "$corpus/$kind"/bad/*; do
      [ -f "$file" ] || continue
      { printf "\\x0$byte"; cat "$file"; } >"$seeds/$kind-$(basename "$file")"
    done
    byte=$((byte + 1))
  done
  "$build/fuzz/fuzz-seeds" "$seeds"
elif [ "$target" = form-reader ]; then
  find app components -name '*.dfm' -exec cp {} "$seeds/" \;
elif [ -d "fuzz/seeds/$target" ]; then
  cp -r "fuzz/seeds/$target/." "$seeds/"
fi

export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:allocator_may_return_null=1}"
export LSAN_OPTIONS="${LSAN_OPTIONS:-suppressions=$PWD/fuzz/lsan.supp}"
export QT_QPA_PLATFORM=offscreen
parallel=()
if [ "${FUZZ_JOBS:-1}" -gt 1 ]; then
  parallel=(-jobs="$FUZZ_JOBS" -workers="$FUZZ_JOBS")
fi
# A single allocation beyond the memory limit is a finding too (libFuzzer's malloc limit
# follows -rss_limit_mb).
exec "$build/fuzz/fuzz-$target" \
  -max_total_time="$seconds" \
  -timeout="${FUZZ_TIMEOUT:-10}" \
  -rss_limit_mb="${FUZZ_RSS_MB:-2048}" \
  -max_len="${FUZZ_MAX_LEN:-65536}" \
  "${parallel[@]}" \
  -print_final_stats=1 \
  -artifact_prefix="$findings/" \
  "$work" "$seeds"
