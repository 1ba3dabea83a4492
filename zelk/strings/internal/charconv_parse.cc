// The out-of-line instances of the floating-point text scanner.

#include "zelk/strings/internal/charconv_parse.h"

ZELK_NAMESPACE_BEGIN
namespace strings_internal {

template <int base>
ParsedFloat ParseFloat(const char* begin, const char* end, chars_format format) {
  return ParseFloatInline<base>(begin, end, format);
}

template ParsedFloat ParseFloat<10>(const char*, const char*, chars_format);
template ParsedFloat ParseFloat<16>(const char*, const char*, chars_format);

}  // namespace strings_internal
ZELK_NAMESPACE_END
