#include "zelk/strings/str_format.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <clocale>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <limits>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <string_view>
#include <unistd.h>
#include <utility>
#include <vector>

#include "gtest/gtest.h"
#include "testing/sweep.h"
#include "zelk/numeric/int128.h"
#include "zelk/strings/internal/str_format/test_support.h"

namespace {

namespace sfi = zelk::str_format_internal;
using zelk::FormatConversionCharSet;

using zelk_testing::Untyped;

// One table drives both checkers.  The arguments are (int, const char*,
// double) throughout.
struct FormatCase {
  const char* format;
  bool valid;
};
constexpr FormatCase kFormatCases[] = {
    {"plain text", true},
    {"%d %s %f", true},
    {"%i|%5s|%.2f", true},
    {"%1$d %2$s %3$f", true},
    {"%3$f %1$d", true},  // arguments may go unused
    {"%1$d %1$d", true},  // and be reused
    {"%2$*1$s", true},    // width from argument 1
    {"%3$.*1$f", true},   // precision from argument 1
    {"%*d", false},       // the value would be the const char*
    {"%1$*2$d", false},   // width from the const char*
    {"%%", true},
    {"100%% %d", true},
    {"%5%", false},  // no literal percent after a width
    {"%", false},
    {"abc%", false},
    {"%d%", false},
    {"%d %s %f %d", false},  // a fourth argument is missing
    {"%1$s %s", false},      // positional then sequential
    {"%d %1$d", false},      // sequential then positional
    {"%0$d", false},
    {"%v %s %v", true},
    {"%v %v %v", false},  // a C string takes %s and %p only
    {"%v %v %v %v", false},
    {"%-v", false},
    {"%5v", false},
    {"%lv", false},
    {"%123456789d", true},
    {"%1234567890d", false},  // ten digits
    {"%.1234567890f", false},
    {"%d %.123456789s", true},
    {"%d %.1234567890s", false},
    {"%hhd %ls %Lf", true},           // length modifiers are accepted and ignored
    {"%lld %zd %jd %td %qd", false},  // fine modifiers, but %d of a string
    {"%lld", true},
    {"%hhh", false},
    {"%lll", false},
    {"%d %p", true},
    {"%n", false},
    {"%c", true},
    {"%s", false},
    {"%d %d", false},
    {"%d %s %d", false},
    {"%y", false},
    {"%#x", true},
    {"%+ 0-#d", true},
    {"%.d", true},
    {"%5.3d", true},
    {"%-*d", false},
    {"%1$", false},
    {"%1$-", false},
    {"%2$*1", false},
    {"%.", false},
    {"%.*", false},
};

constexpr bool CheckedAtCompileTime(const char* format) {
  return sfi::ValidFormatImpl<sfi::ArgumentToConv<int>(), sfi::ArgumentToConv<const char*>(),
                              sfi::ArgumentToConv<double>()>(format);
}

// The index of the first case the compile-time checker gets wrong, or -1.
constexpr int CompileTimeDisagreement() {
  int i = 0;
  for (const FormatCase& c : kFormatCases) {
    if (CheckedAtCompileTime(c.format) != c.valid) return i;
    ++i;
  }
  return -1;
}
static_assert(CompileTimeDisagreement() == -1, "the compile-time checker disagrees with the table");

#if defined(ZELK_INTERNAL_ENABLE_FORMAT_CHECKER)
// The same table through the real front end: under clang a constant format
// that fails the check must make the FormatSpec constructor unusable.
using TableSpec = zelk::FormatSpec<int, const char*, double>;
template <size_t I, typename = decltype(TableSpec(kFormatCases[I].format))>
constexpr bool FrontEndAccepts(int) {
  return true;
}
template <size_t I>
constexpr bool FrontEndAccepts(...) {
  return false;
}
template <size_t... I>
constexpr int FrontEndDisagreement(std::index_sequence<I...>) {
  int first = -1;
  ((first < 0 && FrontEndAccepts<I>(0) != kFormatCases[I].valid ? first = static_cast<int>(I) : 0),
   ...);
  return first;
}
static_assert(FrontEndDisagreement(std::make_index_sequence<std::size(kFormatCases)>()) == -1,
              "a constant format compiles against the table's verdict");

template <typename T, typename = decltype(zelk::ParsedFormat<'d'>(T::kFormat))>
constexpr bool ParsedFormatAccepts(int) {
  return true;
}
template <typename T>
constexpr bool ParsedFormatAccepts(...) {
  return false;
}
struct GoodParsed {
  static constexpr const char* kFormat = "%d";
};
struct BadParsed {
  static constexpr const char* kFormat = "%s";
};
struct UnusedParsed {
  static constexpr const char* kFormat = "none";
};
static_assert(ParsedFormatAccepts<GoodParsed>(0));
static_assert(!ParsedFormatAccepts<BadParsed>(0));
static_assert(!ParsedFormatAccepts<UnusedParsed>(0));
#endif

TEST(FormatChecking, RunTimeEngineAgreesWithTheTable) {
  for (const FormatCase& c : kFormatCases) {
    std::string out;
    const bool ok =
        zelk::FormatUntyped(&out, zelk::UntypedFormatSpec(c.format),
                            {zelk::FormatArg(42), zelk::FormatArg("str"), zelk::FormatArg(1.5)});
    EXPECT_EQ(ok, c.valid) << c.format;
    // A pre-parsed format applies the same rules (allowing unused
    // arguments).
    auto parsed = zelk::ExtendedParsedFormat<
        zelk::FormatConversionCharSetOf<int>(), zelk::FormatConversionCharSetOf<const char*>(),
        zelk::FormatConversionCharSetOf<double>()>::NewAllowIgnored(c.format);
    EXPECT_EQ(parsed != nullptr, c.valid) << c.format;
  }
}

TEST(FormatChecking, ConversionsThatDoNotFitTheArgumentFail) {
  struct Case {
    std::string got;
    const char* want;
  };
  const Case cases[] = {
      {Untyped("%d", 1.5), "<fail>"},
      {Untyped("%f", 3), "3.000000"},
      {Untyped("%s", 3), "<fail>"},
      {Untyped("%d", true), "1"},
      {Untyped("%v", true), "true"},
      {Untyped("%5v", true), "<fail>"},
      {Untyped("%s", 'a'), "<fail>"},
      {Untyped("%v", 'a'), "<fail>"},
      {Untyped("%v", "text"), "<fail>"},  // C strings take %s and %p
      {Untyped("%v", L"text"), "<fail>"},
      {Untyped("%d", 'a'), "97"},
      {Untyped("%p", 5), "<fail>"},
      {Untyped("%d", static_cast<void*>(nullptr)), "<fail>"},
      {Untyped("%s", std::string("abc")), "abc"},
      {Untyped("%p", std::string("abc")), "<fail>"},
      {Untyped("%*d", zelk::uint128(5), 1), "<fail>"},  // 128-bit widths do not answer
      {Untyped("%*d", 2.0, 1), "<fail>"},
      {Untyped("%.*d", "x", 1), "<fail>"},
      {Untyped("%2$d", 1), "<fail>"},
      {Untyped("%c", 1.0), "<fail>"},
      {Untyped("%ls", std::wstring(L"ab")), "ab"},
      {Untyped("%d", std::wstring(L"ab")), "<fail>"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.got, c.want);
}

TEST(StrFormat, EdgeCases) {
  int* null_int = nullptr;
  const char* null_str = nullptr;
  struct Case {
    std::string got;
    const char* want;
  };
  const Case cases[] = {
      {zelk::StrFormat("%%"), "%"},
      {zelk::StrFormat("%*d", -5, 42), "42   "},
      {zelk::StrFormat("%-*d|", 3, 7), "7  |"},
      {zelk::StrFormat("%.*d", -1, 7), "7"},  // negative precision: none
      {zelk::StrFormat("%.*f|%.*s", INT_MIN, 1.0, INT_MIN, "abc"), "1.000000|abc"},
      {Untyped("%2147483647d", 1), "<fail>"},  // ten digits
      {zelk::StrFormat("%.0d", 0), ""},
      {zelk::StrFormat("%5.0d|", 0), "     |"},
      {zelk::StrFormat("%#o", 8), "010"},
      {zelk::StrFormat("%#o", 0), "0"},
      {zelk::StrFormat("%#.0o", 0), "0"},
      {zelk::StrFormat("%#x", 0), "0"},
      {zelk::StrFormat("%#X", 255), "0XFF"},
      {zelk::StrFormat("%#08x", 255), "0x0000ff"},
      {zelk::StrFormat("%+d", 5), "+5"},
      {zelk::StrFormat("% d", 5), " 5"},
      {zelk::StrFormat("%+u", 5u), "5"},
      {zelk::StrFormat("%05d", -42), "-0042"},
      {zelk::StrFormat("%-05d|", 42), "42   |"},
      {zelk::StrFormat("%08.3d", 7), "     007"},
      {zelk::StrFormat("%u", -1), "4294967295"},
      {zelk::StrFormat("%x", static_cast<signed char>(-1)), "ff"},
      {zelk::StrFormat("%d", std::numeric_limits<long long>::min()), "-9223372036854775808"},
      {zelk::StrFormat("%p", null_int), "(nil)"},
      {zelk::StrFormat("%10p", null_int), "(nil)"},
      {zelk::StrFormat("%5p", reinterpret_cast<void*>(1)), "  0x1"},
      {zelk::StrFormat("%-6p|", reinterpret_cast<void*>(0xab)), "0xab  |"},
      {zelk::StrFormat("%s", null_str), ""},
      {zelk::StrFormat("%3s|", null_str), "   |"},
      {zelk::StrFormat("%p", null_str), "(nil)"},
      {zelk::StrFormat("%s|%p", nullptr, nullptr), "|(nil)"},
      {zelk::StrFormat("%.2s", "abc"), "ab"},
      {zelk::StrFormat("%-5.2s|", "abc"), "ab   |"},
      {zelk::StrFormat("%05s", "ab"), "   ab"},  // no zeros for strings
      {zelk::StrFormat("%c", 65), "A"},
      {zelk::StrFormat("%5c", 65), "    A"},
      {zelk::StrFormat("%-3c|", 'x'), "x  |"},
      {zelk::StrFormat("%lc", 0xE9), "\xC3\xA9"},
      {zelk::StrFormat("%c", static_cast<wchar_t>(0x20AC)), "\xE2\x82\xAC"},
      {zelk::StrFormat("%3lc|", 0xE9), " \xC3\xA9|"},  // the padding counts bytes
      {zelk::StrFormat("%d", true), "1"},
      {zelk::StrFormat("%v", false), "false"},
      {zelk::StrFormat("%5d", false), "    0"},
      {zelk::StrFormat("%v %v", 1.5, 1e100), "1.5 1e+100"},
      {zelk::StrFormat("%v|%v", std::string_view("sv"), std::string("s")), "sv|s"},
      {zelk::StrFormat("%s|%s|%s", "literal", null_str, L"wide"), "literal||wide"},
      {zelk::StrFormat("%2$s-%1$s-%2$s", "a", "b"), "b-a-b"},
      {zelk::StrFormat("%1$*2$d|", 7, 3), "  7|"},
      {zelk::StrFormat("%1$.*2$f", 1.0, 2), "1.00"},
      {zelk::StrFormat("%hhd %lu %lld %zu", 300, 1ul, 2ll, size_t{3}), "300 1 2 3"},
      {zelk::StrFormat("%d", zelk::int128(-1) << 100), "-1267650600228229401496703205376"},
      {zelk::StrFormat("%x", zelk::Uint128Max()), "ffffffffffffffffffffffffffffffff"},
      {zelk::StrFormat("%o", zelk::uint128(1) << 127),
       "2000000000000000000000000000000000000000000"},
      {zelk::StrFormat("%+.3d", zelk::int128(5)), "+005"},
      {zelk::StrFormat("%f", zelk::int128(3)), "3.000000"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.got, c.want);
}

TEST(StrFormat, AppendKeepsTheStringOnFailure) {
  std::string s = "head:";
  zelk::StrAppendFormat(&s, "%d,%s", 1, "a");
  EXPECT_EQ(s, "head:1,a");
  // The literal before the bad conversion was written, then cut back.
  const std::string bad = "long literal text %d";
  zelk::StrAppendFormat(&s, bad, "not an int");
  EXPECT_EQ(s, "head:1,a");
  EXPECT_EQ(zelk::StrFormat(bad, "x"), "");
  // A format known only at run time, as a C string, takes the same path.
  const char* runtime = bad.c_str();
  EXPECT_EQ(zelk::StrFormat(runtime, 5), "long literal text 5");
  EXPECT_EQ(zelk::StrFormat(runtime, "x"), "");
  const char* null_format = nullptr;
  EXPECT_EQ(zelk::StrFormat(null_format, 1), "");
}

TEST(StrFormat, AppendingAStringToItself) {
  // The arguments are read before anything is appended, however long the
  // output grows.
  std::string s(600, 'a');
  zelk::StrAppendFormat(&s, "%s%s", s, s);
  EXPECT_EQ(s, std::string(1800, 'a'));
  std::string t = "ab";
  zelk::StrAppendFormat(&t, "%s%2000d%v", t, 1, std::string_view(t));
  EXPECT_EQ(t, "abab" + std::string(1999, ' ') + "1ab");
}

TEST(StrFormat, OutputLongerThanTheSinkBuffer) {
  const std::string big(5000, 'x');
  const std::string got = zelk::StrFormat("<%s|%3000d|%s>", big, 1, "tail");
  EXPECT_EQ(got.size(), 1 + 5000 + 1 + 3000 + 1 + 4 + 1);
  EXPECT_EQ(got.substr(0, 6), "<xxxxx");
  EXPECT_EQ(got.substr(got.size() - 7), "1|tail>");
}

TEST(SNPrintF, CutsAndTerminates) {
  char buf[4] = {'?', '?', '?', '?'};
  EXPECT_EQ(zelk::SNPrintF(buf, sizeof(buf), "%s", "0123456789"), 10);
  EXPECT_STREQ(buf, "012");
  EXPECT_EQ(zelk::SNPrintF(buf, sizeof(buf), "%d", 12), 2);
  EXPECT_STREQ(buf, "12");
  EXPECT_EQ(zelk::SNPrintF(nullptr, 0, "%d", 12345), 5);
  // The most negative width is left alignment in INT_MAX columns.
  EXPECT_EQ(zelk::SNPrintF(nullptr, 0, "%*d", INT_MIN, 1), INT_MAX);
  char one[1] = {'?'};
  EXPECT_EQ(zelk::SNPrintF(one, 1, "%d", 7), 1);
  EXPECT_EQ(one[0], '\0');

  // A failure leaves the empty string, not the text before the bad
  // conversion followed by whatever the buffer held.
  char failed[8] = "keep";
  errno = 0;
  EXPECT_EQ(zelk::SNPrintF(failed, sizeof(failed), std::string("ab%d"), "x"), -1);
  EXPECT_EQ(errno, EINVAL);
  EXPECT_STREQ(failed, "");
}

TEST(SNPrintF, WritesStraightIntoTheBufferAndStopsAtItsEnd) {
  // Pieces and padding larger than the sink's own buffer, cut at every
  // kind of boundary; the guard bytes after the buffer stay untouched.
  const std::string big(1500, 'y');
  const std::string want = zelk::StrFormat("%s|%2000d|%s", big, 7, big);
  for (size_t size : {size_t{1}, size_t{1000}, size_t{1501}, size_t{1502}, size_t{3000},
                      want.size(), want.size() + 1, want.size() + 2}) {
    std::vector<char> buf(size + 8, '#');
    EXPECT_EQ(zelk::SNPrintF(buf.data(), size, "%s|%2000d|%s", big, 7, big),
              static_cast<int>(want.size()));
    const size_t kept = std::min(size - 1, want.size());
    EXPECT_EQ(std::string(buf.data(), kept), want.substr(0, kept)) << size;
    EXPECT_EQ(buf[kept], '\0') << size;
    EXPECT_EQ(std::string(buf.data() + size, 8), "########") << size;
  }
}

TEST(SNPrintF, TheBufferAsItsOwnFirstArgument) {
  // As with the C library, which also writes straight into the buffer: a
  // leading "%s" of the buffer itself copies it onto itself, then the rest
  // follows.
  char buf[32] = "abc";
  EXPECT_EQ(zelk::SNPrintF(buf, sizeof(buf), "%s/%d", buf, 5), 5);
  EXPECT_STREQ(buf, "abc/5");
}

TEST(SNPrintF, TotalAboveIntMaxIsAnOverflow) {
  // Two widths of INT_MAX / 2 + 1 add up past INT_MAX; the count must not
  // wrap into a negative or small int.
  char buf[8];
  errno = 0;
  const int half = INT_MAX / 2 + 1;
  EXPECT_EQ(zelk::SNPrintF(buf, sizeof(buf), "%*d%*d", half, 1, half, 2), -1);
  EXPECT_EQ(errno, EOVERFLOW);
  EXPECT_STREQ(buf, "       ");
}

TEST(SNPrintF, TotalPastFourGiBIsAnOverflow) {
  // Three widths of INT_MAX add up past 2^32: a 32-bit count would wrap
  // to 2147483645 and pass for a success.
  char buf[8];
  errno = 0;
  EXPECT_EQ(zelk::SNPrintF(buf, sizeof(buf), "%*d%*d%*d", INT_MAX, 1, INT_MAX, 1, INT_MAX, 1), -1);
  EXPECT_EQ(errno, EOVERFLOW);
  EXPECT_STREQ(buf, "       ");
}

// A stream that accepts and drops every byte, counting them.
std::FILE* OpenDiscardingStream(uint64_t* counter) {
  cookie_io_functions_t io = {};
  io.write = [](void* cookie, const char*, size_t n) -> ssize_t {
    *static_cast<uint64_t*>(cookie) += n;
    return static_cast<ssize_t>(n);
  };
  std::FILE* f = fopencookie(counter, "w", io);
  if (f != nullptr) std::setvbuf(f, nullptr, _IOFBF, 1 << 16);
  return f;
}

TEST(FPrintF, MoreThanFourGiBIsTooBig) {
  // 4 GiB + 2 bytes: a 32-bit count would wrap to 2 and pass for a
  // success.
  uint64_t written = 0;
  std::FILE* f = OpenDiscardingStream(&written);
  ASSERT_NE(f, nullptr);
  errno = 0;
  EXPECT_EQ(zelk::FPrintF(f, "%*d%*d%d%d%d%d", INT_MAX, 1, INT_MAX, 1, 1, 2, 3, 4), -1);
  EXPECT_EQ(errno, EFBIG);
  std::fclose(f);
  EXPECT_EQ(written, 2 * uint64_t{INT_MAX} + 4);
}

TEST(StrFormat, ResultTooLongForAStringIsAFailure) {
  // Three widths of INT_MAX exceed what a string can hold where size_t
  // is 32 bits; with a 64-bit size_t they would fit in theory and need
  // 6 GiB in practice, so the check runs on 32-bit targets only.
  if (std::string().max_size() / 3 >= size_t{INT_MAX}) return;
  EXPECT_EQ(zelk::StrFormat("%*d%*d%*d", INT_MAX, 1, INT_MAX, 1, INT_MAX, 1), "");
  std::string s = "keep";
  zelk::StrAppendFormat(&s, "%*d%*d%*d", INT_MAX, 1, INT_MAX, 1, INT_MAX, 1);
  EXPECT_EQ(s, "keep");
  if (std::string().max_size() < size_t{INT_MAX}) {
    EXPECT_EQ(zelk::StrFormat("%*d", INT_MAX, 1), "");
  }
  EXPECT_EQ(zelk::StrFormat("%*d", 3, 1), "  1");
}

TEST(FPrintF, CountsAndReportsErrors) {
  std::FILE* f = std::tmpfile();
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(zelk::FPrintF(f, "%s=%d\n", "x", 42), 5);
  errno = 0;
  EXPECT_EQ(zelk::FPrintF(f, std::string("%d"), "x"), -1);
  EXPECT_EQ(errno, EINVAL);
  std::rewind(f);
  char line[16] = {};
  ASSERT_NE(std::fgets(line, sizeof(line), f), nullptr);
  EXPECT_STREQ(line, "x=42\n");
  std::fclose(f);

  // A stream whose writes fail: opened for reading only.
  std::FILE* ro = std::fopen("/dev/null", "r");
  ASSERT_NE(ro, nullptr);
  std::setvbuf(ro, nullptr, _IONBF, 0);
  errno = 0;
  EXPECT_EQ(zelk::FPrintF(ro, "%s", "text"), -1);
  EXPECT_NE(errno, 0);
  std::fclose(ro);
}

TEST(StreamFormat, PrintsAndSetsFailbit) {
  std::ostringstream os;
  os << zelk::StreamFormat("%s-%d-%s-%d-%s", "a", 1, "b", 2, "c");  // 5 arguments
  EXPECT_EQ(os.str(), "a-1-b-2-c");
  EXPECT_TRUE(os.good());
  std::ostringstream bad;
  bad << zelk::StreamFormat(std::string("%d"), "x");
  EXPECT_TRUE(bad.fail());
  // Kept and streamed later: it holds its own copy of the format handle.
  const auto later = zelk::StreamFormat("%s=%d", "n", 42);
  std::ostringstream os2;
  os2 << later << ';' << later;
  EXPECT_EQ(os2.str(), "n=42;n=42");
}

struct Collector {
  std::string text;
  int flushes = 0;
  friend void ZelkFormatFlush(Collector* c, std::string_view v) {
    c->text.append(v.data(), v.size());
    ++c->flushes;
  }
};

TEST(Format, WritesToAUserSink) {
  Collector c;
  EXPECT_TRUE(zelk::Format(&c, "%s %05.1f", "pi", 3.14159));
  EXPECT_EQ(c.text, "pi 003.1");
  EXPECT_FALSE(zelk::Format(&c, std::string("|%d"), "x"));
  EXPECT_EQ(c.text, "pi 003.1|");  // what came before the failure stays
}

// A type that formats itself, honouring the spec it is given.
struct Money {
  long cents;
  friend zelk::FormatConvertResult<FormatConversionCharSet::s | FormatConversionCharSet::v |
                                   FormatConversionCharSet::d>
  ZelkFormatConvert(const Money& m, const zelk::FormatConversionSpec& spec,
                    zelk::FormatSink* sink) {
    if (spec.conversion_char() == zelk::FormatConversionChar::d) {
      sink->Append(std::to_string(m.cents));
      return {true};
    }
    const std::string text = zelk::StrFormat("$%d.%02d", m.cents / 100, m.cents % 100);
    return {sink->PutPaddedString(text, spec.width(), spec.precision(), spec.has_left_flag())};
  }
};

struct Tagged {
  int id;
  template <typename Sink>
  friend void ZelkStringify(Sink& sink, const Tagged& t) {
    sink.Append("tag#");
    sink.Append(std::to_string(t.id));
  }
};

// Small, trivially copyable, and without a default constructor.
class Percent {
 public:
  explicit constexpr Percent(int v) : v_(v) {}
  friend zelk::FormatConvertResult<FormatConversionCharSet::v> ZelkFormatConvert(
      const Percent& p, const zelk::FormatConversionSpec&, zelk::FormatSink* sink) {
    sink->Append(std::to_string(p.v_) + "%");
    return {true};
  }

 private:
  int v_;
};

enum class Color { kRed = 2 };
enum Plain { kPlainThree = 3 };

TEST(Format, UserTypesAndEnums) {
  EXPECT_EQ(
      zelk::StrFormat("%s|%8s|%-8s|%v|%d", Money{1234}, Money{5}, Money{99}, Money{7}, Money{7}),
      "$12.34|   $0.05|$0.99   |$0.07|7");
  EXPECT_EQ(Untyped("%x", Money{1}), "<fail>");  // outside the type's own set
  EXPECT_EQ(zelk::StrFormat("%v", Tagged{7}), "tag#7");
  EXPECT_EQ(zelk::StrFormat("%v", Percent(12)), "12%");
  EXPECT_EQ(Untyped("%s", Tagged{7}), "<fail>");
  EXPECT_EQ(zelk::StrFormat("%d %v %02x", Color::kRed, kPlainThree, Color::kRed), "2 3 02");
  static_assert(zelk::FormatConversionCharSetOf<Tagged>() == FormatConversionCharSet::v);
}

TEST(ParsedFormat, ReusesAndChecks) {
  static const zelk::ParsedFormat<'s', 'd'> kLine("%s: %d");
  EXPECT_EQ(zelk::StrFormat(kLine, "count", 3), "count: 3");
  EXPECT_EQ(zelk::StrFormat(kLine, "x", 'c'), "x: 99");
  const zelk::ParsedFormat<'s', 'd'> copy = kLine;
  EXPECT_EQ(zelk::StrFormat(copy, "y", 4), "y: 4");
  EXPECT_EQ(zelk::ParsedFormat<'d'>::New("%s"), nullptr);
  EXPECT_EQ(zelk::ParsedFormat<'d'>::New("no conversion"), nullptr);  // unused
  EXPECT_NE(zelk::ParsedFormat<'d'>::NewAllowIgnored("no conversion"), nullptr);
  EXPECT_NE(zelk::ParsedFormat<>::New(""), nullptr);
  auto literal = zelk::ParsedFormat<'d'>::New("a%%b%dc");
  ASSERT_NE(literal, nullptr);
  EXPECT_EQ(zelk::StrFormat(*literal, 5), "a%b5c");
  // A run-time string that fails the check makes every use fail, before
  // anything is written.
  const zelk::ParsedFormat<'d'> bad{std::string_view("text %s")};
  EXPECT_TRUE(bad.has_error());
  EXPECT_EQ(zelk::StrFormat(bad, 1), "");
  Collector c;
  EXPECT_FALSE(zelk::Format(&c, bad, 1));
  EXPECT_EQ(c.text, "");
  const zelk::ParsedFormat<'d'> truncated{std::string_view("text %")};
  EXPECT_FALSE(zelk::Format(&c, truncated, 1));
  EXPECT_EQ(c.text, "");
}

struct Endpoint {
  std::string host;
  int port;
  friend std::ostream& operator<<(std::ostream& os, const Endpoint& e) {
    return os << e.host << ':' << e.port;
  }
};

struct FailsToStream {
  friend std::ostream& operator<<(std::ostream& os, const FailsToStream&) {
    os.setstate(std::ios::badbit);
    return os;
  }
};

TEST(FormatStreamed, PrintsWithTheStreamOperator) {
  const Endpoint e{"db", 5432};
  EXPECT_EQ(zelk::StrFormat("[%s] [%v] [%10s] [%-9s] [%.4s]", zelk::FormatStreamed(e),
                            zelk::FormatStreamed(e), zelk::FormatStreamed(e),
                            zelk::FormatStreamed(e), zelk::FormatStreamed(e)),
            "[db:5432] [db:5432] [   db:5432] [db:5432  ] [db:5]");
  EXPECT_EQ(zelk::StrFormat("%s", zelk::FormatStreamed(1.5)), "1.5");
  EXPECT_EQ(Untyped("%d", zelk::FormatStreamed(e)), "<fail>");
  EXPECT_EQ(Untyped("%s", zelk::FormatStreamed(FailsToStream{})), "<fail>");
}

TEST(FormatCountCapture, StoresTheBytesWrittenSoFar) {
  int a = -1, b = -1;
  EXPECT_EQ(zelk::StrFormat("%s%n|%5d%n.", "abc", zelk::FormatCountCapture(&a), 7,
                            zelk::FormatCountCapture(&b)),
            "abc|    7.");
  EXPECT_EQ(a, 3);
  EXPECT_EQ(b, 9);
  // Counted from the start of this call, not of the string appended to.
  std::string s = "prefix";
  zelk::StrAppendFormat(&s, "xy%n", zelk::FormatCountCapture(&a));
  EXPECT_EQ(a, 2);
  // Past the sink's buffer, and with SNPrintF cutting the text.
  char buf[4];
  EXPECT_EQ(zelk::SNPrintF(buf, sizeof(buf), "%3000d%n", 1, zelk::FormatCountCapture(&a)), 3000);
  EXPECT_EQ(a, 3000);
  EXPECT_EQ(Untyped("%n", zelk::FormatCountCapture(nullptr)), "<fail>");
  EXPECT_EQ(Untyped("%d", zelk::FormatCountCapture(&a)), "<fail>");
  EXPECT_EQ(Untyped("%n", &a), "<fail>");  // a plain pointer is not a capture
}

TEST(Summarize, DescribesConversions) {
  EXPECT_EQ(
      sfi::Summarize(sfi::UntypedFormatSpecImpl("a %-5.2f b %s %*d %x"),
                     {sfi::FormatArgImpl(1.5), sfi::FormatArgImpl("x"), sfi::FormatArgImpl(-3),
                      sfi::FormatArgImpl(4), sfi::FormatArgImpl(255)}),
      "a {1.5:-5.2f} b {x:s} {4:-3d} {255:x}");
  EXPECT_EQ(sfi::Summarize(sfi::UntypedFormatSpecImpl("%d"), {}), "");
}

TEST(WideText, ConvertsToUtf8) {
  const wchar_t pair[] = {static_cast<wchar_t>(0xD83D), static_cast<wchar_t>(0xDE00), 0};
  const wchar_t lone_high[] = {L'a', static_cast<wchar_t>(0xD83D), 0};
  const wchar_t high_then_char[] = {static_cast<wchar_t>(0xD83D), L'a', 0};
  const wchar_t lone_low[] = {static_cast<wchar_t>(0xDE00), 0};
  const wchar_t* null_wide = nullptr;
  struct Case {
    std::string got;
    const char* want;
  };
  const Case cases[] = {
      {zelk::StrFormat("%ls", L"h\u00e9\u20ac"), "h\xC3\xA9\xE2\x82\xAC"},
      {zelk::StrFormat("%s", std::wstring_view(L"wide")), "wide"},
      {zelk::StrFormat("%v", std::wstring(L"v")), "v"},
      {zelk::StrFormat("%s", null_wide), ""},
      {zelk::StrFormat("%s", pair), "\xF0\x9F\x98\x80"},
      // A precision cuts at whole characters: "é" is two bytes.
      {zelk::StrFormat("%.2s|", L"a\u00e9"), "a|"},
      {zelk::StrFormat("%.3s|", L"a\u00e9"), "a\xC3\xA9|"},
      {zelk::StrFormat("%.3s|", pair), "|"},
      {zelk::StrFormat("%5.1s|", L"xyz"), "    x|"},
      {Untyped("%s", lone_high), "<fail>"},
      {Untyped("%s", high_then_char), "<fail>"},
      {Untyped("%s", lone_low), "<fail>"},
      {Untyped("%lc", 0xD83D), "<fail>"},
      {Untyped("%c", static_cast<wchar_t>(0xDE00)), "<fail>"},
      {Untyped("%lc", 0x110000), "<fail>"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.got, c.want);

  // With a precision the array need not be terminated, and what lies
  // beyond the characters that fit is neither read nor checked.
  std::unique_ptr<wchar_t[]> unterminated(new wchar_t[3]{L'a', L'b', L'c'});
  EXPECT_EQ(zelk::StrFormat("%.2ls|", unterminated.get()), "ab|");
  EXPECT_EQ(zelk::StrFormat("%.0ls|", unterminated.get()), "|");
  const wchar_t bad_after[] = {L'a', L'b', static_cast<wchar_t>(0xDE00), 0};
  EXPECT_EQ(Untyped("%.2s|", bad_after), "ab|");
  EXPECT_EQ(Untyped("%.3s|", bad_after), "<fail>");
  const wchar_t a_pair_b[] = {L'a', static_cast<wchar_t>(0xD83D), static_cast<wchar_t>(0xDE00),
                              L'b', 0};
  EXPECT_EQ(zelk::StrFormat("%.4s|", a_pair_b), "a|");
  EXPECT_EQ(zelk::StrFormat("%.5s|", a_pair_b), "a\xF0\x9F\x98\x80|");
  EXPECT_EQ(zelk::StrFormat("%.6s|", a_pair_b),
            "a\xF0\x9F\x98\x80"
            "b|");
  const wchar_t high_at_cut[] = {L'a', static_cast<wchar_t>(0xD83D), L'x', 0};
  EXPECT_EQ(Untyped("%.4s|", high_at_cut), "a|");  // the pair could not fit
  EXPECT_EQ(Untyped("%.5s|", high_at_cut), "<fail>");

  // Long text goes through a heap buffer.
  const std::wstring long_text(300, L'\u00e9');
  EXPECT_EQ(zelk::StrFormat("%s", long_text).size(), 600u);
}

TEST(WideText, MatchesSnprintfInAUtf8Locale) {
  // glibc's %ls with a precision also keeps whole characters only.  Its
  // wchar_t is UTF-32, so surrogates stay out of this comparison.
  if (std::setlocale(LC_ALL, "C.UTF-8") == nullptr) GTEST_SKIP() << "no C.UTF-8 locale";
  std::mt19937 rng(zelk_testing::TestSeed());
  const uint32_t starts[] = {0x20, 0x80, 0x800, 0xE000, 0x10000};
  const uint32_t spans[] = {0x5F, 0x780, 0xD000, 0x2000, 0x100000};
  char want[256];
  for (long long i = 0; i < zelk_testing::SweepCount(20000, 1000000); ++i) {
    std::wstring text;
    for (int n = static_cast<int>(rng() % 9); n > 0; --n) {
      const int k = static_cast<int>(rng() % 5);
      text.push_back(static_cast<wchar_t>(starts[k] + rng() % spans[k]));
    }
    const int width = static_cast<int>(rng() % 30) - 10;
    const int precision = static_cast<int>(rng() % 30) - 2;
    std::snprintf(want, sizeof(want), "%*.*ls|", width, precision, text.c_str());
    ASSERT_EQ(zelk::StrFormat("%*.*ls|", width, precision, text.c_str()), want)
        << "width " << width << " precision " << precision;
  }
  std::setlocale(LC_ALL, "C");
}

TEST(Format, OutputDoesNotDependOnTheLocale) {
  const char* locales[] = {"de_DE.UTF-8", "de_DE", "fr_FR.UTF-8", "C.UTF-8"};
  const char* set = nullptr;
  for (const char* l : locales) {
    if (std::setlocale(LC_ALL, l) != nullptr) {
      set = l;
      break;
    }
  }
  const std::string got =
      zelk::StrFormat("%e %.3f %g %.60e %Lg", 1e30, 1000.5, 0.25, 1e-300, 1e300L);
  std::setlocale(LC_ALL, "C");
  EXPECT_EQ(got, zelk::StrFormat("%e %.3f %g %.60e %Lg", 1e30, 1000.5, 0.25, 1e-300, 1e300L));
  EXPECT_EQ(got.substr(0, 12), "1.000000e+30");
  if (set == nullptr) GTEST_SKIP() << "no other locale installed";
}

TEST(Parser, StoresConversionsAsWritten) {
  struct Seen {
    std::string log;
    bool Append(std::string_view s) {
      log += "[" + std::string(s) + "]";
      return true;
    }
    bool ConvertOne(const sfi::UnboundConversion& c, std::string_view text) {
      log += "{" + std::string(text) + " pos=" + std::to_string(c.arg_position) +
             " w=" + std::to_string(c.width) + " p=" + std::to_string(c.precision) +
             " f=" + sfi::FlagsToString(c.flags) +
             " l=" + std::string(sfi::LengthModToString(c.length_mod)) +
             " c=" + sfi::FormatConversionCharToChar(c.conv) + "}";
      return true;
    }
  };
  Seen seen;
  ASSERT_TRUE(sfi::ParseFormatString("a%%b%-+ #012.5lld%*.*hhx%Lf", seen));
  EXPECT_EQ(seen.log,
            "[a][%][b]{-+ #012.5lld pos=1 w=12 p=5 f=-+ #0 l=ll c=d}"
            "{*.*hhx pos=4 w=-3 p=-4 f= l=hh c=x}{Lf pos=5 w=-1 p=-1 f= l=L c=f}");
  Seen positional;
  ASSERT_TRUE(sfi::ParseFormatString("%2$*1$.*3$s%2$lc", positional));
  EXPECT_EQ(positional.log,
            "{2$*1$.*3$s pos=2 w=-2 p=-4 f= l= c=s}{2$lc pos=2 w=-1 p=-1 f= l=l c=c}");
  EXPECT_EQ(sfi::FormatConversionCharToConvInt('c'), 0x2u);
  EXPECT_EQ(sfi::FormatConversionCharToConvInt('A'), 0x10000u);
  EXPECT_EQ(sfi::FormatConversionCharToConvInt('v'), 0x80000u);
  EXPECT_EQ(sfi::FormatConversionCharToConvInt('*'), 1u);
  EXPECT_EQ(sfi::FormatConversionCharToConvInt('y'), 0u);
}

}  // namespace
