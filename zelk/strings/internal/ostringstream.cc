// The stream buffer that appends to a caller's std::string.

#include "zelk/strings/internal/ostringstream.h"

// Sends stream output to the string: with no put area set up, single characters arrive through
// overflow and runs through xsputn.
ZELK_NAMESPACE_BEGIN
namespace strings_internal {

OStringStream::Streambuf::int_type OStringStream::Streambuf::overflow(int_type c) {
  if (!traits_type::eq_int_type(c, traits_type::eof()) && str_ != nullptr) {
    str_->push_back(traits_type::to_char_type(c));
  }
  return traits_type::not_eof(c);
}

std::streamsize OStringStream::Streambuf::xsputn(const char* s, std::streamsize n) {
  // The full count is returned even when the text is dropped, so the stream stays good.
  if (str_ != nullptr && n > 0) str_->append(s, static_cast<size_t>(n));
  return n;
}

}  // namespace strings_internal
ZELK_NAMESPACE_END
