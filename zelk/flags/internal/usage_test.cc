/*
 * Checks the text and XML flag listings, the switches that request them and the exit codes, mostly
 * by comparing captured streams with expected text. Four flags are defined here and two more are
 * registered by hand under a different file name, so that grouping, filtering and omission show up
 * in the listings. The fixture sets the program name, the file name normaliser and the extra flags
 * once for the suite, because the expected texts depend on them. Help mode and format live outside
 * the fixture, so they are reset before each of its tests, and a saver member undoes changes to
 * flag values.
 */
#include "zelk/flags/internal/usage.h"

#include <cstdio>
#include <sstream>
#include <string>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "zelk/flags/flag.h"
#include "zelk/flags/internal/program_name.h"
#include "zelk/flags/internal/registry.h"
#include "zelk/flags/reflection.h"
#include "zelk/flags/usage_config.h"

// Defined in the order u_int, u_str, u_long, while the expected listing is in name order: u_int,
// u_long, u_str.
ZELK_FLAG(int, u_int, 3, "An int.");
ZELK_FLAG(std::string, u_str, "abc", "A string.");
ZELK_FLAG(bool, u_long, false,
          "A help text long enough that it has to be wrapped: it goes on and "
          "on, past the eightieth column, and then some more words.");
// Must not show up: the full listing is compared as one string, so a line for u_retired would fail
// the test.
ZELK_RETIRED_FLAG(int, u_retired, 0, "");

namespace {

using zelk::flags_internal::FlagsHelp;
using zelk::flags_internal::HelpFormat;
using zelk::flags_internal::HelpMode;

// Builds the default in raw storage with placement new, so dst must be sized and aligned for a T.
// T() value-initialises, which for int yields 0 and appears as "default: 0" in the listings.
template <typename T>
void ZeroDefault(void* dst) {
  ::new (dst) T();
}

// Flags in other files: a second package, and a flag whose help is stripped.
void RegisterOtherFlags() {
  using namespace zelk::flags_internal;
  // Allocated with new and not deleted, so the impl_ handed to the registry stays valid until the
  // process ends. The & and < in the help text show that the text listing does not escape them.
  static auto* other = new zelk::Flag<int>(
      "u_other", "int", "zelk/flags/pkg/other.cc",
      FlagHelpArg{FlagHelpMsg("Elsewhere & <quoted>."), FlagHelpKind::kLiteral},
      FlagDefaultArg{FlagDefaultSrc(&ZeroDefault<int>), FlagDefaultKind::kGenFunc});
  // The expected listings leave this flag out although its file matches, because its help is
  // StrippedFlagHelp.
  static auto* stripped = new zelk::Flag<int>(
      "u_stripped", "int", "zelk/flags/pkg/other.cc",
      FlagHelpArg{FlagHelpMsg(&StrippedFlagHelp), FlagHelpKind::kGenFunc},
      FlagDefaultArg{FlagDefaultSrc(&ZeroDefault<int>), FlagDefaultKind::kGenFunc});
  RegisterCommandLineFlag(other->impl_, "zelk/flags/pkg/other.cc");
  RegisterCommandLineFlag(stripped->impl_, "zelk/flags/pkg/other.cc");
}

class UsageTest : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    // The listings print this as usage_test, without the directory. The same name decides which
    // files --help counts as the program's own.
    zelk::flags_internal::SetProgramInvocationName("/bin/usage_test");
    zelk::FlagsUsageConfig config;
    // Build paths differ; show names from "zelk/flags/" on.
    config.filename_normalizer = [](std::string_view file) {
      // rfind takes the last match, so /src/zelk/flags/pkg/other.cc becomes
      // zelk/flags/pkg/other.cc. A name without the marker is kept whole, since substr(npos) would
      // throw.
      size_t pos = file.rfind("zelk/flags/");
      return std::string(pos == std::string_view::npos ? file : file.substr(pos));
    };
    zelk::SetFlagsUsageConfig(config);
    RegisterOtherFlags();
  }
  // The match substring is not reset here; the tests that depend on it set it first through
  // DeduceUsageFlags.
  void SetUp() override {
    zelk::flags_internal::SetFlagsHelpMode(HelpMode::kHelpNone);
    zelk::flags_internal::SetFlagsHelpFormat(HelpFormat::kHelpText);
  }
  zelk::FlagSaver saver_;
};

// Closes the text listings, even one without matches; the XML output does not have it.
constexpr char kTrailer[] =
    "\n"
    "Try --helpfull to get a list of all flags or --help=substring shows help "
    "for\n"
    "flags which include specified substring in either in the name, or "
    "description or\n"
    "path.\n";

TEST_F(UsageTest, TextListingGroupsByPackageAndFile) {
  // A value that differs from the default adds the "currently:" part; the flags left at their
  // defaults show none.
  zelk::SetFlag(&FLAGS_u_str, "xyz");
  std::ostringstream out;
  FlagsHelp(out, "", HelpFormat::kHelpText, "Usage message.");
  // The first u_long line is 79 columns wide. The next word would take it to 83, past the limit of
  // 80, so the text breaks there and continues with an indent of six. Two blank lines separate the
  // packages.
  EXPECT_EQ(out.str(), std::string("usage_test: Usage message.\n"
                                   "\n"
                                   "  Flags from zelk/flags/internal/usage_test.cc:\n"
                                   "    --u_int (An int.); default: 3;\n"
                                   "    --u_long (A help text long enough that it has to "
                                   "be wrapped: it goes on and\n"
                                   "      on, past the eightieth column, and then some "
                                   "more words.); default: false;\n"
                                   "    --u_str (A string.); default: \"abc\"; "
                                   "currently: \"xyz\";\n"
                                   "\n"
                                   "\n"
                                   "  Flags from zelk/flags/pkg/other.cc:\n"
                                   "    --u_other (Elsewhere & <quoted>.); default: 0;\n") +
                           kTrailer);
}

TEST_F(UsageTest, FilterByFileNameAndNoMatch) {
  std::ostringstream out;
  // The filter is a plain substring: "pkg/" occurs in zelk/flags/pkg/other.cc but not in
  // zelk/flags/internal/usage_test.cc.
  FlagsHelp(out, "pkg/", HelpFormat::kHelpText, "U");
  EXPECT_EQ(out.str(), std::string("usage_test: U\n"
                                   "\n"
                                   "  Flags from zelk/flags/pkg/other.cc:\n"
                                   "    --u_other (Elsewhere & <quoted>.); "
                                   "default: 0;\n") +
                           kTrailer);
  std::ostringstream none;
  FlagsHelp(none, "no/such/file", HelpFormat::kHelpText, "U");
  EXPECT_EQ(none.str(), std::string("usage_test: U\n\nNo flags matched.\n") + kTrailer);
}

TEST_F(UsageTest, XmlPreambleEscapesTheUsageMessage) {
  std::ostringstream out;
  // The tab turns into a space, the carriage return and the control byte vanish, and the markup
  // characters and both kinds of quote become entities.
  FlagsHelp(out, "", HelpFormat::kHelpXml, "a\tb\rc <&> \"q\" 'x'\x01");
  EXPECT_EQ(out.str(),
            "<?xml version=\"1.0\"?>\n"
            "<!-- This output should be used with care. We do not report type "
            "names for flags with user defined types -->\n"
            "<!-- Prefer flag only_check_args for validating flag inputs -->\n"
            "<AllFlags>\n"
            "<program>usage_test</program>\n"
            "<usage>a bc &lt;&amp;&gt; &quot;q&quot; &apos;x&apos;</usage>\n"
            "</AllFlags>\n");
  // xmllint agrees that it is well-formed and finds the program.
  if (std::system("xmllint --version > /dev/null 2>&1") != 0) {
    // The exact comparison above has already run, so a machine without the tool loses just the
    // cross-check.
    GTEST_SKIP() << "no xmllint";
  }
  std::string path = testing::TempDir() + "usage_test.xml";
  FILE* f = std::fopen(path.c_str(), "w");
  ASSERT_NE(f, nullptr);
  std::fputs(out.str().c_str(), f);
  // Closing flushes the buffered text, which must be on disk before xmllint opens the file by
  // name.
  std::fclose(f);
  EXPECT_EQ(std::system(("xmllint --noout " + path).c_str()), 0);
  FILE* p = popen(("xmllint --xpath 'string(/AllFlags/program)' " + path).c_str(), "r");
  ASSERT_NE(p, nullptr);
  char buf[64] = {};
  size_t n = std::fread(buf, 1, sizeof(buf) - 1, p);
  pclose(p);
  EXPECT_EQ(std::string(buf, n), "usage_test\n");
}

TEST_F(UsageTest, HelpSwitches) {
  using zelk::flags_internal::DeduceUsageFlags;
  using zelk::flags_internal::GetFlagsHelpMatchSubstr;
  using zelk::flags_internal::GetFlagsHelpMode;
  struct Case {
    const char* name;
    const char* value;
    HelpMode mode;
    const char* substr;  // null: not checked
  };
  // A bare help asks for the important flags, but with a value it becomes a match like helpmatch.
  // helpon wraps its value: "server" becomes "/server.", which finds dir/server.cc but not
  // dir/my_server.cc.
  const Case cases[] = {
      {"help", "", HelpMode::kHelpImportant, nullptr},
      {"help", "foo", HelpMode::kHelpMatch, "foo"},
      {"helpmatch", "bar", HelpMode::kHelpMatch, "bar"},
      {"helpon", "server", HelpMode::kHelpMatch, "/server."},
      {"helpfull", "", HelpMode::kHelpFull, nullptr},
      {"helpshort", "", HelpMode::kHelpShort, nullptr},
      {"helppackage", "", HelpMode::kHelpPackage, nullptr},
      {"version", "", HelpMode::kHelpVersion, nullptr},
      {"only_check_args", "", HelpMode::kHelpOnlyCheckArgs, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Without this reset, a switch that recorded nothing could pass on the mode left by the case
    // before it.
    zelk::flags_internal::SetFlagsHelpMode(HelpMode::kHelpNone);
    EXPECT_TRUE(DeduceUsageFlags(c.name, c.value));
    EXPECT_EQ(GetFlagsHelpMode(), c.mode);
    if (c.substr != nullptr) {
      EXPECT_EQ(GetFlagsHelpMatchSubstr(), c.substr);
    }
  }
  zelk::flags_internal::SetFlagsHelpMode(HelpMode::kHelpNone);
  EXPECT_FALSE(DeduceUsageFlags("helpx", ""));
  EXPECT_EQ(GetFlagsHelpMode(), HelpMode::kHelpNone);
}

TEST_F(UsageTest, HandleUsageFlagsByMode) {
  using zelk::flags_internal::HandleUsageFlags;
  std::ostringstream none;
  EXPECT_EQ(HandleUsageFlags(none, "U"), HelpMode::kHelpNone);
  EXPECT_EQ(none.str(), "");

  // A match looks at names, file names and help texts, always as text.
  zelk::flags_internal::SetFlagsHelpFormat(HelpFormat::kHelpXml);
  // The word occurs in the help text of u_other but not in its name or file name, so finding the
  // flag shows that help texts are searched.
  zelk::flags_internal::DeduceUsageFlags("help", "Elsewhere");
  std::ostringstream match;
  EXPECT_EQ(HandleUsageFlags(match, "U"), HelpMode::kHelpMatch);
  EXPECT_THAT(match.str(), testing::HasSubstr("--u_other"));
  EXPECT_THAT(match.str(), testing::Not(testing::HasSubstr("--u_int")));
  // Becomes "/usage_test.", which occurs in zelk/flags/internal/usage_test.cc. The stored format
  // is still XML here, yet the output must be text.
  zelk::flags_internal::DeduceUsageFlags("helpon", "usage_test");
  std::ostringstream on;
  HandleUsageFlags(on, "U");
  EXPECT_THAT(on.str(), testing::HasSubstr("--u_int"));
  EXPECT_THAT(on.str(), testing::Not(testing::HasSubstr("--u_other")));

  // --help lists the program's own files: usage_test.cc belongs to the
  // program usage_test.
  zelk::flags_internal::SetFlagsHelpFormat(HelpFormat::kHelpText);
  zelk::flags_internal::SetFlagsHelpMode(HelpMode::kHelpImportant);
  std::ostringstream important;
  HandleUsageFlags(important, "U");
  EXPECT_THAT(important.str(), testing::HasSubstr("--u_int"));
  EXPECT_THAT(important.str(), testing::Not(testing::HasSubstr("--u_other")));

  // Listings other than a match keep the stored format.
  zelk::flags_internal::SetFlagsHelpFormat(HelpFormat::kHelpXml);
  zelk::flags_internal::SetFlagsHelpMode(HelpMode::kHelpFull);
  std::ostringstream xml;
  EXPECT_EQ(HandleUsageFlags(xml, "U"), HelpMode::kHelpFull);
  EXPECT_THAT(xml.str(), testing::StartsWith("<?xml version=\"1.0\"?>\n"));
  EXPECT_THAT(xml.str(), testing::HasSubstr("<usage>U</usage>\n</AllFlags>\n"));
  EXPECT_THAT(xml.str(), testing::Not(testing::HasSubstr("Flags from")));
  zelk::flags_internal::SetFlagsHelpFormat(HelpFormat::kHelpText);

  zelk::flags_internal::SetFlagsHelpMode(HelpMode::kHelpVersion);
  std::ostringstream version;
  EXPECT_EQ(HandleUsageFlags(version, "U"), HelpMode::kHelpVersion);
  EXPECT_EQ(version.str(), "usage_test\n");
}

TEST(UsageDeathTest, MaybeExit) {
  // Runs in the test process itself, so an exit here would end the whole run. The EXPECT_EXIT
  // statements run in child processes, and their empty pattern accepts any stderr output.
  zelk::flags_internal::MaybeExit(HelpMode::kHelpNone);  // returns
  EXPECT_EXIT(zelk::flags_internal::MaybeExit(HelpMode::kHelpVersion), testing::ExitedWithCode(0),
              "");
  EXPECT_EXIT(zelk::flags_internal::MaybeExit(HelpMode::kHelpOnlyCheckArgs),
              testing::ExitedWithCode(0), "");
  EXPECT_EXIT(zelk::flags_internal::MaybeExit(HelpMode::kHelpFull), testing::ExitedWithCode(1), "");
  EXPECT_EXIT(zelk::flags_internal::MaybeExit(HelpMode::kHelpShort), testing::ExitedWithCode(1),
              "");
}

}  // namespace
