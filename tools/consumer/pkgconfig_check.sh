#!/usr/bin/env bash
# Compiles tools/consumer/main.cc with the flags pkg-config gives for the
# installed zelk, once with the per-library modules and once with the
# umbrella module `zelk`, as C++20 (the .pc files must not pin a standard).
# The program is linked with a run path to PREFIX/lib, as a user installing
# zelk outside the system directories would, and runs without
# LD_LIBRARY_PATH.  Usage: pkgconfig_check.sh PREFIX [CXX]
set -euo pipefail
prefix="$1"
cxx="${2:-g++}"
here="$(dirname "$0")"
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
if pkg-config --cflags zelk | grep -q -- '-std='; then
  echo "pkg-config: Cflags pin a language standard"; exit 1
fi
for modules in "zelk_raw_logging_internal zelk_log_severity zelk_int128 zelk_time_zone zelk_strings" zelk; do
  # shellcheck disable=SC2086
  "$cxx" -std=c++20 -o "$out/consumer" "$here/main.cc" $(pkg-config --cflags --libs $modules) \
    -Wl,-rpath,"$prefix/lib"
  env -u LD_LIBRARY_PATH "$out/consumer" > "$out/log" 2>&1 || { cat "$out/log"; exit 1; }
  echo "pkg-config consumer ($modules): ok"
done
