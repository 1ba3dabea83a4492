// Arbitrary format strings against a fixed set of arguments of every kind:
// the engine must fail cleanly or produce text, never crash or read out of
// bounds, and the compile-time checker (run here at run time) must agree
// with it.  The first bytes choose the numeric arguments.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string>
#include <string_view>

#include "zelk/numeric/int128.h"
#include "zelk/strings/str_format.h"

namespace sfi = zelk::str_format_internal;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 16) return 0;
  int64_t i;
  double d;
  std::memcpy(&i, data, 8);
  std::memcpy(&d, data + 8, 8);
  data += 16;
  size -= 16;
  // Widths and precisions stay small so that output stays small.
  const int small = static_cast<int>(i % 64);
  const std::string_view format(reinterpret_cast<const char*>(data), size);
  // Written-out widths and precisions of more than three digits would only
  // make the output large.
  int digits = 0;
  for (char c : format) {
    digits = c >= '0' && c <= '9' ? digits + 1 : 0;
    if (digits > 3) return 0;
  }
  const wchar_t wide[] = {L'w', static_cast<wchar_t>(0xD83D), static_cast<wchar_t>(0xDE00), 0};
  const long double ld = static_cast<long double>(d);
  const zelk::uint128 u128 = zelk::MakeUint128(static_cast<uint64_t>(i), 7);

  std::string out;
  int count = 0;
  const zelk::FormatArg args[] = {zelk::FormatArg(small),
                                  zelk::FormatArg(d),
                                  zelk::FormatArg("text"),
                                  zelk::FormatArg(ld),
                                  zelk::FormatArg(u128),
                                  zelk::FormatArg(wide),
                                  zelk::FormatArg(static_cast<char>(i)),
                                  zelk::FormatArg(&out),
                                  zelk::FormatArg(zelk::FormatCountCapture(&count))};
  const bool ok = zelk::FormatUntyped(&out, zelk::UntypedFormatSpec(format), args, std::size(args));
  const bool checked = sfi::ValidFormatImpl<
      sfi::ArgumentToConv<int>(), sfi::ArgumentToConv<double>(), sfi::ArgumentToConv<const char*>(),
      sfi::ArgumentToConv<long double>(), sfi::ArgumentToConv<zelk::uint128>(),
      sfi::ArgumentToConv<const wchar_t*>(), sfi::ArgumentToConv<char>(),
      sfi::ArgumentToConv<std::string*>(), sfi::ArgumentToConv<zelk::FormatCountCapture>()>(format);
  // The checker promises the conversions fit; the engine may still fail on
  // what only the values decide (an ill-formed wide string).
  if (ok && !checked) std::abort();
  if (!ok) return 0;

  // SNPrintF writes the same text straight into a buffer: any size must
  // hold its terminated prefix, report the full length and stay inside.
  const size_t room = static_cast<size_t>(i & 0x7FFFFFFF) % (out.size() + 2);
  std::string cut(room + 1, '#');
  const int total =
      sfi::SnprintF(&cut[0], room, sfi::UntypedFormatSpecImpl(format), sfi::ArgSpan(args));
  if (total != static_cast<int>(out.size())) std::abort();
  if (room > 0) {
    const size_t kept = std::min(room - 1, out.size());
    if (cut.compare(0, kept, out, 0, kept) != 0 || cut[kept] != '\0') std::abort();
  }
  if (cut[room] != '#') std::abort();

  char buf[32];
  const int n = zelk::SNPrintF(buf, sizeof(buf), "%s|%.*f|%v", format, small, d, i);
  if (n < 0 || buf[std::min<size_t>(static_cast<size_t>(n), sizeof(buf) - 1)] != '\0') {
    std::abort();
  }
  return 0;
}
