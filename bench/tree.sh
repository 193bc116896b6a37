#!/usr/bin/env bash
# Times the project tree's listing of the bench corpus, cold and warm, beside git status, and
# a cached score. The corpus is copied and committed under the build folder the first time.
# Usage: bench/tree.sh [BUILD_FOLDER], with BENCH_RUNS runs (5 by default).
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
repo=$build/bench-tree
bench/corpus.sh "$build/bench-corpus"
if [[ ! -d $repo/.git ]]; then
  rm -rf "$repo"
  cp -r "$build/bench-corpus" "$repo"
  export GIT_CONFIG_NOSYSTEM=1 GIT_CONFIG_GLOBAL=/dev/null
  git -C "$repo" init -q -b main
  git -C "$repo" add -A
  git -C "$repo" -c user.name=bench -c user.email=bench@localhost commit -q -m corpus
fi
"$build/bench/tevo_bench_tree" "$repo" "${BENCH_RUNS:-5}"
