#!/usr/bin/env bash
# `tevo score --watch`: the summary at start, again after an edit with only the edited file
# parsed, a file that cannot be read said without ending the watch, and exit 0 on SIGINT.
# Usage: watch_test.sh TEVO FIXTURE
set -euo pipefail
tevo=$1
fixture=$2
work=$(mktemp -d)
trap 'kill "$watcher" 2>/dev/null || true; rm -rf "$work"' EXIT
export HOME=$work/home XDG_CONFIG_HOME=$work/home/.config GIT_CONFIG_NOSYSTEM=1 GIT_CONFIG_GLOBAL=$work/gitconfig
mkdir -p "$HOME"
cp -r "$fixture" "$work/repo"

"$tevo" score --watch "$work/repo" >"$work/out" 2>"$work/err" &
watcher=$!

# Waits up to 20 s for the output to hold COUNT summary lines.
summaries() {
  for _ in $(seq 200); do
    (($(grep -c ' findings · ' "$work/out" || true) >= $1)) && return 0
    sleep 0.1
  done
  echo "watch_test: expected $1 summaries, got:" >&2
  cat "$work/out" "$work/err" >&2
  exit 1
}

summaries 1
grep -q '^security ' "$work/out"
grep -q '(4 parsed)' "$work/out"
printf 'pub fn added() {\n    std::process::Command::new("bash");\n}\n' >>"$work/repo/shared-util/src/lib.rs"
summaries 2
[[ $(grep ' findings · ' "$work/out" | tail -n 1) == *'(1 parsed)'* ]]

printf '[workspace\n' >"$work/repo/Cargo.toml"
for _ in $(seq 200); do grep -q 'cargo metadata' "$work/err" && break; sleep 0.1; done
grep -q 'cargo metadata' "$work/err" || { cat "$work/err" >&2; exit 1; }

kill -INT "$watcher"
status=0
wait "$watcher" || status=$?
[[ $status == 0 ]] || { echo "watch_test: exit status $status" >&2; exit 1; }
echo "watch_test: passed"
