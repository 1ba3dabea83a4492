#!/usr/bin/env bash
# Installs what building and testing zelk needs on Debian 12, when it is not
# there yet.  Usage: scripts/install-deps.sh [all]
#   (no argument)  compiler, CMake, Ninja, GoogleTest
#   all            also clang, the 32-bit ARM cross toolchain, qemu-user and
#                  the peer libraries of the benchmarks and oracles of the tests
set -euo pipefail

packages=(g++ cmake ninja-build googletest libgtest-dev libgmock-dev python3 tzdata)
if [ "${1:-}" = all ]; then
  packages+=(clang libclang-rt-14-dev g++-arm-linux-gnueabihf qemu-user ccache pkg-config
             libbenchmark-dev libfmt-dev libboost1.81-dev libxxhash-dev libisal-dev
             libfast-float-dev libdouble-conversion-dev libhowardhinnant-date-dev
             libpcg-cpp-dev libcli11-dev libboost-program-options1.81-dev
             clang-format strace libxml2-utils protobuf-compiler golang-go)
fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
$sudo apt-get install -y -qq "${missing[@]}"
