// The format engine's raw sinks: FILE streams, strings and fixed buffers.

#include "zelk/strings/internal/str_format/output.h"

#include <cerrno>
#include <cstring>
#include <new>
#include <string>

ZELK_NAMESPACE_BEGIN
namespace str_format_internal {

void FILERawSink::Write(std::string_view v) {
  while (!v.empty() && error_ == 0) {
    const int saved_errno = errno;
    errno = 0;
    const size_t written = std::fwrite(v.data(), 1, v.size(), output_);
    if (written > 0) {
      count_ += written;
      v.remove_prefix(written);
    } else if (errno == EINTR) {
      // Interrupted before anything was written: try again.
    } else if (errno != 0) {
      error_ = errno;
    } else if (std::ferror(output_)) {
      error_ = EBADF;
    }
    // A call that leaves no error code restores the caller's errno.
    if (errno == 0) errno = saved_errno;
  }
}

void StringRawSink::Write(std::string_view v) {
  if (failed_) return;
  if (v.size() > room()) {
    failed_ = true;
    return;
  }
  try {
    out_->append(v.data(), v.size());
  } catch (const std::bad_alloc&) {
    failed_ = true;  // append gives the strong guarantee: *out_ is unchanged
  }
}

void BufferRawSink::Write(std::string_view v) {
  const size_t n = v.size() < size_ ? v.size() : size_;
  if (n > 0) {
    std::memcpy(buffer_, v.data(), n);
    buffer_ += n;
    size_ -= n;
  }
  total_written_ += v.size();
}

}  // namespace str_format_internal
ZELK_NAMESPACE_END
