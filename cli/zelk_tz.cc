// zelk-tz: a time-zone workbench on zelk's TimeZone.
//
//   zelk-tz now Europe/Paris Asia/Tokyo          # the civil time here and there
//   zelk-tz at 2024-03-10T07:00:00Z America/New_York UTC
//   zelk-tz at @1700000000 Australia/Lord_Howe
//   zelk-tz local 2024-03-10T02:30:00 America/New_York   # skipped, repeated?
//   zelk-tz transitions Europe/London --from=1968 --to=1972
//   zelk-tz transitions --format=zdump America/New_York  # diff with zdump -v
//   zelk-tz info Europe/Berlin
//   zelk-tz --tzdata=/apex/com.android.tzdata/etc/tz/tzdata info Europe/Paris
//
// Exit status: 0 on success, 1 when a zone or file cannot be loaded, 2 on a
// usage error.
//
// The options are read by the tools' own small reader (cli/tool_args.h);
// they move to the library's flags (ZELK_FLAG, ParseCommandLine, --helpfull)
// once those are available, and the diagnostics below to LOG.

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "cli/tool_args.h"
#include "cli/tz_tool.h"
#include "zelk/base/config.h"
#include "zelk/time/clock.h"
#include "zelk/time/internal/meridan/zone_info_source.h"
#include "zelk/time/internal/meridan/zone_info_sources.h"

namespace {

namespace meridan = zelk::time_internal::meridan;

// Set by --tzdata: zones then come from that Android packed file alone.
bool android_only = false;

std::unique_ptr<meridan::ZoneInfoSource> ToolZoneSource(
    const std::string& name,
    const std::function<std::unique_ptr<meridan::ZoneInfoSource>(const std::string&)>&
        default_factory) {
  if (android_only) return meridan::OpenAndroidZoneInfoSource(name);
  return default_factory(name);
}

}  // namespace

ZELK_NAMESPACE_BEGIN
namespace time_internal {
namespace meridan_extension {
ZoneInfoSourceFactory zone_info_source_factory = ToolZoneSource;
}  // namespace meridan_extension
}  // namespace time_internal
ZELK_NAMESPACE_END

namespace {

constexpr char kUsage[] =
    "usage: zelk-tz [--tzdata=FILE] COMMAND ...\n"
    "  now ZONE...                 the civil time, offset, abbreviation and daylight flag\n"
    "  at INSTANT ZONE...          the same at INSTANT (RFC 3339, or @SECONDS)\n"
    "  local CIVIL ZONE            how CIVIL (YYYY-MM-DD[Thh:mm:ss]) resolves: unique,\n"
    "                              skipped or repeated, with the instant of each reading\n"
    "  transitions ZONE [--from=YEAR] [--to=YEAR] [--format=plain|zdump]\n"
    "                              every transition from the start of YEAR (UTC, default\n"
    "                              -500) to the start of YEAR (default 2500); zdump\n"
    "                              prints the lines of zdump -v -c FROM,TO\n"
    "  info ZONE                   the zone's data source, version, rule, transitions\n"
    "options:\n"
    "  --tzdata=FILE   read zones from an Android packed tzdata file\n"
    "  --help          print this help;  --version  print the version\n";

int UsageError(const std::string& message) {
  std::fprintf(stderr, "zelk-tz: %s\n", message.c_str());
  std::fprintf(stderr, "Try 'zelk-tz --help'.\n");
  return 2;
}

// Prints the lines; 1 with a message when standard output cannot take them.
int Print(const std::vector<std::string>& lines) {
  for (const std::string& line : lines) {
    if (std::fputs(line.c_str(), stdout) == EOF || std::fputc('\n', stdout) == EOF) break;
  }
  if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
    std::fprintf(stderr, "zelk-tz: standard output: %s\n", std::strerror(errno));
    return 1;
  }
  return 0;
}

bool LoadZone(const std::string& name, zelk::TimeZone* tz) {
  if (name.empty() || !zelk::LoadTimeZone(name, tz)) {
    std::fprintf(stderr, "zelk-tz: unknown time zone '%s'\n", name.c_str());
    return false;
  }
  return true;
}

bool IsRegularFile(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::string SourceOf(const std::string& name, const std::string& tzdata) {
  if (!tzdata.empty()) return "Android tzdata file " + tzdata;
  std::string path = name;
  if (path.compare(0, 5, "file:") == 0) path = path.substr(5);
  if (!path.empty() && path[0] != '/') {
    const char* dir = std::getenv("TZDIR");
    path = std::string(dir != nullptr && *dir != '\0' ? dir : "/usr/share/zoneinfo") + "/" + path;
  }
  if (IsRegularFile(path)) return path;
  return "built in (no zone file; a fixed offset or a POSIX rule)";
}

// The version of the system's zone directory, from the "# version 2025b"
// line that opens its tzdata.zi (TZif files do not carry one).
std::string ZoneDirectoryVersion() {
  const char* dir = std::getenv("TZDIR");
  const std::string path =
      std::string(dir != nullptr && *dir != '\0' ? dir : "/usr/share/zoneinfo") + "/tzdata.zi";
  std::FILE* f = std::fopen(path.c_str(), "r");
  if (f == nullptr) return std::string();
  char line[64] = {0};
  const bool read = std::fgets(line, sizeof(line), f) != nullptr;
  std::fclose(f);
  std::string text = read ? line : "";
  if (text.compare(0, 10, "# version ") != 0) return std::string();
  text = text.substr(10);
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
  return text;
}

// The zones named by args[first...], or a message and false.
bool LoadZones(const std::vector<std::string>& args, size_t first,
               std::vector<std::pair<std::string, zelk::TimeZone>>* zones) {
  bool ok = true;
  for (size_t i = first; i < args.size(); ++i) {
    zelk::TimeZone tz;
    if (LoadZone(args[i], &tz)) {
      zones->emplace_back(args[i], tz);
    } else {
      ok = false;
    }
  }
  return ok;
}

int ParseYear(const zelk_cli::Args& args, const char* option, long long fallback,
              long long* year) {
  *year = fallback;
  if (!args.Has(option)) return 0;
  if (!zelk_cli::ParseInteger(args.Get(option), -100000000, 100000000, year)) {
    return UsageError(std::string("bad year in --") + option + "='" + args.Get(option) + "'");
  }
  return 0;
}

int Run(int argc, char** argv) {
  const zelk_cli::ArgSpec spec = {{"tzdata", true},       {"from", true},
                                  {"to", true},           {"format", true},
                                  {"help", false, 'h'},   {"version", false}};
  zelk_cli::Args args;
  std::string error;
  if (!zelk_cli::ReadArgs(argc, argv, spec, &args, &error)) return UsageError(error);
  if (args.Has("help")) {
    std::fputs(kUsage, stdout);
    return 0;
  }
  if (args.Has("version")) {
    std::printf("zelk-tz (zelk) %d\n", ZELK_LTS_RELEASE_VERSION);
    return 0;
  }
  const std::vector<std::string>& pos = args.positional;
  if (pos.empty()) return UsageError("missing command (now, at, local, transitions, info)");
  const std::string& command = pos[0];

  const std::string tzdata = args.Get("tzdata");
  if (args.Has("tzdata")) {
    std::FILE* f = std::fopen(tzdata.c_str(), "rb");
    if (f == nullptr) {
      std::fprintf(stderr, "zelk-tz: cannot read tzdata file '%s': %s\n", tzdata.c_str(),
                   std::strerror(errno));
      return 1;
    }
    std::fclose(f);
    if (!IsRegularFile(tzdata)) {
      std::fprintf(stderr, "zelk-tz: tzdata file '%s' is not a regular file\n", tzdata.c_str());
      return 1;
    }
    meridan::SetAndroidTzdataPaths({tzdata});
    android_only = true;
  }
  const bool takes_range = command == "transitions";
  if (!takes_range && (args.Has("from") || args.Has("to") || args.Has("format"))) {
    return UsageError("--from, --to and --format belong to the transitions command");
  }

  if (command == "now" || command == "at") {
    size_t first = 1;
    zelk::Time t = zelk::FromUnixSeconds(zelk::ToUnixSeconds(zelk::Now()));
    if (command == "at") {
      if (pos.size() < 2) return UsageError("at: missing INSTANT");
      if (!zelk_cli::ParseInstant(pos[1], &t, &error)) return UsageError("at: " + error);
      first = 2;
    }
    if (pos.size() <= first) return UsageError(command + ": missing ZONE");
    std::vector<std::pair<std::string, zelk::TimeZone>> zones;
    const bool ok = LoadZones(pos, first, &zones);
    const int printed = Print(zelk_cli::ReadingLines(zones, t));
    return ok ? printed : 1;
  }
  if (command == "local") {
    if (pos.size() != 3) return UsageError("local: expected CIVIL ZONE");
    zelk::CivilSecond cs;
    if (!zelk_cli::ParseCivil(pos[1], &cs)) {
      return UsageError("local: bad civil time '" + pos[1] + "' (YYYY-MM-DD[Thh:mm:ss])");
    }
    zelk::TimeZone tz;
    if (!LoadZone(pos[2], &tz)) return 1;
    return Print(zelk_cli::CivilLines(cs, pos[2], tz));
  }
  if (command == "transitions") {
    if (pos.size() != 2) return UsageError("transitions: expected one ZONE");
    long long from, to;
    if (int status = ParseYear(args, "from", zelk_cli::kDefaultFromYear, &from)) return status;
    if (int status = ParseYear(args, "to", zelk_cli::kDefaultToYear, &to)) return status;
    const std::string format = args.Get("format", "plain");
    if (format != "plain" && format != "zdump") {
      return UsageError("bad --format='" + format + "' (plain or zdump)");
    }
    zelk::TimeZone tz;
    if (!LoadZone(pos[1], &tz)) return 1;
    if (format == "zdump") return Print(zelk_cli::ZdumpLines(pos[1], tz, from, to));
    std::vector<std::string> lines;
    for (const zelk_cli::Transition& tr : zelk_cli::Transitions(tz, from, to)) {
      lines.push_back(zelk_cli::TransitionLine(tr));
    }
    return Print(lines);
  }
  if (command == "info") {
    if (pos.size() != 2) return UsageError("info: expected one ZONE");
    zelk::TimeZone tz;
    if (!LoadZone(pos[1], &tz)) return 1;
    const std::string source = SourceOf(pos[1], tzdata);
    const bool from_directory = tzdata.empty() && source[0] == '/';
    return Print(zelk_cli::InfoLines(pos[1], tz, source,
                                     from_directory ? ZoneDirectoryVersion() : ""));
  }
  return UsageError("unknown command '" + command + "'");
}

}  // namespace

int main(int argc, char** argv) {
  // A closed pipe shows up as a write error with its message, not a signal.
  std::signal(SIGPIPE, SIG_IGN);
  return Run(argc, argv);
}
