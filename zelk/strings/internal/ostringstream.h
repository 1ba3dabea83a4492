// An output stream that appends to a std::string it does not own.
//
//   std::string s = "x = ";
//   strings_internal::OStringStream(&s) << 42;   // s == "x = 42"
//
// Unlike std::ostringstream nothing is copied: every write goes straight
// into the string.  With a null string the output is dropped.

#ifndef ZELK_STRINGS_INTERNAL_OSTRINGSTREAM_H_
#define ZELK_STRINGS_INTERNAL_OSTRINGSTREAM_H_

#include <ostream>
#include <streambuf>
#include <string>

#include "zelk/base/config.h"

ZELK_NAMESPACE_BEGIN
namespace strings_internal {

class OStringStream final : public std::ostream {
 public:
  class Streambuf final : public std::streambuf {
   public:
    explicit Streambuf(std::string* str) : str_(str) {}
    Streambuf(const Streambuf&) = delete;
    Streambuf& operator=(const Streambuf&) = delete;

    std::string* str() { return str_; }
    const std::string* str() const { return str_; }
    void str(std::string* str) { str_ = str; }

   protected:
    int_type overflow(int_type c) override;
    std::streamsize xsputn(const char* s, std::streamsize n) override;

   private:
    std::string* str_;
  };

  // str may be null, and must outlive the stream otherwise.
  explicit OStringStream(std::string* str) : std::ostream(&buf_), buf_(str) {}
  OStringStream(const OStringStream&) = delete;
  OStringStream& operator=(const OStringStream&) = delete;

  std::string* str() { return buf_.str(); }
  const std::string* str() const { return buf_.str(); }
  void str(std::string* str) { buf_.str(str); }

 private:
  Streambuf buf_;
};

}  // namespace strings_internal
ZELK_NAMESPACE_END

#endif  // ZELK_STRINGS_INTERNAL_OSTRINGSTREAM_H_
