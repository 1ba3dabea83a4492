/*
 * Prints CityHash values, which depend only on the bytes, next to zelk::Hash values, which are
 * seeded per process, so only equality between the latter is meaningful.
 */
#include <cstdio>
#include <iostream>
#include <string>
#include <utility>

#include "demo.h"
#include "zelk/hash/hash.h"
#include "zelk/hash/internal/city.h"

namespace {
struct Point {
  int x, y;
  template <typename H>
  friend H ZelkHashValue(H state, const Point& p) {
    // Feeds x and then y into the state, the same sequence as HashOf(3, 4), which is why the two
    // hashes can be compared.
    return H::combine(std::move(state), p.x, p.y);
  }
};
}  // namespace

ZELK_DEMO(hash, "Hashing: zelk::Hash and CityHash") {
  const std::string text = args.empty() ? "hello, world" : args[0];
  char line[160];
  std::snprintf(
      line, sizeof line, "CityHash64(\"%s\") = %016llx (the same on every machine)\n", text.c_str(),
      static_cast<unsigned long long>(zelk::hash_internal::CityHash64(text.data(), text.size())));
  std::cout << line;
  std::snprintf(line, sizeof line, "CityHash32(\"%s\") = %08x\n", text.c_str(),
                zelk::hash_internal::CityHash32(text.data(), text.size()));
  std::cout << line;
  std::cout << "zelk::Hash<std::string>(\"" << text << "\") = " << std::hex
            << zelk::Hash<std::string>{}(text) << " (seeded per process)\n";
  std::cout << "HashOf(3, 4) == Hash<Point>{3, 4}: " << std::boolalpha
            << (zelk::HashOf(3, 4) == zelk::Hash<Point>{}(Point{3, 4})) << "\n";
  // The two zeros differ in their sign bit but compare equal, and equal keys must hash alike.
  std::cout << "Hash(+0.0) == Hash(-0.0): "
            << (zelk::Hash<double>{}(0.0) == zelk::Hash<double>{}(-0.0)) << std::dec << "\n";
}
