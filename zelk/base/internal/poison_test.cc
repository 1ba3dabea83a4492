/*
 * Checks the poisoned pointer from two sides: /proc/self/maps must show no access rights for its
 * page, and reads and writes at or near it must kill a child process.
 */
#include "zelk/base/internal/poison.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>

#include "gtest/gtest.h"

namespace {

using zelk::base_internal::GetPoisonedPointer;
using zelk::base_internal::InitializePoisonedPointerInternal;

// The permissions field ("---p") of the mapping that holds p, or "".
std::string Permissions(const void* p) {
  std::ifstream maps("/proc/self/maps");
  const auto a = reinterpret_cast<uintptr_t>(p);
  std::string line;
  while (std::getline(maps, line)) {
    unsigned long long start, end;
    char perms[5] = {};
    // The width 4 leaves room for the NUL in perms. The end address is exclusive, so it does not
    // belong to this mapping.
    if (std::sscanf(line.c_str(), "%llx-%llx %4s", &start, &end, perms) == 3 && start <= a &&
        a < end) {
      return perms;
    }
  }
  return "";
}

TEST(Poison, MiddleOfAnInaccessiblePage) {
  const long page = sysconf(_SC_PAGESIZE);
  errno = EDOM;
  void* p = InitializePoisonedPointerInternal();
  EXPECT_EQ(errno, EDOM);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % page, static_cast<uintptr_t>(page / 2));
  EXPECT_EQ(Permissions(p), "---p");
  // Each call maps its own page; the cached form makes one and keeps it.
  EXPECT_NE(InitializePoisonedPointerInternal(), p);
  EXPECT_EQ(GetPoisonedPointer(), GetPoisonedPointer());
  EXPECT_EQ(Permissions(GetPoisonedPointer()), "---p");
}

TEST(PoisonDeathTest, AnyAccessFaults) {
  // volatile keeps the discarded reads from being optimised away. With 4096-byte pages p is at
  // offset 2048, so offsets -8 and 8 stay inside the page.
  volatile char* p = static_cast<char*>(GetPoisonedPointer());
  EXPECT_DEATH((void)*p, "");
  EXPECT_DEATH(*p = 1, "");
  EXPECT_DEATH((void)p[-8], "");
  EXPECT_DEATH(p[8] = 1, "");
}

}  // namespace
