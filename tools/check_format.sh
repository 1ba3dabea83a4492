#!/usr/bin/env bash
# Checks that every C++ source is formatted as .clang-format says; generated
# files (compared byte for byte with their generators in CI) are left out.
# Usage: tools/check_format.sh   (from anywhere in the repository)
set -euo pipefail
cd "$(dirname "$0")/.."
git ls-files '*.cc' '*.h' '*.inc' |
  grep -v -E 'hash_golden\.inc$|pow10_table\.(cc|h)$|gaussian_distribution_tables\.cc$|randen_round_keys\.cc$' |
  xargs clang-format --dry-run -Werror
echo "formatting: ok"
