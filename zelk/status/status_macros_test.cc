/*
 * Drives the early-return macros through small functions that fail on chosen inputs, then checks
 * which error comes out, what was left unassigned and how often the expressions ran. Check and
 * Half add to a shared counter, which a test resets before each call that it measures.
 */
#include "zelk/status/status_macros.h"

#include <memory>
#include <string>
#include <utility>

#include "gtest/gtest.h"
#include "zelk/status/status.h"
#include "zelk/status/statusor.h"

namespace {

using zelk::Status;
using zelk::StatusOr;

int evaluations = 0;

Status Check(int x) {
  ++evaluations;
  return x < 0 ? zelk::InvalidArgumentError("negative") : zelk::OkStatus();
}
StatusOr<int> Half(int x) {
  ++evaluations;
  if (x % 2 != 0) return zelk::InvalidArgumentError("odd");
  return x / 2;
}
StatusOr<std::unique_ptr<int>> Boxed(int x) {
  if (x == 0) return zelk::NotFoundError("zero");
  return std::make_unique<int>(x);
}

Status Quarter(int x, int* out) {
  ZELK_RETURN_IF_ERROR(Check(x));
  ZELK_ASSIGN_OR_RETURN(int half, Half(x));
  // Assigns to an existing variable through a pointer; when Half fails, the macro returns first
  // and *out keeps its old value.
  ZELK_ASSIGN_OR_RETURN(*out, Half(half));
  return zelk::OkStatus();
}

StatusOr<int> Unbox(int x) {
  ZELK_ASSIGN_OR_RETURN(std::unique_ptr<int> p, Boxed(x));
  // The value is move-only, so this compiles only because the macro moves it out of the StatusOr.
  ZELK_ASSIGN_OR_RETURN(auto q, Boxed(*p + 1));
  // A StatusOr given to ZELK_RETURN_IF_ERROR returns its status.
  ZELK_RETURN_IF_ERROR(Half(*q - 1));
  return *p + *q;
}

StatusOr<int> SumOfPair(int a, int b) {
  using Entry = StatusOr<std::pair<int, int>>;
  // The declaration is parenthesized because its comma would split the macro's arguments. The
  // Entry alias keeps the comma in its template arguments out of the second one.
  ZELK_ASSIGN_OR_RETURN((std::pair<int, int> entry), Entry(std::make_pair(a, b)));
  return entry.first + entry.second;
}

TEST(StatusMacros, ReturnEarlyOnErrors) {
  int out = 0;
  evaluations = 0;
  EXPECT_TRUE(Quarter(8, &out).ok());
  EXPECT_EQ(out, 2);
  EXPECT_EQ(evaluations, 3);  // each expression once
  evaluations = 0;
  EXPECT_EQ(Quarter(-4, &out), zelk::InvalidArgumentError("negative"));
  EXPECT_EQ(evaluations, 1);
  // Half(6) gives 3 and Half(3) fails, so out still holds the 2 from the first call.
  EXPECT_EQ(Quarter(6, &out), zelk::InvalidArgumentError("odd"));
  EXPECT_EQ(out, 2);

  // p is 4 and q is 5; Half(4) succeeds and the sum is 9. With 1, q is 2 and Half(1) fails as odd.
  EXPECT_EQ(*Unbox(4), 9);
  EXPECT_EQ(Unbox(0).status(), zelk::NotFoundError("zero"));
  EXPECT_EQ(Unbox(1).status(), zelk::InvalidArgumentError("odd"));
  EXPECT_EQ(*SumOfPair(2, 3), 5);
}

TEST(StatusMacros, ReturnIfErrorOnLvalues) {
  const Status kept = zelk::AbortedError("kept");
  auto f = [&]() -> Status {
    ZELK_RETURN_IF_ERROR(kept);
    return zelk::OkStatus();
  };
  EXPECT_EQ(f(), kept);
  EXPECT_EQ(kept.message(), "kept");  // copied, not moved from
  // Not const, so a macro that moved from its argument could change it; the last check shows the
  // message is still there.
  StatusOr<int> lvalue = zelk::DataLossError("so");
  auto g = [&]() -> StatusOr<std::string> {
    ZELK_RETURN_IF_ERROR(lvalue);
    return std::string("fine");
  };
  EXPECT_EQ(g().status(), zelk::DataLossError("so"));
  EXPECT_EQ(lvalue.status().message(), "so");
}

}  // namespace
