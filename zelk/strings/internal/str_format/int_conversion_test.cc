// Integer conversions d i o u x X c against the C library's snprintf over a
// generated matrix of values, flags, widths and precisions (written out and
// through '*'), and 128-bit values against the compiler's own 128-bit type.

#include <climits>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "gtest/gtest.h"
#include "testing/sweep.h"
#include "zelk/numeric/int128.h"
#include "zelk/strings/str_format.h"
#include "zelk/strings/internal/str_format/test_support.h"

namespace {

using zelk_testing::Untyped;

// Fixed boundary values come first, then six random ones. Narrow types may yield duplicates, such
// as 255 and -1 in signed char, which only repeat a case.
template <typename T>
std::vector<T> Values(std::mt19937_64& rng) {
  using L = std::numeric_limits<T>;
  std::vector<T> v = {T(0), T(1),  L::max(), L::min(), T(L::max() - 1), T(7),
                      T(8), T(10), T(100),   T(127),   T(255)};
  // L::min() + 1 is the most negative value whose magnitude still fits T; L::min() itself, already
  // in the list, has a magnitude one larger.
  if (L::is_signed) {
    v.push_back(T(-1));
    v.push_back(T(-8));
    v.push_back(T(L::min() + 1));
  }
  // Shifting by 0 to 63 bits varies the length of the number; unshifted draws would nearly all be
  // close to full width. The cast then keeps the low bits that fit T.
  for (int i = 0; i < 6; ++i) v.push_back(static_cast<T>(rng() >> (rng() % 64)));
  return v;
}

// The length modifier snprintf needs for T; the engine ignores it.
template <typename T>
const char* LengthFor() {
  if (sizeof(T) == 1) return "hh";
  if (sizeof(T) == 2) return "h";
  // long is matched by type before the 8-byte test, because it can have the size of int or of long
  // long, and printf expects "l" either way.
  if (std::is_same<T, long>::value || std::is_same<T, unsigned long>::value) return "l";
  if (sizeof(T) == 8) return "ll";
  return "";
}

// One generator feeds both the values and the star arguments, so a seed reproduces the whole
// matrix. A failed ASSERT returns from this function only, and the caller goes on with the next
// type.
template <typename T>
void Sweep(uint64_t seed, long long* compared) {
  std::mt19937_64 rng(seed);
  // The combined sets check precedence: '+' over ' ', '-' over '0', and an explicit precision over
  // '0'.
  const char* const flag_sets[] = {"",   "-",  "+",  " ",  "#",  "0",  "-+",
                                   "+0", " 0", "#0", "-#", "+ ", "-0", "-+ #0"};
  const int widths[] = {-2, 0, 1, 5, 12, 25};          // -2: none, else written
  const int precisions[] = {-2, -1, 0, 1, 3, 12, 30};  // -2: none, -1: ".*"
  for (T value : Values<T>(rng)) {
    for (char conv : std::string("diouxXc")) {
      for (const char* flags : flag_sets) {
        const std::string f = flags;
        // C leaves these undefined: '#' with d i u c, and for c any flag
        // but '-' or a precision.
        if (f.find('#') != std::string::npos &&
            (conv == 'd' || conv == 'i' || conv == 'u' || conv == 'c')) {
          continue;
        }
        if (conv == 'c' && f != "" && f != "-") continue;
        // %lc is a wide character; the other types' c is a byte.
        if (conv == 'c' && (sizeof(T) > sizeof(int) || std::string(LengthFor<T>()) == "l"))
          continue;
        // printf reads %d as signed whatever was passed; the engine knows
        // the type and prints the unsigned value (see TypeAwareDecimal).
        if (!std::numeric_limits<T>::is_signed && (conv == 'd' || conv == 'i')) continue;
        for (int width : widths) {
          for (int precision : precisions) {
            if (conv == 'c' && precision != -2) continue;
            // Width 5 is only the trigger here: when the star is chosen, the width passed is
            // star_w, 7 or -7.
            const bool star_width = width == 5 && rng() % 2 == 0;
            std::string spec = "%" + f;
            if (star_width) {
              spec += '*';
            } else if (width >= 0) {
              spec += std::to_string(width);
            }
            // -1 selects ".*", while -2 matches neither branch and leaves the precision out.
            if (precision == -1) {
              spec += ".*";
            } else if (precision >= 0) {
              spec += "." + std::to_string(precision);
            }
            const std::string oracle_spec = spec + LengthFor<T>() + conv;
            const std::string ours_spec = spec + conv;
            // For '*' use a negative width sometimes: left alignment.
            const int star_w = rng() % 3 == 0 ? -7 : 7;
            // The range is -2 to 6. A negative precision passed through '*' counts as none given,
            // so -1 must print like a plain "%d", whereas 0 prints nothing for the value 0.
            const int star_p = static_cast<int>(rng() % 9) - 2;
            // The longest text is 30 digits of precision plus "0x", so 128 bytes leave ample room.
            char want[128];
            int n = 0;
            std::string got;
            // Width goes before precision and both before the value, and each call passes exactly
            // the ints its stars consume.
            if (star_width && precision == -1) {
              n = std::snprintf(want, sizeof(want), oracle_spec.c_str(), star_w, star_p, value);
              got = Untyped(ours_spec, star_w, star_p, value);
            } else if (star_width) {
              n = std::snprintf(want, sizeof(want), oracle_spec.c_str(), star_w, value);
              got = Untyped(ours_spec, star_w, value);
            } else if (precision == -1) {
              n = std::snprintf(want, sizeof(want), oracle_spec.c_str(), star_p, value);
              got = Untyped(ours_spec, star_p, value);
            } else {
              n = std::snprintf(want, sizeof(want), oracle_spec.c_str(), value);
              got = Untyped(ours_spec, value);
            }
            ASSERT_GE(n, 0) << oracle_spec;
            // The expected string is built from n, not from the terminator, because "%c" of 0
            // writes a NUL byte that must be compared too. The unary plus in the message promotes
            // char types so that they print as numbers.
            ASSERT_EQ(got, std::string(want, static_cast<size_t>(n)))
                << oracle_spec << " value " << +value << " star " << star_w << "," << star_p;
            ++*compared;
          }
        }
      }
    }
  }
}

TEST(IntConversion, MatchesSnprintf) {
  long long compared = 0;
  const long long rounds = zelk_testing::SweepCount(1, 40);
  for (long long r = 0; r < rounds; ++r) {
    const uint64_t seed = zelk_testing::TestSeed() + static_cast<uint64_t>(r);
    Sweep<signed char>(seed, &compared);
    Sweep<unsigned char>(seed, &compared);
    Sweep<short>(seed, &compared);
    Sweep<unsigned short>(seed, &compared);
    Sweep<int>(seed, &compared);
    Sweep<unsigned>(seed, &compared);
    Sweep<long>(seed, &compared);
    Sweep<unsigned long>(seed, &compared);
    Sweep<long long>(seed, &compared);
    Sweep<unsigned long long>(seed, &compared);
  }
  // The skip conditions in Sweep could silently discard everything after a bad edit; this count
  // makes that fail.
  EXPECT_GT(compared, 10000);
}

TEST(IntConversion, TypeAwareDecimal) {
  // printf would read these bits as -1.
  EXPECT_EQ(zelk::StrFormat("%d", 4294967295u), "4294967295");
  EXPECT_EQ(zelk::StrFormat("%+d", 5u), "+5");
  EXPECT_EQ(zelk::StrFormat("%hhd", 300), "300");  // length modifiers are ignored
  // The value is taken at the width of short, giving 65535; printf would see it promoted to int
  // and print 4294967295.
  EXPECT_EQ(zelk::StrFormat("%u", static_cast<short>(-1)), "65535");
}

TEST(IntConversion, AsIntArgumentsClamp) {
  // Widths and precisions from wider arguments are clamped to int.
  EXPECT_EQ(zelk::StrFormat("%.*d", 3ll, 1), "001");
  EXPECT_EQ(zelk::StrFormat("%*d|", static_cast<unsigned char>(3), 1), "  1|");
  // true serves as a precision of 1.
  EXPECT_EQ(zelk::StrFormat("%.*d|", true, 5), "5|");
  char buf[4];
  // The return value is the full length the output would need, not the bytes stored, so a
  // four-byte buffer is enough to observe the clamped width.
  EXPECT_EQ(zelk::SNPrintF(buf, sizeof(buf), "%*d", 1ull << 40, 1), INT_MAX);
  EXPECT_EQ(zelk::SNPrintF(buf, sizeof(buf), "%*d", LLONG_MIN, 1), INT_MAX);  // left
}

#if defined(ZELK_HAVE_INTRINSIC_INT128)
// The digits of a native 128-bit value, one at a time.
std::string NativeDigits(unsigned __int128 v, unsigned base, bool upper) {
  const char* digits = upper ? "0123456789ABCDEF" : "0123456789abcdef";
  std::string s;
  // The body runs once even for zero, giving "0" and not an empty string. Remainders come lowest
  // digit first, hence the insertion at the front: 26 in base 16 yields 'a', then '1', making
  // "1a".
  do {
    s.insert(s.begin(), digits[static_cast<unsigned>(v % base)]);
    v /= base;
  } while (v != 0);
  return s;
}

TEST(IntConversion, Int128MatchesNativeDigits) {
  std::mt19937_64 rng(zelk_testing::TestSeed());
  const long long n = zelk_testing::SweepCount(20000, 2000000);
  for (long long i = 0; i < n; ++i) {
    const unsigned shift = static_cast<unsigned>(rng() % 128);
    unsigned __int128 u = (static_cast<unsigned __int128>(rng()) << 64) | rng();
    u >>= shift;
    // Every seventh value is all ones, 2^(128 - shift) - 1. With shift 0 its signed reading is -1.
    if (i % 7 == 0) u = ~static_cast<unsigned __int128>(0) >> shift;
    const __int128 s = static_cast<__int128>(u);
    const zelk::uint128 zu(u);
    const zelk::int128 zs(s);
    const bool neg = s < 0;
    // Negating in unsigned arithmetic also works for the minimum, whose magnitude 2^127 does not
    // fit __int128; -s would overflow there.
    const unsigned __int128 mag = neg ? ~u + 1 : u;
    ASSERT_EQ(zelk::StrFormat("%d", zs), (neg ? "-" : "") + NativeDigits(mag, 10, false));
    // For a signed value, u and x show the two's complement bits, so u is expected and not mag.
    ASSERT_EQ(zelk::StrFormat("%u", zs), NativeDigits(u, 10, false));
    ASSERT_EQ(zelk::StrFormat("%v", zu), NativeDigits(u, 10, false));
    ASSERT_EQ(zelk::StrFormat("%o", zu), NativeDigits(u, 8, false));
    ASSERT_EQ(zelk::StrFormat("%x", zs), NativeDigits(u, 16, false));
    ASSERT_EQ(zelk::StrFormat("%X", zu), NativeDigits(u, 16, true));
    const std::string dec = NativeDigits(mag, 10, false);
    // The explicit precision cancels the '0' flag, so the field is filled with spaces. A 39-digit
    // value gets 6 zeros, a sign and 4 spaces, 50 characters in all.
    const std::string padded = zelk::StrFormat("%+050.45d", zs);
    // The size is compared before subtracting because size_t would wrap if the digits outnumbered
    // the target.
    std::string want = std::string(45 > dec.size() ? 45 - dec.size() : 0, '0') + dec;
    want = (neg ? "-" : "+") + want;
    want = std::string(50 > want.size() ? 50 - want.size() : 0, ' ') + want;
    ASSERT_EQ(padded, want);
  }
}
#endif

}  // namespace
