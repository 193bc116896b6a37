#!/usr/bin/env bash
# Measures tevo's whole scan beside five anchors on the same corpus, run for run side by
# side, and prints one table: syn's parse (the usual Rust parser), our parser alone, our lexer
# alone, tree-sitter's parse behind the same syntax layer, and reading every file. Then checks
# our parser against the others: the same fact stream as with tree-sitter, and every file syn
# parses parsed without an error.
# Usage: bench/bench.sh [BUILD_FOLDER], with BENCH_RUNS runs (3 by default).
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
runs=${BENCH_RUNS:-3}
corpus=$build/bench-corpus
work=$build/bench-work
tevo=$build/cli/tevo
ours=$build/bench/tevo_bench_parse

scripts/apt-install.sh time
bench/corpus.sh "$corpus"
syn=$(bench/syn-anchor.sh "$work")

# Each measuring program prints "files N bytes B failures F seconds S".
field() { awk -v name="$1" '{ for (i = 1; i < NF; i += 2) if ($i == name) print $(i + 1) }'; }

scan_seconds=() scan_kb=() syn_seconds=() parse_seconds=() own_seconds=() lex_seconds=() read_seconds=()
"$ours" read "$corpus" >/dev/null  # warm the page cache first
for ((run = 1; run <= runs; run++)); do
  echo "bench: run $run of $runs" >&2
  # Exit 1 only says a score is below its minimum; 2 is a failure.
  status=0
  /usr/bin/time -f '%e %M' -o "$work/time.txt" "$tevo" score --json "$corpus" >/dev/null || status=$?
  if ((status > 1)); then echo "bench: tevo score failed ($status)" >&2; exit 1; fi
  # time puts a "Command exited with non-zero status" line first when the exit is not 0.
  read -r seconds kb < <(tail -n 1 "$work/time.txt")
  scan_seconds+=("$seconds") scan_kb+=("$kb")

  syn_line=$("$syn" "$corpus" 2>"$work/syn-failures.txt")
  syn_seconds+=("$(field seconds <<<"$syn_line")")
  parse_line=$("$ours" parse "$corpus" 2>"$work/tevo-failures.txt")
  parse_seconds+=("$(field seconds <<<"$parse_line")")
  own_line=$("$ours" parse-own "$corpus" 2>"$work/own-failures.txt")
  own_seconds+=("$(field seconds <<<"$own_line")")
  lex_line=$("$ours" lex "$corpus")
  lex_seconds+=("$(field seconds <<<"$lex_line")")
  read_line=$("$ours" read "$corpus")
  read_seconds+=("$(field seconds <<<"$read_line")")
done

# Our parser once more, each file in its crate's edition, counting any error in its tree.
if ! check_line=$("$build/bench/tevo_bench_parse_check" "$corpus" 2>"$work/own-errors.txt"); then
  tail -n 1 "$work/own-errors.txt" >&2
  echo "bench: our parser hung on the file above" >&2
  exit 1
fi

# min and median of a list of numbers, as "MIN MEDIAN".
stats() {
  printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 }
    END { print v[1], (NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2) }'
}
max() { printf '%s\n' "$@" | sort -g | tail -n 1; }
grouped() { sed ':a; s/\B[0-9]\{3\}\>/ &/; ta' <<<"$1"; }  # 5012 -> 5 012
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf (a / b < 10 ? "%.2f" : "%.1f"), a / b }'; }
row() { awk -v name="$1" -v min="$2" -v median="$3" -v rest="${4:-}" \
  'BEGIN { line = sprintf("%-22s %-9s %-9s %s", name, sprintf("%.2f s", min), sprintf("%.2f s", median), rest)
           sub(/ +$/, "", line); print line }'; }

read -r scan_min scan_median < <(stats "${scan_seconds[@]}")
read -r syn_min syn_median < <(stats "${syn_seconds[@]}")
read -r parse_min parse_median < <(stats "${parse_seconds[@]}")
read -r own_min own_median < <(stats "${own_seconds[@]}")
read -r lex_min lex_median < <(stats "${lex_seconds[@]}")
read -r read_min read_median < <(stats "${read_seconds[@]}")
crates=$(find "$corpus/crates" -mindepth 1 -maxdepth 1 -type d | wc -l)
files=$(field files <<<"$parse_line")
megabytes=$(awk -v b="$(field bytes <<<"$parse_line")" 'BEGIN { printf "%.1f", b / 1e6 }')
rss=$(awk -v kb="$(max "${scan_kb[@]}")" 'BEGIN { printf "%.0f MB", kb * 1024 / 1e6 }')

echo "corpus: $crates crates, $(grouped "$files") files, $megabytes MB of .rs; $runs runs each"
printf '%-22s %-9s %-9s %s\n' "" min median "peak RSS"
row "tevo score --json" "$scan_min" "$scan_median" "$rss"
row "syn parse (anchor)" "$syn_min" "$syn_median"
row "our parser alone" "$own_min" "$own_median"
row "our lexer alone" "$lex_min" "$lex_median"
row "tree-sitter parse" "$parse_min" "$parse_median"
row "read every file" "$read_min" "$read_median"
printf '%-22s %s\n' "scan / syn parse" "$(ratio "$scan_min" "$syn_min")"
printf '%-22s %s\n' "scan / our parser" "$(ratio "$scan_min" "$own_min")"
printf '%-22s %s\n' "scan / read" "$(ratio "$scan_min" "$read_min")"
printf '%-22s %s\n' "syn parse / our parser" "$(ratio "$syn_min" "$own_min")"
printf '%-22s %s\n' "syn / our lexer" "$(ratio "$syn_min" "$lex_min")"
printf '%-22s %s\n' "tree-sitter / ours" "$(ratio "$parse_min" "$own_min")"
echo "ratios of the minimums; files that failed to parse (listed in $work/):" \
  "syn $(field failures <<<"$syn_line"), ours $(field failures <<<"$check_line")," \
  "tree-sitter $(field failures <<<"$parse_line")"

# Our parser against the others. A file syn parses must parse with ours, in its crate's edition,
# without an error anywhere in its tree, unless rustc's parser rejects it too; the fact stream
# must be the one tree-sitter gives, but in files tree-sitter itself misreads.
checks_failed=0
only_ours=$(bench/parse-disputes.sh "$work/syn-failures.txt" "$work/own-errors.txt" "$work/rustc-agrees.txt" "$corpus/")
if [[ -n $only_ours ]]; then
  echo "check: files syn parses and our parser reads with an error (first error):"
  echo "$only_ours"
  checks_failed=1
else
  echo "check: every file syn parses, our parser parses without an error"
fi
if [[ -s $work/rustc-agrees.txt ]]; then
  echo "check: $(wc -l <"$work/rustc-agrees.txt") files syn parses but rustc's parser rejects as ours does" \
    "(in $work/rustc-agrees.txt)"
fi
trees_line=$("$build/bench/tevo_bench_parse_compare" "$corpus/crates" 0 2>"$work/tree-differences.txt")
echo "check: trees the same as tree-sitter's in $(field same <<<"$trees_line") of $(field files <<<"$trees_line")" \
  "files it reads without an error (differences in $work/tree-differences.txt)"
if ! facts_line=$("$build/bench/tevo_bench_parse_facts" "$corpus" 2>"$work/fact-differences.txt"); then
  checks_failed=1
fi
echo "check: fact stream with our parser: $facts_line (in $work/fact-differences.txt)"
bench/walk.sh "$build"
bench/tree.sh "$build"
bench/watch.sh "$build"
bench/workspace.sh "$build"
bench/rescan.sh "$build"
if ((checks_failed)); then
  echo "bench: our parser failed a check above" >&2
  exit 1
fi
