// Status and StatusOr against the usual alternatives: std::error_code (with a
// std::string beside it where a message is needed), Boost.Outcome's
// std_result, and a std::variant of value and error.
//
// Every function under test is out of line, as error paths are in real
// programs; the argument comes through DoNotOptimize so that nothing folds.

#include <string>
#include <system_error>
#include <utility>
#include <variant>

#include "benchmark/benchmark.h"
#include "zelk/status/status.h"
#include "zelk/status/statusor.h"

#if defined(ZELK_BENCH_HAVE_BOOST_OUTCOME)
#include <boost/outcome.hpp>
namespace outcome = BOOST_OUTCOME_V2_NAMESPACE;
#endif

// Without this attribute the compiler could inline the leaf and frame functions into the timed
// loops, and the cost of handing a result from call to call would disappear from the figures.
#define NOINLINE __attribute__((noinline))

namespace {

// At 37 characters this exceeds the inline buffer of the common std::string implementations, so an
// error type that stores it in a std::string has to allocate.
constexpr char kMessage[] = "cannot open /var/lib/service/state.db";
// 43 characters, so a successful string result pays for an allocation too.
constexpr char kValue[] = "a value longer than the small-string buffer";

// Works on its own by-value copy: after DoNotOptimize the compiler must treat x as unknown, so the
// sign and zero tests in the callees stay run-time branches even though callers pass constants.
int Input(int x) {
  benchmark::DoNotOptimize(x);
  return x;
}

// The variant-based result: a value or an error with code and message.
struct VariantError {
  // Stored but never read back by these benchmarks, which tell success from failure by the variant
  // index alone.
  int code;
  std::string message;
};
// The success alternative comes first in this alias and in the next, so index() == 0 means success
// throughout. Reordering the alternatives would silently invert the frame checks and break the
// std::get<0> calls below.
template <typename T>
using VariantResult = std::variant<T, VariantError>;
using VariantStatus = std::variant<std::monostate, VariantError>;

// ---------------------------------------------------------------------------
// OK returned through five frames.

NOINLINE zelk::Status ZelkLeaf(int x) {
  // The benchmark passes 1, so the OK arm runs each time; the error arm keeps a real branch and a
  // second return path in the function.
  return x < 0 ? zelk::InvalidArgumentError(kMessage) : zelk::OkStatus();
}
// Each frame keeps its callee's result in a named local, tests it, and returns either that error
// or a new OK. ZelkFrame4 calls down through ZelkFrame1 to ZelkLeaf, which makes the five frames.
NOINLINE zelk::Status ZelkFrame1(int x) {
  zelk::Status s = ZelkLeaf(x);
  if (!s.ok()) return s;
  // Returning a new OK instead of s means the success path also constructs a second status and
  // destroys the first, as code that goes on to do more work would.
  return zelk::OkStatus();
}
NOINLINE zelk::Status ZelkFrame2(int x) {
  zelk::Status s = ZelkFrame1(x);
  if (!s.ok()) return s;
  return zelk::OkStatus();
}
NOINLINE zelk::Status ZelkFrame3(int x) {
  zelk::Status s = ZelkFrame2(x);
  if (!s.ok()) return s;
  return zelk::OkStatus();
}
NOINLINE zelk::Status ZelkFrame4(int x) {
  zelk::Status s = ZelkFrame3(x);
  if (!s.ok()) return s;
  return zelk::OkStatus();
}

// The timed work is five nested calls plus the destruction of s at the end of each iteration. No
// error is created.
void BM_OkThroughFrames_zelk(benchmark::State& state) {
  for (auto _ : state) {
    zelk::Status s = ZelkFrame4(Input(1));
    benchmark::DoNotOptimize(s);
  }
}
BENCHMARK(BM_OkThroughFrames_zelk);

// An error_code is just an integer and a category pointer, so this family carries no message and
// has nothing to free.
NOINLINE std::error_code EcLeaf(int x) {
  return x < 0 ? std::make_error_code(std::errc::invalid_argument) : std::error_code();
}
NOINLINE std::error_code EcFrame1(int x) {
  std::error_code ec = EcLeaf(x);
  // The conversion to bool is true for a nonzero value; a default-constructed code holds 0 and
  // therefore means success.
  if (ec) return ec;
  return {};
}
NOINLINE std::error_code EcFrame2(int x) {
  std::error_code ec = EcFrame1(x);
  if (ec) return ec;
  return {};
}
NOINLINE std::error_code EcFrame3(int x) {
  std::error_code ec = EcFrame2(x);
  if (ec) return ec;
  return {};
}
NOINLINE std::error_code EcFrame4(int x) {
  std::error_code ec = EcFrame3(x);
  if (ec) return ec;
  return {};
}

void BM_OkThroughFrames_error_code(benchmark::State& state) {
  for (auto _ : state) {
    std::error_code ec = EcFrame4(Input(1));
    benchmark::DoNotOptimize(ec);
  }
}
BENCHMARK(BM_OkThroughFrames_error_code);

NOINLINE VariantStatus VarLeaf(int x) {
  // The message is copied into a std::string only on this path; the success path stores an empty
  // monostate.
  if (x < 0) return VariantError{3, kMessage};
  return std::monostate();
}
NOINLINE VariantStatus VarFrame1(int x) {
  VariantStatus s = VarLeaf(x);
  // Index 0 is monostate, so anything else is passed up as an error.
  if (s.index() != 0) return s;
  return std::monostate();
}
NOINLINE VariantStatus VarFrame2(int x) {
  VariantStatus s = VarFrame1(x);
  if (s.index() != 0) return s;
  return std::monostate();
}
NOINLINE VariantStatus VarFrame3(int x) {
  VariantStatus s = VarFrame2(x);
  if (s.index() != 0) return s;
  return std::monostate();
}
NOINLINE VariantStatus VarFrame4(int x) {
  VariantStatus s = VarFrame3(x);
  if (s.index() != 0) return s;
  return std::monostate();
}

// Here the destruction of s has to check which alternative is active, because VariantError owns a
// string.
void BM_OkThroughFrames_variant(benchmark::State& state) {
  for (auto _ : state) {
    VariantStatus s = VarFrame4(Input(1));
    benchmark::DoNotOptimize(s);
  }
}
BENCHMARK(BM_OkThroughFrames_variant);

#if defined(ZELK_BENCH_HAVE_BOOST_OUTCOME)
// Both returns rely on implicit conversion: an error_code becomes a failed result, success() a
// result without a value.
NOINLINE outcome::std_result<void> OutLeaf(int x) {
  if (x < 0) return std::make_error_code(std::errc::invalid_argument);
  return outcome::success();
}
NOINLINE outcome::std_result<void> OutFrame1(int x) {
  // Evaluates the call and, on failure, returns its error from this function at once; otherwise
  // control falls through. It stands for the explicit test in the other families.
  BOOST_OUTCOME_TRY(OutLeaf(x));
  return outcome::success();
}
NOINLINE outcome::std_result<void> OutFrame2(int x) {
  BOOST_OUTCOME_TRY(OutFrame1(x));
  return outcome::success();
}
NOINLINE outcome::std_result<void> OutFrame3(int x) {
  BOOST_OUTCOME_TRY(OutFrame2(x));
  return outcome::success();
}
NOINLINE outcome::std_result<void> OutFrame4(int x) {
  BOOST_OUTCOME_TRY(OutFrame3(x));
  return outcome::success();
}

void BM_OkThroughFrames_outcome(benchmark::State& state) {
  for (auto _ : state) {
    auto r = OutFrame4(Input(1));
    benchmark::DoNotOptimize(r);
  }
}
BENCHMARK(BM_OkThroughFrames_outcome);
#endif

// ---------------------------------------------------------------------------
// An error with a message: made, then copied once.

NOINLINE zelk::Status ZelkMakeError(int x) { return zelk::NotFoundError(x > 0 ? kMessage : ""); }

// Input(1) is positive, so the error gets the long message. The original is still alive when the
// copy is made, so the copy cannot be replaced by a move, and both are destroyed within the
// iteration.
void BM_ErrorWithMessageMakeAndCopy_zelk(benchmark::State& state) {
  for (auto _ : state) {
    zelk::Status s = ZelkMakeError(Input(1));
    zelk::Status copy = s;
    benchmark::DoNotOptimize(copy);
  }
}
BENCHMARK(BM_ErrorWithMessageMakeAndCopy_zelk);

// Pairs the code with a string because error_code has no room for a message of its own. Copying
// the struct duplicates the string.
struct CodeAndMessage {
  std::error_code code;
  std::string message;
};
NOINLINE CodeAndMessage EcMakeError(int x) {
  return {std::make_error_code(std::errc::no_such_file_or_directory), x > 0 ? kMessage : ""};
}

// With a message too long for the inline buffer, each iteration allocates twice: once to make the
// error and once to copy it.
void BM_ErrorWithMessageMakeAndCopy_error_code(benchmark::State& state) {
  for (auto _ : state) {
    CodeAndMessage e = EcMakeError(Input(1));
    CodeAndMessage copy = e;
    benchmark::DoNotOptimize(copy);
  }
}
BENCHMARK(BM_ErrorWithMessageMakeAndCopy_error_code);

// The error lands in alternative 1, so copying the variant first selects the active alternative
// and then copies the string inside it.
NOINLINE VariantStatus VarMakeError(int x) { return VariantError{5, x > 0 ? kMessage : ""}; }

void BM_ErrorWithMessageMakeAndCopy_variant(benchmark::State& state) {
  for (auto _ : state) {
    VariantStatus e = VarMakeError(Input(1));
    VariantStatus copy = e;
    benchmark::DoNotOptimize(copy);
  }
}
BENCHMARK(BM_ErrorWithMessageMakeAndCopy_variant);

// ---------------------------------------------------------------------------
// StatusOr<int> and StatusOr<std::string>, value and error paths (argument 1
// returns a value, 0 an error without a message).

NOINLINE zelk::StatusOr<int> ZelkInt(int x) {
  // Zero selects the error; any other argument is tripled, so 1 gives 3.
  if (x == 0) return zelk::InvalidArgumentError("");
  return x * 3;
}
NOINLINE zelk::StatusOr<std::string> ZelkString(int x) {
  if (x == 0) return zelk::InvalidArgumentError("");
  return std::string(kValue);
}

void BM_ResultInt_zelk(benchmark::State& state) {
  const int arg = static_cast<int>(state.range(0));
  for (auto _ : state) {
    zelk::StatusOr<int> r = ZelkInt(Input(arg));
    // ok() is tested before the value is read. Argument 0 ends as -1 and argument 1 as 3.
    int v = r.ok() ? *r : -1;
    benchmark::DoNotOptimize(v);
  }
}
// Registers two separate runs, the error path with 0 and the value path with 1, so their times are
// not averaged together.
BENCHMARK(BM_ResultInt_zelk)->Arg(0)->Arg(1);

void BM_ResultString_zelk(benchmark::State& state) {
  const int arg = static_cast<int>(state.range(0));
  for (auto _ : state) {
    zelk::StatusOr<std::string> r = ZelkString(Input(arg));
    // Yields 43 for the value and 0 for the error; building and destroying the string is part of
    // the timed work.
    size_t v = r.ok() ? r->size() : 0;
    benchmark::DoNotOptimize(v);
  }
}
BENCHMARK(BM_ResultString_zelk)->Arg(0)->Arg(1);

// ec is written only on failure, so the caller must pass in a cleared code. The 0 returned beside
// an error is a filler and must not be taken for a result.
NOINLINE int EcInt(int x, std::error_code& ec) {
  if (x == 0) {
    ec = std::make_error_code(std::errc::invalid_argument);
    return 0;
  }
  return x * 3;
}
NOINLINE std::string EcString(int x, std::error_code& ec) {
  if (x == 0) {
    ec = std::make_error_code(std::errc::invalid_argument);
    return std::string();
  }
  return std::string(kValue);
}

void BM_ResultInt_error_code(benchmark::State& state) {
  const int arg = static_cast<int>(state.range(0));
  for (auto _ : state) {
    // Declared inside the loop so that every iteration starts with a cleared code, since a
    // successful EcInt leaves ec untouched.
    std::error_code ec;
    int r = EcInt(Input(arg), ec);
    int v = ec ? -1 : r;
    benchmark::DoNotOptimize(v);
  }
}
BENCHMARK(BM_ResultInt_error_code)->Arg(0)->Arg(1);

void BM_ResultString_error_code(benchmark::State& state) {
  const int arg = static_cast<int>(state.range(0));
  for (auto _ : state) {
    std::error_code ec;
    std::string r = EcString(Input(arg), ec);
    size_t v = ec ? 0 : r.size();
    benchmark::DoNotOptimize(v);
  }
}
BENCHMARK(BM_ResultString_error_code)->Arg(0)->Arg(1);

NOINLINE VariantResult<int> VarInt(int x) {
  if (x == 0) return VariantError{3, ""};
  return x * 3;
}
NOINLINE VariantResult<std::string> VarString(int x) {
  if (x == 0) return VariantError{3, ""};
  return std::string(kValue);
}

void BM_ResultInt_variant(benchmark::State& state) {
  const int arg = static_cast<int>(state.range(0));
  for (auto _ : state) {
    VariantResult<int> r = VarInt(Input(arg));
    // std::get<0> throws when another alternative is active, so the index is checked first.
    int v = r.index() == 0 ? std::get<0>(r) : -1;
    benchmark::DoNotOptimize(v);
  }
}
BENCHMARK(BM_ResultInt_variant)->Arg(0)->Arg(1);

void BM_ResultString_variant(benchmark::State& state) {
  const int arg = static_cast<int>(state.range(0));
  for (auto _ : state) {
    VariantResult<std::string> r = VarString(Input(arg));
    size_t v = r.index() == 0 ? std::get<0>(r).size() : 0;
    benchmark::DoNotOptimize(v);
  }
}
BENCHMARK(BM_ResultString_variant)->Arg(0)->Arg(1);

#if defined(ZELK_BENCH_HAVE_BOOST_OUTCOME)
NOINLINE outcome::std_result<int> OutInt(int x) {
  if (x == 0) return std::make_error_code(std::errc::invalid_argument);
  return x * 3;
}
NOINLINE outcome::std_result<std::string> OutString(int x) {
  if (x == 0) return std::make_error_code(std::errc::invalid_argument);
  return std::string(kValue);
}

void BM_ResultInt_outcome(benchmark::State& state) {
  const int arg = static_cast<int>(state.range(0));
  for (auto _ : state) {
    auto r = OutInt(Input(arg));
    // r is true when it holds a value. value() on a failed result would throw, so the test has to
    // come first.
    int v = r ? r.value() : -1;
    benchmark::DoNotOptimize(v);
  }
}
BENCHMARK(BM_ResultInt_outcome)->Arg(0)->Arg(1);

void BM_ResultString_outcome(benchmark::State& state) {
  const int arg = static_cast<int>(state.range(0));
  for (auto _ : state) {
    auto r = OutString(Input(arg));
    size_t v = r ? r.value().size() : 0;
    benchmark::DoNotOptimize(v);
  }
}
BENCHMARK(BM_ResultString_outcome)->Arg(0)->Arg(1);
#endif

}  // namespace

// Supplies main, which runs the benchmarks registered above; the Outcome peers are among them only
// when their macro is defined.
BENCHMARK_MAIN();
