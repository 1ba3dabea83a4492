/*
 * Shows 128-bit arithmetic, limits, conversions and stream formatting.
 */
#include <iomanip>
#include <iostream>
#include <limits>

#include "demo.h"
#include "zelk/numeric/int128.h"

ZELK_DEMO(int128, "128-bit integers") {
  const zelk::uint128 max = std::numeric_limits<zelk::uint128>::max();
  std::cout << "uint128 max: " << max << "\n"
            << "  in hex:    " << std::hex << std::showbase << max << std::dec << std::noshowbase
            << "\n";
  zelk::uint128 factorial = 1;
  // 34! is about 2.95e38, just under the 3.40e38 limit of uint128; multiplying by 35 would wrap.
  for (int i = 2; i <= 34; ++i) factorial *= i;
  std::cout << "34!:         " << factorial << "\n"
            << "34! / 10^19: " << factorial / zelk::uint128(10000000000000000000u) << " remainder "
            << factorial % zelk::uint128(10000000000000000000u) << "\n";
  const zelk::int128 min = std::numeric_limits<zelk::int128>::min();
  // The maximum, 2^128 - 1, needs more than a double's 53 bits and rounds to 2^128. In the last
  // item "-42" takes 3 of 12 columns, so 9 stars go between sign and digits.
  std::cout << "int128 min:  " << min << "\n"
            << "-7 / 2 = " << zelk::int128(-7) / 2 << ", -7 % 2 = " << zelk::int128(-7) % 2 << "\n"
            << "as double:   " << std::setprecision(17) << static_cast<double>(max)
            << "\nfrom 1e30:   " << zelk::uint128(1e30) << "\n"
            << "width 12, internal, fill '*': [" << std::setw(12) << std::internal
            << std::setfill('*') << zelk::int128(-42) << "]\n";
}
