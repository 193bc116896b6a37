#!/usr/bin/env bash
# Installs what the build and the tests need and is missing, and nothing else.
# Debian packages come from apt; npm packages from the committed lock files with `npm ci`.
set -euo pipefail
cd "$(dirname "$0")/.."

# Debian packages the build and the tests need.
packages=(
  cmake ninja-build g++ make pkg-config
  libgtest-dev libgmock-dev
  libfmt-dev nlohmann-json3-dev libtomlplusplus-dev libtree-sitter-dev
  libgtk-3-dev libwebkit2gtk-4.1-dev libjemalloc-dev libssl-dev libcurl4-openssl-dev libsecret-1-dev
  # ps: the command line of the agent running in a terminal.
  procps
  # Real crates' sources, read in place by the test that both parsers give the same facts.
  librust-syn-dev librust-serde-dev librust-regex-syntax-dev
  # The app's end-to-end test: a virtual display, a session bus and WebKit's WebDriver; a
  # Secret Service for the keychain's tests.
  xvfb xauth dbus webkit2gtk-driver gnome-keyring
  # The SARIF validator's test: the validator is a .NET program, which loads ICU at run time.
  libicu72
)

scripts/apt-install.sh "${packages[@]}"

# npm packages, one folder per committed lock file. Node and npm come with the machine:
# Debian's npm conflicts with it and Debian's Node is too old, so never install them with apt.
locks=()
for lock in third_party/*/package-lock.json web/package-lock.json tests/*/package-lock.json; do
  [[ -f $lock ]] && locks+=("$lock")
done
if ((${#locks[@]})); then
  for tool in node npm; do
    if ! command -v "$tool" >/dev/null; then
      echo "bootstrap: $tool is missing; install Node.js 20 with npm, then run this again." >&2
      exit 1
    fi
  done
  for lock in "${locks[@]}"; do
    folder=$(dirname "$lock")
    stamp="$folder/node_modules/.tevo-lock-sha256"
    hash=$(sha256sum "$lock" | cut -d' ' -f1)
    if [[ -f $stamp && $(cat "$stamp") == "$hash" ]]; then continue; fi
    echo "bootstrap: npm ci in $folder"
    # Vendored C sources need no install scripts; the page's tools may.
    flags=(--no-audit --no-fund)
    if [[ $folder == third_party/* ]]; then flags+=(--ignore-scripts); fi
    (cd "$folder" && npm ci "${flags[@]}")
    echo "$hash" >"$stamp"
  done
fi
