/*
 * Checks the registry through its public functions and the internal registration calls: lookup,
 * visiting order, retired flags, conflicting definitions and FlagSaver. The macros below register
 * ordinary flags at load time, while NewFlag() and Register() add others at run time. Finalising
 * and registering last for the rest of the process, so conflicts, which end it, are tried in child
 * processes.
 */
#include "zelk/flags/reflection.h"

#include <string>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "zelk/flags/flag.h"
#include "zelk/flags/internal/private_handle_accessor.h"
#include "zelk/flags/internal/registry.h"
#include "zelk/strings/match.h"

// The r_ prefix lets VisitedNames() tell these flags from others linked into the program. They are
// declared out of name order so that sorting can be seen.
ZELK_FLAG(int, r_b, 1, "");
ZELK_FLAG(int, r_abc, 2, "");
ZELK_FLAG(std::string, r_ab, "x", "");
ZELK_RETIRED_FLAG(int, r_retired, 0, "gone");
ZELK_RETIRED_FLAG(int, r_retired2, 0, "gone");

namespace {

using zelk::flags_internal::FlagDefaultArg;
using zelk::flags_internal::FlagDefaultKind;
using zelk::flags_internal::FlagDefaultSrc;
using zelk::flags_internal::FlagHelpArg;
using zelk::flags_internal::FlagHelpKind;
using zelk::flags_internal::FlagHelpMsg;

// Creates the default value in raw storage; the empty parentheses value-initialise it, so an int
// starts at 0.
template <typename T>
void ZeroDefault(void* dst) {
  ::new (dst) T();
}

// A flag made at run time, for registrations the macros cannot express.
template <typename T>
zelk::Flag<T>* NewFlag(const char* name, const char* file) {
  // Never deleted, because the registry may keep a pointer to the flag for the rest of the
  // process.
  return new zelk::Flag<T>(
      name, "T", file, FlagHelpArg{FlagHelpMsg("help"), FlagHelpKind::kLiteral},
      FlagDefaultArg{FlagDefaultSrc(&ZeroDefault<T>), FlagDefaultKind::kGenFunc});
}

template <typename T>
void Register(const char* name, const char* file) {
  // Gives the same file to the object and to the registration, so the consistency check passes and
  // later checks can be reached.
  zelk::flags_internal::RegisterCommandLineFlag(NewFlag<T>(name, file)->impl_, file);
}

std::vector<std::string> VisitedNames() {
  std::vector<std::string> names;
  zelk::flags_internal::ForEachFlag([&](zelk::CommandLineFlag& flag) {
    if (zelk::StartsWith(flag.Name(), "r_")) names.emplace_back(flag.Name());
  });
  return names;
}

TEST(RegistryTest, LookupBeforeAndAfterFinalisation) {
  EXPECT_EQ(zelk::FindCommandLineFlag(""), nullptr);
  EXPECT_EQ(zelk::FindCommandLineFlag("r_nope"), nullptr);
  EXPECT_EQ(zelk::FindCommandLineFlag("r_ab"), &zelk::GetFlagReflectionHandle(FLAGS_r_ab));
  zelk::flags_internal::FinalizeRegistry();
  zelk::flags_internal::FinalizeRegistry();  // a second call does nothing
  // "r_ab" sorts before "r_abc" because it is a prefix of it.
  EXPECT_THAT(VisitedNames(),
              testing::ElementsAre("r_ab", "r_abc", "r_b", "r_retired", "r_retired2"));
  EXPECT_EQ(zelk::FindCommandLineFlag("r_abc"), &zelk::GetFlagReflectionHandle(FLAGS_r_abc));
  // A prefix of existing names: the binary search stops at "r_ab" and must reject it.
  EXPECT_EQ(zelk::FindCommandLineFlag("r_a"), nullptr);
  // Registered after finalisation: found and visited, after the sorted ones.
  Register<int>("r_aa_late", "zelk/flags/late.cc");
  ASSERT_NE(zelk::FindCommandLineFlag("r_aa_late"), nullptr);
  // By name r_aa_late would come first. It comes last because late flags stay in the map, which is
  // visited after the list.
  EXPECT_THAT(VisitedNames(),
              testing::ElementsAre("r_ab", "r_abc", "r_b", "r_retired", "r_retired2", "r_aa_late"));
}

TEST(RegistryTest, GetAllFlagsLeavesOutRetiredFlags) {
  auto all = zelk::GetAllFlags();
  EXPECT_TRUE(all.contains("r_b"));
  EXPECT_TRUE(all.contains("r_ab"));
  EXPECT_FALSE(all.contains("r_retired"));
  zelk::CommandLineFlag* retired = zelk::FindCommandLineFlag("r_retired");
  ASSERT_NE(retired, nullptr);
  EXPECT_TRUE(retired->IsRetired());
  EXPECT_TRUE(retired->IsOfType<int>());
  // The type matches, yet no value comes back: a retired flag has none to read.
  EXPECT_EQ(retired->TryGet<int>(), std::nullopt);
  testing::internal::CaptureStderr();
  EXPECT_EQ(retired->Filename(), "RETIRED");
  std::string err;
  EXPECT_FALSE(retired->ParseFrom("1", &err));
  // Two lines for two reported calls, Filename() and ParseFrom(); reading the name, the type or
  // the retired mark adds nothing.
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "ERROR: Accessing retired flag 'r_retired'\n"
            "ERROR: Accessing retired flag 'r_retired'\n");
  EXPECT_EQ(zelk::flags_internal::PrivateHandleAccessor::SaveState(*retired), nullptr);
}

TEST(RegistryTest, RetiringTwiceIsAllowed) {
  static zelk::flags_internal::RetiredFlag<int> again;
  // Same name and type, both retired, so the call returns. The lookup still gives the first
  // object, not this one.
  again.Retire("r_retired");
  EXPECT_TRUE(zelk::FindCommandLineFlag("r_retired")->IsRetired());
}

// Each statement runs in a child process, so a child that finalises or registers leaves the
// parent's registry unchanged.
TEST(RegistryDeathTest, DuplicateDefinitions) {
  const char* kFile = "zelk/flags/reflection_test.cc";
  // Before finalisation the old flag is in the name map; after it, in the
  // sorted list (r_b) or, registered later, in the map again (r_twice).
  EXPECT_EXIT(Register<int>("r_b", "other/file.cc"), testing::ExitedWithCode(1),
              "ERROR: Flag 'r_b' was defined more than once");
  EXPECT_EXIT(
      {
        zelk::flags_internal::FinalizeRegistry();
        Register<int>("r_b", "other/file.cc");
      },
      testing::ExitedWithCode(1), "ERROR: Flag 'r_b' was defined more than once");
  EXPECT_EXIT(Register<int>("r_b", "other/file.cc"), testing::ExitedWithCode(1),
              "ERROR: Flag 'r_b' was defined more than once \\(in files "
              "'.*zelk/flags/reflection_test.cc' and 'other/file.cc'\\)\\.");
  // The files differ as well, but the type is compared first and decides the message.
  EXPECT_EXIT(Register<long>("r_b", "other/file.cc"), testing::ExitedWithCode(1),
              "ERROR: Flag 'r_b' was defined more than once but with "
              "differing types. Defined in files "
              "'.*reflection_test.cc' and 'other/file.cc'\\.");
  EXPECT_EXIT(Register<int>("r_retired", "other/file.cc"), testing::ExitedWithCode(1),
              "ERROR: Retired flag 'r_retired' was defined normally in file "
              "'other/file.cc'\\.");
  // The reverse of the case above: the new flag is the retired one, and the message again names
  // the file of the normal definition.
  EXPECT_EXIT(
      {
        static zelk::flags_internal::RetiredFlag<int> r;
        r.Retire("r_b");
      },
      testing::ExitedWithCode(1),
      "Retired flag 'r_b' was defined normally in file '.*reflection_test.cc'");
  // The first r_twice goes into the map after finalisation. The second agrees in type and file,
  // which leaves the last message of the duplicate check.
  EXPECT_EXIT(
      {
        zelk::flags_internal::FinalizeRegistry();
        Register<int>("r_twice", kFile);
        Register<int>("r_twice", kFile);
      },
      testing::ExitedWithCode(1),
      "ERROR: Something is wrong with flag 'r_twice' in file "
      "'zelk/flags/reflection_test.cc'. One possibility: file "
      "'zelk/flags/reflection_test.cc' is being linked both statically and "
      "dynamically into this executable.");
  // Calls the registration directly because Register() would use one file for both sides.
  EXPECT_EXIT(
      zelk::flags_internal::RegisterCommandLineFlag(NewFlag<int>("r_odr", "a.cc")->impl_, "b.cc"),
      testing::ExitedWithCode(1),
      "ERROR: Inconsistency between flag object and registration for flag "
      "'r_odr', likely due to duplicate flags or an ODR violation. Relevant "
      "files: a.cc and b.cc");
}

TEST(FlagSaverTest, RestoresChangedFlagsOnly) {
  // Changed before the saver exists, so 20 is the value it saves. Nothing alters it afterwards,
  // and the log must not mention it.
  zelk::SetFlag(&FLAGS_r_abc, 20);
  testing::internal::CaptureStderr();
  {
    zelk::FlagSaver saver;
    zelk::SetFlag(&FLAGS_r_b, 10);
    zelk::SetFlag(&FLAGS_r_ab, "changed");
  }
  std::string log = testing::internal::GetCapturedStderr();
  EXPECT_THAT(log, testing::HasSubstr("Restore saved value of r_b to: 1\n"));
  EXPECT_THAT(log, testing::HasSubstr("Restore saved value of r_ab to: x\n"));
  EXPECT_THAT(log, testing::Not(testing::HasSubstr("r_abc")));
  EXPECT_EQ(zelk::GetFlag(FLAGS_r_b), 1);
  EXPECT_EQ(zelk::GetFlag(FLAGS_r_ab), "x");
  // Still 20, not the default 2: the saver goes back to the values at its construction, not to the
  // defaults.
  EXPECT_EQ(zelk::GetFlag(FLAGS_r_abc), 20);
}

}  // namespace
