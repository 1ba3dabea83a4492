// Status: construction, the copy-on-write step, text and equality.
//
// The rep word of a Status is one of
//
//   code × 4 + 1     a code alone (low bits 01); OK is exactly 1
//   13 × 4 + 3 = 55  moved-from (low bits 11): INTERNAL, kMovedFromString
//   StatusRep*       a record (low bits 00): count, code, message, payloads
//
// Invariants: OK is always the rep 1 (an OK status never has a record); a
// rep with the low bit set is never dereferenced; a record is changed only
// while its count is 1 (PrepareToModify clones a shared one first); a
// record holds a code that could be inlined only while it has a message or
// payloads.

#include "zelk/status/status.h"

#include <ostream>
#include <string>
#include <utility>

#include "zelk/strings/str_cat.h"

ZELK_NAMESPACE_BEGIN

namespace {

constexpr const char* kCodeNames[] = {
    "OK",
    "CANCELLED",
    "UNKNOWN",
    "INVALID_ARGUMENT",
    "DEADLINE_EXCEEDED",
    "NOT_FOUND",
    "ALREADY_EXISTS",
    "PERMISSION_DENIED",
    "RESOURCE_EXHAUSTED",
    "FAILED_PRECONDITION",
    "ABORTED",
    "OUT_OF_RANGE",
    "UNIMPLEMENTED",
    "INTERNAL",
    "UNAVAILABLE",
    "DATA_LOSS",
    "UNAUTHENTICATED",
};

std::string_view CodeName(int code) {
  return code >= 0 && code <= 16 ? kCodeNames[code] : std::string_view();
}

}  // namespace

std::string StatusCodeToString(StatusCode code) {
  return std::string(CodeName(static_cast<int>(code)));
}

std::ostream& operator<<(std::ostream& os, StatusCode code) {
  return os << CodeName(static_cast<int>(code));
}

uintptr_t Status::NewRecord(StatusCode code, std::string_view msg) {
  return PointerToRep(new status_internal::StatusRep(code, msg));
}

const std::string& Status::EmptyString() {
  static const std::string* const kEmpty = new std::string;
  return *kEmpty;
}

const std::string& Status::MovedFromString() {
  static const std::string* const kMovedFrom = new std::string(kMovedFromString);
  return *kMovedFrom;
}

status_internal::StatusRep* Status::PrepareToModify(uintptr_t rep) {
  if (IsInlined(rep)) {
    // The moved-from rep keeps its text, so that it still reads the same.
    return new status_internal::StatusRep(
        static_cast<StatusCode>(InlinedRepToCode(rep)),
        rep == kMovedFromRep ? std::string_view(kMovedFromString) : std::string_view());
  }
  status_internal::StatusRep* record = RepToPointer(rep);
  if (!record->IsShared()) return record;
  return record->CloneAndUnref();
}

void Status::SetPayload(std::string_view type_url, Cord payload) {
  if (ok()) return;
  status_internal::StatusRep* record = PrepareToModify(rep_);
  record->SetPayload(type_url, std::move(payload));
  rep_ = PointerToRep(record);
}

bool Status::ErasePayload(std::string_view type_url) {
  // Nothing to erase: leave a shared record shared.
  if (IsInlined(rep_) || !RepToPointer(rep_)->GetPayload(type_url).has_value()) {
    return false;
  }
  status_internal::StatusRep* record = PrepareToModify(rep_);
  record->ErasePayload(type_url);
  const int code = static_cast<int>(record->code());
  if (!record->has_payloads() && record->message().empty() && CodeFitsInline(code)) {
    record->Unref();
    rep_ = CodeToInlinedRep(code);
  } else {
    rep_ = PointerToRep(record);
  }
  return true;
}

std::string Status::ToStringSlow(uintptr_t rep, StatusToStringMode mode) {
  if (!IsInlined(rep)) return RepToPointer(rep)->ToString(mode);
  return StrCat(CodeName(InlinedRepToCode(rep)), ": ", MessageOf(rep));
}

bool Status::EqualsSlow(uintptr_t a, uintptr_t b) {
  if (!IsInlined(a) && !IsInlined(b)) {
    return *RepToPointer(a) == *RepToPointer(b);
  }
  // A one-word status equals a record only when the record carries just the
  // code and text the word stands for (a code too large to inline, say).
  if (IsInlined(a) && IsInlined(b)) return false;
  const uintptr_t record = IsInlined(a) ? b : a;
  return RawCodeOf(a) == RawCodeOf(b) && MessageOf(a) == MessageOf(b) &&
         !RepToPointer(record)->has_payloads();
}

std::ostream& operator<<(std::ostream& os, const Status& x) {
  return os << x.ToString(StatusToStringMode::kWithEverything);
}

const char* StatusMessageAsCStr(const Status& status) {
  const uintptr_t rep = status.rep_;
  if (!Status::IsInlined(rep)) return Status::RepToPointer(rep)->message().c_str();
  return rep == Status::kMovedFromRep ? Status::kMovedFromString : "";
}

#define ZELK_STATUS_CODE_FUNCTIONS(Name, enumerator)                                               \
  Status Name##Error(std::string_view message) { return Status(StatusCode::enumerator, message); } \
  bool Is##Name(const Status& status) { return status.code() == StatusCode::enumerator; }

ZELK_STATUS_CODE_FUNCTIONS(Cancelled, kCancelled)
ZELK_STATUS_CODE_FUNCTIONS(Unknown, kUnknown)
ZELK_STATUS_CODE_FUNCTIONS(InvalidArgument, kInvalidArgument)
ZELK_STATUS_CODE_FUNCTIONS(DeadlineExceeded, kDeadlineExceeded)
ZELK_STATUS_CODE_FUNCTIONS(NotFound, kNotFound)
ZELK_STATUS_CODE_FUNCTIONS(AlreadyExists, kAlreadyExists)
ZELK_STATUS_CODE_FUNCTIONS(PermissionDenied, kPermissionDenied)
ZELK_STATUS_CODE_FUNCTIONS(ResourceExhausted, kResourceExhausted)
ZELK_STATUS_CODE_FUNCTIONS(FailedPrecondition, kFailedPrecondition)
ZELK_STATUS_CODE_FUNCTIONS(Aborted, kAborted)
ZELK_STATUS_CODE_FUNCTIONS(OutOfRange, kOutOfRange)
ZELK_STATUS_CODE_FUNCTIONS(Unimplemented, kUnimplemented)
ZELK_STATUS_CODE_FUNCTIONS(Internal, kInternal)
ZELK_STATUS_CODE_FUNCTIONS(Unavailable, kUnavailable)
ZELK_STATUS_CODE_FUNCTIONS(DataLoss, kDataLoss)
ZELK_STATUS_CODE_FUNCTIONS(Unauthenticated, kUnauthenticated)

#undef ZELK_STATUS_CODE_FUNCTIONS

ZELK_NAMESPACE_END
