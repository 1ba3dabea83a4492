/*
 * Pins how a Status stores its code and message, compares, prints, moves and is shared. A table
 * with one row per error code drives the checks that must hold for the whole set, and later tests
 * reuse it to show that no predicate accepts OK. The other tests build small statuses and compare
 * them with freshly made ones, so equality carries much of the checking and has its own test.
 * Apart from the constant table the tests share no state and can run in any order.
 */
#include "zelk/status/status.h"

#include <climits>
#include <cstdint>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "gtest/gtest.h"
#include "zelk/status/internal/status_internal.h"

namespace {

using zelk::Status;
using zelk::StatusCode;
using zelk::StatusToStringMode;

// One error code with the three things that must agree with it: its printed name, the function
// that makes such a status and the predicate that recognises it. Plain function pointers let one
// loop run the same checks on every row.
struct CodeRow {
  StatusCode code;
  const char* name;
  Status (*make)(std::string_view);
  bool (*is)(const Status&);
};

// Rows must stay in numeric order with no gaps, because the first test derives the expected code
// from the row's index. OK has no row, as it has neither a maker nor a predicate here.
const CodeRow kCodes[] = {
    {StatusCode::kCancelled, "CANCELLED", zelk::CancelledError, zelk::IsCancelled},
    {StatusCode::kUnknown, "UNKNOWN", zelk::UnknownError, zelk::IsUnknown},
    {StatusCode::kInvalidArgument, "INVALID_ARGUMENT", zelk::InvalidArgumentError,
     zelk::IsInvalidArgument},
    {StatusCode::kDeadlineExceeded, "DEADLINE_EXCEEDED", zelk::DeadlineExceededError,
     zelk::IsDeadlineExceeded},
    {StatusCode::kNotFound, "NOT_FOUND", zelk::NotFoundError, zelk::IsNotFound},
    {StatusCode::kAlreadyExists, "ALREADY_EXISTS", zelk::AlreadyExistsError, zelk::IsAlreadyExists},
    {StatusCode::kPermissionDenied, "PERMISSION_DENIED", zelk::PermissionDeniedError,
     zelk::IsPermissionDenied},
    {StatusCode::kResourceExhausted, "RESOURCE_EXHAUSTED", zelk::ResourceExhaustedError,
     zelk::IsResourceExhausted},
    {StatusCode::kFailedPrecondition, "FAILED_PRECONDITION", zelk::FailedPreconditionError,
     zelk::IsFailedPrecondition},
    {StatusCode::kAborted, "ABORTED", zelk::AbortedError, zelk::IsAborted},
    {StatusCode::kOutOfRange, "OUT_OF_RANGE", zelk::OutOfRangeError, zelk::IsOutOfRange},
    {StatusCode::kUnimplemented, "UNIMPLEMENTED", zelk::UnimplementedError, zelk::IsUnimplemented},
    {StatusCode::kInternal, "INTERNAL", zelk::InternalError, zelk::IsInternal},
    {StatusCode::kUnavailable, "UNAVAILABLE", zelk::UnavailableError, zelk::IsUnavailable},
    {StatusCode::kDataLoss, "DATA_LOSS", zelk::DataLossError, zelk::IsDataLoss},
    {StatusCode::kUnauthenticated, "UNAUTHENTICATED", zelk::UnauthenticatedError,
     zelk::IsUnauthenticated},
};

TEST(StatusCode, NamesConstructorsAndPredicates) {
  EXPECT_EQ(zelk::StatusCodeToString(StatusCode::kOk), "OK");
  // Stops the test if a row is added or lost; the loop alone would pass on a shortened table.
  ASSERT_EQ(std::size(kCodes), 16u);
  for (size_t i = 0; i < std::size(kCodes); ++i) {
    const CodeRow& row = kCodes[i];
    SCOPED_TRACE(row.name);
    // Index 0 must hold code 1 (CANCELLED) and index 15 code 16 (UNAUTHENTICATED), which fixes the
    // numeric values as well as the order.
    EXPECT_EQ(static_cast<int>(row.code), static_cast<int>(i) + 1);
    EXPECT_EQ(zelk::StatusCodeToString(row.code), row.name);
    std::ostringstream os;
    os << row.code;
    EXPECT_EQ(os.str(), row.name);

    // An error without a message is still a full error, so both forms must give the same code and
    // predicate results.
    for (std::string_view message : {"", "went wrong"}) {
      const Status s = row.make(message);
      EXPECT_FALSE(s.ok());
      EXPECT_EQ(s.code(), row.code);
      EXPECT_EQ(s.raw_code(), static_cast<int>(row.code));
      EXPECT_EQ(s.message(), message);
      EXPECT_EQ(s, Status(row.code, message));
      // Exactly one predicate holds.
      for (const CodeRow& other : kCodes) {
        // Comparing addresses tells whether the inner row is the outer one, so the expected value
        // is true for one row and false for the other fifteen.
        EXPECT_EQ(other.is(s), &other == &row) << other.name;
      }
    }
  }
  // Other values have no name.
  for (int raw : {-1, 17, 20, 1000, INT_MIN, INT_MAX}) {
    // The name lookup gives an empty string for an unlisted value, not "UNKNOWN". Status::code()
    // differs: it maps such a value to kUnknown.
    EXPECT_EQ(zelk::StatusCodeToString(static_cast<StatusCode>(raw)), "") << raw;
  }
}

TEST(Status, OkIsOneWordAndCarriesNothing) {
  // Passing a Status by value costs no more space than a pointer; adding a data member would break
  // this at compile time.
  static_assert(sizeof(Status) == sizeof(void*), "one word");
  const Status ok;
  EXPECT_TRUE(ok.ok());
  EXPECT_EQ(ok.code(), StatusCode::kOk);
  EXPECT_EQ(ok.raw_code(), 0);
  EXPECT_EQ(ok.message(), "");
  EXPECT_EQ(ok, zelk::OkStatus());
  // An OK code drops the message.
  const Status with_message(StatusCode::kOk, "ignored");
  EXPECT_TRUE(with_message.ok());
  EXPECT_EQ(with_message.message(), "");
  EXPECT_EQ(with_message, ok);
  EXPECT_EQ(ok.ToString(), "OK");
  EXPECT_EQ(ok.ToString(StatusToStringMode::kWithNoExtraData), "OK");
  for (const CodeRow& row : kCodes) EXPECT_FALSE(row.is(ok)) << row.name;
}

// The large values sit around plus and minus 2^29, written in two ways: INT_MAX / 4 + 1 and 1 <<
// 29 are both 536870912. Multiplied by four, that no longer fits a 32-bit int, so these inputs
// show that a big raw code survives storage unchanged on either side of the limit.
TEST(Status, RawCodesOutsideTheTable) {
  // Raw codes keep their value; code() and the predicates read UNKNOWN.
  for (int raw : {17, 100, -1, -100, INT_MAX, INT_MIN, INT_MAX / 4, INT_MIN / 4, INT_MAX / 4 + 1,
                  INT_MIN / 4 - 1, 1 << 29, -(1 << 29), (1 << 29) - 1, -(1 << 29) - 1}) {
    SCOPED_TRACE(raw);
    for (std::string_view message : {"", "m"}) {
      const Status s(static_cast<StatusCode>(raw), message);
      EXPECT_FALSE(s.ok());
      EXPECT_EQ(s.raw_code(), raw);
      EXPECT_EQ(s.code(), StatusCode::kUnknown);
      EXPECT_TRUE(zelk::IsUnknown(s));
      EXPECT_EQ(s.message(), message);
      // The text is built from the raw code, which has no name, so nothing stands before the
      // colon: message "m" gives ": m", not "UNKNOWN: m".
      EXPECT_EQ(s.ToString(), std::string(": ") + std::string(message));
      const Status copy = s;
      EXPECT_EQ(copy, s);
      // Flipping the lowest bit gives a neighbouring code without overflow, even at the limits: 17
      // becomes 16 and INT_MAX becomes INT_MAX - 1.
      EXPECT_NE(s, Status(static_cast<StatusCode>(raw ^ 1), message));
      // Both sides report kUnknown from code(), yet they differ, because equality looks at the raw
      // code.
      EXPECT_NE(s, Status(StatusCode::kUnknown, message));
    }
  }
  // 16 is the last code with a name and 17 the first without, so these two lines hold the upper
  // edge of the mapping.
  EXPECT_EQ(zelk::status_internal::MapToLocalCode(16), StatusCode::kUnauthenticated);
  EXPECT_EQ(zelk::status_internal::MapToLocalCode(17), StatusCode::kUnknown);
  EXPECT_EQ(zelk::status_internal::MapToLocalCode(-1), StatusCode::kUnknown);
}

// With no payload attached the mode must make no difference. The colon and space stay even when
// the message is empty.
TEST(Status, ToStringModesWithoutPayloads) {
  const Status cancelled = zelk::CancelledError("");
  const Status with_message = zelk::CancelledError("x");
  for (StatusToStringMode mode :
       {StatusToStringMode::kWithNoExtraData, StatusToStringMode::kWithPayload,
        StatusToStringMode::kWithEverything, StatusToStringMode::kDefault}) {
    EXPECT_EQ(cancelled.ToString(mode), "CANCELLED: ");
    EXPECT_EQ(with_message.ToString(mode), "CANCELLED: x");
  }
  std::ostringstream os;
  os << zelk::OkStatus() << "|" << with_message << "|" << cancelled;
  EXPECT_EQ(os.str(), "OK|CANCELLED: x|CANCELLED: ");
}

TEST(StatusToStringMode, BitOperations) {
  using M = StatusToStringMode;
  EXPECT_EQ(M::kDefault, M::kWithPayload);
  // Every bit is set, so a flag added later is already part of kWithEverything.
  EXPECT_EQ(static_cast<int>(M::kWithEverything), ~0);
  EXPECT_EQ(M::kWithPayload | M::kWithNoExtraData, M::kWithPayload);
  EXPECT_EQ(M::kWithEverything & M::kWithPayload, M::kWithPayload);
  EXPECT_EQ(M::kWithPayload ^ M::kWithPayload, M::kWithNoExtraData);
  EXPECT_EQ(~M::kWithEverything, M::kWithNoExtraData);
  EXPECT_EQ(static_cast<int>(~M::kWithPayload), ~1);
  M m = M::kWithNoExtraData;
  m |= M::kWithPayload;
  EXPECT_EQ(m, M::kWithPayload);
  // Starting from 1, the xor with all bits leaves all but the lowest, ~1; the and with 1 below
  // then leaves 0.
  m ^= M::kWithEverything;
  EXPECT_EQ(static_cast<int>(m), ~1);
  m &= M::kWithPayload;
  EXPECT_EQ(m, M::kWithNoExtraData);
  // The operators must also work in constant expressions, which the runtime checks above cannot
  // show.
  static_assert((M::kWithEverything & M::kWithPayload) == M::kWithPayload, "");
}

TEST(Status, Equality) {
  const Status a = zelk::NotFoundError("a");
  EXPECT_EQ(a, zelk::NotFoundError("a"));
  EXPECT_NE(a, zelk::NotFoundError("b"));
  EXPECT_NE(a, zelk::NotFoundError(""));
  EXPECT_NE(a, zelk::AbortedError("a"));
  EXPECT_NE(a, zelk::OkStatus());
  // With both messages empty only the code can tell the two apart.
  EXPECT_NE(zelk::NotFoundError(""), zelk::AbortedError(""));
  EXPECT_EQ(zelk::NotFoundError(""), zelk::NotFoundError(""));
  // Message bytes, embedded zeros included.
  EXPECT_NE(zelk::NotFoundError(std::string_view("a\0b", 3)),
            zelk::NotFoundError(std::string_view("a\0c", 3)));
  // The explicit length 3 matters: a view made from the bare literal would end at the zero and
  // hold just "a".
  EXPECT_EQ(zelk::NotFoundError(std::string_view("a\0b", 3)).message().size(), 3u);
}

TEST(Status, MovedFrom) {
  Status a = zelk::AbortedError("gone");
  Status b = std::move(a);
  EXPECT_EQ(b, zelk::AbortedError("gone"));
  // NEXTLINE(bugprone-use-after-move): the moved-from state is defined.
  EXPECT_EQ(a.code(), StatusCode::kInternal);
  EXPECT_EQ(a.raw_code(), 13);
  EXPECT_EQ(a.message(), "Status accessed after move.");
  EXPECT_EQ(a.message(), Status::kMovedFromString);
  EXPECT_EQ(a.ToString(), "INTERNAL: Status accessed after move.");
  EXPECT_STREQ(zelk::StatusMessageAsCStr(a), "Status accessed after move.");
  // The moved-from state shares the INTERNAL code but has its own message, so it does not equal an
  // ordinary INTERNAL error without one.
  EXPECT_NE(a, zelk::InternalError(""));
  // Moving an OK status leaves the source moved-from too.
  Status ok;
  Status taken = std::move(ok);
  EXPECT_TRUE(taken.ok());
  // A read of the source after the move therefore shows an error even though the moved status was
  // OK.
  EXPECT_FALSE(ok.ok());
  // A moved-from status can be reassigned and moved into itself.
  a = zelk::CancelledError("back");
  EXPECT_EQ(a.message(), "back");
  Status& alias = a;
  // The alias makes source and target the same object. A move that first marked its source as
  // moved-from would lose "back" here.
  a = std::move(alias);
  EXPECT_EQ(a.message(), "back");
  a = alias;
  EXPECT_EQ(a.message(), "back");
  swap(a, b);
  EXPECT_EQ(a.message(), "gone");
  EXPECT_EQ(b.message(), "back");
}

// Update replaces the status only while it is OK. An OK argument changes nothing, and "second" is
// dropped because "first" is already held.
TEST(Status, UpdateKeepsTheFirstError) {
  Status s;
  s.Update(zelk::OkStatus());
  EXPECT_TRUE(s.ok());
  s.Update(zelk::NotFoundError("first"));
  s.Update(zelk::AbortedError("second"));
  EXPECT_EQ(s, zelk::NotFoundError("first"));
  Status t;
  Status second = zelk::AbortedError("moved in");
  t.Update(std::move(second));
  EXPECT_EQ(t.message(), "moved in");
}

TEST(Status, MessageAsCStrAndConstants) {
  EXPECT_STREQ(zelk::StatusMessageAsCStr(zelk::OkStatus()), "");
  EXPECT_STREQ(zelk::StatusMessageAsCStr(zelk::NotFoundError("")), "");
  EXPECT_STREQ(zelk::StatusMessageAsCStr(zelk::NotFoundError("m")), "m");
  EXPECT_EQ(Status::EmptyString(), "");
  EXPECT_EQ(Status::MovedFromString(), "Status accessed after move.");
  // Comparing addresses shows that each call returns a reference to the same string, not to a new
  // one.
  EXPECT_EQ(&Status::EmptyString(), &Status::EmptyString());
  EXPECT_EQ(&Status::MovedFromString(), &Status::MovedFromString());
}

// The result is the given prefix followed by the status text in parentheses, for OK as well as for
// errors.
TEST(Status, MakeCheckFailString) {
  const Status ok;
  const Status error = zelk::DataLossError("torn");
  EXPECT_STREQ(zelk::status_internal::MakeCheckFailString(&ok, "s.ok()"), "s.ok() (OK)");
  EXPECT_STREQ(zelk::status_internal::MakeCheckFailString(&error, "Check failed"),
               "Check failed (DATA_LOSS: torn)");
  // The text outlives the status it came from.
  const char* text;
  {
    const Status temporary = zelk::UnavailableError("later");
    text = zelk::status_internal::MakeCheckFailString(&temporary, "p");
  }
  EXPECT_STREQ(text, "p (UNAVAILABLE: later)");
}

TEST(Status, CopiesAcrossThreads) {
  // Records are shared by copies on many threads; only the count moves.
  const Status shared = zelk::ResourceExhaustedError("shared message");
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&shared] {
      for (int i = 0; i < 10000; ++i) {
        Status copy = shared;
        Status other = copy;
        // Drops one reference while other still holds the record, so the message must stay
        // readable on the next line.
        copy = zelk::OkStatus();
        EXPECT_EQ(other.message(), "shared message");
      }
    });
  }
  // The threads use shared by reference, so they must end before it goes out of scope.
  for (std::thread& t : threads) t.join();
  // If 40,000 rounds of copying had lost a count, the record could already be freed here.
  EXPECT_EQ(shared.message(), "shared message");
}

}  // namespace
