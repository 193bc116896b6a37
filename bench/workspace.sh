#!/usr/bin/env bash
# Times the real app opening the committed bench corpus: from opening it to the tree drawn
# and to the report drawn, then opening every folder of the tree and scrolling through it.
# Runs under a virtual display like the end-to-end test.
# Usage: bench/workspace.sh [BUILD_FOLDER], with BENCH_RUNS openings (3 by default).
set -euo pipefail
cd "$(dirname "$0")/.."
build=$(realpath "${1:-build}")
if grep -q '^TEVO_WINDOW:BOOL=OFF' "$build/CMakeCache.txt" 2>/dev/null; then
  echo "workspace: left out: $build is built without the app's window (TEVO_WINDOW=OFF)"
  exit 0
fi
bench/committed-corpus.sh "$build"
output=$build/bench-work/workspace
mkdir -p "$output"
source tests/app-e2e/session.sh
start_driver
node bench/workspace.mjs "$driver" "$build/cli/tevo" "$work" "$build/bench-tree" "${BENCH_RUNS:-3}"
