#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test (headless, on Qt's offscreen platform).
# The tests read the shared picture corpus from ../shared/corpus beside the source tree.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/build.sh
echo "==> Running the tests" >&2
export QT_QPA_PLATFORM=offscreen
ctest --test-dir "${BUILD_DIR:-build}" --output-on-failure -j"$(nproc)" --timeout 600
