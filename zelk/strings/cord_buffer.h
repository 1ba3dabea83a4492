// CordBuffer: a writable buffer that becomes part of a Cord without a copy.
//
//   zelk::CordBuffer buffer = cord.GetAppendBuffer(1000);
//   size_t n = read(fd, buffer.available_data(), buffer.available_size());
//   buffer.IncreaseLengthBy(n);
//   cord.Append(std::move(buffer));
//
// A buffer is either up to 15 inline bytes or one flat node it owns.  A
// cord's append buffer may come back holding the cord's last bytes already
// (length() > 0); they stay in front of whatever is written after them.

#ifndef ZELK_STRINGS_CORD_BUFFER_H_
#define ZELK_STRINGS_CORD_BUFFER_H_

#include <cassert>
#include <cstddef>
#include <new>
#include <utility>

#include "zelk/base/config.h"
#include "zelk/strings/internal/cord_internal.h"
#include "zelk/strings/internal/cord_rep_flat.h"

ZELK_NAMESPACE_BEGIN

class Cord;

class CordBuffer {
 public:
  // The largest capacity of a default buffer, and the block limit of a
  // custom one.
  static constexpr size_t kDefaultLimit = cord_internal::kMaxFlatLength;
  static constexpr size_t kCustomLimit = 64 << 10;

  CordBuffer() = default;
  CordBuffer(CordBuffer&& rhs) noexcept
      : rep_(std::exchange(rhs.rep_, nullptr)),
        inline_length_(std::exchange(rhs.inline_length_, 0)) {
    for (size_t i = 0; i < inline_length_; ++i) inline_[i] = rhs.inline_[i];
  }
  CordBuffer& operator=(CordBuffer&& rhs) noexcept {
    if (this != &rhs) {
      this->~CordBuffer();
      new (this) CordBuffer(std::move(rhs));
    }
    return *this;
  }
  CordBuffer(const CordBuffer&) = delete;
  CordBuffer& operator=(const CordBuffer&) = delete;
  ~CordBuffer() {
    if (rep_ != nullptr) cord_internal::CordRep::Unref(rep_);
  }

  // The largest capacity a buffer may have (for a block size).
  static constexpr size_t MaximumPayload() { return kDefaultLimit; }
  static size_t MaximumPayload(size_t block_size);

  // A buffer for at least min(capacity, kDefaultLimit) bytes.
  static CordBuffer CreateWithDefaultLimit(size_t capacity);
  // A buffer whose allocation fits block_size (capped at kCustomLimit).
  static CordBuffer CreateWithCustomLimit(size_t block_size, size_t capacity);

  char* data() { return rep_ != nullptr ? rep_->Data() : inline_; }
  const char* data() const { return rep_ != nullptr ? rep_->Data() : inline_; }
  size_t length() const { return rep_ != nullptr ? rep_->length : inline_length_; }
  size_t capacity() const {
    return rep_ != nullptr ? rep_->Capacity() : cord_internal::InlineData::kMaxInline;
  }
  // Where the next bytes go, and how many fit.
  char* available_data() { return data() + length(); }
  size_t available_size() const { return capacity() - length(); }

  void SetLength(size_t length) {
    assert(length <= capacity());
    if (rep_ != nullptr) {
      rep_->length = length;
    } else {
      inline_length_ = length;
    }
  }
  void IncreaseLengthBy(size_t n) { SetLength(length() + n); }

 private:
  friend class Cord;

  explicit CordBuffer(cord_internal::CordRepFlat* rep) : rep_(rep) {}
  static CordBuffer ForFlatLength(size_t length, bool large);

  // The flat (null for an inline buffer), handed over to the caller.
  cord_internal::CordRepFlat* ReleaseRep() { return std::exchange(rep_, nullptr); }

  cord_internal::CordRepFlat* rep_ = nullptr;
  size_t inline_length_ = 0;
  char inline_[cord_internal::InlineData::kMaxInline] = {};
};

ZELK_NAMESPACE_END

#endif  // ZELK_STRINGS_CORD_BUFFER_H_
