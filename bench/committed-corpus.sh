#!/usr/bin/env bash
# Makes the bench corpus into a git repository with one commit, under the build folder, the
# first time: the tree and watch benchmarks run on it. Usage: bench/committed-corpus.sh BUILD_FOLDER
set -euo pipefail
cd "$(dirname "$0")/.."
build=$1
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
