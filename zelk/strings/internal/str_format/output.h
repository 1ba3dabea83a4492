// The raw destinations of the format engine that are not standard library
// types: a C stream and a fixed character buffer.  Standard strings and
// output streams have their flush hooks in extension.h.

#ifndef ZELK_STRINGS_INTERNAL_STR_FORMAT_OUTPUT_H_
#define ZELK_STRINGS_INTERNAL_STR_FORMAT_OUTPUT_H_

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "zelk/base/config.h"

ZELK_NAMESPACE_BEGIN
namespace str_format_internal {

// Writes to a C stream, retrying interrupted and partial writes; the first
// error is kept in error() and stops further writing.
class FILERawSink {
 public:
  explicit FILERawSink(std::FILE* output) : output_(output) {}

  void Write(std::string_view v);

  // Bytes written, 64 bits wide so that streams past 4 GiB count exactly.
  uint64_t count() const { return count_; }
  int error() const { return error_; }

 private:
  std::FILE* output_;
  int error_ = 0;
  uint64_t count_ = 0;
};

// Copies into a fixed buffer as far as it reaches; total_written() counts
// every byte offered.
class BufferRawSink {
 public:
  BufferRawSink(char* buffer, size_t size) : buffer_(buffer), size_(size) {}

  void Write(std::string_view v);

  size_t total_written() const { return total_written_; }

 private:
  char* buffer_;
  size_t size_;
  size_t total_written_ = 0;
};

// Appends to a std::string; an append the string cannot hold (its
// max_size() or an allocation failure) is not made, failed() turns true and
// nothing more is appended.  Formatting never throws out of the engine.
class StringRawSink {
 public:
  explicit StringRawSink(std::string* out) : out_(out) {}

  void Write(std::string_view v);

  bool failed() const { return failed_; }
  // The bytes the string can still take.
  size_t room() const { return out_->max_size() - out_->size(); }

 private:
  std::string* out_;
  bool failed_ = false;
};

inline void ZelkFormatFlush(StringRawSink* sink, std::string_view v) { sink->Write(v); }
inline void ZelkFormatFlush(FILERawSink* sink, std::string_view v) { sink->Write(v); }
inline void ZelkFormatFlush(BufferRawSink* sink, std::string_view v) { sink->Write(v); }

}  // namespace str_format_internal
ZELK_NAMESPACE_END

#endif  // ZELK_STRINGS_INTERNAL_STR_FORMAT_OUTPUT_H_
