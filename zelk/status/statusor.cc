// The out-of-line pieces every StatusOr<T> relies on: BadStatusOrAccess,
// its throw, and the two failure reports.

#include "zelk/status/statusor.h"

#include <cstdlib>
#include <string>
#include <utility>

#include "zelk/base/call_once.h"
#include "zelk/base/internal/raw_logging.h"
#include "zelk/base/log_severity.h"
#include "zelk/strings/str_cat.h"

ZELK_NAMESPACE_BEGIN

namespace {

// The text of a status with everything it carries; "OK" for OK.
std::string FullText(const Status& status) {
  return status.ok() ? std::string("OK") : status.ToString(StatusToStringMode::kWithEverything);
}

// Marks a once-flag as done without running anything (after its text was
// assigned from elsewhere).
void MarkDone(once_flag& flag) {
  call_once(flag, [] {});
}

}  // namespace

BadStatusOrAccess::BadStatusOrAccess(Status status) : status_(std::move(status)) {}

BadStatusOrAccess::~BadStatusOrAccess() = default;

BadStatusOrAccess::BadStatusOrAccess(const BadStatusOrAccess& other)
    : std::exception(other), status_(other.status_) {}

BadStatusOrAccess& BadStatusOrAccess::operator=(const BadStatusOrAccess& other) {
  if (this != &other) {
    other.InitWhat();
    status_ = other.status_;
    what_ = other.what_;
    MarkDone(init_what_);
  }
  return *this;
}

BadStatusOrAccess::BadStatusOrAccess(BadStatusOrAccess&& other) noexcept
    : std::exception(std::move(other)), status_(std::move(other.status_)) {}

BadStatusOrAccess& BadStatusOrAccess::operator=(BadStatusOrAccess&& other) {
  if (this != &other) {
    other.InitWhat();
    status_ = std::move(other.status_);
    what_ = std::move(other.what_);
    MarkDone(init_what_);
  }
  return *this;
}

const char* BadStatusOrAccess::what() const noexcept {
  InitWhat();
  return what_.c_str();
}

const Status& BadStatusOrAccess::status() const { return status_; }

void BadStatusOrAccess::InitWhat() const {
  call_once(init_what_, [this] { what_ = StrCat("Bad StatusOr access: ", FullText(status_)); });
}

namespace internal_statusor {

namespace {
// Where the reports say they come from: fixed, so that tools that match log
// lines see the same source and line in every release.
constexpr char kSource[] = "status/statusor";
constexpr int kInvalidCtorArgLine = 77;
constexpr int kCrashLine = 89;
}  // namespace

void Helper::HandleInvalidStatusCtorArg(Status* status) {
  static constexpr char kMessage[] =
      "An OK status is not a valid constructor argument to StatusOr<T>";
  raw_log_internal::internal_log_function(LogSeverity::kError, kSource, kInvalidCtorArgLine,
                                          kMessage);
  *status = InternalError(kMessage);
}

void Helper::Crash(const Status& status) {
  raw_log_internal::internal_log_function(
      LogSeverity::kFatal, kSource, kCrashLine,
      StrCat("Attempting to fetch value instead of handling error ", FullText(status)));
  std::abort();  // the hook must not return for FATAL; make sure
}

void ThrowBadStatusOrAccess(Status status) {
#if ZELK_INTERNAL_STATUSOR_THROWS
  throw BadStatusOrAccess(std::move(status));
#else
  Helper::Crash(status);
#endif
}

}  // namespace internal_statusor
ZELK_NAMESPACE_END
