/*
 * Exercises StatusOr<T> through its construction, assignment, access and failure paths. A counting
 * value type records how each value came to be and how many are alive, while a recorder registered
 * with the raw logger keeps the log calls. The fixture clears both before each test and afterwards
 * checks that no value is left. Tests can therefore tell a construction from an assignment and a
 * copy from a move, and can expect an exact number of log entries.
 */
#include "zelk/status/statusor.h"

#include <atomic>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <type_traits>
#include <utility>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "zelk/base/internal/raw_logging.h"
#include "zelk/base/log_severity.h"

namespace {

using zelk::BadStatusOrAccess;
using zelk::Status;
using zelk::StatusCode;
using zelk::StatusOr;

// Must match the text in Helper::HandleInvalidStatusCtorArg, which both logs it and stores it as
// the message of the INTERNAL error.
constexpr char kInvalidArg[] = "An OK status is not a valid constructor argument to StatusOr<T>";

// Every internal log call of the process, for the tests that expect one.
struct LogRecord {
  zelk::LogSeverity severity;
  std::string file;
  int line;
  std::string message;
};
// The vector is created on first use and not destroyed, so a log call during static initialization
// or at exit still finds it.
std::vector<LogRecord>& Logs() {
  static auto* logs = new std::vector<LogRecord>;
  return *logs;
}
// Copies the file name and message into the record, so the entry does not depend on the caller's
// buffers. It takes no lock, so tests that start threads must not log from them.
void RecordLog(zelk::LogSeverity severity, const char* file, int line, const std::string& message) {
  Logs().push_back({severity, file, line, message});
}
// The initializer registers the recorder as a side effect, so it is in place before the first test
// body runs. SetUp checks the flag.
const bool kRecorderInstalled = [] {
  zelk::raw_log_internal::RegisterInternalLogFunction(RecordLog);
  return true;
}();

// The ids 1 and 2 show whether a pointer still reaches the derived object after a conversion. The
// virtual destructor is needed because a unique_ptr<Base> deletes a Derived.
struct Base {
  virtual ~Base() = default;
  virtual int id() const { return 1; }
};
struct Derived : Base {
  int id() const override { return 2; }
};

// Counts its live objects and how it was made.
struct Tracked {
  // A plain int, so Tracked objects must stay on one thread.
  static int live;
  int value;
  std::string how;
  // Being explicit, it makes an int convertible to Tracked only on request.
  explicit Tracked(int v) : value(v), how("value") { ++live; }
  Tracked(int a, int b) : value(a + b), how("two args") { ++live; }
  // The value starts at extra and the list is added to it: {1, 2, 3} with 10 gives 16.
  Tracked(std::initializer_list<int> list, int extra) : value(extra), how("list") {
    for (int x : list) value += x;
    ++live;
  }
  Tracked(const Tracked& o) : value(o.value), how("copy") { ++live; }
  // The source gets -1, a mark the tests look for to prove that a move took place. It still counts
  // as live, since its destructor runs later.
  Tracked(Tracked&& o) noexcept : value(o.value), how("move") {
    o.value = -1;
    ++live;
  }
  // Assignment creates no object, so live stays as it is; only how changes.
  Tracked& operator=(const Tracked& o) {
    value = o.value;
    how = "copy assigned";
    return *this;
  }
  // Moving an object onto itself would leave -1 in it, so a self-move that reached the value would
  // show.
  Tracked& operator=(Tracked&& o) noexcept {
    value = o.value;
    o.value = -1;
    how = "move assigned";
    return *this;
  }
  ~Tracked() { --live; }
  // Ignores how, so two values compare equal whichever way they were made.
  bool operator==(const Tracked& o) const { return value == o.value; }
};
int Tracked::live = 0;

class StatusOrTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(kRecorderInstalled);
    Logs().clear();
    Tracked::live = 0;
  }
  // Runs after the locals of the test body are destroyed, so the count must be back to zero. A
  // positive rest means a value was not destroyed, a negative one that a destructor ran too often.
  void TearDown() override { EXPECT_EQ(Tracked::live, 0) << "leaked or double-freed values"; }
};

TEST_F(StatusOrTest, DefaultIsUnknown) {
  const StatusOr<int> x;
  EXPECT_FALSE(x.ok());
  EXPECT_EQ(x.status().code(), StatusCode::kUnknown);
  EXPECT_EQ(x.status().message(), "");
  // Default construction is a normal way to get an error, unlike passing an OK status, so nothing
  // may be logged.
  EXPECT_TRUE(Logs().empty());
}

TEST_F(StatusOrTest, ValuesAndStatuses) {
  StatusOr<int> v = 7;
  ASSERT_TRUE(v.ok());
  EXPECT_TRUE(v.status().ok());
  EXPECT_EQ(*v, 7);
  EXPECT_EQ(v.value(), 7);
  StatusOr<int> e = zelk::NotFoundError("nope");
  EXPECT_FALSE(e.ok());
  EXPECT_EQ(e.status(), zelk::NotFoundError("nope"));
  EXPECT_EQ(e.value_or(3), 3);
  EXPECT_EQ(v.value_or(3), 7);
  const Status lvalue = zelk::AbortedError("lv");
  StatusOr<std::string> from_lvalue(lvalue);
  EXPECT_EQ(from_lvalue.status(), lvalue);
  StatusOr<std::string> s = "text";
  EXPECT_EQ(*s, "text");
  EXPECT_EQ(s->size(), 4u);
  // The default is a string literal and is converted to std::string only because there is no
  // value.
  EXPECT_EQ(StatusOr<std::string>(zelk::CancelledError("")).value_or("other"), "other");
}

TEST_F(StatusOrTest, OkStatusIsNotAValidArgument) {
  StatusOr<int> x = zelk::OkStatus();
  EXPECT_FALSE(x.ok());
  EXPECT_EQ(x.status().code(), StatusCode::kInternal);
  EXPECT_EQ(x.status().message(), kInvalidArg);
  ASSERT_EQ(Logs().size(), 1u);
  EXPECT_EQ(Logs()[0].severity, zelk::LogSeverity::kError);
  // The source name and line are constants in the reporting code, so they change here only if
  // those constants do.
  EXPECT_EQ(Logs()[0].file, "status/statusor");
  EXPECT_EQ(Logs()[0].line, 77);
  EXPECT_EQ(Logs()[0].message, kInvalidArg);

  // Assigning OK drops the value and stores the same error.
  StatusOr<Tracked> t(std::in_place, 5);
  t = zelk::OkStatus();
  EXPECT_EQ(t.status(), zelk::InternalError(kInvalidArg));
  // The old value must be destroyed by the assignment itself, not when t goes out of scope.
  EXPECT_EQ(Tracked::live, 0);
  // The log is cleared only in SetUp, so this counts the entry from the construction above as
  // well.
  EXPECT_EQ(Logs().size(), 2u);
}

TEST_F(StatusOrTest, ConstructionForms) {
  // In place, with arguments and with an initializer list.
  StatusOr<Tracked> two(std::in_place, 3, 4);
  EXPECT_EQ(two->value, 7);
  EXPECT_EQ(two->how, "two args");
  StatusOr<Tracked> list(std::in_place, {1, 2, 3}, 10);
  EXPECT_EQ(list->value, 16);
  EXPECT_EQ(list->how, "list");
  // Explicit-only conversions need explicit construction.
  StatusOr<Tracked> explicit_value(Tracked(5));
  // The temporary is moved into place; the explicit constructor ran only for the temporary itself.
  EXPECT_EQ(explicit_value->how, "move");
  // Copy and move of the whole.
  StatusOr<Tracked> copy = two;
  EXPECT_EQ(copy->how, "copy");
  EXPECT_EQ(two->value, 7);
  StatusOr<Tracked> moved = std::move(two);
  EXPECT_EQ(moved->how, "move");
  EXPECT_TRUE(two.ok());  // holds a moved-from value
  EXPECT_EQ(two->value, -1);
  // Moving an error leaves the source moved-from.
  StatusOr<Tracked> error = zelk::DataLossError("d");
  StatusOr<Tracked> error2 = std::move(error);
  EXPECT_EQ(error2.status(), zelk::DataLossError("d"));
  // This differs from moving a value: there the source stays OK around a moved-from object, here
  // its status takes the fixed moved-from error.
  EXPECT_EQ(error.status().message(), Status::kMovedFromString);
}

TEST_F(StatusOrTest, ConvertingConstructionAndAssignment) {
  StatusOr<int> i = 41;
  StatusOr<long> l = i;  // implicit: int converts to long
  EXPECT_EQ(*l, 41);
  StatusOr<double> d(std::move(i));
  EXPECT_EQ(*d, 41.0);
  StatusOr<int> ie = zelk::OutOfRangeError("big");
  StatusOr<long> le = ie;
  EXPECT_EQ(le.status(), zelk::OutOfRangeError("big"));
  l = StatusOr<int>(5);
  EXPECT_EQ(*l, 5);
  // The target takes the error across types and loses its value; the next assignment brings it
  // back from error to value.
  l = ie;
  EXPECT_EQ(l.status(), ie.status());
  l = StatusOr<int>(6);
  EXPECT_EQ(*l, 6);

  // Move-only values across types.
  StatusOr<std::unique_ptr<Derived>> derived = std::make_unique<Derived>();
  StatusOr<std::unique_ptr<Base>> base = std::move(derived);
  ASSERT_TRUE(base.ok());
  // An id of 2 shows that the converted pointer still refers to the Derived object.
  EXPECT_EQ((*base)->id(), 2);
  StatusOr<std::unique_ptr<Base>> direct = std::make_unique<Derived>();
  EXPECT_EQ((*direct)->id(), 2);
  StatusOr<std::unique_ptr<Derived>> more = std::make_unique<Derived>();
  base = std::move(more);
  EXPECT_EQ((*base)->id(), 2);

  // An explicit conversion: string_view -> string.
  StatusOr<std::string_view> view = std::string_view("abc");
  StatusOr<std::string> str(view);
  EXPECT_EQ(*str, "abc");
  // std::string is only explicitly constructible from a string_view, and the wrapper must keep
  // that restriction.
  static_assert(!std::is_convertible<StatusOr<std::string_view>, StatusOr<std::string>>::value,
                "explicit only");
}

TEST_F(StatusOrTest, AssignmentBetweenValueAndError) {
  StatusOr<Tracked> x = zelk::UnavailableError("u");
  // There is no Tracked to assign to while x holds an error, so how must read "move" and not "move
  // assigned".
  x = Tracked(1);  // error -> value: constructs
  EXPECT_EQ(x->how, "move");
  x = Tracked(2);  // value -> value: assigns
  EXPECT_EQ(x->how, "move assigned");
  EXPECT_EQ(x->value, 2);
  const Tracked lvalue(3);
  x = lvalue;
  EXPECT_EQ(x->how, "copy assigned");
  x = zelk::AbortedError("a");  // value -> error: destroys the value
  EXPECT_EQ(Tracked::live, 1);  // lvalue only
  EXPECT_EQ(x.status(), zelk::AbortedError("a"));
  StatusOr<Tracked> y(std::in_place, 9);
  x = y;
  EXPECT_EQ(x->value, 9);
  y = zelk::NotFoundError("y");
  // x still holds 9 here, so taking over the error must also destroy that value.
  x = std::move(y);
  EXPECT_EQ(x.status(), zelk::NotFoundError("y"));
  // Self-assignment in both states.
  StatusOr<Tracked>& alias = x;
  x = alias;
  EXPECT_EQ(x.status(), zelk::NotFoundError("y"));
  x = std::move(alias);
  EXPECT_EQ(x.status(), zelk::NotFoundError("y"));
  x = zelk::NotFoundError("z");
  // The argument refers to the very status being replaced, so the assignment must not overwrite it
  // before reading it.
  x = x.status();  // the status aliases x's own
  EXPECT_EQ(x.status(), zelk::NotFoundError("z"));
  x.emplace(4);
  // Self-assignment while holding a value: destroying the old value before copying would read a
  // dead object.
  x = alias;
  EXPECT_EQ(x->value, 4);
}

TEST_F(StatusOrTest, ValueForEveryQualifier) {
  StatusOr<Tracked> x(std::in_place, 1);
  const StatusOr<Tracked>& cx = x;
  // decltype does not evaluate its operand, so the std::move calls in these assertions move
  // nothing and x keeps its value.
  static_assert(std::is_same<decltype(x.value()), Tracked&>::value, "");
  static_assert(std::is_same<decltype(cx.value()), const Tracked&>::value, "");
  static_assert(std::is_same<decltype(std::move(x).value()), Tracked&&>::value, "");
  static_assert(std::is_same<decltype(std::move(cx).value()), const Tracked&&>::value, "");
  static_assert(std::is_same<decltype(*x), Tracked&>::value, "");
  static_assert(std::is_same<decltype(*cx), const Tracked&>::value, "");
  static_assert(std::is_same<decltype(*std::move(x)), Tracked&&>::value, "");
  static_assert(std::is_same<decltype(*std::move(cx)), const Tracked&&>::value, "");
  static_assert(std::is_same<decltype(cx.operator->()), const Tracked*>::value, "");
  EXPECT_EQ(x.value().value, 1);
  EXPECT_EQ(cx.value().value, 1);
  Tracked taken = std::move(x).value();
  EXPECT_EQ(taken.value, 1);
  // x is still OK after giving up its value; -1 is the mark left by the move.
  EXPECT_EQ(x->value, -1);
  // A const rvalue cannot bind to the move constructor, so the value is copied and the source
  // stays as it was.
  Tracked copied = std::move(cx).value();  // const&& copies
  EXPECT_EQ(copied.how, "copy");
  Tracked from_star = *std::move(x);
  EXPECT_EQ(from_star.how, "move");
  // value_or moves out of an rvalue.
  StatusOr<Tracked> y(std::in_place, 8);
  Tracked out = std::move(y).value_or(Tracked(0));
  EXPECT_EQ(out.value, 8);
  EXPECT_EQ(y->value, -1);
  // status() of an rvalue moves the error out; of an OK value gives OK.
  StatusOr<int> e = zelk::InternalError("i");
  Status st = std::move(e).status();
  EXPECT_EQ(st, zelk::InternalError("i"));
  // An OK StatusOr returns a fresh OK status here instead of moving its own. A moved-from Status
  // reads as INTERNAL, so moving it would turn the object into an error while its value is still
  // alive.
  EXPECT_TRUE(StatusOr<int>(1).status().ok());
  EXPECT_TRUE(std::move(*&y).status().ok());
}

TEST_F(StatusOrTest, ValueOnAnErrorThrows) {
  const StatusOr<int> e = zelk::NotFoundError("m");
  try {
    (void)e.value();
    // Reached only if value() returned; without it the test would pass when nothing is thrown.
    FAIL() << "no throw";
  } catch (const BadStatusOrAccess& bad) {
    EXPECT_STREQ(bad.what(), "Bad StatusOr access: NOT_FOUND: m");
    EXPECT_EQ(bad.status(), zelk::NotFoundError("m"));
  }
  StatusOr<std::string> moved = zelk::AbortedError("rv");
  EXPECT_THROW((void)std::move(moved).value(), BadStatusOrAccess);
  StatusOr<int> mutable_error = zelk::CancelledError("");
  try {
    // value() throws before there is a reference to assign to, so the 3 goes nowhere and the error
    // stays.
    mutable_error.value() = 3;
    FAIL() << "no throw";
  } catch (const std::exception& bad) {  // also a std::exception
    EXPECT_STREQ(bad.what(), "Bad StatusOr access: CANCELLED: ");
  }
  EXPECT_FALSE(mutable_error.ok());
}

TEST_F(StatusOrTest, BadStatusOrAccessCopiesAndMoves) {
  BadStatusOrAccess a(zelk::NotFoundError("m"));
  // Copying takes only the status; the copy builds its own text on its first what() call.
  BadStatusOrAccess copy(a);
  EXPECT_STREQ(copy.what(), "Bad StatusOr access: NOT_FOUND: m");
  EXPECT_STREQ(a.what(), "Bad StatusOr access: NOT_FOUND: m");
  BadStatusOrAccess moved(std::move(a));
  EXPECT_EQ(moved.status(), zelk::NotFoundError("m"));
  // The source's text had been built before the move, but its status is now the moved-from error.
  EXPECT_EQ(a.status().code(), StatusCode::kInternal);
  EXPECT_EQ(a.status().message(), "Status accessed after move.");

  BadStatusOrAccess target(zelk::AbortedError("old"));
  EXPECT_STREQ(target.what(), "Bad StatusOr access: ABORTED: old");
  // target has already built its text for "old", and a once-flag cannot be run again. The
  // assignment therefore has to copy the text along with the status, or what() would go on
  // reporting ABORTED.
  target = copy;
  EXPECT_STREQ(target.what(), "Bad StatusOr access: NOT_FOUND: m");
  EXPECT_EQ(target.status(), copy.status());
  BadStatusOrAccess fresh(zelk::DataLossError("d"));
  BadStatusOrAccess target2(zelk::AbortedError("unbuilt"));
  // Neither text has been built yet. The assignment builds the one in fresh first, while its
  // status is still there; built after the move it would describe the moved-from error.
  target2 = std::move(fresh);
  EXPECT_STREQ(target2.what(), "Bad StatusOr access: DATA_LOSS: d");
  EXPECT_EQ(fresh.status().message(), Status::kMovedFromString);
  BadStatusOrAccess& self = target2;
  target2 = self;
  EXPECT_STREQ(target2.what(), "Bad StatusOr access: DATA_LOSS: d");
  // The extra parentheses keep this from being parsed as a function declaration.
  BadStatusOrAccess from_ok((Status()));
  EXPECT_STREQ(from_ok.what(), "Bad StatusOr access: OK");
  // The text carries the payloads.
  Status with_payload = zelk::UnavailableError("busy");
  with_payload.SetPayload("retry", zelk::Cord("5s"));
  EXPECT_STREQ(BadStatusOrAccess(with_payload).what(),
               "Bad StatusOr access: UNAVAILABLE: busy [retry='5s']");
}

// The text is built on the first what() call, so four threads may race to build it. The once-flag
// lets one of them do so while the others wait, and each must then read the complete string.
TEST_F(StatusOrTest, WhatFromManyThreads) {
  const BadStatusOrAccess bad(zelk::UnavailableError("shared"));
  std::vector<std::thread> threads;
  std::atomic<int> right{0};
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&] {
      if (std::string(bad.what()) == "Bad StatusOr access: UNAVAILABLE: shared") ++right;
    });
  }
  for (std::thread& t : threads) t.join();
  // The count is read after the joins, so all four increments are in.
  EXPECT_EQ(right.load(), 4);
}

TEST_F(StatusOrTest, Emplace) {
  StatusOr<Tracked> x = zelk::AbortedError("");
  Tracked& a = x.emplace(1, 2);
  // emplace returns a reference to the stored object itself, not to a copy.
  EXPECT_EQ(&a, &*x);
  EXPECT_EQ(x->value, 3);
  x.emplace({1, 1}, 1);
  // Both calls give 3, as 1 + 2 and as 1 + (1 + 1), so it is how that shows the list constructor
  // was used.
  EXPECT_EQ(x->value, 3);
  EXPECT_EQ(x->how, "list");
  // The second emplace must have destroyed the first value.
  EXPECT_EQ(Tracked::live, 1);
}

// Throws on demand, so emplace can be made to fail when the old contents are already gone.
struct ThrowsOnConstruction {
  explicit ThrowsOnConstruction(bool fail) {
    if (fail) throw std::runtime_error("no");
  }
};

TEST_F(StatusOrTest, ThrowingConstructionLeavesAConsistentState) {
  StatusOr<ThrowsOnConstruction> x(std::in_place, false);
  EXPECT_THROW(x.emplace(true), std::runtime_error);
  EXPECT_FALSE(x.ok());
  // The old value cannot be brought back after the failed construction, so the object holds an
  // UNKNOWN error instead of claiming a value.
  EXPECT_EQ(x.status().code(), StatusCode::kUnknown);
  StatusOr<ThrowsOnConstruction> e = zelk::NotFoundError("kept");
  EXPECT_THROW(e.emplace(true), std::runtime_error);
  // Starting from an error there is no value to destroy, but the failed construction must not mark
  // the object OK.
  EXPECT_FALSE(e.ok());
}

TEST_F(StatusOrTest, ComparisonSwapAndStream) {
  EXPECT_EQ(StatusOr<int>(1), StatusOr<int>(1));
  EXPECT_NE(StatusOr<int>(1), StatusOr<int>(2));
  // When just one side has a value the statuses are compared, here OK against NOT_FOUND.
  EXPECT_NE(StatusOr<int>(1), StatusOr<int>(zelk::NotFoundError("")));
  EXPECT_EQ(StatusOr<int>(zelk::NotFoundError("a")), StatusOr<int>(zelk::NotFoundError("a")));
  EXPECT_NE(StatusOr<int>(zelk::NotFoundError("a")), StatusOr<int>(zelk::NotFoundError("b")));

  StatusOr<Tracked> a(std::in_place, 1), b(std::in_place, 2);
  // Two values swap directly. The mixed case below goes through a temporary with three moves, and
  // two errors swap only their statuses.
  swap(a, b);
  EXPECT_EQ(a->value, 2);
  EXPECT_EQ(b->value, 1);
  StatusOr<Tracked> e = zelk::AbortedError("e");
  swap(a, e);
  EXPECT_EQ(a.status(), zelk::AbortedError("e"));
  EXPECT_EQ(e->value, 2);
  StatusOr<Tracked> f = zelk::CancelledError("f");
  swap(a, f);
  EXPECT_EQ(a.status(), zelk::CancelledError("f"));
  EXPECT_EQ(f.status(), zelk::AbortedError("e"));
  // b holds 1 and e holds 2; the temporary of the mixed swap has left nothing behind.
  EXPECT_EQ(Tracked::live, 2);

  std::ostringstream os;
  os << StatusOr<int>(5) << "|" << StatusOr<int>(zelk::NotFoundError("x"));
  EXPECT_EQ(os.str(), "5|NOT_FOUND: x");
}

TEST_F(StatusOrTest, MoveOnlyAndNonMovableValues) {
  StatusOr<std::unique_ptr<int>> p = std::make_unique<int>(3);
  std::unique_ptr<int> taken = std::move(p).value();
  EXPECT_EQ(*taken, 3);
  // The wrapper must not claim to be copyable when its value is not, or generic code would fail
  // only once it tried to copy.
  static_assert(!std::is_copy_constructible<StatusOr<std::unique_ptr<int>>>::value, "");
  static_assert(std::is_nothrow_move_constructible<StatusOr<std::unique_ptr<int>>>::value, "");

  // Can be neither copied nor moved, so a value has to be built where it is stored, from the
  // constructor arguments.
  struct Pinned {
    explicit Pinned(int v) : v(v) {}
    Pinned(const Pinned&) = delete;
    Pinned(Pinned&&) = delete;
    int v;
  };
  StatusOr<Pinned> pinned(std::in_place, 4);
  EXPECT_EQ(pinned->v, 4);
  // Works without any assignment operator, because the old value is destroyed and a new one built
  // in its place.
  pinned.emplace(5);
  EXPECT_EQ(pinned->v, 5);
  static_assert(!std::is_move_constructible<StatusOr<Pinned>>::value, "");
}

// Both returns rely on the implicit conversions, one from a status and one from a value.
StatusOr<std::vector<int>> MakeVector(bool fail) {
  if (fail) return zelk::ResourceExhaustedError("full");
  return std::vector<int>{1, 2, 3};
}

TEST_F(StatusOrTest, ReturnedFromFunctions) {
  EXPECT_THAT(*MakeVector(false), ::testing::ElementsAre(1, 2, 3));
  EXPECT_EQ(MakeVector(true).status().message(), "full");
  // Calling IgnoreError uses the result, which StatusOr otherwise requires of the caller.
  MakeVector(true).IgnoreError();
}

}  // namespace
