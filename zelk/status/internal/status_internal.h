// The heap record behind a Status that carries more than its code, and its
// payload entries.
//
// Users never name these types; status.h reaches them from its inline code
// (copies take a reference, destruction releases one).  Everything that reads
// or changes a record's payloads lives in status_internal.cc.

#ifndef ZELK_STATUS_INTERNAL_STATUS_INTERNAL_H_
#define ZELK_STATUS_INTERNAL_STATUS_INTERNAL_H_

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "zelk/base/config.h"
#include "zelk/strings/cord.h"

ZELK_NAMESPACE_BEGIN

enum class StatusCode : int;
enum class StatusToStringMode : int;
class Status;

namespace status_internal {

// 0 ... 16 are the canonical codes; every other raw code reads as UNKNOWN.
constexpr StatusCode MapToLocalCode(int value) {
  return value >= 0 && value <= 16 ? static_cast<StatusCode>(value) : static_cast<StatusCode>(2);
}

// One payload: a type URL (unique within its status) and the bytes.
struct Payload {
  std::string type_url;
  Cord payload;
};

// The payloads of one record in insertion order.  The first entry lives in
// the object itself, so a status with one payload allocates nothing more.
class Payloads {
 public:
  size_t size() const { return has_first_ ? 1 + rest_.size() : 0; }
  bool empty() const { return !has_first_; }
  Payload& operator[](size_t i) { return i == 0 ? first_ : rest_[i - 1]; }
  const Payload& operator[](size_t i) const { return i == 0 ? first_ : rest_[i - 1]; }
  // The index of the entry for type_url, or size().
  size_t Find(std::string_view type_url) const;
  void Append(Payload payload);
  void Erase(size_t i);

 private:
  bool has_first_ = false;
  Payload first_;
  std::vector<Payload> rest_;
};

// A non-owning reference to a callable visitor(type_url, payload), so that the
// record's out-of-line walk takes any lambda without allocating.
class PayloadVisitorRef {
 public:
  template <typename F,
            typename = std::enable_if_t<!std::is_same<std::remove_cv_t<std::remove_reference_t<F>>,
                                                      PayloadVisitorRef>::value>>
  PayloadVisitorRef(const F& f)  // implicit, like a function_ref
      : object_(&f), call_([](const void* object, std::string_view type_url, const Cord& payload) {
          (*static_cast<const F*>(object))(type_url, payload);
        }) {}

  void operator()(std::string_view type_url, const Cord& payload) const {
    call_(object_, type_url, payload);
  }

 private:
  const void* object_;
  void (*call_)(const void*, std::string_view, const Cord&);
};

// Reference count, code, message and payloads of a Status that needs more
// than one word.  A record with several owners is never changed: writers go
// through Status::PrepareToModify, which clones shared records.
class StatusRep {
 public:
  StatusRep(StatusCode code, std::string_view message,
            std::unique_ptr<Payloads> payloads = nullptr);
  StatusRep(const StatusRep&) = delete;
  StatusRep& operator=(const StatusRep&) = delete;

  StatusCode code() const { return code_; }
  const std::string& message() const { return message_; }
  bool has_payloads() const { return payloads_ != nullptr; }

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

  std::optional<Cord> GetPayload(std::string_view type_url) const;
  // Replaces the entry for type_url, or appends one.
  void SetPayload(std::string_view type_url, Cord payload);
  // Whether an entry was removed.  The owner returns the status to one word
  // when nothing but the code is left (see Status::ErasePayload).
  bool ErasePayload(std::string_view type_url);
  // Visits every entry.  With two or more the order depends on where the
  // entries live, so that no caller comes to rely on one.
  void ForEachPayload(PayloadVisitorRef visitor) const;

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
  std::unique_ptr<Payloads> payloads_;  // null when there are none
};

// A heap string prefix + " (" + the status's text + ")" that is never freed:
// check-failure messages outlive the statement that built them.
const char* MakeCheckFailString(const Status* status, const char* prefix);

}  // namespace status_internal
ZELK_NAMESPACE_END

#endif  // ZELK_STATUS_INTERNAL_STATUS_INTERNAL_H_
