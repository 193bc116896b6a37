#!/usr/bin/env bash
# Holds our parser to syn on the crates of the Debian packages in bench/corpus-crates.txt, read
# where Debian installs them: every file syn parses must parse with ours, in its crate's edition,
# without an error anywhere in its tree, unless rustc's own parser rejects it too (see
# bench/parse-disputes.sh); and no file may take ours more than 5 s. Prints the figures, then
# each failing file (its path in Debian's crate registry and the place of our first error), and
# exits 1 when there is any. Installs the packages that are missing first.
# Usage: bench/corpus-check.sh BUILD_FOLDER (where tevo_bench_parse_check is built)
set -euo pipefail
cd "$(dirname "$0")/.."
[[ $# -eq 1 && -d $1 ]] || { echo "usage: bench/corpus-check.sh BUILD_FOLDER" >&2; exit 2; }
build=$(cd "$1" && pwd)
sources=$PWD
registry=/usr/share/cargo/registry
work=$build/corpus-check
ours=$build/bench/tevo_bench_parse_check
slow_limit=5
if [[ ! -x $ours ]]; then
  echo "corpus-check: $ours is missing; build the target tevo_bench_parse_check first (make corpus-check does)" >&2
  exit 2
fi

mapfile -t packages < <(grep -v -e '^#' -e '^[[:space:]]*$' bench/corpus-crates.txt)
# One query for all: dpkg reads its whole database on each call, a few tenths of a second.
mapfile -t missing < <(comm -23 <(printf '%s\n' "${packages[@]}" | sort) \
  <(dpkg-query -W -f='${Package} ${db:Status-Abbrev}\n' "${packages[@]}" 2>/dev/null | awk '$2 == "ii" { print $1 }' | sort))
started=$SECONDS
if ((${#missing[@]})); then
  # An install that would take a package away (libcurl4-gnutls-dev replacing the build's
  # libcurl4-openssl-dev) is refused before anything is installed.
  if ! plan=$(apt-get -s install --no-install-recommends "${missing[@]}" 2>&1); then
    echo "corpus-check: apt cannot plan the install of bench/corpus-crates.txt (apt-get update may help):" >&2
    grep '^E:' <<<"$plan" >&2 || true
    exit 2
  fi
  if removed=$(grep '^Remv' <<<"$plan"); then
    echo "corpus-check: installing bench/corpus-crates.txt would remove packages; take out the crates that need:" >&2
    echo "$removed" >&2
    exit 2
  fi
  scripts/apt-install.sh "${missing[@]}"
fi
install_seconds=$((SECONDS - started))
syn=$(bench/syn-anchor.sh "$build/bench-work")

# Each package installs one crate folder, named with its version; `dpkg -L` lists the packages'
# files in the order asked, a blank line between two.
mapfile -t folders < <(dpkg -L "${packages[@]}" | awk -v registry="$registry/" 'BEGIN { RS = "" }
  { folder = "-"; count = split($0, lines, "\n")
    for (i = 1; i <= count && folder == "-"; i++) {
      name = substr(lines[i], length(registry) + 1)
      if (index(lines[i], registry) == 1 && name != "" && name !~ /\//) folder = name
    }
    print folder }')
for i in "${!packages[@]}"; do
  if [[ ${folders[i]:--} == - ]]; then
    echo "corpus-check: ${packages[i]} has no folder under $registry" >&2
    exit 2
  fi
done

# Run from the registry, so that every path printed is relative to it.
mkdir -p "$work"
cd "$registry"
echo "corpus-check: syn on ${#folders[@]} crates" >&2
syn_line=$("$syn" "${folders[@]}" 2>"$work/syn-failures.txt")
echo "corpus-check: our parser on the same files" >&2
if ! our_lines=$("$ours" --times "$work/times.txt" "${folders[@]}" 2>"$work/our-failures.txt"); then
  tail -n 1 "$work/our-failures.txt" >&2
  echo "corpus-check: FAILED: our parser hung on the file above" >&2
  exit 1
fi
"$sources/bench/parse-disputes.sh" "$work/syn-failures.txt" "$work/our-failures.txt" "$work/rustc-agrees.txt" \
  >"$work/only-ours.txt"
cd "$sources"

# Each measuring program prints "files N bytes B failures F seconds S" ("slowest S PATH" after).
field() { awk -v name="$1" '{ for (i = 1; i < NF; i += 2) if ($i == name) print $(i + 1) }'; }
grouped() { sed ':a; s/\B[0-9]\{3\}\>/ &/; ta' <<<"$1"; }  # 5012 -> 5 012
megabytes=$(awk -v b="$(field bytes <<<"$our_lines")" 'BEGIN { printf "%.1f", b / 1e6 }')
slowest=$(grep '^slowest ' <<<"$our_lines" || true)
sort -g -r "$work/times.txt" | awk -v limit="$slow_limit" '$1 > limit' >"$work/slow.txt"

echo "corpus: ${#folders[@]} crates, $(grouped "$(field files <<<"$our_lines")") files, $megabytes MB of .rs" \
  "(syn read $(grouped "$(field files <<<"$syn_line")"))"
echo "install: ${install_seconds} s for what was missing"
echo "syn: $(field seconds <<<"$syn_line") s, fails $(field failures <<<"$syn_line") files"
echo "ours: $(field seconds <<<"$our_lines") s, fails $(field failures <<<"$our_lines") files" \
  "(all listed in $work/our-failures.txt)"
echo "slowest with ours: $(cut -d ' ' -f 2 <<<"$slowest") s, $(cut -d ' ' -f 3- <<<"$slowest")"

if [[ -s $work/rustc-agrees.txt ]]; then
  echo "corpus-check: files syn parses but rustc's parser rejects as we do (not failures):"
  cat "$work/rustc-agrees.txt"
fi
failed=0
if [[ -s $work/only-ours.txt ]]; then
  echo "corpus-check: $(wc -l <"$work/only-ours.txt") files syn parses have an error with our parser (first error):"
  cat "$work/only-ours.txt"
  failed=1
else
  echo "corpus-check: every file syn and rustc parse, our parser parses without an error"
fi
if [[ -s $work/slow.txt ]]; then
  echo "corpus-check: files that took our parser more than $slow_limit s:"
  cat "$work/slow.txt"
  failed=1
fi
if ((failed)); then
  echo "corpus-check: FAILED (the lists are in $work/)" >&2
  exit 1
fi
