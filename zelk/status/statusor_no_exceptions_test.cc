// Built with -fno-exceptions: value() on an error ends the process through
// the FATAL log instead of throwing.

#include <string>
#include <utility>

#include "gtest/gtest.h"
#include "zelk/status/statusor.h"

#if defined(__cpp_exceptions)
#error "this test must be built without exceptions"
#endif

namespace {

using zelk::StatusOr;

// EXPECT_DEATH runs its statement in a child process, so the objects here stay usable afterwards.
// The 89 in the pattern is the fixed line number that Helper::Crash reports, not a real source
// line.
TEST(StatusOrWithoutExceptionsDeathTest, ValueOfAnErrorIsFatal) {
  const StatusOr<int> e = zelk::NotFoundError("m");
  EXPECT_DEATH((void)e.value(),
               "statusor : 89\\] RAW: Attempting to fetch value instead of "
               "handling error NOT_FOUND: m");
  StatusOr<std::string> s = zelk::AbortedError("rvalue");
  EXPECT_DEATH((void)std::move(s).value(),
               "Attempting to fetch value instead of handling error ABORTED: rvalue");
  zelk::Status with_payload = zelk::UnavailableError("busy");
  with_payload.SetPayload("retry", zelk::Cord("5s"));
  const StatusOr<int> p = with_payload;
  // The fatal report prints the status with everything it carries, so the payload follows the
  // message in brackets.
  EXPECT_DEATH((void)p.value(), "handling error UNAVAILABLE: busy \\[retry='5s'\\]");
  StatusOr<int> m = zelk::CancelledError("");
  EXPECT_DEATH(m.value() = 1, "Attempting to fetch value instead of handling error CANCELLED: ");
}

TEST(StatusOrWithoutExceptions, ValuesWork) {
  StatusOr<int> v = 3;
  EXPECT_EQ(v.value(), 3);
  EXPECT_EQ(std::move(v).value(), 3);
  // Passing an OK status does not end the process in this build either; it becomes an INTERNAL
  // error.
  StatusOr<int> ok_arg = zelk::OkStatus();
  EXPECT_EQ(ok_arg.status().code(), zelk::StatusCode::kInternal);
}

}  // namespace
