// Command-line parsing.  Arguments come from a stack of lists: argv at the
// bottom, above it the lists read from flag files and from the environment.
// The top list is processed first, so a flag file's arguments take effect
// where --flagfile stood:
//
//   stack: [argv: prog --a --flagfile=f --b] [f: "" --c --d]
//   order: --a, --flagfile=f, --c, --d, --b
//
// Every list begins with a program name (argv[0], or "" for generated
// lists), which is skipped.  Setting flagfile, fromenv or tryfromenv marks
// it pending (their callbacks); the top of each loop iteration expands the
// pending ones.  A list read from a file remembers the file's name, so a file
// that includes itself, directly or through others, is refused.

#include "zelk/flags/parse.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <iostream>
#include <string>
#include <string_view>
#include <vector>

#include "zelk/base/internal/raw_logging.h"
#include "zelk/flags/flag.h"
#include "zelk/flags/internal/parse.h"
#include "zelk/flags/internal/private_handle_accessor.h"
#include "zelk/flags/internal/program_name.h"
#include "zelk/flags/internal/registry.h"
#include "zelk/flags/internal/usage.h"
#include "zelk/flags/reflection.h"
#include "zelk/flags/usage.h"
#include "zelk/flags/usage_config.h"
#include "zelk/strings/ascii.h"
#include "zelk/strings/internal/damerau_levenshtein_distance.h"
#include "zelk/strings/match.h"
#include "zelk/strings/str_cat.h"
#include "zelk/strings/str_join.h"
#include "zelk/synchronization/mutex.h"

// Turns argv into flag values, positional arguments and a list of unknown names.
// ParseZelkanFlagsOnlyImpl drives the work: HandleGeneratorFlags pushes pending lists, the top
// list yields an argument, SplitNameAndValue and LocateFlag find the flag, DeduceFlagValue settles
// its text and ParseFrom stores it. Errors are collected in success values instead of ending the
// loop, so one run can report several. Two mutexes guard the shared state: one the pending
// booleans set by flag callbacks, the other the list of specified flags, which must be built by a
// parse before WasPresentOnCommandLine may search it. The public functions wrap this loop and hand
// its help mode to MaybeExit.
ZELK_NAMESPACE_BEGIN
namespace flags_internal {
namespace {

// Guards the three pending booleans below. As a local static it is built on first use, so a flag
// callback that runs during static initialization finds it ready.
Mutex* ProcessingChecksMutex() {
  static Mutex mu;
  return &mu;
}
// True from the moment a callback sees a new non-empty value until HandleGeneratorFlags has tried
// to expand it.
bool flagfile_needs_processing = false;
bool fromenv_needs_processing = false;
bool tryfromenv_needs_processing = false;

Mutex* SpecifiedFlagsMutex() {
  static Mutex mu;
  return &mu;
}
// Guarded by SpecifiedFlagsMutex. Null until the first parse, then reused by later ones. It
// doesn't own the flags, is sorted by name once a parse has finished, and holds a flag twice if it
// was given twice.
std::vector<const CommandLineFlag*>* specified_flags = nullptr;

// Marks a generator flag pending when it receives a non-empty value.
void MarkPending(const Flag<std::vector<std::string>>& flag, bool* pending,
                 const char* twice_message) {
  // An empty value has nothing to expand. This also lets ResetGeneratorFlags clear fromenv and
  // tryfromenv without marking them pending again.
  if (GetFlag(flag).empty()) return;
  MutexLock lock(ProcessingChecksMutex());
  // Happens when a program calls SetFlag twice before parsing. The second value has replaced the
  // first, so only the second is expanded. Within the parse loop, expansion runs between any two
  // arguments.
  if (*pending) ZELK_RAW_LOG(WARNING, "%s", twice_message);
  *pending = true;
}

}  // namespace
}  // namespace flags_internal
ZELK_NAMESPACE_END

ZELK_FLAGS_INTERNAL_OWN_FLAG(std::vector<std::string>, flagfile, std::vector<std::string>{},
                             "comma-separated list of files to load flags from")
    .OnUpdate([] {
      // Runs for SetFlag as well as for a parsed argument. A value set before parsing stays
      // pending until the first loop iteration, so its files are handled ahead of the first real
      // argument in argv.
      zelk::flags_internal::MarkPending(FLAGS_flagfile,
                                        &zelk::flags_internal::flagfile_needs_processing,
                                        "flagfile set twice before it is handled");
    });
ZELK_FLAGS_INTERNAL_OWN_FLAG(std::vector<std::string>, fromenv, std::vector<std::string>{},
                             "comma-separated list of flags to set from the environment [use "
                             "'export FLAGS_flag1=value']")
    .OnUpdate([] {
      zelk::flags_internal::MarkPending(FLAGS_fromenv,
                                        &zelk::flags_internal::fromenv_needs_processing,
                                        "fromenv set twice before it is handled.");
    });
ZELK_FLAGS_INTERNAL_OWN_FLAG(std::vector<std::string>, tryfromenv, std::vector<std::string>{},
                             "comma-separated list of flags to try to set from the environment if "
                             "present")
    .OnUpdate([] {
      zelk::flags_internal::MarkPending(FLAGS_tryfromenv,
                                        &zelk::flags_internal::tryfromenv_needs_processing,
                                        "tryfromenv set twice before it is handled.");
    });
// Needs no callback: CanIgnoreUndefinedFlag reads the value when the loop is over.
ZELK_FLAGS_INTERNAL_OWN_FLAG(
    std::vector<std::string>, undefok, std::vector<std::string>{},
    "comma-separated list of flag names that it is okay to specify on the "
    "command line even if the program does not define a flag with that name");

ZELK_NAMESPACE_BEGIN
namespace flags_internal {
namespace {

// A cursor over one list of arguments, which it owns as copies. The cursor starts on the program
// name, so the first Advance lands on index 1. Front is valid only after Advance has returned
// true, and its view lives no longer than the list.
class ArgsList {
 public:
  ArgsList() : next_arg_(0) {}
  ArgsList(int argc, char* argv[]) : args_(argv, argv + argc), next_arg_(0) {}
  explicit ArgsList(std::vector<std::string> args) : args_(std::move(args)), next_arg_(0) {}

  // Moves to the next argument; false when none is left.
  bool Advance() { return ++next_arg_ < args_.size(); }
  // Counts the current argument too: with {"prog", "--x"} and the cursor on "--x" it gives 2 - 1 =
  // 1, meaning nothing follows.
  size_t Size() const { return args_.size() - next_arg_; }
  // For the argv list this is also the index into argv, because the constructor copies the entries
  // one for one. The parser uses it to return the original char* and not a pointer into the copy.
  size_t FrontIndex() const { return next_arg_; }
  std::string_view Front() const { return args_[next_arg_]; }

  std::string source_file;  // the flag file it was read from, if any

 private:
  std::vector<std::string> args_;
  size_t next_arg_;
};

// An argument with its first '-' removed, split into name and value.
struct SplitArg {
  // Both views point into the argument's text, so the list holding it must outlive them.
  std::string_view name;
  std::string_view value;
  // Tells "--x=" (true) from "--x" (false). Both leave value empty, but only the second may take
  // its value from the next argument.
  bool is_empty_value = false;
};

// Callers strip one dash and this strips a second if present, which makes "-x" and "--x" equal.
// Only the first '=' splits: "--a=b=c" arrives as "-a=b=c" and gives name "a", value "b=c". "--"
// arrives as "-" and gives an empty name, which callers treat as the end of the flags.
SplitArg SplitNameAndValue(std::string_view arg) {
  SplitArg result;
  if (!arg.empty() && arg[0] == '-') arg.remove_prefix(1);
  if (arg.empty()) return result;
  size_t eq = arg.find('=');
  result.name = arg.substr(0, eq);
  if (eq != std::string_view::npos) {
    result.value = arg.substr(eq + 1);
    result.is_empty_value = result.value.empty();
  }
  return result;
}

// The flag of this name, or of its rest after "no" (then is_negative).
CommandLineFlag* LocateFlag(std::string_view name, bool* is_negative) {
  *is_negative = false;
  // The full name is tried first, so a flag that is really called "notify" is never taken for the
  // negation of "tify".
  CommandLineFlag* flag = FindCommandLineFlag(name);
  if (flag == nullptr && zelk::StartsWith(name, "no")) {
    flag = FindCommandLineFlag(name.substr(2));
    *is_negative = flag != nullptr;
  }
  return flag;
}

// Only lists still on the stack count. A file that was finished and popped may be read again, as
// in "--flagfile=f --flagfile=f". Names are compared as written, without resolving paths.
bool IsOnChain(const std::vector<ArgsList>& stack, const std::string& file) {
  for (const ArgsList& list : stack) {
    if (list.source_file == file) return true;
  }
  return false;
}

// Reads the whole file; false with a usage error when it cannot.
bool ReadWholeFile(const std::string& file_name, std::string* contents) {
  int fd;
  do {
    fd = open(file_name.c_str(), O_RDONLY | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  struct stat st;
  // Opening a directory read-only succeeds, so it has to be refused here by its mode. The
  // descriptor may be open at this point and is closed before the error is reported.
  if (fd < 0 || fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
    if (fd >= 0) close(fd);
    ReportUsageError("Can't open flagfile " + file_name, true);
    return false;
  }
  char buf[4096];
  for (;;) {
    // A read may return fewer bytes than asked for, so the loop goes on until 0 marks the end of
    // the file. A signal that interrupts the call only causes a retry.
    ssize_t n = read(fd, buf, sizeof(buf));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      close(fd);
      ReportUsageError("Error reading flagfile " + file_name, true);
      return false;
    }
    if (n == 0) break;
    contents->append(buf, static_cast<size_t>(n));
  }
  close(fd);
  return true;
}

// Each line becomes one argument, with no splitting at blanks or handling of quotes. The output
// list is assigned only if the whole file was accepted, so a bad file sets no flags at all.
bool ReadFlagsFromFile(const std::string& file_name, const std::vector<ArgsList>& stack,
                       ArgsList* out) {
  if (IsOnChain(stack, file_name)) {
    ReportUsageError("Flagfile includes itself: " + file_name, true);
    return false;
  }
  std::string contents;
  if (!ReadWholeFile(file_name, &contents)) return false;

  std::vector<std::string> args;
  // Stands in for the program name, which the first Advance steps over. Without it the first flag
  // of the file would be lost.
  args.emplace_back("");
  bool success = true;
  std::string_view text = contents;
  size_t pos = 0;
  // The bound includes text.size() so that an empty rest is handled like a blank line. For
  // "--a\n--b" (7 bytes) the first newline is at 3 and pos becomes 4; the second search finds
  // none, nl becomes 7 and pos 8, which ends the loop.
  while (pos <= text.size()) {
    size_t nl = text.find('\n', pos);
    if (nl == std::string_view::npos) nl = text.size();
    std::string_view line = text.substr(pos, nl - pos);
    pos = nl + 1;
    // Only leading whitespace goes; blanks at the end of a line stay part of the value.
    std::string_view stripped = zelk::StripLeadingAsciiWhitespace(line);
    if (stripped.empty() || stripped[0] == '#') continue;
    if (stripped[0] == '-') {
      // "--", a lone "-" and an empty name ("--=x") would end the flags or
      // be positional, which a flag file cannot be.
      if (stripped == "--" || stripped == "-" ||
          SplitNameAndValue(stripped.substr(1)).name.empty()) {
        ReportUsageError("Flagfile can't contain position arguments or --", true);
        success = false;
        break;
      }
      args.emplace_back(stripped);
    } else {
      ReportUsageError(zelk::StrCat("Unexpected line in the flagfile ", file_name, ": ", line),
                       true);
      // Reading continues, so every such line up to the end, or up to a forbidden dash line, is
      // reported.
      success = false;
    }
  }
  if (!success) return false;
  *out = ArgsList(std::move(args));
  out->source_file = file_name;
  return true;
}

// Builds one list from the named variables. Bad names and, with fail_on_absent, missing variables
// are each reported before it fails; without fail_on_absent a missing variable is skipped
// silently.
bool ReadFlagsFromEnv(const std::vector<std::string>& flag_names, bool fail_on_absent,
                      const char* list_name, ArgsList* out) {
  std::vector<std::string> args;
  args.emplace_back("");
  bool success = true;
  for (const std::string& name : flag_names) {
    // These two would start another round of environment lookups, so they are refused before the
    // variable is read.
    if (name == "fromenv" || name == "tryfromenv") {
      ReportUsageError("Infinite recursion on flag " + name, true);
      success = false;
      continue;
    }
    if (name.empty()) {
      ReportUsageError(zelk::StrCat("Empty flag name in ", list_name), true);
      success = false;
      continue;
    }
    std::string env_name = "FLAGS_" + name;
    const char* value = std::getenv(env_name.c_str());
    if (value == nullptr) {
      if (fail_on_absent) {
        ReportUsageError(env_name + " not found in environment", true);
        success = false;
      }
      continue;
    }
    // Name and value are joined with '=', so a value that is empty or starts with '-' still
    // belongs to this flag and can't be read as a separate argument.
    args.push_back(zelk::StrCat("--", name, "=", value));
  }
  if (!success) return false;
  *out = ArgsList(std::move(args));
  return true;
}

// Expands the pending generator flags onto the stack.
bool HandleGeneratorFlags(std::vector<ArgsList>& stack, std::vector<std::string>& flagfile_value) {
  bool success = true;
  MutexLock lock(ProcessingChecksMutex());
  if (flagfile_needs_processing) {
    std::vector<std::string> files = GetFlag(FLAGS_flagfile);
    // Only argv itself is on the stack, so these files were named there or set by the program.
    // Files named inside other lists are left out; ResetGeneratorFlags later restores flagfile
    // from this record.
    if (stack.size() == 1) {
      flagfile_value.insert(flagfile_value.end(), files.begin(), files.end());
    }
    // Pushed last to first, so the first file is processed first.
    for (auto it = files.rbegin(); it != files.rend(); ++it) {
      ArgsList list;
      if (ReadFlagsFromFile(*it, stack, &list)) {
        stack.push_back(std::move(list));
      } else {
        success = false;
      }
    }
    // Cleared even after a failure; otherwise each later iteration would try the same files and
    // report the same errors again.
    flagfile_needs_processing = false;
  }
  // When several generators are pending at once, as after SetFlag calls before parsing, later
  // pushes sit higher. The tryfromenv list is therefore processed first, then fromenv, then the
  // files.
  if (fromenv_needs_processing) {
    ArgsList list;
    if (ReadFlagsFromEnv(GetFlag(FLAGS_fromenv), true, "fromenv", &list)) {
      stack.push_back(std::move(list));
    } else {
      success = false;
    }
    fromenv_needs_processing = false;
  }
  if (tryfromenv_needs_processing) {
    ArgsList list;
    if (ReadFlagsFromEnv(GetFlag(FLAGS_tryfromenv), false, "tryfromenv", &list)) {
      stack.push_back(std::move(list));
    } else {
      success = false;
    }
    tryfromenv_needs_processing = false;
  }
  return success;
}

// Leaves the generator flags in a settled state after the loop. If argv has --flagfile=a and file
// a has --flagfile=b, the flag ends as {a}; with --flagfile=a --flagfile=b in argv it ends as {a,
// b}.
void ResetGeneratorFlags(const std::vector<std::string>& flagfile_value) {
  if (!flagfile_value.empty()) {
    SetFlag(&FLAGS_flagfile, flagfile_value);
    // SetFlag has just run the callback, which marked flagfile pending again; left so, the next
    // parse would read the files once more. The lock is taken only after SetFlag because the
    // callback takes it too.
    MutexLock lock(ProcessingChecksMutex());
    flagfile_needs_processing = false;
  }
  if (!GetFlag(FLAGS_fromenv).empty()) {
    SetFlag(&FLAGS_fromenv, std::vector<std::string>{});
  }
  if (!GetFlag(FLAGS_tryfromenv).empty()) {
    SetFlag(&FLAGS_tryfromenv, std::vector<std::string>{});
  }
  MutexLock lock(ProcessingChecksMutex());
  fromenv_needs_processing = false;
  tryfromenv_needs_processing = false;
}

// The value of a flag given without one in its own argument (the next
// argument, or "1"/"0" for a bool).  false after reporting an error.
bool DeduceFlagValue(const CommandLineFlag& flag, SplitArg* arg, bool is_negative, ArgsList* list) {
  std::string name(flag.Name());
  // A bool never looks at the next argument: in "--b false" the flag becomes true and "false" is
  // positional. "--b" gives "1", "--nob" gives "0", while "--b=" and "--nob=1" are errors.
  if (flag.IsOfType<bool>()) {
    if (arg->value.empty()) {
      if (arg->is_empty_value) {
        ReportUsageError(
            "Missing the value after assignment for the boolean "
            "flag '" +
                name + "'",
            true);
        return false;
      }
      arg->value = is_negative ? "0" : "1";
    } else if (is_negative) {
      ReportUsageError(
          "Negative form with assignment is not valid for the "
          "boolean flag '" +
              name + "'",
          true);
      arg->value = {};
      return false;
    }
    return true;
  }
  if (is_negative) {
    ReportUsageError("Negative form is not valid for the flag '" + name + "'", true);
    arg->value = {};
    return false;
  }
  if (arg->value.empty() && !arg->is_empty_value) {
    // The value must come from the same list, so a flag at the end of a file can't swallow the
    // next argument of argv.
    if (list->Size() == 1) {
      ReportUsageError("Missing the value for the flag '" + name + "'", true);
      return false;
    }
    list->Advance();
    arg->value = list->Front();
    // The next argument is taken even if it looks like a flag: "--name --verbose" sets name to
    // "--verbose". The warning is limited to string flags, so a negative number such as "-5" for a
    // numeric flag passes quietly.
    if (flag.IsOfType<std::string>() && zelk::StartsWith(arg->value, "-")) {
      SplitArg next = SplitNameAndValue(arg->value.substr(1));
      bool ignored;
      if (next.name.empty() || LocateFlag(next.name, &ignored) != nullptr) {
        ZELK_RAW_LOG(WARNING, "Did you really mean to set flag '%s' to the value '%s'?",
                     name.c_str(), std::string(arg->value).c_str());
      }
    }
  }
  return true;
}

// An entry "x" covers both "x" and "nox", since the type of an undefined flag, and so whether it
// could be negated, is unknown.
bool CanIgnoreUndefinedFlag(std::string_view name) {
  std::vector<std::string> undefok = GetFlag(FLAGS_undefok);
  if (std::find(undefok.begin(), undefok.end(), name) != undefok.end()) {
    return true;
  }
  if (zelk::StartsWith(name, "no") &&
      std::find(undefok.begin(), undefok.end(), name.substr(2)) != undefok.end()) {
    return true;
  }
  return false;
}

constexpr size_t kMaxHints = 100;

// Keeps only the hints that share the smallest distance seen. With best distance 2 and two hints
// held, an offer at 2 joins them, one at 1 replaces both, and one at 3 is ignored.
class BestHints {
 public:
  explicit BestHints(uint8_t max) : best_distance_(max) {}
  uint8_t best_distance() const { return best_distance_; }
  bool full() const { return hints_.size() >= kMaxHints; }
  void Offer(std::string hint, uint8_t distance) {
    // Once the limit is reached nothing more is accepted, not even a closer name.
    if (full()) return;
    if (distance == best_distance_) {
      hints_.push_back(std::move(hint));
    } else if (distance < best_distance_) {
      best_distance_ = distance;
      hints_.assign(1, std::move(hint));
    }
  }
  std::vector<std::string> take() { return std::move(hints_); }

 private:
  uint8_t best_distance_;
  std::vector<std::string> hints_;
};

}  // namespace

// Compares the name with registered flags, the "no" form of bool flags, and the undefok entries.
// The best distance so far is passed as the cap of each comparison, so the search narrows as
// closer names turn up.
std::vector<std::string> GetMisspellingHints(std::string_view flag) {
  const size_t max_cutoff = std::min(flag.size() / 2, size_t{2});
  BestHints best(static_cast<uint8_t>(max_cutoff + 2));
  ForEachFlag([&](const CommandLineFlag& f) {
    if (best.full()) return;
    uint8_t distance =
        strings_internal::CappedDamerauLevenshteinDistance(flag, f.Name(), best.best_distance());
    best.Offer(std::string(f.Name()), distance);
    if (f.IsOfType<bool>()) {
      std::string negated = zelk::StrCat("no", f.Name());
      distance =
          strings_internal::CappedDamerauLevenshteinDistance(flag, negated, best.best_distance());
      best.Offer(std::move(negated), distance);
    }
  });
  for (const std::string& u : GetFlag(FLAGS_undefok)) {
    if (best.full()) break;
    uint8_t distance =
        strings_internal::CappedDamerauLevenshteinDistance(flag, u, best.best_distance());
    best.Offer(u + " (undefok)", distance);
  }
  return best.take();
}

// Also true for flags set from a flag file or the environment, because those go through the same
// loop. The lock makes a caller wait for a parse in progress, and the binary search relies on the
// sort by name at the end of that parse.
bool WasPresentOnCommandLine(std::string_view flag_name) {
  ReaderMutexLock lock(SpecifiedFlagsMutex());
  ZELK_RAW_CHECK(specified_flags != nullptr, "ParseCommandLine is not invoked yet");
  auto it =
      std::lower_bound(specified_flags->begin(), specified_flags->end(), flag_name,
                       [](const CommandLineFlag* f, std::string_view n) { return f->Name() < n; });
  return it != specified_flags->end() && (*it)->Name() == flag_name;
}

// Appends to both output vectors without clearing them, starting positional_args with argv[0].
// Errors don't stop the loop; they are remembered and make the result kHelpFull.
HelpMode ParseZelkanFlagsOnlyImpl(int argc, char* argv[], std::vector<char*>& positional_args,
                                  std::vector<UnrecognizedFlag>& unrecognized_flags,
                                  UsageFlagsAction usage_flag_action) {
  ZELK_RAW_CHECK(argc > 0, "Missing argv[0]");
  FinalizeRegistry();

  std::vector<ArgsList> stack;
  stack.emplace_back(argc, argv);
  if (ProgramInvocationName() == "UNKNOWN") SetProgramInvocationName(argv[0]);
  positional_args.push_back(argv[0]);

  // Held until the function returns, so no reader can see the list while it is being filled and is
  // still unsorted.
  MutexLock lock(SpecifiedFlagsMutex());
  if (specified_flags == nullptr) {
    specified_flags = new std::vector<const CommandLineFlag*>;
  } else {
    specified_flags->clear();
  }

  std::vector<std::string> flagfile_value;
  bool success = true;
  bool ended_at_double_dash = false;
  while (!stack.empty()) {
    // Comes before Advance so that a generator given as the last argument of a list is still
    // expanded, while that list is on the stack and counts for the self-inclusion check.
    success &= HandleGeneratorFlags(stack, flagfile_value);

    // Taken only after the expansion above, since pushing onto the vector may move its elements.
    ArgsList& list = stack.back();
    if (!list.Advance()) {
      stack.pop_back();
      continue;
    }
    std::string_view arg = list.Front();
    // True only for the bottom list. Arguments from the environment therefore count as coming from
    // a flag file when an unknown name is recorded.
    const bool arg_from_argv = stack.size() == 1;

    if (arg.empty() || arg[0] != '-' || arg == "-") {
      // Holds because ReadFlagsFromFile rejects lines without a dash and a lone "-", and
      // ReadFlagsFromEnv starts each argument with "--".
      ZELK_RAW_CHECK(arg_from_argv, "Flagfile cannot contain positional argument");
      positional_args.push_back(argv[list.FrontIndex()]);
      continue;
    }

    SplitArg split = SplitNameAndValue(arg.substr(1));
    if (split.name.empty()) {
      ZELK_RAW_CHECK(arg_from_argv, "Flagfile cannot contain positional argument");
      ended_at_double_dash = true;
      break;
    }

    bool is_negative = false;
    CommandLineFlag* flag = LocateFlag(split.name, &is_negative);
    if (flag == nullptr) {
      // Help switches are not looked up as registered flags here, so they get their chance before
      // the name is recorded as unknown.
      if (DeduceUsageFlags(split.name, split.value)) continue;
      // The name is copied, as its list may be popped soon. The argument after an unknown flag
      // isn't consumed: in "--zzz 5" the "5" becomes positional.
      unrecognized_flags.emplace_back(
          arg_from_argv ? UnrecognizedFlag::kFromArguments : UnrecognizedFlag::kFromFlagFile,
          split.name);
      continue;
    }

    success &= DeduceFlagValue(*flag, &split, is_negative, &list);

    std::string error;
    // A retired flag that fails to parse is passed over without an error and isn't recorded as
    // specified.
    if (PrivateHandleAccessor::ParseFrom(*flag, split.value, kSetValue, kFromCommandLine, error)) {
      specified_flags->push_back(flag);
    } else if (!flag->IsRetired()) {
      ReportUsageError(error, true);
      success = false;
    }
  }

  ResetGeneratorFlags(flagfile_value);

  if (ended_at_double_dash) {
    // Only argv can hold "--", so its list is the one left on the stack. Its cursor stands on
    // "--", which is thus left out, and everything after it is positional even with a leading
    // dash.
    ArgsList& argv_list = stack.front();
    while (argv_list.Advance()) {
      positional_args.push_back(argv[argv_list.FrontIndex()]);
    }
  }

  specified_flags->shrink_to_fit();
  // Must use the same order as the lower_bound in WasPresentOnCommandLine.
  std::sort(
      specified_flags->begin(), specified_flags->end(),
      [](const CommandLineFlag* a, const CommandLineFlag* b) { return a->Name() < b->Name(); });

  // Done after the loop so that undefok also covers unknown names that came before it on the
  // command line.
  unrecognized_flags.erase(
      std::remove_if(unrecognized_flags.begin(), unrecognized_flags.end(),
                     [](const UnrecognizedFlag& f) { return CanIgnoreUndefinedFlag(f.flag_name); }),
      unrecognized_flags.end());

  if (!success) {
#if ZELK_OPTION_STRIP_FLAG_NAMES
    ReportUsageError("NOTE: command line flags are disabled in this build", true);
#endif
    return HelpMode::kHelpFull;
  }
  if (usage_flag_action == UsageFlagsAction::kHandleHelp) {
    return HandleUsageFlags(std::cout, ProgramUsageMessage());
  }
  return HelpMode::kHelpNone;
}

// The returned pointers are argv's own entries, so argv must outlive them.
std::vector<char*> ParseCommandLineImpl(int argc, char* argv[], UsageFlagsAction usage_flag_action,
                                        OnUndefinedFlag undef_flag_action,
                                        std::ostream& error_help_output) {
  std::vector<char*> positional_args;
  std::vector<UnrecognizedFlag> unrecognized_flags;
  HelpMode help_mode =
      ParseZelkanFlagsOnlyImpl(argc, argv, positional_args, unrecognized_flags, usage_flag_action);
  // Unknown names are reported before MaybeExit, so they appear along with any parse errors. With
  // kAbortOnUnknown they also decide the exit status: the program ends with 1 even if help was
  // requested.
  if (undef_flag_action != OnUndefinedFlag::kIgnoreUnknown) {
    ReportUnrecognizedFlags(unrecognized_flags,
                            undef_flag_action == OnUndefinedFlag::kAbortOnUnknown);
    if (undef_flag_action == OnUndefinedFlag::kAbortOnUnknown && !unrecognized_flags.empty()) {
      HandleUsageFlags(error_help_output, ProgramUsageMessage());
      std::exit(1);
    }
  }
  MaybeExit(help_mode);
  return positional_args;
}

void ReportUnrecognizedFlags(const std::vector<UnrecognizedFlag>& unrecognized_flags,
                             bool do_fatal) {
  for (const UnrecognizedFlag& f : unrecognized_flags) {
    std::string message = "Unknown command line flag '" + f.flag_name + "'";
    // Names from files or the environment get the plain message without suggestions.
    if (f.source == UnrecognizedFlag::kFromArguments) {
      std::vector<std::string> hints = GetMisspellingHints(f.flag_name);
      if (!hints.empty()) {
        message += ". Did you mean: " + zelk::StrJoin(hints, ", ") + " ?";
      }
    }
    ReportUsageError(message, do_fatal);
  }
}

}  // namespace flags_internal

std::vector<char*> ParseCommandLine(int argc, char* argv[]) {
  return flags_internal::ParseCommandLineImpl(
      argc, argv, flags_internal::UsageFlagsAction::kHandleHelp,
      flags_internal::OnUndefinedFlag::kAbortOnUnknown, std::cout);
}

void ParseZelkanFlagsOnly(int argc, char* argv[], std::vector<char*>& positional_args,
                          std::vector<UnrecognizedFlag>& unrecognized_flags) {
  // Unknown names don't affect the help mode, so they alone don't make this call exit; the caller
  // finds them in unrecognized_flags.
  flags_internal::HelpMode help_mode =
      flags_internal::ParseZelkanFlagsOnlyImpl(argc, argv, positional_args, unrecognized_flags,
                                               flags_internal::UsageFlagsAction::kHandleHelp);
  flags_internal::MaybeExit(help_mode);
}

void ReportUnrecognizedFlags(const std::vector<UnrecognizedFlag>& unrecognized_flags) {
  flags_internal::ReportUnrecognizedFlags(unrecognized_flags, true);
}

ZELK_NAMESPACE_END
