#!/usr/bin/env bash
# Builds zelk with g++ (warnings as errors) and runs every test.
#   scripts/test.sh            build in build/ and run all tests
#   BUILD_DIR=dir scripts/test.sh
#   ZELK_LONG_TESTS=1 scripts/test.sh   full-size sweeps
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
build="${BUILD_DIR:-build}"
jobs="${JOBS:-$(nproc)}"
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_CXX_COMPILER=g++ -DCMAKE_C_COMPILER=gcc -DZELK_WERROR=ON "$@"
cmake --build "$build" -j "$jobs"
log=$(mktemp)
trap 'rm -f "$log"' EXIT
status=0
ctest --test-dir "$build" -j "$jobs" --output-on-failure 2>&1 | tee "$log" || status=$?
skipped=$(sed -n 's/^[[:space:]]*[0-9]* - \(.*\) (Skipped)$/\1/p' "$log" | tr '\n' ' ' | sed 's/ $//')
echo "skipped in ${CTEST_LEG:-$build}: $(wc -w <<< "$skipped") ${skipped:+($skipped)}"
exit "$status"
