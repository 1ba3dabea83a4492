// The heap record behind a Status that carries more than its code.
//
// Users never name these types; status.h reaches them from its inline code
// (copies take a reference, destruction releases one).  Everything that reads
// or changes a record's payloads lives in status_internal.cc.

#ifndef ZELK_STATUS_INTERNAL_STATUS_INTERNAL_H_
#define ZELK_STATUS_INTERNAL_STATUS_INTERNAL_H_

#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>

#include "zelk/base/config.h"

ZELK_NAMESPACE_BEGIN

enum class StatusCode : int;
enum class StatusToStringMode : int;
class Status;

namespace status_internal {

// 0 ... 16 are the canonical codes; every other raw code reads as UNKNOWN.
constexpr StatusCode MapToLocalCode(int value) {
  return value >= 0 && value <= 16 ? static_cast<StatusCode>(value)
                                   : static_cast<StatusCode>(2);
}

// Reference count, code, message and payloads of a Status that needs more
// than one word.  A record with several owners is never changed: writers go
// through Status::PrepareToModify, which clones shared records.
class StatusRep {
 public:
  StatusRep(StatusCode code, std::string_view message);
  StatusRep(const StatusRep&) = delete;
  StatusRep& operator=(const StatusRep&) = delete;

  StatusCode code() const { return code_; }
  const std::string& message() const { return message_; }

  void Ref() const { ref_.fetch_add(1, std::memory_order_relaxed); }
  // The last owner destroys the record without a read-modify-write.
  void Unref() const {
    if (ref_.load(std::memory_order_acquire) == 1 ||
        ref_.fetch_sub(1, std::memory_order_acq_rel) == 1) {
      Destroy();
    }
  }
  bool IsShared() const { return ref_.load(std::memory_order_acquire) != 1; }

  // A private copy (count 1) of this record; releases this one.
  StatusRep* CloneAndUnref() const;

  // The text of a non-OK status held in a record.
  std::string ToString(StatusToStringMode mode) const;

  bool operator==(const StatusRep& other) const;
  bool operator!=(const StatusRep& other) const { return !(*this == other); }

 private:
  ~StatusRep();
  void Destroy() const;

  mutable std::atomic<int32_t> ref_;
  StatusCode code_;
  std::string message_;
};

// A heap string prefix + " (" + the status's text + ")" that is never freed:
// check-failure messages outlive the statement that built them.
const char* MakeCheckFailString(const Status* status, const char* prefix);

}  // namespace status_internal
ZELK_NAMESPACE_END

#endif  // ZELK_STATUS_INTERNAL_STATUS_INTERNAL_H_
