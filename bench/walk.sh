#!/usr/bin/env bash
# Times our ignore-aware walk beside git ls-files on a generated tree of 100 000 files, made
# and committed under the build folder the first time. Usage: bench/walk.sh [BUILD_FOLDER],
# with BENCH_RUNS runs (5 by default).
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
"$build/bench/tevo_bench_walk" "$build/bench-walk" "${BENCH_RUNS:-5}"
