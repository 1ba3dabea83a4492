// pack_android_tzdata ZONEINFO_DIR VERSION OUTPUT
//
// Writes the Android packed tzdata file of every zone under ZONEINFO_DIR
// (for example /usr/share/zoneinfo 2025b /tmp/tzdata).

#include <cstdio>
#include <fstream>
#include <string>

#include "zelk/time/internal/meridan/tools/android_tzdata_packer.h"

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: %s ZONEINFO_DIR VERSION OUTPUT\n", argv[0]);
    return 2;
  }
  const std::string packed = meridan_tools::PackZoneDirectory(argv[1], argv[2]);
  std::ofstream out(argv[3], std::ios::binary);
  out.write(packed.data(), static_cast<std::streamsize>(packed.size()));
  return out ? 0 : 1;
}
