#!/usr/bin/env bash
# Times a scan after a one-file edit with the reads of the scan before it kept, beside a full
# scan, on a copy of the bench corpus made for it.
# Usage: bench/rescan.sh [BUILD_FOLDER], with BENCH_RUNS runs (5 by default).
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
copy=$build/bench-rescan
bench/corpus.sh "$build/bench-corpus"
rm -rf "$copy"
cp -r "$build/bench-corpus" "$copy"
"$build/bench/tevo_bench_rescan" "$copy" crates/serde_json-1.0.87/src/de.rs "${BENCH_RUNS:-5}"
