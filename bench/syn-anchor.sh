#!/usr/bin/env bash
# Builds the syn anchor (bench/anchors/syn-parse) offline with Debian's cargo and rustc against
# Debian's crate registry, from a copy under WORK_FOLDER so that cargo's lock and output stay out
# of the sources, and prints the program's path. Installs what the build needs when missing.
# Usage: bench/syn-anchor.sh WORK_FOLDER
set -euo pipefail
cd "$(dirname "$0")/.."
work=${1:?usage: bench/syn-anchor.sh WORK_FOLDER}

scripts/apt-install.sh cargo rustc librust-syn-dev

mkdir -p "$work/cargo-home" "$work/syn-parse"
cat >"$work/cargo-home/config.toml" <<'TOML'
[source.crates-io]
replace-with = "debian"

[source.debian]
directory = "/usr/share/cargo/registry"

[net]
offline = true
TOML
cp -r --preserve=timestamps bench/anchors/syn-parse/. "$work/syn-parse/"
if ! CARGO_HOME=$work/cargo-home RUSTC=/usr/bin/rustc /usr/bin/cargo build --release --offline --quiet \
  --manifest-path "$work/syn-parse/Cargo.toml" --target-dir "$work/syn-target" >&2; then
  echo "bench: the syn anchor could not be built with Debian's cargo (see above)" >&2
  exit 1
fi
echo "$work/syn-target/release/syn-parse"
