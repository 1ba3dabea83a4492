/*
 * Defines the null texts, one array per character type, so NullGuard can return a pointer of the
 * matching type without a cast.
 */
#include "zelk/log/internal/nullguard.h"

ZELK_NAMESPACE_BEGIN
namespace log_internal {

ZELK_CONST_INIT const std::array<char, 7> kCharNull = {{'(', 'n', 'u', 'l', 'l', ')', '\0'}};
ZELK_CONST_INIT const std::array<signed char, 7> kSignedCharNull = {
    {'(', 'n', 'u', 'l', 'l', ')', '\0'}};
ZELK_CONST_INIT const std::array<unsigned char, 7> kUnsignedCharNull = {
    {'(', 'n', 'u', 'l', 'l', ')', '\0'}};

}  // namespace log_internal
ZELK_NAMESPACE_END
