// StringifySink: the buffer behind ZelkStringify.

#include "zelk/strings/internal/stringify_sink.h"

ZELK_NAMESPACE_BEGIN
namespace strings_internal {

void StringifySink::Append(size_t count, char ch) { buffer_.append(count, ch); }

void StringifySink::Append(std::string_view text) { buffer_.append(text.data(), text.size()); }

}  // namespace strings_internal
ZELK_NAMESPACE_END
