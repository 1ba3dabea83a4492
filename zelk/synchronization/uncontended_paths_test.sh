#!/bin/sh
# Uncontended Mutex, CondVar and one-shot operations make no system call:
# runs uncontended_paths_main under strace and looks for futex calls
# between its two markers.  Exits 77 (skipped) without a usable strace.
#
#   uncontended_paths_test.sh path/to/uncontended_paths_main
set -u
program="$1"
if ! command -v strace >/dev/null 2>&1; then
  echo "strace not found: skipped"
  exit 77
fi
if ! strace -f -e trace=futex true >/dev/null 2>&1; then
  echo "strace cannot trace here: skipped"
  exit 77
fi
trace=$(mktemp)
trap 'rm -f "$trace"' EXIT
if ! strace -f -e trace=futex,write -o "$trace" "$program"; then
  echo "the program failed"
  exit 1
fi
region=$(sed -n '/zelk-begin/,/zelk-end/p' "$trace")
if [ -z "$region" ]; then
  echo "markers not found in the trace:"
  cat "$trace"
  exit 1
fi
calls=$(printf '%s\n' "$region" | grep -c 'futex(' || true)
if [ "$calls" -ne 0 ]; then
  echo "uncontended paths made $calls futex call(s):"
  printf '%s\n' "$region"
  exit 1
fi
echo "no futex calls between the markers"
exit 0
