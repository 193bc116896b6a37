# Sourced by the end-to-end run and the workspace benchmark, with $output set to a folder for
# logs. Makes a home folder, $work, for the app; start_driver then starts a virtual display, a
# private session bus and WebKit's WebDriver and sets $driver to the driver's address. On exit
# every process it started is stopped by its id and the home folder removed.
# A stand-in browser, the desktop's https handler and BROWSER, records what it is asked to
# open in "$work/opened.txt", so no real browser ever starts.
work=$(mktemp -d)
pids=()
stop_session() {
  # Each process was started as the leader of a group of its own: the group goes, with the
  # bus, the keyring and the driver's children.
  for pid in "${pids[@]}"; do kill -- "-$pid" 2>/dev/null || true; done
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap stop_session EXIT

start_driver() {
  local here
  here=$(dirname "${BASH_SOURCE[0]}")
  mkdir -p "$work/.local/share/applications" "$work/.config"
  printf '#!/usr/bin/env bash\nwork=%q\n' "$work" >"$work/browser.sh"
  cat >>"$work/browser.sh" <<'BROWSER'
printf '%s\n' "$1" >>"$work/opened.txt"
# Asked to, it finishes a sign-in as the account service's page would: it sends the browser
# back to the app's loopback with the state it was given and a code.
if [[ -e $work/browser-signs-in && $1 == */auth/desktop\?* ]]; then
  port='' state=''
  IFS='&' read -ra pairs <<<"${1#*\?}"
  for pair in "${pairs[@]}"; do
    case $pair in port=*) port=${pair#port=} ;; state=*) state=${pair#state=} ;; esac
  done
  exec 3<>"/dev/tcp/127.0.0.1/$port"
  code=0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef
  printf 'GET /callback?state=%s&code=%s HTTP/1.1\r\nHost: 127.0.0.1:%s\r\n\r\n' "$state" "$code" "$port" >&3
  cat <&3 >/dev/null
fi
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

  local display=:$((100 + RANDOM % 800))
  setsid Xvfb "$display" -screen 0 1400x1000x24 -nolisten tcp >"$output/xvfb.log" 2>&1 &
  pids+=($!)
  local port=$((20000 + RANDOM % 20000))
  # Agent programs a test puts in $work/agents are found on the search path.
  mkdir -p "$work/agents"
  export PATH=$work/agents:$PATH
  export DISPLAY=$display HOME=$work XDG_RUNTIME_DIR=$work XDG_CONFIG_HOME=$work/.config \
    XDG_DATA_HOME=$work/.local/share BROWSER=$work/browser.sh SHELL=/bin/bash
  # A private session bus that starts nothing on demand (no portal of this machine), with a
  # keyring of the test's own for the account's session.
  setsid "$here/../support/private-bus.sh" --keyring WebKitWebDriver --port="$port" >"$output/driver.log" 2>&1 &
  pids+=($!)
  for _ in $(seq 100); do
    if (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null; then break; fi
    sleep 0.1
  done
  driver=http://127.0.0.1:$port
}
