#!/usr/bin/env bash
# Times starting a watch of the bench corpus and the event after a burst of writes, on a
# committed copy of the corpus. Usage: bench/watch.sh [BUILD_FOLDER], with BENCH_RUNS runs
# (5 by default).
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
bench/committed-corpus.sh "$build"
"$build/bench/tevo_bench_watch" "$build/bench-tree" "${BENCH_RUNS:-5}"
