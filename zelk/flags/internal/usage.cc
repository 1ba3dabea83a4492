// Help output.  A listing collects the flags into
//   package (file name up to its last separator) -> file -> flags,
// both levels in byte order, and writes each flag sorted by name:
//
//   prog: usage message
//
//     Flags from pkg/file.cc:
//       --name (help text, wrapped at 80 columns, continued lines indented
//         by 6); default: 1; currently: 2;
//
// The help state (mode, format, match text) is set while parsing and read
// after it, under one mutex.

#include "zelk/flags/internal/usage.h"

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "zelk/flags/commandlineflag.h"
#include "zelk/flags/internal/flag.h"
#include "zelk/flags/internal/program_name.h"
#include "zelk/flags/internal/registry.h"
#include "zelk/flags/usage_config.h"
#include "zelk/strings/match.h"
#include "zelk/synchronization/mutex.h"

// The help switches' names, kept from being defined as flags.
ZELK_EXPORT char FLAGS_help;
ZELK_EXPORT char FLAGS_helpfull;
ZELK_EXPORT char FLAGS_helpshort;
ZELK_EXPORT char FLAGS_helppackage;
ZELK_EXPORT char FLAGS_version;
ZELK_EXPORT char FLAGS_only_check_args;
ZELK_EXPORT char FLAGS_helpon;
ZELK_EXPORT char FLAGS_helpmatch;

ZELK_NAMESPACE_BEGIN
namespace flags_internal {
namespace {

// WriteToken compares against this before counting the joining space, so a line of several words
// can fill all 80 columns but not pass them.
constexpr size_t kLineLength = 80;

// A function-local static is initialised on first use, so the help state can be accessed from
// other static initialisers whatever their order.
Mutex* HelpAttributesMutex() {
  static Mutex mu;
  return &mu;
}
HelpMode help_mode = HelpMode::kHelpNone;
HelpFormat help_format = HelpFormat::kHelpText;
// Null until a match text is first set, and read as empty in that state. It is never deleted, so
// it stays valid while the program exits.
std::string* match_substr = nullptr;

// Writes "<tag>text</tag>" with the text escaped for XML.
void WriteXmlElement(std::ostream& out, std::string_view tag, std::string_view text) {
  // Only the text is escaped. The tag is written as given and must already be a valid element
  // name.
  out << '<' << tag << '>';
  for (char c : text) {
    switch (c) {
      case '"':
        out << "&quot;";
        break;
      case '&':
        out << "&amp;";
        break;
      case '\'':
        out << "&apos;";
        break;
      case '<':
        out << "&lt;";
        break;
      case '>':
        out << "&gt;";
        break;
      // These become a space so that the words on either side stay apart.
      case '\t':
      case '\n':
      case '\v':
      case '\f':
        out << ' ';
        break;
      default:
        // Drops the remaining control characters, among them the carriage return, since XML 1.0
        // does not accept most of them. The cast matters where char is signed: bytes from 0x80 up,
        // as in UTF-8 text, would otherwise be negative and be dropped too.
        if (static_cast<unsigned char>(c) >= 0x20) out << c;
        break;
    }
  }
  out << "</" << tag << '>';
}

// Writes words, starting a new line before a word that would reach the
// maximum length.  Lines after the first are indented further.
class PrettyPrinter {
 public:
  PrettyPrinter(std::ostream& out, size_t max_line_len, size_t min_line_len,
                size_t wrapped_line_indent)
      : out_(out),
        max_line_len_(max_line_len),
        min_line_len_(min_line_len),
        wrapped_line_indent_(wrapped_line_indent) {}

  // Without wrap_line the text is a single token that is never split, which keeps a default value
  // with spaces in one piece. With it, the text is split at line breaks and blanks, and the words
  // are refilled to the width.
  void Write(std::string_view text, bool wrap_line) {
    if (text.empty()) return;
    if (!wrap_line) {
      WriteToken(text);
      return;
    }
    bool first_line = true;
    size_t begin = 0;
    // The comparison includes the end of the text, so a trailing line break still yields a last,
    // empty line. "a\n" writes "a" and then ends the line.
    while (begin <= text.size()) {
      size_t end = text.find_first_of("\n\r", begin);
      if (end == std::string_view::npos) end = text.size();
      if (!first_line) EndLine();
      first_line = false;
      std::string_view line = text.substr(begin, end - begin);
      size_t pos = 0;
      while (pos < line.size()) {
        size_t word_end = line.find_first_of(" \t", pos);
        if (word_end == std::string_view::npos) word_end = line.size();
        // Empty words between neighbouring blanks are skipped, so runs of spaces or tabs shrink to
        // one space.
        if (word_end > pos) WriteToken(line.substr(pos, word_end - pos));
        pos = word_end + 1;
      }
      begin = end + 1;
    }
  }

  // The zero length tells WriteToken to write the indent before the next token.
  void EndLine() {
    out_ << '\n';
    line_len_ = 0;
  }

 private:
  // A token moves to a new line when it would reach the maximum: at length 40, a token of 39 stays
  // and one of 40 moves. A token too long for any line is written whole on a line of its own.
  void WriteToken(std::string_view token) {
    if (line_len_ != 0 && line_len_ + token.size() >= max_line_len_) EndLine();
    if (line_len_ == 0) {
      // With the values used for flags, the first line is indented by 4 and later ones by 6.
      size_t indent = first_line_ ? min_line_len_ : min_line_len_ + wrapped_line_indent_;
      out_ << std::string(indent, ' ');
      line_len_ = indent;
      first_line_ = false;
    } else {
      out_ << ' ';
      ++line_len_;
    }
    out_ << token;
    line_len_ += token.size();
  }

  std::ostream& out_;
  const size_t max_line_len_;
  // Serves as the left indent of every line, not as a minimum length.
  const size_t min_line_len_;
  const size_t wrapped_line_indent_;
  size_t line_len_ = 0;
  // Belongs to the printer and is not reset between calls to Write, so only the first line of a
  // whole flag entry gets the smaller indent.
  bool first_line_ = true;
};

// Uses a new printer for each flag, so that every entry starts again with the first-line indent.
void FlagHelpHumanReadable(const CommandLineFlag& flag, std::ostream& out) {
  PrettyPrinter printer(out, kLineLength, 4, 2);
  printer.Write("--" + std::string(flag.Name()), false);
  printer.Write("(" + flag.Help() + ");", true);
  std::string dflt = flag.DefaultValue();
  std::string curr = flag.CurrentValue();
  // Quotes make an empty or blank string value visible, as in default: "";.
  const char* quote = flag.IsOfType<std::string>() ? "\"" : "";
  printer.Write("default: " + (quote + dflt + quote) + ";", false);
  // Compares the printed text, so a flag that was set to its default value shows no current value.
  if (curr != dflt) {
    printer.Write("currently: " + (quote + curr + quote) + ";", false);
  }
  printer.EndLine();
}

using FlagPredicate = std::function<bool(const CommandLineFlag&)>;

// Works in two passes: collect the accepted flags into sorted maps, then print them. The header is
// written first, so it appears even when no flag matches.
void FlagsHelpImpl(std::ostream& out, const FlagPredicate& filter, HelpFormat format,
                   std::string_view usage) {
  if (format == HelpFormat::kHelpText) {
    out << ShortProgramInvocationName() << ": " << usage << "\n\n";
  } else {
    out << "<?xml version=\"1.0\"?>\n"
           "<!-- This output should be used with care. We do not report type "
           "names for flags with user defined types -->\n"
           "<!-- Prefer flag only_check_args for validating flag inputs -->\n"
           "<AllFlags>\n";
    WriteXmlElement(out, "program", ShortProgramInvocationName());
    out << '\n';
    WriteXmlElement(out, "usage", usage);
    out << '\n';
  }

  // package -> file -> flags
  std::map<std::string, std::map<std::string, std::vector<const CommandLineFlag*>>> matching;
  // The collected pointers are used after the visit ends, so the flags must stay alive until the
  // listing is written. Retired flags and those whose help text was stripped are left out before
  // the filter is asked.
  ForEachFlag([&](CommandLineFlag& flag) {
    if (flag.IsRetired()) return;
    if (flag.Help() == kStrippedFlagHelp) return;
    if (!filter(flag)) return;
    std::string file = flag.Filename();
    size_t sep = file.find_last_of("/\\");
    // The separator stays in the package name, so "pkg/file.cc" gives "pkg/". A file name without
    // a separator goes under the empty package.
    std::string package = sep == std::string::npos ? std::string() : file.substr(0, sep + 1);
    matching[package][file].push_back(&flag);
  });

  bool first_package = true;
  for (auto& [package, files] : matching) {
    if (format == HelpFormat::kHelpText && !first_package) out << "\n\n";
    first_package = false;
    bool first_file = true;
    for (auto& [file, flags] : files) {
      // File names are text output only; the XML form lists no flags.
      if (format != HelpFormat::kHelpText) continue;
      if (!first_file) out << "\n";
      first_file = false;
      out << "  Flags from " << file << ":\n";
      // The visit is in name order only once the registry is finalised, so the flags of each file
      // are sorted here.
      std::sort(flags.begin(), flags.end(), [](const CommandLineFlag* a, const CommandLineFlag* b) {
        return a->Name() < b->Name();
      });
      for (const CommandLineFlag* flag : flags) {
        FlagHelpHumanReadable(*flag, out);
      }
    }
  }

  // Returns before the plain-text hint, which would otherwise follow the closing root element and
  // spoil the XML document.
  if (format == HelpFormat::kHelpXml) {
    out << "</AllFlags>\n";
    return;
  }
  // A new printer without indent, as the flag entries used their own. The EndLine below leaves a
  // blank line ahead of the hint.
  PrettyPrinter printer(out, kLineLength, 0, 0);
  if (matching.empty()) printer.Write("No flags matched.\n", true);
  printer.EndLine();
  printer.Write(
      "Try --helpfull to get a list of all flags or --help=substring shows "
      "help for flags which include specified substring in either in the "
      "name, or description or path.\n",
      true);
}

// The returned predicate keeps its own copy of the function, because the parameter is gone by the
// time it is called. An empty function would throw std::bad_function_call at the first flag
// tested.
FlagPredicate FileFilter(std::function<bool(std::string_view)> file_filter) {
  return [file_filter](const CommandLineFlag& flag) { return file_filter(flag.Filename()); };
}

}  // namespace

void FlagsHelp(std::ostream& out, std::string_view filter, HelpFormat format,
               std::string_view program_usage_message) {
  std::string filter_text(filter);
  FlagsHelpImpl(
      out,
      [&](const CommandLineFlag& flag) {
        // An empty filter accepts every flag. Capturing filter_text by reference is enough because
        // the listing is finished before this function returns.
        return filter_text.empty() || zelk::StrContains(flag.Filename(), filter_text);
      },
      format, program_usage_message);
}

// Writes whatever the stored help mode asks for and returns that mode. It does not exit itself:
// MaybeExit turns a mode into an exit status.
HelpMode HandleUsageFlags(std::ostream& out, std::string_view program_usage_message) {
  FlagsUsageConfig config = GetUsageConfig();
  HelpFormat format = GetFlagsHelpFormat();
  switch (GetFlagsHelpMode()) {
    case HelpMode::kHelpNone:
    case HelpMode::kHelpOnlyCheckArgs:
      break;
    case HelpMode::kHelpImportant:
      FlagsHelpImpl(out, FileFilter(config.is_help_file), format, program_usage_message);
      break;
    case HelpMode::kHelpShort:
      FlagsHelpImpl(out, FileFilter(config.is_helpshort_file), format, program_usage_message);
      break;
    case HelpMode::kHelpFull:
      FlagsHelp(out, "", format, program_usage_message);
      break;
    case HelpMode::kHelpPackage:
      FlagsHelpImpl(out, FileFilter(config.is_helppackage_file), format, program_usage_message);
      break;
    case HelpMode::kHelpMatch: {
      std::string substr = GetFlagsHelpMatchSubstr();
      // An empty match text, as from --helpmatch without a value, falls back to the full listing.
      if (substr.empty()) {
        FlagsHelp(out, "", format, program_usage_message);
      } else {
        // A match listing is always plain text, whatever format is stored, and a flag is listed if
        // its name, file name or help contains the text.
        FlagsHelpImpl(
            out,
            [&](const CommandLineFlag& flag) {
              return zelk::StrContains(flag.Name(), substr) ||
                     zelk::StrContains(flag.Filename(), substr) ||
                     zelk::StrContains(flag.Help(), substr);
            },
            HelpFormat::kHelpText, program_usage_message);
      }
      break;
    }
    case HelpMode::kHelpVersion:
      // The version function may be empty, in which case nothing is written.
      if (config.version_text) out << config.version_text();
      break;
  }
  return GetFlagsHelpMode();
}

HelpMode GetFlagsHelpMode() {
  MutexLock lock(HelpAttributesMutex());
  return help_mode;
}

void SetFlagsHelpMode(HelpMode mode) {
  MutexLock lock(HelpAttributesMutex());
  help_mode = mode;
}

HelpFormat GetFlagsHelpFormat() {
  MutexLock lock(HelpAttributesMutex());
  return help_format;
}

void SetFlagsHelpFormat(HelpFormat format) {
  MutexLock lock(HelpAttributesMutex());
  help_format = format;
}

std::string GetFlagsHelpMatchSubstr() {
  MutexLock lock(HelpAttributesMutex());
  // The copy is made under the lock, so a later change of the match text cannot affect the
  // caller's string.
  return match_substr == nullptr ? std::string() : *match_substr;
}

void SetFlagsHelpMatchSubstr(std::string_view substr) {
  MutexLock lock(HelpAttributesMutex());
  if (match_substr == nullptr) match_substr = new std::string;
  match_substr->assign(substr.data(), substr.size());
}

// Returns true when the name is a help switch, after storing the mode it stands for. Any other
// name returns false and leaves the help state untouched, so the caller can treat it as an
// ordinary flag.
bool DeduceUsageFlags(std::string_view name, std::string_view value) {
  if (name == "help") {
    // Plain --help selects the important flags, while --help=net lists the flags that match "net".
    if (value.empty()) {
      SetFlagsHelpMode(HelpMode::kHelpImportant);
    } else {
      SetFlagsHelpMode(HelpMode::kHelpMatch);
      SetFlagsHelpMatchSubstr(value);
    }
    return true;
  }
  if (name == "helpmatch") {
    SetFlagsHelpMode(HelpMode::kHelpMatch);
    SetFlagsHelpMatchSubstr(value);
    return true;
  }
  if (name == "helpon") {
    SetFlagsHelpMode(HelpMode::kHelpMatch);
    // The slash and dot limit the match to a whole file name without its extension: "flag" becomes
    // "/flag.", which is found in "internal/flag.cc" but not in "internal/flag_test.cc".
    SetFlagsHelpMatchSubstr("/" + std::string(value) + ".");
    return true;
  }
  struct Switch {
    std::string_view name;
    HelpMode mode;
  };
  // The value is not looked at for these switches, so giving one changes nothing.
  static constexpr Switch kSwitches[] = {
      {"helpfull", HelpMode::kHelpFull},
      {"helpshort", HelpMode::kHelpShort},
      {"helppackage", HelpMode::kHelpPackage},
      {"version", HelpMode::kHelpVersion},
      {"only_check_args", HelpMode::kHelpOnlyCheckArgs},
  };
  for (const Switch& s : kSwitches) {
    if (name == s.name) {
      SetFlagsHelpMode(s.mode);
      return true;
    }
  }
  return false;
}

// Returns only when no help was asked for. Otherwise it ends the program through std::exit, which
// still runs the destructors of static objects.
void MaybeExit(HelpMode mode) {
  switch (mode) {
    case HelpMode::kHelpNone:
      return;
    case HelpMode::kHelpVersion:
    case HelpMode::kHelpOnlyCheckArgs:
      std::exit(0);
    // Covers every mode that lists flags, including the kHelpFull that the parser reports after an
    // error. A new mode also exits with 1 unless it gets a case above.
    default:
      std::exit(1);
  }
}

}  // namespace flags_internal
ZELK_NAMESPACE_END
