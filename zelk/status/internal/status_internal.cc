// StatusRep: the reference-counted record of a Status with a message (and,
// later, payloads), and the never-freed check-failure text.

#include "zelk/status/internal/status_internal.h"

#include <string>

#include "zelk/base/leak_check.h"
#include "zelk/status/status.h"
#include "zelk/strings/str_cat.h"

ZELK_NAMESPACE_BEGIN
namespace status_internal {

StatusRep::StatusRep(StatusCode code, std::string_view message)
    : ref_(1), code_(code), message_(message) {}

StatusRep::~StatusRep() = default;

void StatusRep::Destroy() const { delete this; }

StatusRep* StatusRep::CloneAndUnref() const {
  StatusRep* copy = new StatusRep(code_, message_);
  Unref();
  return copy;
}

std::string StatusRep::ToString(StatusToStringMode /*mode*/) const {
  return StrCat(StatusCodeToString(code_), ": ", message_);
}

bool StatusRep::operator==(const StatusRep& other) const {
  return code_ == other.code_ && message_ == other.message_;
}

const char* MakeCheckFailString(const Status* status, const char* prefix) {
  const std::string* text = IgnoreLeak(new std::string(StrCat(
      prefix, " (",
      status->ok() ? std::string("OK")
                   : status->ToString(StatusToStringMode::kWithEverything),
      ")")));
  return text->c_str();
}

}  // namespace status_internal
ZELK_NAMESPACE_END
