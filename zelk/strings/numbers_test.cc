#include "zelk/strings/numbers.h"

#include <cstdint>
#include <cstring>
#include <limits>
#include <string>

#include "gtest/gtest.h"

namespace {

using zelk::numbers_internal::FastIntToBuffer;
using zelk::numbers_internal::SixDigitsToBuffer;

template <typename T>
std::string IntText(T v) {
  char buf[zelk::numbers_internal::kFastInt64ToBufferSize];
  char* end = FastIntToBuffer(v, buf);
  EXPECT_EQ(*end, '\0');
  return std::string(buf, end);
}

std::string Six(double d) {
  char buf[zelk::numbers_internal::kSixDigitsToBufferSize];
  size_t n = SixDigitsToBuffer(d, buf);
  EXPECT_EQ(buf[n], '\0');
  return std::string(buf, n);
}

TEST(FastIntToBufferTest, EdgeValues) {
  EXPECT_EQ(IntText(int32_t{0}), "0");
  EXPECT_EQ(IntText(std::numeric_limits<int32_t>::min()), "-2147483648");
  EXPECT_EQ(IntText(std::numeric_limits<int32_t>::max()), "2147483647");
  EXPECT_EQ(IntText(std::numeric_limits<uint32_t>::max()), "4294967295");
  EXPECT_EQ(IntText(uint32_t{100000000}), "100000000");
  EXPECT_EQ(IntText(std::numeric_limits<int64_t>::min()), "-9223372036854775808");
  EXPECT_EQ(IntText(std::numeric_limits<uint64_t>::max()), "18446744073709551615");
  EXPECT_EQ(IntText(uint64_t{10000000000000000}), "10000000000000000");
  EXPECT_EQ(IntText(uint64_t{4294967296}), "4294967296");
  EXPECT_EQ(IntText(static_cast<int8_t>(-128)), "-128");
  EXPECT_EQ(IntText(static_cast<unsigned short>(65535)), "65535");
}

TEST(SixDigitsToBufferTest, EdgeValues) {
  const struct {
    double value;
    const char* text;
  } kCases[] = {
      {0.0, "0"},
      {-0.0, "-0"},
      {1.0, "1"},
      {100.0, "100"},
      {0.0001, "0.0001"},
      {0.00001, "1e-05"},
      {123456, "123456"},
      {1234.5, "1234.5"},
      {0.1, "0.1"},
      {1234567, "1.23457e+06"},
      {123456789, "1.23457e+08"},
      {1e100, "1e+100"},
      {1e300, "1e+300"},
      {999999.5, "1e+06"},
      {std::numeric_limits<double>::max(), "1.79769e+308"},
      {std::numeric_limits<double>::denorm_min(), "4.94066e-324"},
      {-std::numeric_limits<double>::infinity(), "-inf"},
      {std::numeric_limits<double>::infinity(), "inf"},
      {-std::numeric_limits<double>::quiet_NaN(), "nan"},
      {1000005, "1e+06"},
      {1000015, "1.00002e+06"},
      {-1234.05, "-1234.05"},
      {12.5, "12.5"},
      {-1.5e-300, "-1.5e-300"},
  };
  for (const auto& c : kCases) EXPECT_EQ(Six(c.value), c.text) << c.value;
}

TEST(SafeStrtoTest, Base10Int32) {
  const struct {
    const char* text;
    bool ok;
    int32_t value;
  } kCases[] = {
      {" -2147483648 ", true, std::numeric_limits<int32_t>::min()},
      {"\t+2147483647\n", true, std::numeric_limits<int32_t>::max()},
      {"2147483648", false, std::numeric_limits<int32_t>::max()},
      {"-2147483649", false, std::numeric_limits<int32_t>::min()},
      {"99999999999999999999x", false, std::numeric_limits<int32_t>::max()},
      {"12a", false, 12},
      {"-12a", false, -12},
      {"", false, 0},
      {"   ", false, 0},
      {"+", false, 0},
      {"-", false, 0},
      {"1 2", false, 1},
      {"0", true, 0},
      {"-0", true, 0},
      {"007", true, 7},
      {"+-1", false, 0},
  };
  for (const auto& c : kCases) {
    int32_t v = 12345;
    EXPECT_EQ(zelk::numbers_internal::safe_strto32_base(c.text, &v, 10), c.ok)
        << '"' << c.text << '"';
    EXPECT_EQ(v, c.value) << '"' << c.text << '"';
  }
  int32_t v = 1;
  EXPECT_FALSE(zelk::numbers_internal::safe_strto32_base(
      std::string_view(nullptr, 0), &v, 10));
  EXPECT_EQ(v, 0);
}

TEST(SafeStrtoTest, Prefixes) {
  const struct {
    const char* text;
    int base;
    bool ok;
    int32_t value;
  } kCases[] = {
      {"0x1F", 16, true, 31},  {"0x1F", 0, true, 31},   {"1f", 16, true, 31},
      {"-0X1f", 0, true, -31}, {"0x", 0, false, 0},     {"0x", 16, false, 0},
      {"010", 0, true, 8},     {"09", 0, false, 0},     {"0", 0, true, 0},
      {"-0", 0, true, 0},      {"12", 0, true, 12},     {"1", 1, false, 0},
      {"1", 37, false, 0},     {"zz", 36, true, 1295},  {"ZZ", 36, true, 1295},
      {"0x10", 10, false, 0},  {"101", 2, true, 5},     {"102", 2, false, 2},
      {"0x7fffffff", 0, true, 2147483647},
      {"-0x80000000", 16, true, std::numeric_limits<int32_t>::min()},
      {"0x80000000", 16, false, 2147483647},
  };
  for (const auto& c : kCases) {
    int32_t v = 12345;
    EXPECT_EQ(zelk::numbers_internal::safe_strto32_base(c.text, &v, c.base),
              c.ok)
        << '"' << c.text << "\" base " << c.base;
    EXPECT_EQ(v, c.value) << '"' << c.text << "\" base " << c.base;
  }
}

TEST(SafeStrtoTest, Unsigned) {
  uint32_t v = 7;
  EXPECT_FALSE(zelk::numbers_internal::safe_strtou32_base("-0", &v, 10));
  EXPECT_EQ(v, 0u);
  EXPECT_FALSE(zelk::numbers_internal::safe_strtou32_base("4294967296", &v, 10));
  EXPECT_EQ(v, 4294967295u);
  EXPECT_TRUE(zelk::numbers_internal::safe_strtou32_base("+4294967295", &v, 10));
  EXPECT_EQ(v, 4294967295u);
  uint64_t w;
  EXPECT_TRUE(zelk::numbers_internal::safe_strtou64_base(
      "0xffffffffffffffff", &w, 0));
  EXPECT_EQ(w, ~uint64_t{0});
  uint8_t b;
  EXPECT_FALSE(zelk::numbers_internal::safe_strtou8_base("256", &b, 10));
  EXPECT_EQ(b, 255);
  int8_t sb;
  EXPECT_TRUE(zelk::numbers_internal::safe_strto8_base("-128", &sb, 10));
  EXPECT_EQ(sb, -128);
  int16_t s16;
  EXPECT_FALSE(zelk::numbers_internal::safe_strto16_base("-32769", &s16, 10));
  EXPECT_EQ(s16, -32768);
}

TEST(SafeStrtoTest, Wide) {
  zelk::uint128 u;
  EXPECT_TRUE(zelk::SimpleAtoi("340282366920938463463374607431768211455", &u));
  EXPECT_EQ(u, zelk::Uint128Max());
  EXPECT_FALSE(zelk::SimpleAtoi("340282366920938463463374607431768211456", &u));
  EXPECT_EQ(u, zelk::Uint128Max());
  zelk::int128 i;
  EXPECT_TRUE(zelk::SimpleAtoi("-170141183460469231731687303715884105728", &i));
  EXPECT_EQ(i, zelk::Int128Min());
  EXPECT_FALSE(zelk::SimpleAtoi("-170141183460469231731687303715884105729", &i));
  EXPECT_EQ(i, zelk::Int128Min());
  EXPECT_TRUE(zelk::SimpleAtoi("170141183460469231731687303715884105727", &i));
  EXPECT_EQ(i, zelk::Int128Max());
  EXPECT_TRUE(zelk::SimpleHexAtoi("0x10000000000000000", &u));
  EXPECT_EQ(u, zelk::MakeUint128(1, 0));
}

// SimpleAtoi and SimpleHexAtoi pick the parser by width and signedness, so
// long behaves like the 32-bit parser on ILP32 and the 64-bit one on LP64.
TEST(SimpleAtoiTest, EveryIntegerType) {
  long l;
  EXPECT_EQ(zelk::SimpleAtoi("2147483648", &l), sizeof(long) == 8);
  unsigned long ul;
  EXPECT_EQ(zelk::SimpleAtoi("4294967296", &ul), sizeof(long) == 8);
  long long ll;
  EXPECT_TRUE(zelk::SimpleAtoi("-9223372036854775808", &ll));
  EXPECT_EQ(ll, std::numeric_limits<long long>::min());
  unsigned long long ull;
  EXPECT_TRUE(zelk::SimpleHexAtoi("FFFFFFFFFFFFFFFF", &ull));
  EXPECT_EQ(ull, ~0ull);
  signed char sc;
  EXPECT_TRUE(zelk::SimpleAtoi("-5", &sc));
  EXPECT_EQ(sc, -5);
  unsigned short us;
  EXPECT_FALSE(zelk::SimpleAtoi("65536", &us));
  EXPECT_EQ(us, 65535);
  char c;
  EXPECT_TRUE(zelk::SimpleAtoi("100", &c));
  EXPECT_EQ(c, 100);
  int h;
  EXPECT_TRUE(zelk::SimpleHexAtoi("-7f", &h));
  EXPECT_EQ(h, -127);
}

TEST(SimpleAtobTest, Words) {
  const struct {
    const char* text;
    bool ok;
    bool value;
  } kCases[] = {
      {"true", true, true},   {"T", true, true},     {"YES", true, true},
      {"y", true, true},      {"1", true, true},     {"False", true, false},
      {"f", true, false},     {"nO", true, false},   {"N", true, false},
      {"0", true, false},     {" true", false, false}, {"2", false, false},
      {"", false, false},     {"truex", false, false}, {"tru", false, false},
  };
  for (const auto& c : kCases) {
    bool b = !c.value;
    const bool unchanged = b;
    EXPECT_EQ(zelk::SimpleAtob(c.text, &b), c.ok) << c.text;
    EXPECT_EQ(b, c.ok ? c.value : unchanged) << c.text;
  }
}

TEST(SimpleAtobDeathTest, NullOutput) {
  EXPECT_DEATH((void)zelk::SimpleAtob("true", nullptr),
               "Check out != nullptr failed: Output pointer must not be nullptr.");
}

TEST(HexTablesTest, Contents) {
  EXPECT_STREQ(zelk::numbers_internal::kHexChar, "0123456789abcdef");
  ASSERT_EQ(std::strlen(zelk::numbers_internal::kHexTable), 512u);
  for (int i = 0; i < 256; ++i) {
    char want[3];
    std::snprintf(want, sizeof(want), "%02x", i);
    EXPECT_EQ(std::string(zelk::numbers_internal::kHexTable + 2 * i, 2), want);
  }
  char out[16];
  zelk::numbers_internal::FastHexToBufferZeroPad16(0x0123456789abcdefull, out);
  EXPECT_EQ(std::string(out, 16), "0123456789abcdef");
}

}  // namespace
