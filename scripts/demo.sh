#!/usr/bin/env bash
# Builds the demonstration program and runs it; arguments go to the program.
#   scripts/demo.sh               every section
#   scripts/demo.sh crc32c FILE   one section
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
build="${BUILD_DIR:-build}"
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j "${JOBS:-$(nproc)}" --target zelk_demo
"$build/examples/zelk_demo" "$@"
