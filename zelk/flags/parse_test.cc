// Built twice: against zelk_flags_parse as the target configures it (the
// library's own flags have no names), and with parse.cc compiled in with
// ZELK_OPTION_STRIP_FLAG_NAMES=0, where --flagfile and friends are flags.

#include "zelk/flags/parse.h"

#include <getopt.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "testing/sweep.h"
#include "zelk/flags/flag.h"
#include "zelk/flags/internal/parse.h"
#include "zelk/flags/internal/registry.h"
#include "zelk/flags/internal/usage.h"
#include "zelk/flags/reflection.h"
#include "zelk/strings/str_cat.h"
#include "zelk/strings/str_join.h"

// Feeds argument vectors to the flag parser and checks what comes back: the arguments left over,
// the names it did not know, the text on standard error and the values of the flags defined here.
// Most cases go through Parse(), which calls the internal entry point that returns instead of
// ending the process, and State(), which renders the flags as one string. Flags are process-wide,
// so a FlagSaver puts them back between cases. The last tests cover spelling hints, compare random
// command lines with getopt_long_only, and run the public entry point in child processes because
// it may exit.
ZELK_FLAG(bool, b, false, "");
ZELK_FLAG(int, i, 0, "");
ZELK_FLAG(std::string, s, "", "");
ZELK_FLAG(std::string, other, "", "");
ZELK_FLAG(double, d, 0, "");
ZELK_FLAG(std::vector<std::string>, v, std::vector<std::string>{}, "");
ZELK_FLAG(int, verbose_level, 0, "");
ZELK_FLAG(bool, dry_run, false, "");
ZELK_RETIRED_FLAG(int, old_knob, 0, "");

namespace {

using zelk::flags_internal::HelpMode;
using zelk::flags_internal::UsageFlagsAction;

constexpr bool kStripped = ZELK_OPTION_STRIP_FLAG_NAMES;
// What a failed parse adds in the stripped build.
const std::string kNote =
    kStripped ? "ERROR: NOTE: command line flags are disabled in this build\n" : "";

// Owns copies of all its text, so it stays valid after the argument strings that Parse() pointed
// into are gone.
struct ParseResult {
  HelpMode mode;
  std::vector<std::string> positional;
  std::vector<std::string> unrecognized;  // "name" or "file:name"
  std::string errors;                     // standard error output
};

// Takes the arguments by value because the parser wants mutable char pointers. The strings must
// live until the positional pointers, which may point into them, have been copied into the result.
ParseResult Parse(std::vector<std::string> args) {
  // No null pointer ends this vector, so the size passed below is the parser's only bound.
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  std::vector<char*> positional;
  std::vector<zelk::UnrecognizedFlag> unrecognized;
  // gtest allows one stderr capture at a time, so a caller of Parse() must not have its own open.
  // GetCapturedStderr() below ends it.
  testing::internal::CaptureStderr();
  HelpMode mode = zelk::flags_internal::ParseZelkanFlagsOnlyImpl(
      static_cast<int>(argv.size()), argv.data(), positional, unrecognized,
      UsageFlagsAction::kIgnoreHelp);
  ParseResult result{mode, {}, {}, testing::internal::GetCapturedStderr()};
  for (char* p : positional) result.positional.emplace_back(p);
  // The "file:" prefix lets one list of strings show both the name and where it was met.
  for (const auto& u : unrecognized) {
    result.unrecognized.push_back(
        (u.source == zelk::UnrecognizedFlag::kFromFlagFile ? "file:" : "") + u.flag_name);
  }
  return result;
}

// Leaves out d, verbose_level and dry_run. The "|" separator makes empty elements visible:
// --v=a,,b shows as a||b. An empty list and a list of one empty string both show as "v=".
std::string State() {
  return zelk::StrCat("b=", zelk::GetFlag(FLAGS_b) ? "true" : "false",
                      " i=", zelk::GetFlag(FLAGS_i), " s=", zelk::GetFlag(FLAGS_s),
                      " other=", zelk::GetFlag(FLAGS_other),
                      " v=", zelk::StrJoin(zelk::GetFlag(FLAGS_v), "|"));
}

// Per process: the stripped and unstripped builds of this test run at the
// same time under ctest -j and must not share files.
std::string TempPrefix() {
  return testing::TempDir() + "parse_test_" + std::to_string(getpid()) + "_";
}

// Writes the text as given and adds no final newline, so a test can end a file in the middle of a
// line. Mode "w" replaces what an earlier call wrote under the same name.
std::string WriteFile(const std::string& name, const std::string& contents) {
  std::string path = TempPrefix() + name;
  FILE* f = std::fopen(path.c_str(), "w");
  std::fputs(contents.c_str(), f);
  std::fclose(f);
  return path;
}

class ParseTest : public testing::Test {
 protected:
  // Built before each test body and destroyed after it, so values set by a test do not reach the
  // next one.
  zelk::FlagSaver saver_;
};

// Each row gives a command line and everything it should leave behind. An error does not stop the
// parse: "--i=x --i=2" reports x, goes on to set i to 2, and still ends as a failure.
TEST_F(ParseTest, CommandLines) {
  struct Case {
    std::vector<std::string> args;
    std::vector<std::string> positional;  // after argv[0]
    std::string state;
    std::string errors;  // exact, before the note of a failed parse
    bool ok;
    std::vector<std::string> unrecognized;
  };
  // In the first row --i=5 carries its value, -s takes the next argument, and "--" is dropped and
  // makes the rest positional, even --b. A lone "-" is positional but ends nothing. "--=x" has no
  // name and ends flag parsing like "--", so the --i=1 after it comes back as positional and i
  // stays 0. The old_knob row reports an error yet succeeds.
  const Case cases[] = {
      {{"--i=5", "pos", "-s", "x", "--", "--b", "-"},
       {"pos", "--b", "-"},
       "b=false i=5 s=x other= v=",
       "",
       true,
       {}},
      {{"-", "-i", "7", "--b"}, {"-"}, "b=true i=7 s= other= v=", "", true, {}},
      {{"--b", "--nob"}, {}, "b=false i=0 s= other= v=", "", true, {}},
      {{"--b=no", "--v=a,,b"}, {}, "b=false i=0 s= other= v=a||b", "", true, {}},
      {{"--=x", "--i=1"}, {"--i=1"}, "b=false i=0 s= other= v=", "", true, {}},
      {{"--i", "0x1F", "p"}, {"p"}, "b=false i=31 s= other= v=", "", true, {}},
      {{"--b="},
       {},
       "b=false i=0 s= other= v=",
       "ERROR: Missing the value after assignment for the boolean flag 'b'\n"
       "ERROR: Illegal value '' specified for flag 'b'\n",
       false,
       {}},
      {{"--nob=true"},
       {},
       "b=false i=0 s= other= v=",
       "ERROR: Negative form with assignment is not valid for the boolean flag "
       "'b'\n"
       "ERROR: Illegal value '' specified for flag 'b'\n",
       false,
       {}},
      {{"--noi"},
       {},
       "b=false i=0 s= other= v=",
       "ERROR: Negative form is not valid for the flag 'i'\n"
       "ERROR: Illegal value '' specified for flag 'i'\n",
       false,
       {}},
      {{"--i"},
       {},
       "b=false i=0 s= other= v=",
       "ERROR: Missing the value for the flag 'i'\n"
       "ERROR: Illegal value '' specified for flag 'i'\n",
       false,
       {}},
      {{"--i=x", "--i=2"},
       {},
       "b=false i=2 s= other= v=",
       "ERROR: Illegal value 'x' specified for flag 'i'\n",
       false,
       {}},
      {{"--s"},
       {},
       "b=false i=0 s= other= v=",
       "ERROR: Missing the value for the flag 's'\n",
       false,
       {}},
      {{"--zzz", "--nozzz=1", "---i=3", "p"},
       {"p"},
       "b=false i=0 s= other= v=",
       "",
       true,
       {"zzz", "nozzz", "-i"}},
      {{"--old_knob=5"},
       {},
       "b=false i=0 s= other= v=",
       "ERROR: Accessing retired flag 'old_knob'\n",
       true,
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(zelk::StrJoin(c.args, " "));
    // Undoes each row on its own; otherwise i=5 from the first row would still show in rows that
    // expect 0. The restore runs after Parse() has closed its capture, so its log lines stay out
    // of r.errors.
    zelk::FlagSaver saver;
    std::vector<std::string> args = {"prog"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    ParseResult r = Parse(args);
    // argv[0] comes back as the first positional, so it is put in front of the expected list too.
    std::vector<std::string> positional = {"prog"};
    positional.insert(positional.end(), c.positional.begin(), c.positional.end());
    EXPECT_EQ(r.positional, positional);
    EXPECT_EQ(State(), c.state);
    // The note is expected after failures only. The retired flag's row has error text but ok is
    // true, so its text must match without the note.
    EXPECT_EQ(r.errors, c.ok ? c.errors : c.errors + kNote);
    EXPECT_EQ(r.mode, c.ok ? HelpMode::kHelpNone : HelpMode::kHelpFull);
    EXPECT_EQ(r.unrecognized, c.unrecognized);
  }
}

TEST_F(ParseTest, StringValueThatLooksLikeAFlagIsKeptWithAWarning) {
  // s needs a value and takes the next argument whatever it looks like. That uses up "--other",
  // and "--other=y" is then parsed as a flag of its own.
  ParseResult r = Parse({"prog", "--s", "--other", "--other=y"});
  EXPECT_EQ(State(), "b=false i=0 s=--other other=y v=");
  EXPECT_THAT(r.errors, testing::HasSubstr("RAW: Did you really mean to set flag 's' to the "
                                           "value '--other'?"));
  // Not a flag: no warning.
  r = Parse({"prog", "--s", "-x"});
  EXPECT_EQ(zelk::GetFlag(FLAGS_s), "-x");
  EXPECT_EQ(r.errors, "");
}

TEST_F(ParseTest, WasPresentOnCommandLine) {
  Parse({"prog", "--i=1", "--b"});
  // Needs an earlier parse in this process; before the first one the query fails a check, as
  // ParseDeathTest shows.
  EXPECT_TRUE(zelk::flags_internal::WasPresentOnCommandLine("i"));
  EXPECT_TRUE(zelk::flags_internal::WasPresentOnCommandLine("b"));
  EXPECT_FALSE(zelk::flags_internal::WasPresentOnCommandLine("s"));
  Parse({"prog", "--s=q"});  // each parse starts afresh
  EXPECT_FALSE(zelk::flags_internal::WasPresentOnCommandLine("i"));
  EXPECT_TRUE(zelk::flags_internal::WasPresentOnCommandLine("s"));
}

TEST_F(ParseTest, UndefokSilencesUnknownNames) {
  // Set through the variable because the library's own flags have no names in the stripped build
  // and cannot be given as arguments there. The flagfile, fromenv and tryfromenv tests do the
  // same.
  zelk::SetFlag(&FLAGS_undefok, std::vector<std::string>{"foo", "bar"});
  ParseResult r = Parse({"prog", "--foo", "--nobar=3", "--baz"});
  // "bar" in the list also covers --nobar=3, so baz alone is left.
  EXPECT_EQ(r.unrecognized, std::vector<std::string>{"baz"});
  EXPECT_EQ(r.mode, HelpMode::kHelpNone);
}

TEST_F(ParseTest, FlagFiles) {
  // Comment and blank lines are skipped and leading blanks dropped, but trailing blanks belong to
  // the value: s becomes "a b" plus two spaces, which with State()'s separator gives the three
  // spaces expected below.
  std::string a = WriteFile("a", "# comment\n\n   --i=1\n--s=a b  \n--b\n");
  // Covers a leading tab, a single dash and a last line without a newline.
  std::string b = WriteFile("b", "--i=2\n\t-v=x,y\n--unknown_in_file");
  // The files apply in list order, so i is 1 after the first and 2 after the second.
  zelk::SetFlag(&FLAGS_flagfile, std::vector<std::string>{a, b});
  ParseResult r = Parse({"prog", "p1"});
  EXPECT_EQ(r.errors, "");
  EXPECT_EQ(State(), "b=true i=2 s=a b   other= v=x|y");
  EXPECT_EQ(r.unrecognized, std::vector<std::string>{"file:unknown_in_file"});
  EXPECT_EQ(r.positional, (std::vector<std::string>{"prog", "p1"}));
  // The files are not read again by the next parse.
  r = Parse({"prog", "--i=9"});
  EXPECT_EQ(zelk::GetFlag(FLAGS_i), 9);
}

TEST_F(ParseTest, BadFlagFiles) {
  std::string dir = TempPrefix() + "dir";
  // A path that exists but is a directory must give the same message as a missing file.
  mkdir(dir.c_str(), 0700);
  std::string missing = TempPrefix() + "missing";
  struct Case {
    std::string contents;  // empty: use name as the file
    std::string name;
    std::string errors;
  };
  // The "positional" row shows that reading goes on after a bad line, since both lines are
  // reported. The line is quoted with its blanks, which is why ":   also " has three spaces after
  // the colon.
  const Case cases[] = {
      {"", missing, "ERROR: Can't open flagfile " + missing + "\n"},
      {"", dir, "ERROR: Can't open flagfile " + dir + "\n"},
      {"--i=1\n--\n--i=2\n", "dashes", "ERROR: Flagfile can't contain position arguments or --\n"},
      {"-\n", "dash", "ERROR: Flagfile can't contain position arguments or --\n"},
      {"--=x\n", "noname", "ERROR: Flagfile can't contain position arguments or --\n"},
      {"--i=1\npositional\n  also \n", "positional", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string path = c.contents.empty() ? c.name : WriteFile(c.name, c.contents);
    std::string errors = c.errors;
    // The path is known only once the file is written, so this row's message is put together here
    // instead of in the table.
    if (c.name == "positional") {
      errors = "ERROR: Unexpected line in the flagfile " + path +
               ": positional\nERROR: Unexpected line in the flagfile " + path + ":   also \n";
    }
    zelk::SetFlag(&FLAGS_flagfile, std::vector<std::string>{path});
    ParseResult r = Parse({"prog"});
    EXPECT_EQ(r.errors, errors + kNote);
    EXPECT_EQ(r.mode, HelpMode::kHelpFull);
    // In "dashes" and "positional" a good --i=1 comes before the bad line, so 0 shows that a file
    // is taken whole or not at all.
    EXPECT_EQ(zelk::GetFlag(FLAGS_i), 0);  // a failed file is not pushed
  }
}

TEST_F(ParseTest, Environment) {
  // The variable is "FLAGS_" plus the flag's name. The last argument, 1, overwrites a value
  // inherited from the caller's environment.
  setenv("FLAGS_i", "42", 1);
  setenv("FLAGS_s", "from env", 1);
  // Makes sure the name is absent: tryfromenv must pass over it in silence, while the first row
  // below expects an error from fromenv for the same name.
  unsetenv("FLAGS_nope");
  zelk::SetFlag(&FLAGS_fromenv, std::vector<std::string>{"i"});
  zelk::SetFlag(&FLAGS_tryfromenv, std::vector<std::string>{"s", "nope"});
  ParseResult r = Parse({"prog"});
  EXPECT_EQ(r.errors, "");
  EXPECT_EQ(zelk::GetFlag(FLAGS_i), 42);
  EXPECT_EQ(zelk::GetFlag(FLAGS_s), "from env");
  // The lists are emptied after use.
  EXPECT_TRUE(zelk::GetFlag(FLAGS_fromenv).empty());

  struct Case {
    bool try_only;
    std::vector<std::string> names;
    std::string errors;
  };
  // In the last row an empty name comes before i. FLAGS_i still holds 42 in the environment, so i
  // staying 0 shows that the valid name is not applied either.
  const Case cases[] = {
      {false, {"nope"}, "ERROR: FLAGS_nope not found in environment\n"},
      {false, {"fromenv"}, "ERROR: Infinite recursion on flag fromenv\n"},
      {true, {"tryfromenv"}, "ERROR: Infinite recursion on flag tryfromenv\n"},
      {true, {"", "i"}, "ERROR: Empty flag name in tryfromenv\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.errors);
    // The successful parse above left i at 42, which would make the check for 0 fail.
    zelk::SetFlag(&FLAGS_i, 0);
    // Only one of the two lists is set per row. The exact comparison of errors also shows that a
    // list which failed in one row is not tried again in the next.
    zelk::SetFlag(c.try_only ? &FLAGS_tryfromenv : &FLAGS_fromenv, c.names);
    r = Parse({"prog"});
    EXPECT_EQ(r.errors, c.errors + kNote);
    EXPECT_EQ(zelk::GetFlag(FLAGS_i), 0);
  }
  // FlagSaver restores flags, not the environment, so the variables are removed by hand.
  unsetenv("FLAGS_i");
  unsetenv("FLAGS_s");
}

#if !ZELK_OPTION_STRIP_FLAG_NAMES
TEST_F(ParseTest, FlagFilesFromTheCommandLine) {
  // Sets three flags so the order can be read from the result: i goes 1, 3; s goes inner, after;
  // other goes inner, last.
  std::string inner = WriteFile("inner", "--i=3\n--s=inner\n--other=inner\n");
  std::string outer = WriteFile("outer", "--i=1\n--flagfile=" + inner + "\n--s=after\n");
  // The nested file is read where it stands: after --i=1, before --s=after;
  // the whole of outer comes before the next argv argument.
  ParseResult r = Parse({"prog", "--flagfile=" + outer, "--other=last"});
  EXPECT_EQ(r.errors, "");
  EXPECT_EQ(State(), "b=false i=3 s=after other=last v=");
  // The argv flagfile value is kept; nested ones are not added.
  EXPECT_EQ(zelk::GetFlag(FLAGS_flagfile), std::vector<std::string>{outer});

  // Each file applies where its --flagfile stood.
  r = Parse({"prog", "--i=5", "--flagfile=" + inner, "--s=x"});
  EXPECT_EQ(zelk::GetFlag(FLAGS_i), 3);

  // The path is worked out before the file exists because the file has to name itself.
  std::string self = TempPrefix() + "self";
  WriteFile("self", "--i=7\n--flagfile=" + self + "\n");
  // Two files that name each other need one path in advance: loop_b is written first, pointing at
  // a loop_a that does not exist yet.
  std::string loop_a = TempPrefix() + "loop_a";
  std::string loop_b = WriteFile("loop_b", "--flagfile=" + loop_a + "\n");
  WriteFile("loop_a", "--flagfile=" + loop_b + "\n");
  for (const std::string& start : {self, loop_a}) {
    r = Parse({"prog", "--flagfile=" + start});
    // The loop is noticed on coming back to the starting file, so loop_a, loop_b, loop_a reports
    // loop_a. kNote is empty here, as this block is built only with flag names kept.
    EXPECT_EQ(r.errors, "ERROR: Flagfile includes itself: " + start + "\n");
    EXPECT_EQ(r.mode, HelpMode::kHelpFull);
  }

  setenv("FLAGS_i", "11", 1);
  r = Parse({"prog", "--fromenv=i"});
  EXPECT_EQ(zelk::GetFlag(FLAGS_i), 11);
  r = Parse({"prog", "--fromenv=fromenv"});
  EXPECT_EQ(r.errors, "ERROR: Infinite recursion on flag fromenv\n");
  // The undefok list given on a command line covers unknown names on that same line, negated form
  // included.
  r = Parse({"prog", "--undefok=qq", "--noqq"});
  EXPECT_TRUE(r.unrecognized.empty());
  unsetenv("FLAGS_i");
}
#endif

TEST(MisspellingTest, Hints) {
  using zelk::flags_internal::GetMisspellingHints;
  // May be called more than once per process; calls after the first change nothing.
  zelk::flags_internal::FinalizeRegistry();
  // One missing letter, so the distance is 1.
  EXPECT_THAT(GetMisspellingHints("verbos_level"), testing::ElementsAre("verbose_level"));
  // Bool flags are offered in their negated form too.
  EXPECT_THAT(GetMisspellingHints("nodry_rum"), testing::ElementsAre("nodry_run"));
  // Length 4 or more: distance 4 is offered, 5 never.
  EXPECT_THAT(GetMisspellingHints("vxxxxse_level"), testing::ElementsAre("verbose_level"));
  // Five letters replaced (e, r, b, o, s) where the case above replaces four.
  EXPECT_THAT(GetMisspellingHints("vxxxxxe_level"), testing::IsEmpty());
  // Length 1: at most 2.
  EXPECT_THAT(GetMisspellingHints("q"), testing::Contains("b"));
  // From "q" to "b" is one replacement. "nob" needs a replacement and two insertions, 3 in all,
  // which is over the limit of 2.
  EXPECT_THAT(GetMisspellingHints("q"), testing::Not(testing::Contains("nob")));
  // This test has no fixture, so it must restore undefok itself.
  zelk::FlagSaver saver;
  zelk::SetFlag(&FLAGS_undefok, std::vector<std::string>{"verbos_levels"});
  EXPECT_THAT(GetMisspellingHints("verbos_level"),
              testing::ElementsAre("verbose_level", "verbos_levels (undefok)"));

  testing::internal::CaptureStderr();
  // The same misspelling is passed from both sources: hints are printed for the argument but not
  // for the flag file. The third name has no near match, and its line ends without a question.
  zelk::ReportUnrecognizedFlags(
      {zelk::UnrecognizedFlag(zelk::UnrecognizedFlag::kFromArguments, "verbos_level"),
       zelk::UnrecognizedFlag(zelk::UnrecognizedFlag::kFromFlagFile, "verbos_level"),
       zelk::UnrecognizedFlag(zelk::UnrecognizedFlag::kFromArguments, "zzzzzzzz")});
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "ERROR: Unknown command line flag 'verbos_level'. Did you mean: "
            "verbose_level, verbos_levels (undefok) ?\n"
            "ERROR: Unknown command line flag 'verbos_level'\n"
            "ERROR: Unknown command line flag 'zzzzzzzz'\n");
}

// Against glibc's getopt_long_only on what both accept: one or two dashes,
// separate or attached values, "--", a lone "-", interleaved positionals.
TEST(ParseOracleTest, AgreesWithGetoptLongOnly) {
  // Keeps to forms both parsers know. Forms such as --nob or --b=no are left out, as the getopt
  // table below gives b no argument and has no negated names.
  const char* kTokens[] = {"-i",    "--i", "-i=3", "--i=4", "5",   "-s", "--s",
                           "--s=x", "y",   "-b",   "--b",   "pos", "-",  "--"};
  // The whole run follows from this seed, so a failing case can be repeated with the same one.
  std::mt19937 rng(static_cast<uint32_t>(zelk_testing::TestSeed()));
  const long long kCases = zelk_testing::SweepCount(300, 20000);
  static const option kLongOptions[] = {{"i", required_argument, nullptr, 'i'},
                                        {"s", required_argument, nullptr, 's'},
                                        {"b", no_argument, nullptr, 'b'},
                                        {nullptr, 0, nullptr, 0}};
  int compared = 0;
  for (long long n = 0; n < kCases; ++n) {
    std::vector<std::string> args = {"prog"};
    // Zero to six tokens after the program name.
    int len = static_cast<int>(rng() % 7);
    for (int k = 0; k < len; ++k) args.push_back(kTokens[rng() % std::size(kTokens)]);

    // The oracle.
    std::vector<std::string> copy = args;
    // getopt reorders this pointer array, so it gets its own copy and args keeps the original
    // order for Parse().
    std::vector<char*> argv;
    for (std::string& a : copy) argv.push_back(a.data());
    argv.push_back(nullptr);
    // In glibc, 0 rather than 1 also resets the scanner's hidden state, which is needed because
    // each round scans a new argv. Clearing opterr keeps getopt from printing about bad lines.
    optind = 0;
    opterr = 0;
    std::string want_i = "0", want_s, want_b = "false";
    bool getopt_ok = true;
    int c;
    // With no short options listed, "-i" and "--i" both match the long table.
    while ((c = getopt_long_only(static_cast<int>(args.size()), argv.data(), "", kLongOptions,
                                 nullptr)) != -1) {
      if (c == 'i') {
        // Only numbers are values of i (getopt takes any next argument).
        char* end;
        std::strtol(optarg, &end, 10);
        // For "-i -s" getopt takes "-s" as the number, and strtol stops at its first character, so
        // the case is dropped. The empty string is tested separately because strtol leaves *end at
        // the terminator there too.
        if (*optarg == '\0' || *end != '\0') getopt_ok = false;
        want_i = optarg;
      } else if (c == 's')
        want_s = optarg;
      else if (c == 'b')
        want_b = "true";
      else
        getopt_ok = false;
    }
    // Lines getopt rejects, such as a final "-s" with no value, are not compared; the two need to
    // agree only where getopt accepts.
    if (!getopt_ok) continue;
    std::vector<std::string> want_positional = {"prog"};
    // By the end of the scan glibc has moved the non-options behind the options, so they start at
    // optind. They must be read from argv, as args still has the old order.
    for (int k = optind; k < static_cast<int>(args.size()); ++k) {
      want_positional.emplace_back(argv[k]);
    }

    zelk::FlagSaver saver;
    ParseResult r = Parse(args);
    SCOPED_TRACE(zelk::StrJoin(args, " "));
    // r.errors is shown but not compared, because a value that looks like a flag can bring a
    // warning without a failure.
    ASSERT_EQ(r.mode, HelpMode::kHelpNone) << r.errors;
    EXPECT_EQ(r.positional, want_positional);
    // Compared as text, which works because the numeric tokens 3, 4 and 5 print back unchanged and
    // an unset i is "0" on both sides.
    EXPECT_EQ(zelk::StrCat(zelk::GetFlag(FLAGS_i)), want_i);
    EXPECT_EQ(zelk::GetFlag(FLAGS_s), want_s);
    EXPECT_EQ(zelk::GetFlag(FLAGS_b) ? "true" : "false", want_b);
    ++compared;
  }
  // Guards against passing with almost everything skipped: with 300 cases more than 75 must have
  // been compared.
  EXPECT_GT(compared, kCases / 4);
}

// ParseCommandLine on the given arguments; exits with 7 when it returns.
void ParseCommandLineAndExit(std::vector<std::string> args) {
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  std::vector<char*> rest = zelk::ParseCommandLine(static_cast<int>(argv.size()), argv.data());
  // The returned list includes argv[0], so "prog --i=3 x" gives two entries and exit code 7. Code
  // 8 marks a return with any other result, and neither value can be mistaken for the 0 and 1
  // expected from exits inside ParseCommandLine.
  std::exit(rest.size() == 2 && zelk::GetFlag(FLAGS_i) == 3 ? 7 : 8);
}

// gtest runs suites whose names end in DeathTest first, so no other test here has parsed yet when
// the first check needs that. Each statement runs in a child process and leaves this one as it
// was.
TEST(ParseDeathTest, ProgramLevelBehaviour) {
  EXPECT_DEATH(zelk::flags_internal::WasPresentOnCommandLine("i"),
               "Check specified_flags != nullptr failed: ParseCommandLine is "
               "not invoked yet");
  // An empty list gives argc 0. The brackets are escaped because the expected text is a regular
  // expression.
  EXPECT_DEATH(ParseCommandLineAndExit({}), "Check argc > 0 failed: Missing argv\\[0\\]");
  // An unknown name ends the program here, whereas Parse() merely returns it in a list.
  EXPECT_EXIT(ParseCommandLineAndExit({"prog", "--verbos_level=1"}), testing::ExitedWithCode(1),
              "ERROR: Unknown command line flag 'verbos_level'. Did you mean: "
              "verbose_level \\?");
  EXPECT_EXIT(ParseCommandLineAndExit({"prog", "--i=bad"}), testing::ExitedWithCode(1),
              "ERROR: Illegal value 'bad' specified for flag 'i'");
  EXPECT_EXIT(ParseCommandLineAndExit({"prog", "--version"}), testing::ExitedWithCode(0), "");
  EXPECT_EXIT(ParseCommandLineAndExit({"prog", "--helpfull"}), testing::ExitedWithCode(1), "");
  // A good command line returns.
  EXPECT_EXIT(ParseCommandLineAndExit({"prog", "--i=3", "x"}), testing::ExitedWithCode(7), "");
}

}  // namespace
