/*
 * Exercises typed flags through two routes: the typed GetFlag and SetFlag, and the type-erased
 * handle that Parse feeds with text. The flags are defined at namespace scope with value types
 * chosen to cover the different storage kinds, and static_asserts pin the storage and default
 * kinds at compile time. Flags, callback counters and the leak counter are shared by the whole
 * process. Tests that change a shared flag therefore hold a FlagSaver, while the tests on counts
 * need flags that no other test changes.
 */
#include "zelk/flags/flag.h"

#include <cstdint>
#include <string>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "zelk/flags/internal/private_handle_accessor.h"
#include "zelk/flags/reflection.h"

namespace fixture {

// 12 bytes: sequence-locked, with a partial last word.
struct Triple {
  int32_t a = 0, b = 0, c = 0;
  bool operator==(const Triple& o) const { return a == o.a && b == o.b && c == o.c; }
};
// The trailing %c detects text after the third number. "1:2:3" converts three items and passes,
// "1:2" converts two and "1:2:3x" converts four, so both of those fail. On failure *t is left
// untouched.
bool ZelkParseFlag(std::string_view text, Triple* t, std::string* error) {
  int a, b, c;
  char tail;
  // A string_view need not end in a null character, which sscanf requires, so the text is copied
  // first.
  std::string s(text);
  if (std::sscanf(s.c_str(), "%d:%d:%d%c", &a, &b, &c, &tail) != 3) {
    *error = "want a:b:c";
    return false;
  }
  *t = Triple{a, b, c};
  return true;
}
// Writes the form that the parser above accepts, so {4, 5, 6} becomes "4:5:6" and reads back
// equal.
std::string ZelkUnparseFlag(const Triple& t) {
  return std::to_string(t.a) + ":" + std::to_string(t.b) + ":" + std::to_string(t.c);
}

// Not trivially copyable: kept on the heap.  Unparses odd numbers to text
// that does not parse back.
struct Odd {
  std::string text;
};
// Rejects just the text "bad" and accepts anything else as it stands. It writes no error message,
// so a failure reaches the caller with whatever the error string already held.
bool ZelkParseFlag(std::string_view text, Odd* o, std::string*) {
  if (text == "bad") return false;
  o->text = std::string(text);
  return true;
}
// Returns the text unchanged, even "bad". That makes Odd{"bad"} a value that can be printed but
// not parsed back, which two tests below depend on.
std::string ZelkUnparseFlag(const Odd& o) { return o.text; }

// Trivially copyable without a default constructor.
struct NoDefault {
  // Declaring this constructor removes the implicit default one, so flag code that
  // default-constructs a value before filling it would not compile for this type.
  constexpr explicit NoDefault(int16_t v) : value(v) {}
  int16_t value;
};
// Delegates to the library's int parser and its error text, then narrows the result. *n is
// assigned only after a successful parse.
bool ZelkParseFlag(std::string_view text, NoDefault* n, std::string* error) {
  int v;
  if (!zelk::ParseFlag(text, &v, error)) return false;
  *n = NoDefault(static_cast<int16_t>(v));
  return true;
}
std::string ZelkUnparseFlag(const NoDefault& n) { return std::to_string(n.value); }

}  // namespace fixture

ZELK_FLAG(bool, t_bool, true, "a bool");
ZELK_FLAG(int, t_int, 7, "an int");
ZELK_FLAG(int64_t, t_int64, -5, "an int64");
ZELK_FLAG(double, t_double, 0.5, "a double");
// The outer parentheses keep the commas inside the braces from being taken as separators between
// macro arguments.
ZELK_FLAG(fixture::Triple, t_triple, (fixture::Triple{1, 2, 3}), "a triple");
ZELK_FLAG(std::string, t_string, "abc", "a string");
ZELK_FLAG(std::vector<std::string>, t_vector, std::vector<std::string>(2, "x"), "a vector");
ZELK_FLAG(fixture::Odd, t_odd, fixture::Odd{"fine"}, "an odd one");
// Used only by the death test that accesses it through a wrongly typed pointer.
ZELK_FLAG(int, t_typed, 1, "typed");
// std::atoi is not a constant expression, so this default has to be computed at run time.
ZELK_FLAG(int, t_runtime_default, std::atoi("12"), "");
ZELK_FLAG(fixture::NoDefault, t_no_default, fixture::NoDefault(4), "");
// This flag and the next two each belong to one test. Using local_count or local_heap elsewhere
// would disturb the exact modification and leak counts expected below.
ZELK_FLAG(int, local_count, 0, "");
ZELK_FLAG(std::string, local_heap, "d", "");
ZELK_FLAG(fixture::Odd, local_bad_default, fixture::Odd{"bad"}, "");

// Constant-initialised, so both counters are ready when the flag's registration runs the callback
// during start-up.
static int callback_calls = 0;
static int callback_seen = 0;
// Reads the flag from inside its own callback, which shows that the new value is already visible
// there and that the read does not block on the update in progress.
ZELK_FLAG(int, t_callback, 3, "with a callback").OnUpdate([] {
  ++callback_calls;
  callback_seen = zelk::GetFlag(FLAGS_t_callback);
});

// Saves the flag's state from inside its own callback when armed, to see the
// bits that the callback sees.
static bool save_in_callback = false;
static std::unique_ptr<zelk::flags_internal::FlagStateInterface> state_in_callback;
// Registration also runs this callback, but save_in_callback is still false then, so nothing is
// saved until a test arms it.
ZELK_FLAG(int, t_default_callback, 1, "").OnUpdate([] {
  if (save_in_callback) {
    state_in_callback =
        zelk::flags_internal::PrivateHandleAccessor::SaveState(const_cast<zelk::CommandLineFlag&>(
            zelk::GetFlagReflectionHandle(FLAGS_t_default_callback)));
  }
});

namespace {

using zelk::flags_internal::FlagValueStorageKind;
using zelk::flags_internal::PrivateHandleAccessor;
using zelk::flags_internal::StorageKind;

// The kind follows from size and copyability. One-byte and four-byte values share their storage
// with an init bit, eight-byte values take a whole atomic word, the 12-byte Triple needs the
// sequence lock, and types that are not trivially copyable live on the heap.
static_assert(StorageKind<bool>() == FlagValueStorageKind::kValueAndInitBit);
static_assert(StorageKind<int>() == FlagValueStorageKind::kValueAndInitBit);
static_assert(StorageKind<int64_t>() == FlagValueStorageKind::kOneWordAtomic);
static_assert(StorageKind<double>() == FlagValueStorageKind::kOneWordAtomic);
static_assert(StorageKind<fixture::Triple>() == FlagValueStorageKind::kSequenceLocked);
static_assert(StorageKind<std::string>() == FlagValueStorageKind::kHeapAllocated);
static_assert(StorageKind<std::vector<std::string>>() == FlagValueStorageKind::kHeapAllocated);

// Constant arithmetic defaults are stored in the flag itself; others are
// made by their generator.
struct ConstFive {
  // A literal initialiser makes ConstFive{} usable in a constant expression, which is what
  // separates it from RuntimeFive.
  int value = 5;
  // Constructs the value in raw memory supplied by the caller, so p must be suitably sized and
  // aligned for the type.
  static void Gen(void* p) { ::new (p) int(5); }
};
struct RuntimeFive {
  // Same type and same value as ConstFive, but not known at compile time. The kind must therefore
  // become kGenFunc.
  int value = std::atoi("5");
  static void Gen(void* p) { ::new (p) int(std::atoi("5")); }
};
struct ConstText {
  // The text is a literal, yet a std::string is not arithmetic, so this default also goes through
  // its generator.
  std::string value = "x";
  static void Gen(void* p) { ::new (p) std::string("x"); }
};
using zelk::flags_internal::DefaultArg;
using zelk::flags_internal::FlagDefaultKind;
static_assert(DefaultArg<int, ConstFive>(0).kind == FlagDefaultKind::kOneWord);
static_assert(DefaultArg<int, RuntimeFive>(0).kind == FlagDefaultKind::kGenFunc);
static_assert(DefaultArg<std::string, ConstText>(0).kind == FlagDefaultKind::kGenFunc);

// Measures on a live object how many bytes lie between the start of impl_ and the start of value_.
// The subtraction is done on char pointers to get bytes.
template <typename T>
ptrdiff_t RealOffset(const zelk::Flag<T>& f) {
  return reinterpret_cast<const char*>(&f.value_) - reinterpret_cast<const char*>(&f.impl_);
}

// Reflection hands out const references, while parsing and saving need mutable ones. The cast is
// valid because the flags are defined as non-const objects.
zelk::CommandLineFlag& Handle(const zelk::CommandLineFlag& f) {
  return const_cast<zelk::CommandLineFlag&>(f);
}

// Passes the text to the private ParseFrom with an explicit mode and source. err must not be null,
// since it is dereferenced to form a reference.
bool Parse(const zelk::CommandLineFlag& f, std::string_view text,
           zelk::flags_internal::FlagSettingMode mode, zelk::flags_internal::ValueSource source,
           std::string* err) {
  return PrivateHandleAccessor::ParseFrom(Handle(f), text, mode, source, *err);
}

// FlagValueOffset sees only the type, whereas RealOffset looks at a real flag. The two must agree
// for each alignment and size, or an offset worked out from the type would point at the wrong
// bytes.
TEST(FlagTest, StorageOffsetMatchesTheObject) {
  using zelk::flags_internal::FlagValueOffset;
  EXPECT_EQ(RealOffset(FLAGS_t_bool), FlagValueOffset<bool>());
  EXPECT_EQ(RealOffset(FLAGS_t_int64), FlagValueOffset<int64_t>());
  EXPECT_EQ(RealOffset(FLAGS_t_triple), FlagValueOffset<fixture::Triple>());
  EXPECT_EQ(RealOffset(FLAGS_t_string), FlagValueOffset<std::string>());
  EXPECT_EQ(RealOffset(FLAGS_t_vector), FlagValueOffset<std::vector<std::string>>());
}

// Runs one sequence over a table of flags: check the definition, parse a new text as if from the
// command line, then check that the value moved and the default did not.
TEST(FlagTest, DefinitionAndTextOfEveryStorageKind) {
  struct Case {
    const zelk::CommandLineFlag* flag;
    const char* name;
    const char* type;
    const char* help;
    const char* default_text;
    const char* new_text;
  };
  // Some texts are chosen for edge cases: 1099511627776 is 2^40 and does not fit in 32 bits, 0.1
  // has no exact binary form, and "a,,b" contains an empty element.
  const Case cases[] = {
      {&zelk::GetFlagReflectionHandle(FLAGS_t_bool), "t_bool", "bool", "a bool", "true", "false"},
      {&zelk::GetFlagReflectionHandle(FLAGS_t_int), "t_int", "int", "an int", "7", "-9"},
      {&zelk::GetFlagReflectionHandle(FLAGS_t_int64), "t_int64", "int64_t", "an int64", "-5",
       "1099511627776"},
      {&zelk::GetFlagReflectionHandle(FLAGS_t_double), "t_double", "double", "a double", "0.5",
       "0.1"},
      {&zelk::GetFlagReflectionHandle(FLAGS_t_triple), "t_triple", "fixture::Triple", "a triple",
       "1:2:3", "4:5:6"},
      {&zelk::GetFlagReflectionHandle(FLAGS_t_string), "t_string", "std::string", "a string", "abc",
       "xyz"},
      {&zelk::GetFlagReflectionHandle(FLAGS_t_vector), "t_vector", "std::vector<std::string>",
       "a vector", "x,x", "a,,b"},
  };
  // Lives until the end of the test, so the typed checks after the loop still see the parsed
  // values before they are put back.
  zelk::FlagSaver saver;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.flag->Name(), c.name);
    EXPECT_EQ(PrivateHandleAccessor::TypeName(*c.flag), c.type);
    EXPECT_EQ(c.flag->Help(), c.help);
    // Only the end of the path is compared, because the leading part depends on how the file was
    // built.
    EXPECT_THAT(c.flag->Filename(), testing::EndsWith("flags/internal/flag_test.cc"));
    EXPECT_EQ(c.flag->DefaultValue(), c.default_text);
    EXPECT_EQ(c.flag->CurrentValue(), c.default_text);
    // Has to come before the parse below, which sets the bit that is checked again afterwards.
    EXPECT_FALSE(PrivateHandleAccessor::IsSpecifiedOnCommandLine(*c.flag));
    std::string err;
    ASSERT_TRUE(Parse(*c.flag, c.new_text, zelk::flags_internal::kSetValue,
                      zelk::flags_internal::kFromCommandLine, &err));
    EXPECT_EQ(c.flag->CurrentValue(), c.new_text);
    EXPECT_EQ(c.flag->DefaultValue(), c.default_text);
    EXPECT_TRUE(PrivateHandleAccessor::IsSpecifiedOnCommandLine(*c.flag));
    // Validation must only try the text. The default text is accepted here, and the typed reads
    // after the loop show that the new value stayed in place.
    EXPECT_TRUE(PrivateHandleAccessor::ValidateInputValue(*c.flag, c.default_text));
    // Ends the program when the round trip fails, so returning at all is the passing result.
    PrivateHandleAccessor::CheckDefaultValueParsingRoundtrip(*c.flag);
  }
  // Reads the values through their real types, to show that the parser stored them correctly and
  // not merely that the text prints back the same.
  EXPECT_EQ(zelk::GetFlag(FLAGS_t_bool), false);
  EXPECT_EQ(zelk::GetFlag(FLAGS_t_int), -9);
  EXPECT_EQ(zelk::GetFlag(FLAGS_t_int64), int64_t{1} << 40);
  EXPECT_EQ(zelk::GetFlag(FLAGS_t_double), 0.1);
  EXPECT_EQ(zelk::GetFlag(FLAGS_t_triple), (fixture::Triple{4, 5, 6}));
  EXPECT_EQ(zelk::GetFlag(FLAGS_t_string), "xyz");
  EXPECT_THAT(zelk::GetFlag(FLAGS_t_vector), testing::ElementsAre("a", "", "b"));
}

// Writes and reads through the typed interface, then looks at the same values through text and
// through TryGet on the handle.
TEST(FlagTest, GetAndSetEveryStorageKind) {
  zelk::FlagSaver saver;
  // Seeing the default here also confirms that the previous test's saver undid its change to -9.
  EXPECT_EQ(zelk::GetFlag(FLAGS_t_int), 7);
  zelk::SetFlag(&FLAGS_t_bool, false);
  zelk::SetFlag(&FLAGS_t_int, 42);
  // The magnitude 2^50 needs more than 32 bits, so a store that cut off the upper half would be
  // noticed.
  zelk::SetFlag(&FLAGS_t_int64, -(int64_t{1} << 50));
  zelk::SetFlag(&FLAGS_t_double, 2.25);
  zelk::SetFlag(&FLAGS_t_triple, fixture::Triple{-1, 0, 1});
  zelk::SetFlag(&FLAGS_t_string, "set");
  zelk::SetFlag(&FLAGS_t_vector, std::vector<std::string>{});
  EXPECT_FALSE(zelk::GetFlag(FLAGS_t_bool));
  EXPECT_EQ(zelk::GetFlag(FLAGS_t_int), 42);
  EXPECT_EQ(zelk::GetFlag(FLAGS_t_int64), -(int64_t{1} << 50));
  EXPECT_EQ(zelk::GetFlag(FLAGS_t_double), 2.25);
  EXPECT_EQ(zelk::GetFlag(FLAGS_t_triple), (fixture::Triple{-1, 0, 1}));
  EXPECT_EQ(zelk::GetFlag(FLAGS_t_string), "set");
  EXPECT_TRUE(zelk::GetFlag(FLAGS_t_vector).empty());
  EXPECT_EQ(FLAGS_t_triple.CurrentValue(), "-1:0:1");
  // Reading this flag has to produce a value without calling a default constructor.
  EXPECT_EQ(zelk::GetFlag(FLAGS_t_no_default).value, 4);
  EXPECT_EQ(zelk::GetFlag(FLAGS_t_runtime_default), 12);
  EXPECT_EQ(FLAGS_t_runtime_default.DefaultValue(), "12");
  zelk::SetFlag(&FLAGS_t_no_default, fixture::NoDefault(-3));
  EXPECT_EQ(zelk::GetFlag(FLAGS_t_no_default).value, -3);
  // Set by the program, not on the command line.
  EXPECT_FALSE(FLAGS_t_string.IsSpecifiedOnCommandLine());
  // TryGet through the handle.
  const zelk::CommandLineFlag& h = zelk::GetFlagReflectionHandle(FLAGS_t_triple);
  EXPECT_TRUE(h.IsOfType<fixture::Triple>());
  EXPECT_FALSE(h.IsOfType<int>());
  EXPECT_EQ(h.TryGet<fixture::Triple>(), (fixture::Triple{-1, 0, 1}));
  // A type mismatch through TryGet yields an empty optional. It does not stop the program, unlike
  // the mismatched SetFlag in the death test below.
  EXPECT_EQ(h.TryGet<int>(), std::nullopt);
  EXPECT_EQ(zelk::GetFlagReflectionHandle(FLAGS_t_string).TryGet<std::string>(), "set");
}

// Setting up the default on first use is not a modification, whereas each SetFlag adds one, so the
// count goes 0, 0, then 2. The flag must not have been set earlier in the process.
TEST(FlagTest, ModificationCount) {
  zelk::FlagSaver saver;
  EXPECT_EQ(FLAGS_local_count.impl_.ModificationCount(), 0);  // before init
  EXPECT_EQ(zelk::GetFlag(FLAGS_local_count), 0);
  EXPECT_EQ(FLAGS_local_count.impl_.ModificationCount(), 0);  // after init
  zelk::SetFlag(&FLAGS_local_count, 1);
  zelk::SetFlag(&FLAGS_local_count, 2);
  EXPECT_EQ(FLAGS_local_count.impl_.ModificationCount(), 2);
}

// Checks the exact error text with and without a message from the type's parser, and that failed
// parses store nothing. The saver is created late because only the last parse changes a flag.
TEST(FlagTest, ParseErrors) {
  std::string err;
  const auto& h = zelk::GetFlagReflectionHandle(FLAGS_t_int);
  EXPECT_FALSE(
      Parse(h, "x1", zelk::flags_internal::kSetValue, zelk::flags_internal::kFromProgram, &err));
  // No parser message: no "; " suffix.
  EXPECT_EQ(err, "Illegal value 'x1' specified for flag 't_int'");
  const auto& t = zelk::GetFlagReflectionHandle(FLAGS_t_triple);
  EXPECT_FALSE(
      Parse(t, "1:2", zelk::flags_internal::kSetValue, zelk::flags_internal::kFromProgram, &err));
  EXPECT_EQ(err, "Illegal value '1:2' specified for flag 't_triple'; want a:b:c");
  // The value is still the default, so the rejected "1:2" did not leave a partly filled Triple
  // behind.
  EXPECT_EQ(zelk::GetFlag(FLAGS_t_triple), (fixture::Triple{1, 2, 3}));
  EXPECT_FALSE(PrivateHandleAccessor::ValidateInputValue(t, "1"));
  // The public ParseFrom sets as the program.
  zelk::FlagSaver saver;
  EXPECT_TRUE(Handle(h).ParseFrom("12", &err));
  EXPECT_EQ(zelk::GetFlag(FLAGS_t_int), 12);
  EXPECT_FALSE(PrivateHandleAccessor::IsSpecifiedOnCommandLine(h));
}

// A true result does not mean that a value was stored: kSetIfDefault also returns true when it
// skips a modified flag. Each step therefore checks the value or default as well as the result.
TEST(FlagTest, SettingModes) {
  using zelk::flags_internal::kFromProgram;
  using zelk::flags_internal::kSetDefault;
  using zelk::flags_internal::kSetIfDefault;
  zelk::FlagSaver saver;
  std::string err;
  const auto& s = zelk::GetFlagReflectionHandle(FLAGS_t_string);
  // Not modified: kSetIfDefault stores.
  EXPECT_TRUE(Parse(s, "first", kSetIfDefault, kFromProgram, &err));
  EXPECT_EQ(zelk::GetFlag(FLAGS_t_string), "first");
  // Modified now: kSetIfDefault neither parses nor stores.
  EXPECT_TRUE(Parse(s, "second", kSetIfDefault, kFromProgram, &err));
  // The value 5 marks the int flag as modified, so the next parse succeeds even with text that is
  // no number.
  const auto& i = zelk::GetFlagReflectionHandle(FLAGS_t_int);
  zelk::SetFlag(&FLAGS_t_int, 5);
  EXPECT_TRUE(Parse(i, "not a number", kSetIfDefault, kFromProgram, &err));
  EXPECT_EQ(zelk::GetFlag(FLAGS_t_int), 5);
  // Still "first", which shows that the earlier parse of "second" was skipped.
  EXPECT_EQ(zelk::GetFlag(FLAGS_t_string), "first");
  // kSetDefault on a modified flag changes only the default.
  EXPECT_TRUE(Parse(s, "dflt", kSetDefault, kFromProgram, &err));
  EXPECT_EQ(s.DefaultValue(), "dflt");
  EXPECT_EQ(zelk::GetFlag(FLAGS_t_string), "first");
  // kSetDefault twice on an unmodified flag: value and default change, and it
  // still counts as not modified.
  const auto& v = zelk::GetFlagReflectionHandle(FLAGS_t_double);
  // The default goes from 0.5 to 1.5 to 2.5. The current value follows the second step only
  // because the first one left the flag unmodified.
  EXPECT_TRUE(Parse(v, "1.5", kSetDefault, kFromProgram, &err));
  EXPECT_TRUE(Parse(v, "2.5", kSetDefault, kFromProgram, &err));
  EXPECT_EQ(v.DefaultValue(), "2.5");
  EXPECT_EQ(zelk::GetFlag(FLAGS_t_double), 2.5);
  EXPECT_FALSE(PrivateHandleAccessor::IsSpecifiedOnCommandLine(v));
  // Stores 3.5 because two default changes still count as no modification. From here on the flag
  // is modified.
  EXPECT_TRUE(Parse(v, "3.5", kSetIfDefault, kFromProgram, &err));
  EXPECT_EQ(zelk::GetFlag(FLAGS_t_double), 3.5);
  // Text that does not parse leaves the earlier default of 2.5 in force.
  EXPECT_FALSE(Parse(v, "zz", kSetDefault, kFromProgram, &err));
  EXPECT_EQ(v.DefaultValue(), "2.5");
}

// Captures the flag's state from within the callback of a default change, then restores it later
// to find out whether the flag was already marked unmodified at that moment.
TEST(FlagTest, DefaultChangeIsUnmodifiedAlreadyInItsCallback) {
  using zelk::flags_internal::kFromProgram;
  zelk::FlagSaver saver;
  const auto& h = zelk::GetFlagReflectionHandle(FLAGS_t_default_callback);
  std::string err;
  // Armed only around this one parse, so the SetFlag and Restore calls below do not replace the
  // saved state.
  save_in_callback = true;
  ASSERT_TRUE(Parse(h, "5", zelk::flags_internal::kSetDefault, kFromProgram, &err));
  save_in_callback = false;
  // Stops the test if the callback never ran, since the pointer is dereferenced below.
  ASSERT_NE(state_in_callback, nullptr);
  // Modify the flag, then put back the state the callback saw: if that state
  // counted as not modified, kSetIfDefault stores again.
  zelk::SetFlag(&FLAGS_t_default_callback, 6);
  // Restore writes a log line to stderr, which is captured and dropped to keep the test output
  // quiet.
  testing::internal::CaptureStderr();
  state_in_callback->Restore();
  testing::internal::GetCapturedStderr();
  state_in_callback.reset();
  EXPECT_EQ(zelk::GetFlag(FLAGS_t_default_callback), 5);
  // Returns true whether or not it stores, so the value check on the next line is what decides.
  ASSERT_TRUE(Parse(h, "7", zelk::flags_internal::kSetIfDefault, kFromProgram, &err));
  EXPECT_EQ(zelk::GetFlag(FLAGS_t_default_callback), 7);
}

// Counts each callback run exactly: 1 from registration, 2 after SetFlag, still 2 after the failed
// parse, and 3 after the good one. The flag must not have changed before this test.
TEST(FlagTest, Callbacks) {
  // Registration ran the callback once with the default.
  EXPECT_EQ(callback_calls, 1);
  EXPECT_EQ(callback_seen, 3);
  zelk::FlagSaver saver;
  zelk::SetFlag(&FLAGS_t_callback, 10);
  EXPECT_EQ(callback_calls, 2);
  EXPECT_EQ(callback_seen, 10);  // the callback reads its own flag
  std::string err;
  const auto& h = zelk::GetFlagReflectionHandle(FLAGS_t_callback);
  EXPECT_FALSE(
      Parse(h, "q", zelk::flags_internal::kSetValue, zelk::flags_internal::kFromCommandLine, &err));
  EXPECT_EQ(callback_calls, 2);  // nothing stored, no call
  EXPECT_TRUE(Parse(h, "11", zelk::flags_internal::kSetValue,
                    zelk::flags_internal::kFromCommandLine, &err));
  EXPECT_EQ(callback_calls, 3);
  EXPECT_EQ(callback_seen, 11);
}

// Covers both outcomes of a FlagSaver going out of scope: silent when nothing changed, and one
// logged restore for each flag that did.
TEST(FlagTest, SaveAndRestoreState) {
  // Nothing changed since the save: no restore, no log, no callback.
  testing::internal::CaptureStderr();
  // Taken as a baseline because earlier tests may already have run the callback.
  int calls = callback_calls;
  { zelk::FlagSaver saver; }
  EXPECT_EQ(callback_calls, calls);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");

  std::string err;
  testing::internal::CaptureStderr();
  {
    // The three flags changed below use different storage kinds, and one is set from the command
    // line, so restoring covers values as well as the source bit.
    zelk::FlagSaver saver;
    zelk::SetFlag(&FLAGS_t_triple, fixture::Triple{7, 8, 9});
    ASSERT_TRUE(Parse(zelk::GetFlagReflectionHandle(FLAGS_t_string), "cmd",
                      zelk::flags_internal::kSetValue, zelk::flags_internal::kFromCommandLine,
                      &err));
    zelk::SetFlag(&FLAGS_t_int64, int64_t{99});
  }
  // Read after the block has closed, because the saver's destructor is what writes these messages.
  std::string log = testing::internal::GetCapturedStderr();
  EXPECT_THAT(log, testing::HasSubstr("Restore saved value of t_triple to: 1:2:3"));
  EXPECT_THAT(log, testing::HasSubstr("Restore saved value of t_string to: abc"));
  EXPECT_THAT(log, testing::HasSubstr("Restore saved value of t_int64 to: -5"));
  EXPECT_THAT(log, testing::Not(testing::HasSubstr("t_bool")));
  EXPECT_EQ(zelk::GetFlag(FLAGS_t_triple), (fixture::Triple{1, 2, 3}));
  EXPECT_EQ(zelk::GetFlag(FLAGS_t_string), "abc");
  EXPECT_EQ(zelk::GetFlag(FLAGS_t_int64), -5);
  // The on-command-line bit came back too.
  EXPECT_FALSE(FLAGS_t_string.IsSpecifiedOnCommandLine());
}

// A reader without the lock may still be copying the old string, so a store must leave that string
// intact and allocate another. Counting from the start, replacing "d" leaks one, "c1" none, "c2"
// one more and "p1" none.
TEST(FlagTest, HeapValuesReadWithoutLockAreLeakedNotOverwritten) {
  using zelk::flags_internal::NumLeakedFlagValues;
  const auto& h = zelk::GetFlagReflectionHandle(FLAGS_local_heap);
  std::string err;
  // The counter covers the whole process, so the checks compare against this starting value.
  size_t leaked = NumLeakedFlagValues();
  // The default is a candidate; read once under the lock it becomes
  // readable without one, so the next store leaks it.
  EXPECT_EQ(zelk::GetFlag(FLAGS_local_heap), "d");
  ASSERT_TRUE(Parse(h, "c1", zelk::flags_internal::kSetValue,
                    zelk::flags_internal::kFromCommandLine, &err));
  EXPECT_EQ(NumLeakedFlagValues(), leaked + 1);
  // Never read since: the memory is reused.
  ASSERT_TRUE(Parse(h, "c2", zelk::flags_internal::kSetValue,
                    zelk::flags_internal::kFromCommandLine, &err));
  EXPECT_EQ(NumLeakedFlagValues(), leaked + 1);
  EXPECT_EQ(zelk::GetFlag(FLAGS_local_heap), "c2");  // marks it read
  EXPECT_EQ(zelk::GetFlag(FLAGS_local_heap), "c2");  // unlocked read
  zelk::SetFlag(&FLAGS_local_heap, std::string("p1"));
  EXPECT_EQ(NumLeakedFlagValues(), leaked + 2);
  // A program value is no candidate: reading it never allows unlocked
  // reads, and stores reuse it.
  EXPECT_EQ(zelk::GetFlag(FLAGS_local_heap), "p1");
  zelk::SetFlag(&FLAGS_local_heap, std::string("p2"));
  EXPECT_EQ(NumLeakedFlagValues(), leaked + 2);
  EXPECT_EQ(zelk::GetFlag(FLAGS_local_heap), "p2");
}

// int and unsigned have the same size, so only the check of the type itself can catch this. The
// death test runs the statement in a child process and leaves the flag here unchanged.
TEST(FlagDeathTest, WrongTypeIsFatal) {
  EXPECT_DEATH(zelk::SetFlag(reinterpret_cast<zelk::Flag<unsigned>*>(&FLAGS_t_typed), 1u),
               "Flag 't_typed' is defined as one type and declared as another");
}

// The expected text is a regular expression, so the literal parentheses are escaped. Nothing is
// expected after "error=" because the parser for Odd writes no message.
TEST(FlagDeathTest, DefaultThatDoesNotParseBackIsFatal) {
  EXPECT_DEATH(PrivateHandleAccessor::CheckDefaultValueParsingRoundtrip(
                   zelk::GetFlagReflectionHandle(FLAGS_local_bad_default)),
               "Flag local_bad_default \\(from .*flag_test.cc\\): string form "
               "of default value 'bad' could not be parsed; error=");
}

// SetFlag takes a typed value, so no text was parsed on the way in. A value whose text does not
// parse back is reported on stderr but still stored.
TEST(FlagTest, InvalidUserValueIsLoggedAndStored) {
  zelk::FlagSaver saver;
  testing::internal::CaptureStderr();
  zelk::SetFlag(&FLAGS_t_odd, fixture::Odd{"bad"});
  EXPECT_THAT(testing::internal::GetCapturedStderr(),
              testing::HasSubstr("Attempt to set flag 't_odd' to invalid value bad"));
  EXPECT_EQ(zelk::GetFlag(FLAGS_t_odd).text, "bad");
}

}  // namespace
