#!/usr/bin/env bash
# Runs the fuzz targets built in the folder given (build-fuzz by default) one after another,
# each for FUZZ_SECONDS (60 by default) in one process at low priority; FUZZ_TARGETS names
# some of them (all by default). Each corpus grows in <build>/fuzz-corpus/<target>, starting
# from seeds made from tests/fixtures; a crash leaves its input in <build>/fuzz-crashes/<target>/
# and the run goes on with the next target, then fails. Logs are in <build>/fuzz-logs/.
set -euo pipefail
cd "$(dirname "$0")/.."
# Absolute paths: a target may change its working directory.
build=$(cd "${1:-build-fuzz}" && pwd)
seconds=${FUZZ_SECONDS:-60}
all="facts rule_file manifest extract extract_fixtures parser mcp usage_files loopback_request"
read -ra targets <<<"${FUZZ_TARGETS:-$all}"

# The seed folder of `target` filled afresh: fixture files as they are, and for manifests each
# fixture workspace as one input (its root manifest, then NUL, path, NUL, text for each other file).
seed() {
  local target=$1 folder=$2 workspace file
  rm -rf "$folder" && mkdir -p "$folder"
  case $target in
    facts) cp tests/fixtures/*.ndjson "$folder/" ;;
    rule_file)
      for file in $(find tests/fixtures -name tevo.json); do cp "$file" "$folder/$(echo "$file" | tr / _)"; done
      cp fuzz/seeds/rule_file/* "$folder/" ;;
    manifest)
      for workspace in tests/fixtures/*/; do
        {
          cat "$workspace/Cargo.toml"
          (cd "$workspace" && find . -mindepth 2 \( -name Cargo.toml -o -name '*.rs' \) | sort) | while read -r file; do
            printf '\0%s\0' "${file#./}"
            if [[ $file == *.toml ]]; then cat "$workspace/$file"; fi
          done
        } >"$folder/$(basename "$workspace").input"
      done ;;
    extract) cp fuzz/seeds/extract/* "$folder/" ;;
    extract_fixtures | parser)
      for file in $(find tests/fixtures -name '*.rs'); do cp "$file" "$folder/$(echo "$file" | tr / _)"; done
      if [[ $target == parser ]]; then cp fuzz/seeds/parser/* "$folder/"; fi ;;
    mcp) cp fuzz/seeds/mcp/* "$folder/" ;;
    usage_files) cp fuzz/seeds/usage_files/* "$folder/" ;;
    loopback_request) cp fuzz/seeds/loopback_request/* "$folder/" ;;
    *) echo "fuzz: no target named $target (there are: $all)" >&2; exit 2 ;;
  esac
}

dictionary() {
  case $1 in
    manifest) echo "$PWD/fuzz/dict/toml.dict" ;;
    extract | extract_fixtures | parser) echo "$PWD/fuzz/dict/rust.dict" ;;
    *) echo "$PWD/fuzz/dict/json.dict" ;;
  esac
}

failed=()
summary=()
for target in "${targets[@]}"; do
  corpus="$build/fuzz-corpus/$target" seeds="$build/fuzz-seeds/$target" crashes="$build/fuzz-crashes/$target"
  log="$build/fuzz-logs/$target.log"
  seed "$target" "$seeds"
  mkdir -p "$corpus" "$crashes" "$(dirname "$log")"
  echo "fuzz: $target for ${seconds} s"
  status=0
  ASAN_OPTIONS=abort_on_error=1:detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    nice -n 10 "$build/fuzz/fuzz_$target" -max_total_time="$seconds" -timeout=60 -print_final_stats=1 \
    -dict="$(dictionary "$target")" -artifact_prefix="$crashes/" "$corpus" "$seeds" >"$log" 2>&1 || status=$?
  runs=$(grep -o '^stat::number_of_executed_units: *[0-9]*' "$log" | grep -o '[0-9]*$' || true)
  coverage=$(grep -oE 'cov: [0-9]+ ft: [0-9]+' "$log" | tail -n 1 || true)
  summary+=("$(printf '%-17s %10s runs  %s' "$target" "${runs:-?}" "${coverage:-no coverage line}")")
  if ((status != 0)); then
    failed+=("$target")
    tail -n 40 "$log" >&2
  fi
done

printf '%s\n' "${summary[@]}"
if ((${#failed[@]})); then
  echo "fuzz: ${failed[*]} failed; the inputs are in $build/fuzz-crashes/, the logs in $build/fuzz-logs/" >&2
  exit 1
fi
