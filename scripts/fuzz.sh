#!/usr/bin/env bash
# Builds the fuzz targets (fuzz preset: clang, libFuzzer, address and undefined-behaviour
# sanitizers) and runs each one for MINUTES minutes (fractions allowed), FUZZ_JOBS at a time
# (default 2). Seeds: the content folder, fuzz/seeds/ and every saved case in fuzz/cases/.
# Corpora grow in build/fuzz/corpus/<target>/, logs go to build/fuzz/logs/, a finding is saved
# in build/fuzz/findings/<target>/ and fails the run: copy it to fuzz/cases/<target>/ once it
# is fixed, and the normal tests replay it from then on.
# Usage: scripts/fuzz.sh MINUTES [TARGET...]
#        (scene template input_script store board replay board_api)
set -euo pipefail
cd "$(dirname "$0")/.."
minutes=${1:?usage: scripts/fuzz.sh MINUTES [TARGET...]}
shift
seconds=$(awk -v m="$minutes" 'BEGIN { s = int(m * 60); print (s < 1 ? 1 : s) }')
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(scene template input_script store board replay board_api)
jobs=${FUZZ_JOBS:-2}

bash scripts/deps.sh
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j "${JOBS:-$(nproc 2>/dev/null || echo 2)}"

out=build/fuzz
mkdir -p "$out/logs"

# The dictionary of the content's own words: every quoted name and key in the scenes and
# templates (behaviour types, fields, templates, pictures, sounds, tags), plus JSON punctuation.
dict="$out/content.dict"
{
  printf '"%s"\n' '{' '}' '[' ']' ':' ',' 'true' 'false' 'null' '//' '/*' '*/' '#'
  grep -ohE '"[^"\\]{1,60}"' content/scenes/*.json content/templates/*.json | sort -u
} >"$dict"

seeds_of() {
  case "$1" in
    scene) echo content/scenes ;;
    template) echo content/templates ;;
  esac
  local d
  for d in "fuzz/seeds/$1" "fuzz/cases/$1"; do [ -d "$d" ] && echo "$d"; done
  return 0
}
# The largest input each target is given: the size limit of the files it reads, so damage only
# a large file can hold (a value nested 150,000 levels deep is 300 KB) is within reach, where
# libFuzzer would otherwise stop at 4 KB. Saved files are refused over 1 MB (one byte past it
# reaches the refusal); a replay's description line, where its nesting is, stays far below
# the 8 MB of a whole replay; scenes and templates are tens of KB.
max_len_of() {
  case "$1" in
    store | board) echo 1048577 ;;
    replay | scene | template) echo 1048576 ;;
    input_script) echo 65536 ;;
    # the server's bodies: JSON up to 16 KB (one byte past it reaches the refusal), replays
    board_api) echo 1048576 ;;
  esac
}
dict_of() {
  case "$1" in
    scene | template) echo "$dict" ;;
    input_script) echo fuzz/input_script.dict ;;
    replay) echo fuzz/replay.dict ;;
    *) echo fuzz/json.dict ;;
  esac
}

# The store and board files are written (and flushed) on every input: keep them in memory.
[ -n "${TMPDIR:-}" ] || [ ! -d /dev/shm ] || export TMPDIR=/dev/shm
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=0}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
symbolizer=$(command -v llvm-symbolizer || command -v llvm-symbolizer-14 || true)
[ -z "$symbolizer" ] || export ASAN_SYMBOLIZER_PATH="$symbolizer"

run_one() {
  local t=$1
  local rc corpus="$out/corpus/$t" findings="$out/findings/$t"
  mkdir -p "$corpus" "$findings"
  mapfile -t seeds < <(seeds_of "$t")
  "$out/fuzz/fuzz_$t" "$corpus" "${seeds[@]}" -dict="$(dict_of "$t")" \
    -max_len="$(max_len_of "$t")" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
    -print_final_stats=1 \
    -artifact_prefix="$findings/" >"$out/logs/$t.log" 2>&1 && rc=0 || rc=$?
  echo "$rc" >"$out/logs/$t.rc"
}

echo "fuzz: ${targets[*]}, ${seconds} s each, $jobs at a time"
failed=()
running=0
for t in "${targets[@]}"; do
  [ -x "$out/fuzz/fuzz_$t" ] || { echo "fuzz: no target '$t'" >&2; exit 2; }
  if [ "$running" -ge "$jobs" ]; then
    wait -n || true
    running=$((running - 1))
  fi
  rm -rf "$out/findings/$t" "$out/logs/$t.rc"
  run_one "$t" &
  running=$((running + 1))
done
wait
for t in "${targets[@]}"; do
  rc=$(cat "$out/logs/$t.rc" 2>/dev/null || echo 1)
  log="$out/logs/$t.log"
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
  rate=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log" | tail -1)
  n=$(find "$out/findings/$t" -type f | wc -l)
  printf 'fuzz: %-13s %12s runs %8s/s  %d findings  (%s)\n' "$t" "${runs:-?}" "${rate:-?}" "$n" "$log"
  if [ "$rc" -ne 0 ] || [ "$n" -ne 0 ]; then
    failed+=("$t")
    grep -E 'ERROR|SUMMARY|what\(\)|runtime error|Test unit written' "$log" | head -20 >&2 || true
  fi
done
if [ ${#failed[@]} -gt 0 ]; then
  echo "fuzz: findings in ${failed[*]} (inputs in $out/findings/)" >&2
  exit 1
fi
echo "fuzz: no findings"
