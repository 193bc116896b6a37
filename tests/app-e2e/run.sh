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
mkdir -p "$work/repo/.git" "$work/worktree" "$work/watched" "$work/plain"
echo "gitdir: $work/repo/.git/worktrees/w" >"$work/worktree/.git"

# Three recent repositories, opened 5 minutes, 2 hours and 3 days ago, with their scores.
mkdir -p "$work/.config/tevo" "$work/alpha" "$work/beta" "$work/gamma"
now=$(date +%s)
scores='{"security": 92, "containment": 71, "quality": 55, "modularity": 80, "legibility": 60}'
cat >"$work/.config/tevo/recent.json" <<RECENT
[{"path": "$work/alpha", "at": $((now - 300)), "name": "alpha", "scores": $scores},
 {"path": "$work/beta", "at": $((now - 7200)), "name": "beta", "scores": $scores},
 {"path": "$work/gamma", "at": $((now - 3 * 86400)), "name": "gamma", "scores": $scores}]
RECENT

# A stand-in browser: the desktop's https handler and BROWSER record what they are asked to
# open, so no real browser ever starts.
mkdir -p "$work/.local/share/applications"
cat >"$work/browser.sh" <<BROWSER
#!/bin/sh
printf '%s\n' "\$1" >>"$work/opened.txt"
BROWSER
chmod +x "$work/browser.sh"
cat >"$work/.local/share/applications/tevo-test-browser.desktop" <<DESKTOP
[Desktop Entry]
Type=Application
Name=Test browser
Exec=$work/browser.sh %u
MimeType=x-scheme-handler/http;x-scheme-handler/https;
NoDisplay=true
DESKTOP
printf '[Default Applications]\nx-scheme-handler/https=tevo-test-browser.desktop\nx-scheme-handler/http=tevo-test-browser.desktop\n' \
  >"$work/.config/mimeapps.list"

display=:$((100 + RANDOM % 800))
Xvfb "$display" -screen 0 1400x1000x24 -nolisten tcp >"$output/xvfb.log" 2>&1 &
pids+=($!)
port=$((20000 + RANDOM % 20000))
export DISPLAY=$display HOME=$work XDG_RUNTIME_DIR=$work XDG_CONFIG_HOME=$work/.config \
  XDG_DATA_HOME=$work/.local/share BROWSER=$work/browser.sh SHELL=/bin/bash \
  TEVO_AUTOMATION_PICKED_FOLDER=$work/plain
# A private session bus that starts nothing on demand: no keyring, no portal of this machine.
"$here/../support/private-bus.sh" WebKitWebDriver --port="$port" >"$output/driver.log" 2>&1 &
pids+=($!)

for _ in $(seq 100); do
  if (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null; then break; fi
  sleep 0.1
done

timeout 120 node "$here/drive.mjs" "http://127.0.0.1:$port" "$tevo" "$output" "$work"
