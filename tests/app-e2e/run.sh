#!/usr/bin/env bash
# The app end to end: a virtual display, a session bus, WebKit's WebDriver, and the real
# tevo driven through its page: the picker and the native side, then the workspace. Every
# process it starts is stopped by its id, and the whole run is bounded in time.
# Usage: run.sh <tevo executable> <output folder> <stand-in account service>
set -euo pipefail
tevo=$(realpath "$1")
output=$(realpath -m "$2")
account_service=$(realpath "$3")
here=$(dirname "$(realpath "$0")")
mkdir -p "$output"
rm -f "$output"/*.png  # only this run's screenshots
source "$here/session.sh"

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

# A repository to open: a workspace with findings, a binary file and one over 1 MiB, committed,
# then one file modified, one added and one deleted.
export GIT_CONFIG_NOSYSTEM=1 GIT_CONFIG_GLOBAL=$work/.gitconfig
cp -r "$here/../fixtures/every-rule" "$work/shop"
printf '# shop\n' >"$work/shop/README.md"
mkdir "$work/shop/data"
printf '{"png": "\211PNG\r\n\032\n\000\000"}' >"$work/shop/data/blob.json"
head -c 1100000 /dev/zero | tr '\0' 'a' >"$work/shop/data/huge.md"
git -C "$work/shop" init -q -b main
git -C "$work/shop" add -A
git -C "$work/shop" -c user.name=tevo-test -c user.email=test@localhost commit -q -m fixture
printf '// changed\n' >>"$work/shop/alpha/src/lib.rs"
printf 'pub fn added() {}\n' >"$work/shop/beta/src/added.rs"
rm "$work/shop/README.md"

export TEVO_AUTOMATION_PICKED_FOLDER=$work/plain
start_driver

status=0
timeout 120 node "$here/drive.mjs" "$driver" "$tevo" "$output" "$work" || status=1
timeout 120 node "$here/workspace.mjs" "$driver" "$tevo" "$output" "$work" || status=1
timeout 120 node "$here/terminal.mjs" "$driver" "$tevo" "$output" "$work" || status=1
timeout 120 node "$here/onboarding.mjs" "$driver" "$tevo" "$output" "$work" || status=1
timeout 120 node "$here/account.mjs" "$driver" "$tevo" "$output" "$work" "$account_service" || status=1
exit $status
