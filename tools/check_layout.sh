#!/usr/bin/env bash
# Checks with readelf that every built zelk library links only the zelk
# libraries cmake/layout.txt allows it.  Usage: tools/check_layout.sh LIBDIR
set -euo pipefail
libdir="$1"
layout="$(dirname "$0")/../cmake/layout.txt"
status=0
count=0
for lib in "$libdir"/libzelk_*.so; do
  [ -e "$lib" ] || continue
  name=$(basename "$lib" .so); name=${name#lib}
  allowed=$(grep "^$name:" "$layout" | cut -d: -f2)
  if ! grep -q "^$name:" "$layout"; then
    echo "FAIL $name: not a deliverable of the layout"; status=1; continue
  fi
  count=$((count + 1))
  for needed in $(readelf -d "$lib" | sed -n 's/.*Shared library: \[libzelk_\([a-z0-9_]*\)\.so.*/zelk_\1/p'); do
    if ! [[ " $allowed " == *" $needed "* ]]; then
      echo "FAIL $name links $needed (allowed: ${allowed:-none})"; status=1
    fi
  done
done
echo "layout check: $count libraries, $([ $status -eq 0 ] && echo ok || echo FAILED)"
exit $status
