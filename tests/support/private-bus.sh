#!/usr/bin/env bash
# Runs a command on a private D-Bus session bus that starts no service on demand, so nothing of
# this machine's desktop (a keyring, a portal) joins in. With --home the command gets a home and
# runtime folder of its own; with --keyring a GNOME keyring (the Secret Service) is started on
# the bus first, its login keyring unlocked with an empty password, and stopped after.
# Usage: private-bus.sh [--home] [--keyring] COMMAND [ARGS...]
set -euo pipefail
if [[ ${1:-} == --inside ]]; then
  shift
  keyring=$1
  shift
  daemon=
  if [[ $keyring == yes ]]; then
    # An empty line is the empty password; with no line at all no login keyring is made.
    printf '\n' | gnome-keyring-daemon --foreground --unlock --components=secrets >/dev/null 2>&1 &
    daemon=$!
    for _ in $(seq 100); do
      if dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
        org.freedesktop.DBus.NameHasOwner string:org.freedesktop.secrets 2>/dev/null | grep -q 'boolean true'; then
        break
      fi
      sleep 0.1
    done
  fi
  status=0
  "$@" || status=$?
  if [[ -n $daemon ]]; then kill "$daemon" 2>/dev/null || true; wait "$daemon" 2>/dev/null || true; fi
  exit "$status"
fi

home=no keyring=no
while [[ ${1:-} == --home || ${1:-} == --keyring ]]; do
  [[ $1 == --home ]] && home=yes
  [[ $1 == --keyring ]] && keyring=yes
  shift
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/bus"
cat >"$work/bus.conf" <<CONF
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:dir=$work/bus</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
CONF
if [[ $home == yes ]]; then
  mkdir -p "$work/home" "$work/runtime"
  chmod 700 "$work/runtime"
  export HOME=$work/home XDG_RUNTIME_DIR=$work/runtime XDG_CONFIG_HOME=$work/home/.config \
    XDG_DATA_HOME=$work/home/.local/share
fi
status=0
dbus-run-session --config-file="$work/bus.conf" -- "$0" --inside "$keyring" "$@" || status=$?
exit "$status"
