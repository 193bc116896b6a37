#!/usr/bin/env bash
# The app end to end: a virtual display, a session bus, WebKit's WebDriver, and the real
# tevo driven through its page. Every process it starts is stopped by its id, and the whole
# run is bounded in time. Usage: run.sh <tevo executable> <output folder>
set -euo pipefail
tevo=$(realpath "$1")
output=$(realpath -m "$2")
here=$(dirname "$(realpath "$0")")
mkdir -p "$output"
work=$(mktemp -d)
pids=()
stop() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap stop EXIT

# Folders to ask about: a git folder, a worktree whose .git is a plain file, a missing one;
# and a folder to watch.
mkdir -p "$work/repo/.git" "$work/worktree" "$work/watched"
echo "gitdir: $work/repo/.git/worktrees/w" >"$work/worktree/.git"

display=:$((100 + RANDOM % 800))
Xvfb "$display" -screen 0 1400x1000x24 -nolisten tcp >"$output/xvfb.log" 2>&1 &
pids+=($!)
port=$((20000 + RANDOM % 20000))
export DISPLAY=$display HOME=$work XDG_RUNTIME_DIR=$work
dbus-run-session -- WebKitWebDriver --port="$port" >"$output/driver.log" 2>&1 &
pids+=($!)

for _ in $(seq 100); do
  if (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null; then break; fi
  sleep 0.1
done

timeout 90 node "$here/drive.mjs" "http://127.0.0.1:$port" "$tevo" "$output/app-e2e.png" \
  "$work/repo" "$work/worktree" "$work/missing" "$work/watched"
