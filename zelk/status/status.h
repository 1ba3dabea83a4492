// Status: the library's error value.  A canonical code, an optional message
// and typed payloads; an OK status and a status with only a code are one
// word and never allocate.
//
//   zelk::Status Open(const std::string& path) {
//     if (path.empty()) return zelk::InvalidArgumentError("empty path");
//     int fd = ::open(path.c_str(), O_RDONLY);
//     if (fd < 0) return zelk::ErrnoToStatus(errno, "open " + path);
//     ...
//     return zelk::OkStatus();
//   }
//
//   zelk::Status s = Open("");
//   if (zelk::IsInvalidArgument(s)) ...
//   std::cout << s;                      // "INVALID_ARGUMENT: empty path"
//
// Payloads attach extra data to an error, each under a type URL:
//
//   s.SetPayload("type.example.com/retry", zelk::Cord("after=5s"));
//   if (std::optional<zelk::Cord> p = s.GetPayload("type.example.com/retry")) ...
//   s.ForEachPayload([](std::string_view url, const zelk::Cord& bytes) { ... });
//
// Copies share the message and payloads; a copy that is changed gets its own
// record first, so no copy ever sees another's changes.  A moved-from status is
// INTERNAL with the message "Status accessed after move.".

#ifndef ZELK_STATUS_STATUS_H_
#define ZELK_STATUS_STATUS_H_

#include <cstdint>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "zelk/base/attributes.h"
#include "zelk/base/config.h"
#include "zelk/status/internal/status_internal.h"
#include "zelk/strings/cord.h"

ZELK_NAMESPACE_BEGIN

// The canonical error codes.  Any other int is a valid raw code: it has the
// empty name and reads as kUnknown through code() and the predicates.
enum class StatusCode : int {
  kOk = 0,
  kCancelled = 1,
  kUnknown = 2,
  kInvalidArgument = 3,
  kDeadlineExceeded = 4,
  kNotFound = 5,
  kAlreadyExists = 6,
  kPermissionDenied = 7,
  kResourceExhausted = 8,
  kFailedPrecondition = 9,
  kAborted = 10,
  kOutOfRange = 11,
  kUnimplemented = 12,
  kInternal = 13,
  kUnavailable = 14,
  kDataLoss = 15,
  kUnauthenticated = 16,
};

// "OK", "CANCELLED", ... "UNAUTHENTICATED"; "" for any other value.
std::string StatusCodeToString(StatusCode code);
std::ostream& operator<<(std::ostream& os, StatusCode code);

// What Status::ToString adds to "CODE: message", as bits.
enum class StatusToStringMode : int {
  kWithNoExtraData = 0,
  kWithPayload = 1 << 0,
  kWithEverything = ~kWithNoExtraData,
  kDefault = kWithPayload,
};

constexpr StatusToStringMode operator&(StatusToStringMode a, StatusToStringMode b) {
  return static_cast<StatusToStringMode>(static_cast<int>(a) & static_cast<int>(b));
}
constexpr StatusToStringMode operator|(StatusToStringMode a, StatusToStringMode b) {
  return static_cast<StatusToStringMode>(static_cast<int>(a) | static_cast<int>(b));
}
constexpr StatusToStringMode operator^(StatusToStringMode a, StatusToStringMode b) {
  return static_cast<StatusToStringMode>(static_cast<int>(a) ^ static_cast<int>(b));
}
constexpr StatusToStringMode operator~(StatusToStringMode a) {
  return static_cast<StatusToStringMode>(~static_cast<int>(a));
}
inline StatusToStringMode& operator&=(StatusToStringMode& a, StatusToStringMode b) {
  return a = a & b;
}
inline StatusToStringMode& operator|=(StatusToStringMode& a, StatusToStringMode b) {
  return a = a | b;
}
inline StatusToStringMode& operator^=(StatusToStringMode& a, StatusToStringMode b) {
  return a = a ^ b;
}

class ZELK_MUST_USE_RESULT Status final {
 public:
  // OK.
  Status() noexcept : rep_(kOkRep) {}
  // An OK code drops the message: OK statuses carry nothing.
  Status(StatusCode code, std::string_view msg)
      : rep_(code == StatusCode::kOk ? kOkRep
             : msg.empty() && CodeFitsInline(static_cast<int>(code))
                 ? CodeToInlinedRep(static_cast<int>(code))
                 : NewRecord(code, msg)) {}

  Status(const Status& x) noexcept : rep_(x.rep_) { Ref(rep_); }
  Status& operator=(const Status& x) noexcept {
    const uintptr_t old = rep_;
    if (x.rep_ != old) {
      Ref(x.rep_);
      rep_ = x.rep_;
      Unref(old);
    }
    return *this;
  }
  // The source becomes the moved-from status (INTERNAL).
  Status(Status&& x) noexcept : rep_(std::exchange(x.rep_, kMovedFromRep)) {}
  Status& operator=(Status&& x) noexcept {
    if (this != &x) {
      const uintptr_t old = rep_;
      rep_ = std::exchange(x.rep_, kMovedFromRep);
      Unref(old);
    }
    return *this;
  }
  ~Status() { Unref(rep_); }

  // Takes new_status only if this status is OK: keeps the first error.
  void Update(const Status& new_status) {
    if (ok()) *this = new_status;
  }
  void Update(Status&& new_status) {
    if (ok()) *this = std::move(new_status);
  }

  ZELK_MUST_USE_RESULT bool ok() const { return rep_ == kOkRep; }
  // The canonical code: raw codes outside 0 ... 16 read as kUnknown.
  StatusCode code() const { return status_internal::MapToLocalCode(raw_code()); }
  // The code as given to the constructor.
  int raw_code() const { return RawCodeOf(rep_); }
  // Valid while this status is alive and unchanged.
  std::string_view message() const { return MessageOf(rep_); }

  // "OK", or "CODE: message" followed, with kWithPayload, by
  // " [type_url='bytes']" for each payload.  The form is for people: it may
  // change and is not meant to be parsed.
  std::string ToString(StatusToStringMode mode = StatusToStringMode::kDefault) const {
    return ok() ? "OK" : ToStringSlow(rep_, mode);
  }

  // Marks an error as deliberately not handled.
  void IgnoreError() const {}

  // The payload stored under type_url, if any.
  std::optional<Cord> GetPayload(std::string_view type_url) const {
    if (IsInlined(rep_)) return std::nullopt;
    return RepToPointer(rep_)->GetPayload(type_url);
  }
  // Stores payload under type_url, replacing an earlier one.  An OK status
  // carries nothing, so on OK this does nothing.
  void SetPayload(std::string_view type_url, Cord payload);
  // Removes the payload under type_url; whether there was one.  A status left
  // with only its code is one word again.
  bool ErasePayload(std::string_view type_url);
  // Calls visitor(type_url, payload) for every payload, in no fixed order.
  // The visitor must not change this status.
  void ForEachPayload(status_internal::PayloadVisitorRef visitor) const {
    if (!IsInlined(rep_)) RepToPointer(rep_)->ForEachPayload(visitor);
  }

  friend bool operator==(const Status& a, const Status& b) {
    return a.rep_ == b.rep_ || EqualsSlow(a.rep_, b.rep_);
  }
  friend bool operator!=(const Status& a, const Status& b) { return !(a == b); }
  friend void swap(Status& a, Status& b) noexcept { std::swap(a.rep_, b.rep_); }

  static constexpr char kMovedFromString[] = "Status accessed after move.";
  // Process-wide constants, created on first use.
  static const std::string& EmptyString();
  static const std::string& MovedFromString();

 private:
  friend const char* StatusMessageAsCStr(const Status& status);

  // The rep word: code × 4 + 1 for a code alone (OK is 1); kMovedFromRep;
  // or the address of a StatusRep (low two bits clear).  Codes whose
  // code × 4 + 1 would not fit a word live in a record.
  static constexpr uintptr_t kOkRep = 1;
  static constexpr uintptr_t kMovedFromRep = 13 * 4 + 3;

  static constexpr bool IsInlined(uintptr_t rep) { return (rep & 1) != 0; }
  static constexpr bool CodeFitsInline(int code) {
    return static_cast<intptr_t>(code) >= INTPTR_MIN / 4 &&
           static_cast<intptr_t>(code) <= INTPTR_MAX / 4;
  }
  static constexpr uintptr_t CodeToInlinedRep(int code) {
    return static_cast<uintptr_t>(static_cast<intptr_t>(code)) * 4u + 1u;
  }
  static constexpr int InlinedRepToCode(uintptr_t rep) {
    return static_cast<int>(static_cast<intptr_t>(rep & ~uintptr_t{3}) / 4);
  }
  static status_internal::StatusRep* RepToPointer(uintptr_t rep) {
    return reinterpret_cast<status_internal::StatusRep*>(rep);
  }
  static uintptr_t PointerToRep(status_internal::StatusRep* rep) {
    return reinterpret_cast<uintptr_t>(rep);
  }
  static int RawCodeOf(uintptr_t rep) {
    return IsInlined(rep) ? InlinedRepToCode(rep) : static_cast<int>(RepToPointer(rep)->code());
  }
  static std::string_view MessageOf(uintptr_t rep) {
    if (!IsInlined(rep)) return RepToPointer(rep)->message();
    if (rep == kMovedFromRep) return kMovedFromString;
    return std::string_view();
  }
  static void Ref(uintptr_t rep) {
    if (!IsInlined(rep)) RepToPointer(rep)->Ref();
  }
  static void Unref(uintptr_t rep) {
    if (!IsInlined(rep)) RepToPointer(rep)->Unref();
  }

  // The rep of a new record holding code and msg.
  static uintptr_t NewRecord(StatusCode code, std::string_view msg);
  // A record the caller owns alone and may change (rep is given up).
  static status_internal::StatusRep* PrepareToModify(uintptr_t rep);
  static std::string ToStringSlow(uintptr_t rep, StatusToStringMode mode);
  static bool EqualsSlow(uintptr_t a, uintptr_t b);

  uintptr_t rep_;
};

// "OK" for OK, else the text with every mode bit set.
std::ostream& operator<<(std::ostream& os, const Status& x);

// The message as a C string: "" when there is none.  Valid while the status
// is alive and unchanged.
const char* StatusMessageAsCStr(const Status& status);

ZELK_MUST_USE_RESULT inline Status OkStatus() { return Status(); }

// One constructor and one predicate for each error code.
Status CancelledError(std::string_view message);
Status UnknownError(std::string_view message);
Status InvalidArgumentError(std::string_view message);
Status DeadlineExceededError(std::string_view message);
Status NotFoundError(std::string_view message);
Status AlreadyExistsError(std::string_view message);
Status PermissionDeniedError(std::string_view message);
Status ResourceExhaustedError(std::string_view message);
Status FailedPreconditionError(std::string_view message);
Status AbortedError(std::string_view message);
Status OutOfRangeError(std::string_view message);
Status UnimplementedError(std::string_view message);
Status InternalError(std::string_view message);
Status UnavailableError(std::string_view message);
Status DataLossError(std::string_view message);
Status UnauthenticatedError(std::string_view message);

ZELK_MUST_USE_RESULT bool IsCancelled(const Status& status);
ZELK_MUST_USE_RESULT bool IsUnknown(const Status& status);
ZELK_MUST_USE_RESULT bool IsInvalidArgument(const Status& status);
ZELK_MUST_USE_RESULT bool IsDeadlineExceeded(const Status& status);
ZELK_MUST_USE_RESULT bool IsNotFound(const Status& status);
ZELK_MUST_USE_RESULT bool IsAlreadyExists(const Status& status);
ZELK_MUST_USE_RESULT bool IsPermissionDenied(const Status& status);
ZELK_MUST_USE_RESULT bool IsResourceExhausted(const Status& status);
ZELK_MUST_USE_RESULT bool IsFailedPrecondition(const Status& status);
ZELK_MUST_USE_RESULT bool IsAborted(const Status& status);
ZELK_MUST_USE_RESULT bool IsOutOfRange(const Status& status);
ZELK_MUST_USE_RESULT bool IsUnimplemented(const Status& status);
ZELK_MUST_USE_RESULT bool IsInternal(const Status& status);
ZELK_MUST_USE_RESULT bool IsUnavailable(const Status& status);
ZELK_MUST_USE_RESULT bool IsDataLoss(const Status& status);
ZELK_MUST_USE_RESULT bool IsUnauthenticated(const Status& status);

// The canonical code for a Linux errno value (UNKNOWN for values it does not
// know, negative ones included).
StatusCode ErrnoToStatusCode(int errno_value);
// That code with the message message + ": " + the system's text for the
// value.
Status ErrnoToStatus(int errno_value, std::string_view message);

ZELK_NAMESPACE_END

#endif  // ZELK_STATUS_STATUS_H_
