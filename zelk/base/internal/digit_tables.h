// The digit tables every number-to-text routine shares (the two decimal
// digits of 0 to 99, the hexadecimal digits in both cases) and the 32-bit
// decimal writer built on them.  Header-only, so that any library may use
// them whatever it links.  The tables are constexpr: read-only data with no
// initialisation at run time, so signal handlers may use them too.
//
//   char buf[10];
//   char* end = base_internal::WriteDecimal(4096u, buf);  // "4096"

#ifndef ZELK_BASE_INTERNAL_DIGIT_TABLES_H_
#define ZELK_BASE_INTERNAL_DIGIT_TABLES_H_

#include <cstdint>
#include <cstring>

#include "zelk/base/config.h"

ZELK_NAMESPACE_BEGIN
namespace base_internal {

// "00" "01" ... "99", and a NUL.
inline constexpr char kTwoDigits[201] =
    "00010203040506070809"
    "10111213141516171819"
    "20212223242526272829"
    "30313233343536373839"
    "40414243444546474849"
    "50515253545556575859"
    "60616263646566676869"
    "70717273747576777879"
    "80818283848586878889"
    "90919293949596979899";

inline constexpr char kHexDigitsLower[17] = "0123456789abcdef";
inline constexpr char kHexDigitsUpper[17] = "0123456789ABCDEF";

// Writes the two digits of i (0 to 99), no NUL.
inline void PutTwoDigits(uint32_t i, char* out) { std::memcpy(out, kTwoDigits + 2 * i, 2); }

// The number of decimal digits of n (1 for 0) without a loop: for each
// floor(log2(n)) the table holds d << 32 plus 2^32 - 10^d, where d is the
// length of the smallest number with that many bits, so the carry into the
// high half adds one exactly when n >= 10^d.
constexpr uint64_t DecimalLengthStep(int log2) {
  const uint64_t smallest = uint64_t{1} << log2;
  uint64_t length = 1;
  uint64_t power = 10;
  while (power <= smallest) {
    power *= 10;
    ++length;
  }
  return power > 0xFFFFFFFFull ? length << 32 : ((length + 1) << 32) - power;
}

struct DecimalLengthTable {
  uint64_t step[32];
};

constexpr DecimalLengthTable MakeDecimalLengthTable() {
  DecimalLengthTable t{};
  for (int i = 0; i < 32; ++i) t.step[i] = DecimalLengthStep(i);
  return t;
}

inline constexpr DecimalLengthTable kDecimalLength = MakeDecimalLengthTable();

inline int DecimalLength(uint32_t n) {
  const int log2 = 31 - __builtin_clz(n | 1);
  return static_cast<int>((n + kDecimalLength.step[log2]) >> 32);
}

// The Backward writers put the digits of n so that the last one lands just
// before end, two at a time from the right, and return the first.
inline char* WriteDecimalBackward32(uint32_t n, char* end) {
  while (n >= 100) {
    end -= 2;
    PutTwoDigits(n % 100, end);
    n /= 100;
  }
  if (n >= 10) {
    end -= 2;
    PutTwoDigits(n, end);
  } else {
    *--end = static_cast<char>('0' + n);
  }
  return end;
}

// Exactly eight digits of n < 10^8, leading zeros included.
inline char* WriteEightDigitsBackward(uint32_t n, char* end) {
  const uint32_t high = n / 10000;
  const uint32_t low = n % 10000;
  PutTwoDigits(low % 100, end - 2);
  PutTwoDigits(low / 100, end - 4);
  PutTwoDigits(high % 100, end - 6);
  PutTwoDigits(high / 100, end - 8);
  return end - 8;
}

// 64-bit values in 32-bit pieces of eight digits: one 64-bit division per
// piece, which 32-bit targets do in software.
inline char* WriteDecimalBackward64(uint64_t n, char* end) {
  while (n > 0xFFFFFFFFu) {
    const uint64_t q = n / 100000000u;
    end = WriteEightDigitsBackward(static_cast<uint32_t>(n - q * 100000000u), end);
    n = q;
  }
  return WriteDecimalBackward32(static_cast<uint32_t>(n), end);
}

// Writes the digits of n at out, no NUL; returns the end.
inline char* WriteDecimal(uint32_t n, char* out) {
  char* const end = out + DecimalLength(n);
  WriteDecimalBackward32(n, end);
  return end;
}

}  // namespace base_internal
ZELK_NAMESPACE_END

#endif  // ZELK_BASE_INTERNAL_DIGIT_TABLES_H_
