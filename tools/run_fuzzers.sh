#!/usr/bin/env bash
# Runs every fuzzer in DIR for SECONDS each, starting from its seed corpus in
# fuzz/corpus/<name> when there is one.  Usage: tools/run_fuzzers.sh DIR SECONDS
set -euo pipefail
dir="$1"; seconds="$2"
root="$(cd "$(dirname "$0")/.." && pwd)"
count=0
for fuzzer in "$dir"/*_fuzzer; do
  [ -x "$fuzzer" ] || continue
  name=$(basename "$fuzzer")
  work=$(mktemp -d)
  seeds=()
  [ -d "$root/fuzz/corpus/$name" ] && seeds=("$root/fuzz/corpus/$name")
  echo "fuzzing $name for ${seconds}s"
  "$fuzzer" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
    -artifact_prefix="$dir/$name-" \
    -print_final_stats=1 "$work" "${seeds[@]}" 2>&1 | tail -n 3
  rm -rf "$work"
  count=$((count + 1))
done
echo "fuzzers run: $count"
