#!/usr/bin/env bash
# Times the project tree's listing of the bench corpus, cold and warm, beside git status, and
# a cached score, on a committed copy of the corpus.
# Usage: bench/tree.sh [BUILD_FOLDER], with BENCH_RUNS runs (5 by default).
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
bench/committed-corpus.sh "$build"
"$build/bench/tevo_bench_tree" "$build/bench-tree" "${BENCH_RUNS:-5}"
