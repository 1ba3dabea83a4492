// SignalSafeLine: builds one line of text in a fixed buffer, for code that
// runs in signal handlers (no heap, no locale, no stdio).
//
//   char buf[100];
//   SignalSafeLine line(buf, sizeof(buf));
//   line.Append("    @ ").AppendPointer(pc, 18).Append("\n");
//   writer(line.c_str(), arg);
//
// The conversions print what snprintf's %s, %*p and %*ld print with the GNU
// C library (a null pointer is "(nil)"), and a line that does not fit is cut
// to the buffer's size less one, as snprintf cuts it.

#ifndef ZELK_DEBUGGING_INTERNAL_SIGNAL_SAFE_LINE_H_
#define ZELK_DEBUGGING_INTERNAL_SIGNAL_SAFE_LINE_H_

#include <cstddef>
#include <cstdint>

#include "zelk/base/config.h"
#include "zelk/base/internal/digit_tables.h"

ZELK_NAMESPACE_BEGIN
namespace debugging_internal {

class SignalSafeLine {
 public:
  // size must be at least 1.
  SignalSafeLine(char* buf, size_t size) : buf_(buf), size_(size) { buf_[0] = '\0'; }
  SignalSafeLine(const SignalSafeLine&) = delete;
  SignalSafeLine& operator=(const SignalSafeLine&) = delete;

  SignalSafeLine& Append(const char* text) {
    while (*text != '\0') Put(*text++);
    return *this;
  }

  // Right-aligned in width columns.
  SignalSafeLine& AppendPointer(const void* p, int width) {
    char digits[2 + 2 * sizeof(void*) + 1];
    size_t n = 0;
    uintptr_t v = reinterpret_cast<uintptr_t>(p);
    if (v == 0) {
      for (const char* s = "(nil)"; *s != '\0'; ++s) digits[n++] = *s;
    } else {
      char reversed[2 * sizeof(void*)];
      size_t r = 0;
      while (v != 0) {
        reversed[r++] = base_internal::kHexDigitsLower[v & 15];
        v >>= 4;
      }
      digits[n++] = '0';
      digits[n++] = 'x';
      while (r > 0) digits[n++] = reversed[--r];
    }
    return Padded(digits, n, width);
  }

  // Right-aligned in width columns (0: no padding).
  SignalSafeLine& AppendInt(long long value, int width = 0) {
    char digits[24];
    size_t n = 0;
    unsigned long long magnitude = value < 0 ? 0ull - static_cast<unsigned long long>(value)
                                             : static_cast<unsigned long long>(value);
    char reversed[20];
    size_t r = 0;
    do {
      reversed[r++] = static_cast<char>('0' + magnitude % 10);
      magnitude /= 10;
    } while (magnitude != 0);
    if (value < 0) digits[n++] = '-';
    while (r > 0) digits[n++] = reversed[--r];
    return Padded(digits, n, width);
  }

  const char* c_str() const { return buf_; }
  size_t size() const { return length_; }

 private:
  SignalSafeLine& Padded(const char* text, size_t n, int width) {
    for (long pad = static_cast<long>(width) - static_cast<long>(n); pad > 0; --pad) {
      Put(' ');
    }
    for (size_t i = 0; i < n; ++i) Put(text[i]);
    return *this;
  }

  void Put(char c) {
    if (length_ + 1 >= size_) return;
    buf_[length_++] = c;
    buf_[length_] = '\0';
  }

  char* buf_;
  size_t size_;
  size_t length_ = 0;
};

}  // namespace debugging_internal
ZELK_NAMESPACE_END

#endif  // ZELK_DEBUGGING_INTERNAL_SIGNAL_SAFE_LINE_H_
