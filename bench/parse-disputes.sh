#!/usr/bin/env bash
# The files syn parses and our parser reads with an error, each judged by rustc's own parser in
# the file's edition: Debian's rustc, stopped after parsing (`-Z parse-only`, which
# RUSTC_BOOTSTRAP lets a stable compiler take). syn 1 lets some text through that is not Rust (an
# attribute's `#[name = ]`, whose tokens it keeps unread); where rustc rejects the file too, our
# error is right. Prints each line of OUR_FAILURES ("PATH:LINE:COLUMN: edition E: ...", from
# tevo_bench_parse_check) whose file SYN_FAILURES ("PATH: ERROR" lines of the syn anchor) does
# not name and rustc parses, PREFIX taken off the path; the lines whose file rustc rejects go to
# AGREED. Paths are read from the current folder.
# Usage: bench/parse-disputes.sh SYN_FAILURES OUR_FAILURES AGREED [PREFIX]
set -euo pipefail
usage="usage: bench/parse-disputes.sh SYN_FAILURES OUR_FAILURES AGREED [PREFIX]"
syn_failures=${1:?$usage} our_failures=${2:?$usage} agreed=${3:?$usage} prefix=${4:-}

: >"$agreed"
awk 'FILENAME == ARGV[1] { path = $0; sub(/: .*/, "", path); syn_fails[path] = 1; next }
     { path = $0; sub(/:[0-9]+:[0-9]+: edition .*/, "", path); if (!(path in syn_fails)) print }
    ' "$syn_failures" "$our_failures" |
  while IFS= read -r line; do
    shown=${line#"$prefix"}
    [[ $line =~ ^(.*):[0-9]+:[0-9]+:\ edition\ ([0-9]+):\  ]] || { echo "$shown"; continue; }
    path=${BASH_REMATCH[1]} edition=${BASH_REMATCH[2]}
    # Exit 1 is rustc's syntax error; a file it cannot judge stays a failure, as does a 2024 one:
    # Debian 12's rustc knows no edition past 2021.
    status=2
    if [[ $edition != 2024 ]]; then
      status=0
      RUSTC_BOOTSTRAP=1 timeout 60 /usr/bin/rustc -Z parse-only --edition "$edition" "$path" >/dev/null 2>&1 || status=$?
    fi
    if ((status == 1)); then echo "$shown" >>"$agreed"; else echo "$shown"; fi
  done
