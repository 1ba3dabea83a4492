/*
 * Prints printf-style conversions of numbers, text, wide text, 128-bit integers and streamed
 * values. Point takes part through its ZelkFormatConvert friend, which supplies the text for %s
 * and %v. The last steps capture a byte count in mid-format and cut output to a small buffer.
 */
#include <complex>
#include <iostream>
#include <string>

#include "demo.h"
#include "zelk/numeric/int128.h"
#include "zelk/strings/str_format.h"

namespace {

struct Point {
  int x, y;
  friend zelk::FormatConvertResult<zelk::FormatConversionCharSet::s |
                                   zelk::FormatConversionCharSet::v>
  ZelkFormatConvert(const Point& p, const zelk::FormatConversionSpec& spec,
                    zelk::FormatSink* sink) {
    // The pair becomes one string before padding, so the width covers all of it: Point{3, -4}
    // gives the 7 characters "(3, -4)", and %12s adds 5 spaces.
    return {sink->PutPaddedString(zelk::StrFormat("(%d, %d)", p.x, p.y), spec.width(),
                                  spec.precision(), spec.has_left_flag())};
  }
};

}  // namespace

ZELK_DEMO(str_format, "Type-checked printf-style formatting") {
  std::cout << zelk::StrFormat("%-8s|%6d|%08.3f|%#x|%v\n", "row", 42, -3.14159, 255, true);
  // Arguments are picked by position, and *4$ reads the width from the fourth, so 7 is printed in
  // a field of 5.
  std::cout << zelk::StrFormat("%2$s, %1$s! (%3$*4$d)\n", "world", "hello", 7, 5);
  std::cout << zelk::StrFormat("exact: %.25f\n", 0.1);
  std::cout << zelk::StrFormat("2^100 = %d, %.3e, %a\n", zelk::uint128(1) << 100, 0x1p100, 0x1p100);
  std::cout << zelk::StrFormat("long double 1/3: %.25Lf\n", 1.0L / 3);
  std::cout << zelk::StrFormat("a point: [%12s] [%-12s] %v\n", Point{3, -4}, Point{1, 2},
                               Point{0, 0});
  std::cout << zelk::StrFormat("wide text: %ls\n", L"gr\u00fc\u00df dich \u20ac");
  const std::string bad = "%d";
  std::cout << "a conversion that does not fit its argument: \"" << zelk::StrFormat(bad, "text")
            << "\" (empty)\n";
  int columns = 0;
  std::cout << zelk::StrFormat("%-12s%n| streamed: %v\n", "captured",
                               zelk::FormatCountCapture(&columns),
                               zelk::FormatStreamed(std::complex<double>(1.5, -2)));
  std::cout << zelk::StrFormat("FormatCountCapture saw %d bytes before the bar\n", columns);
  char small[8];
  // The size includes the terminating NUL, so small receives the 7 characters "truncat" while n is
  // 16, the length of the whole text.
  const int n = zelk::SNPrintF(small, sizeof(small), "%s", "truncated output");
  std::cout << zelk::StreamFormat("SNPrintF into 8 bytes: \"%s\", full length %d\n", small, n);
}
