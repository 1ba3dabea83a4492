#!/usr/bin/env bash
# Runs the installed zelk-tz and zelk-crc32c from BINDIR (for example
# install-ci/bin) as a user would, with no LD_LIBRARY_PATH: transitions
# against zdump -v, checksums and --check against Python's CRC32C.  A
# cross-built tree runs under RUNNER (for example qemu-arm -L SYSROOT).
#   cli/check_installed_tools.sh BINDIR [RUNNER...]
set -euo pipefail
bin="$1"
shift
runner=("$@")
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

"${runner[@]}" "$bin/zelk-tz" --version > /dev/null
"${runner[@]}" "$bin/zelk-crc32c" --version > /dev/null

if command -v zdump > /dev/null; then
  for zone in America/New_York Europe/London Australia/Lord_Howe Pacific/Apia Asia/Kolkata; do
    diff <("${runner[@]}" "$bin/zelk-tz" transitions --format=zdump "$zone") <(zdump -v "$zone")
    diff <("${runner[@]}" "$bin/zelk-tz" transitions --format=zdump --from=1970 --to=2040 "$zone") \
         <(zdump -v -c 1970,2040 "$zone")
  done
  echo "installed zelk-tz agrees with zdump -v: ok"
fi

head -c 3000000 /dev/urandom > "$scratch/a.bin"
printf '123456789' > "$scratch/b.bin"
python3 - "$scratch/a.bin" "$scratch/b.bin" > "$scratch/expected" <<'PY'
import sys
try:
    from crc32c import crc32c as crc
except ImportError:
    table = []
    for i in range(256):
        c = i
        for _ in range(8):
            c = (c >> 1) ^ (0x82F63B78 & -(c & 1))
        table.append(c)
    def crc(data):
        c = 0xFFFFFFFF
        for b in data:
            c = table[(c ^ b) & 0xFF] ^ (c >> 8)
        return c ^ 0xFFFFFFFF
for path in sys.argv[1:]:
    print('%08x  %s' % (crc(open(path, 'rb').read()), path))
PY
"${runner[@]}" "$bin/zelk-crc32c" "$scratch/a.bin" "$scratch/b.bin" > "$scratch/ours"
diff "$scratch/ours" "$scratch/expected"
grep -q '^e3069283 ' "$scratch/ours"
"${runner[@]}" "$bin/zelk-crc32c" < "$scratch/a.bin" | cut -c1-8 | diff - <(head -1 "$scratch/expected" | cut -c1-8)
"${runner[@]}" "$bin/zelk-crc32c" --check "$scratch/expected" > /dev/null
echo "installed zelk-crc32c agrees with Python's CRC32C: ok"
