// Helpers for the tools' tests: run a shell command and collect its output
// and status, write and remove scratch files.
//
//   zelk_cli_test::Result r = zelk_cli_test::RunShell(std::string(ZELK_TZ_TOOL) + " now UTC");
//   EXPECT_EQ(r.status, 0);
//   EXPECT_EQ(r.out_lines.size(), 1u);

#ifndef ZELK_CLI_TOOL_TEST_UTIL_H_
#define ZELK_CLI_TOOL_TEST_UTIL_H_

#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace zelk_cli_test {

struct Result {
  int status = -1;  // exit status, or 128 + signal
  std::string out;
  std::string err;
  std::vector<std::string> out_lines;
};

inline std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

inline std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) lines.push_back(line);
  return lines;
}

// A scratch directory, removed with its files when the object goes.
class ScratchDir {
 public:
  ScratchDir() {
    char templ[] = "/tmp/zelk_cli_test_XXXXXX";
    const char* made = mkdtemp(templ);
    path_ = made != nullptr ? made : "/tmp";
  }
  ~ScratchDir() {
    if (path_ != "/tmp") std::system(("rm -rf '" + path_ + "'").c_str());
  }
  std::string File(const std::string& name) const { return path_ + "/" + name; }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

// Runs `command` with bash; standard error is captured apart.
inline Result RunShell(const std::string& command) {
  static int counter = 0;
  const std::string err_path =
      "/tmp/zelk_cli_test_err_" + std::to_string(getpid()) + "_" + std::to_string(counter++);
  Result r;
  const std::string full = "bash -c '" + [&] {
    std::string quoted;
    for (char c : command) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted;
  }() + "' 2>" + err_path;
  FILE* pipe = popen(full.c_str(), "r");
  if (pipe == nullptr) return r;
  char buf[65536];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof(buf), pipe)) > 0) r.out.append(buf, n);
  const int status = pclose(pipe);
  r.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  r.err = ReadFile(err_path);
  unlink(err_path.c_str());
  r.out_lines = Lines(r.out);
  return r;
}

}  // namespace zelk_cli_test

#endif  // ZELK_CLI_TOOL_TEST_UTIL_H_
