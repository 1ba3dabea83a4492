// Exact printf conversions of floating-point values: f F e E g G a A.
//
// Every digit comes from the value's exact binary expansion with integer
// arithmetic and rounds half to even on the exact value, for float (widened
// to double), double and long double (the 80-bit type on x86_64, with its
// 64-bit mantissa).  Nothing depends on the C library or the locale, and the
// big-number paths keep their scratch on the stack.

#ifndef ZELK_STRINGS_INTERNAL_STR_FORMAT_FLOAT_CONVERSION_H_
#define ZELK_STRINGS_INTERNAL_STR_FORMAT_FLOAT_CONVERSION_H_

#include "zelk/base/config.h"
#include "zelk/strings/internal/str_format/extension.h"

ZELK_NAMESPACE_BEGIN
namespace str_format_internal {

// False only for a conversion character other than f F e E g G a A.
bool ConvertFloatImpl(float v, const FormatConversionSpecImpl& conv, FormatSinkImpl* sink);
bool ConvertFloatImpl(double v, const FormatConversionSpecImpl& conv, FormatSinkImpl* sink);
bool ConvertFloatImpl(long double v, const FormatConversionSpecImpl& conv, FormatSinkImpl* sink);

}  // namespace str_format_internal
ZELK_NAMESPACE_END

#endif  // ZELK_STRINGS_INTERNAL_STR_FORMAT_FLOAT_CONVERSION_H_
