#!/usr/bin/env bash
# Compiles tools/consumer/main.cc with the flags pkg-config gives for the
# installed zelk libraries.  Usage: pkgconfig_check.sh PREFIX
set -euo pipefail
prefix="$1"
here="$(dirname "$0")"
out=$(mktemp -d)
g++ -o "$out/consumer" "$here/main.cc" $(pkg-config --cflags --libs zelk_raw_logging_internal zelk_log_severity zelk_int128)
LD_LIBRARY_PATH="$prefix/lib" "$out/consumer" > /dev/null
echo "pkg-config consumer: ok"
rm -rf "$out"
