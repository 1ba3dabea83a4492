// StatusRep: the reference-counted record of a Status with a message or
// payloads, its payload entries, and the never-freed check-failure text.
//
// A record is changed only by its single owner (Status::PrepareToModify
// clones a shared one), so nothing here locks; only the count is atomic.

#include "zelk/status/internal/status_internal.h"

#include <cstring>
#include <string>
#include <utility>

#include "zelk/base/leak_check.h"
#include "zelk/status/internal/status_payload_printer.h"
#include "zelk/status/status.h"
#include "zelk/strings/escaping.h"
#include "zelk/strings/str_cat.h"

// Keeps a status's code, message and payloads in one heap record that is born with a single
// reference. The payload list holds its first entry inline and the others in a vector; it is
// created by the first SetPayload and dropped when the last entry is erased, so a null list means
// no payloads. Lookups, changes and comparison all go through Payloads::Find, which identifies an
// entry by its type URL.
ZELK_NAMESPACE_BEGIN
namespace status_internal {

namespace {

// The byte comparison is only a shortcut: Cords with different representations may hold the same
// text, so a mismatch falls through to ==.
bool SameCord(const Cord& a, const Cord& b) {
  // Identical representations (the same tree, or the same inline bytes)
  // are equal without reading the bytes.
  return std::memcmp(static_cast<const void*>(&a), static_cast<const void*>(&b), sizeof(Cord)) ==
             0 ||
         a == b;
}

}  // namespace

// A linear search that returns size() when the URL is absent; callers must test for that before
// indexing.
size_t Payloads::Find(std::string_view type_url) const {
  const size_t n = size();
  for (size_t i = 0; i < n; ++i) {
    if ((*this)[i].type_url == type_url) return i;
  }
  return n;
}

void Payloads::Append(Payload payload) {
  if (!has_first_) {
    first_ = std::move(payload);
    has_first_ = true;
  } else {
    rest_.push_back(std::move(payload));
  }
}

// Requires i < size() and keeps the order of the rest. Erasing 0 from A, B, C moves B into first_,
// then removes its emptied slot rest_[0], leaving B, C.
void Payloads::Erase(size_t i) {
  if (i == 0) {
    if (rest_.empty()) {
      first_ = Payload();
      has_first_ = false;
      return;
    }
    first_ = std::move(rest_.front());
    i = 1;
  }
  rest_.erase(rest_.begin() + static_cast<std::ptrdiff_t>(i - 1));
}

StatusRep::StatusRep(StatusCode code, std::string_view message, std::unique_ptr<Payloads> payloads)
    : ref_(1), code_(code), message_(message), payloads_(std::move(payloads)) {}

StatusRep::~StatusRep() = default;

// The record must have come from new, and the caller must not touch it afterwards.
void StatusRep::Destroy() const { delete this; }

StatusRep* StatusRep::CloneAndUnref() const {
  std::unique_ptr<Payloads> payloads;
  if (payloads_ != nullptr) payloads = std::make_unique<Payloads>(*payloads_);
  StatusRep* copy = new StatusRep(code_, message_, std::move(payloads));
  // Unref comes last because it may destroy this record, and with it the message and payloads
  // being copied. The caller owns the copy's one reference.
  Unref();
  return copy;
}

std::optional<Cord> StatusRep::GetPayload(std::string_view type_url) const {
  if (payloads_ == nullptr) return std::nullopt;
  const size_t i = payloads_->Find(type_url);
  if (i == payloads_->size()) return std::nullopt;
  return (*payloads_)[i].payload;
}

void StatusRep::SetPayload(std::string_view type_url, Cord payload) {
  if (payloads_ == nullptr) payloads_ = std::make_unique<Payloads>();
  // Replacing an existing entry instead of appending keeps type URLs unique, which operator==
  // relies on.
  const size_t i = payloads_->Find(type_url);
  if (i != payloads_->size()) {
    (*payloads_)[i].payload = std::move(payload);
  } else {
    payloads_->Append(Payload{std::string(type_url), std::move(payload)});
  }
}

bool StatusRep::ErasePayload(std::string_view type_url) {
  if (payloads_ == nullptr) return false;
  const size_t i = payloads_->Find(type_url);
  if (i == payloads_->size()) return false;
  payloads_->Erase(i);
  if (payloads_->empty()) payloads_.reset();
  return true;
}

void StatusRep::ForEachPayload(PayloadVisitorRef visitor) const {
  if (payloads_ == nullptr) return;
  const size_t n = payloads_->size();
  // The order depends on where the list was allocated: address remainders 7 to 12 of 13 walk it
  // backwards. Visitors must therefore not rely on insertion order.
  const bool reversed = n > 1 && reinterpret_cast<uintptr_t>(payloads_.get()) % 13 > 6;
  for (size_t k = 0; k < n; ++k) {
    const Payload& entry = (*payloads_)[reversed ? n - 1 - k : k];
    visitor(entry.type_url, entry.payload);
  }
}

std::string StatusRep::ToString(StatusToStringMode mode) const {
  std::string text = StrCat(StatusCodeToString(code_), ": ", message_);
  // Comparing with the flag itself lets a combined mode count whenever it contains kWithPayload.
  if ((mode & StatusToStringMode::kWithPayload) == StatusToStringMode::kWithPayload) {
    const StatusPayloadPrinter printer = GetStatusPayloadPrinter();
    ForEachPayload([&](std::string_view type_url, const Cord& payload) {
      std::optional<std::string> printed;
      // Without a printer, or when it returns nothing, the payload is shown hex-escaped. Entries
      // follow ForEachPayload's order, so equal statuses may print differently.
      if (printer != nullptr) printed = printer(type_url, payload);
      StrAppend(&text, " [", type_url, "='",
                printed.has_value() ? *printed : CHexEscape(std::string(payload)), "']");
    });
  }
  return text;
}

bool StatusRep::operator==(const StatusRep& other) const {
  if (code_ != other.code_ || message_ != other.message_) return false;
  const size_t n = payloads_ == nullptr ? 0 : payloads_->size();
  const size_t other_n = other.payloads_ == nullptr ? 0 : other.payloads_->size();
  // Type URLs are unique, so equal sets have equal sizes.
  if (n != other_n) return false;
  // Entries are matched by URL, not position, because the same payloads may have been set in a
  // different order.
  for (size_t i = 0; i < n; ++i) {
    const Payload& entry = (*payloads_)[i];
    const size_t j = other.payloads_->Find(entry.type_url);
    if (j == other_n || !SameCord(entry.payload, (*other.payloads_)[j].payload)) {
      return false;
    }
  }
  return true;
}

const char* MakeCheckFailString(const Status* status, const char* prefix) {
  // The returned pointer stays valid because the string is never freed. A prefix "x" with an OK
  // status gives "x (OK)".
  const std::string* text = IgnoreLeak(new std::string(StrCat(
      prefix, " (",
      status->ok() ? std::string("OK") : status->ToString(StatusToStringMode::kWithEverything),
      ")")));
  return text->c_str();
}

}  // namespace status_internal
ZELK_NAMESPACE_END
