// Iteration over the global record list under the token's snapshot: the
// walk starts at the list head and follows each record's next pointer,
// which stays valid for records removed during the walk (cordz_info.cc).

#include "zelk/strings/internal/cordz_sample_token.h"

#include <cassert>

ZELK_NAMESPACE_BEGIN
namespace cord_internal {

CordzSampleToken::Iterator::Iterator(const CordzSampleToken* token)
    : token_(token), current_(token != nullptr ? CordzInfo::Head(*token) : nullptr) {}

CordzSampleToken::Iterator& CordzSampleToken::Iterator::operator++() {
  if (current_ != nullptr) current_ = current_->Next(*token_);
  return *this;
}

CordzSampleToken::Iterator CordzSampleToken::Iterator::operator++(int) {
  Iterator it(*this);
  operator++();
  return it;
}

CordzSampleToken::Iterator::reference CordzSampleToken::Iterator::operator*() const {
  assert(current_ != nullptr);
  return *current_;
}

CordzSampleToken::Iterator::pointer CordzSampleToken::Iterator::operator->() const {
  assert(current_ != nullptr);
  return current_;
}

bool operator==(const CordzSampleToken::Iterator& lhs, const CordzSampleToken::Iterator& rhs) {
  return lhs.current_ == rhs.current_ && (lhs.current_ == nullptr || lhs.token_ == rhs.token_);
}

}  // namespace cord_internal
ZELK_NAMESPACE_END
