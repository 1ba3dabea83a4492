// Drives a Status and a model (raw code, message, payload map) through the
// operations read from the input and aborts on any difference: code and
// message, payloads, equality with a status rebuilt from the model, both text
// forms (payload bytes read back through CUnescape), copies that must not
// change, and ErrnoToStatus of arbitrary values.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "zelk/status/status.h"
#include "zelk/strings/cord.h"
#include "zelk/strings/escaping.h"

namespace {

void CheckAt(bool ok, int line) {
  if (!ok) {
    std::fprintf(stderr, "status_fuzzer: check at line %d failed\n", line);
    std::abort();
  }
}
#define Check(ok) CheckAt((ok), __LINE__)

struct Model {
  int code = 0;
  std::string message;
  std::map<std::string, std::string> payloads;
};

class Input {
 public:
  Input(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  bool empty() const { return pos_ >= size_; }
  uint8_t Byte() { return pos_ < size_ ? data_[pos_++] : 0; }
  int Int() {
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v = (v << 8) | Byte();
    return static_cast<int>(v);
  }
  std::string Bytes() {
    size_t n = Byte() % 24;
    if (n > size_ - pos_) n = pos_ < size_ ? size_ - pos_ : 0;
    std::string s(reinterpret_cast<const char*>(data_ + pos_), n);
    pos_ += n;
    return s;
  }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t pos_ = 0;
};

zelk::Status Rebuild(const Model& m) {
  zelk::Status s(static_cast<zelk::StatusCode>(m.code), m.message);
  for (const auto& [url, bytes] : m.payloads) s.SetPayload(url, zelk::Cord(bytes));
  return s;
}

void CheckAgainst(const zelk::Status& s, const Model& m) {
  Check(s.ok() == (m.code == 0));
  Check(s.raw_code() == m.code);
  Check(s.message() == (m.code == 0 ? "" : m.message));
  std::map<std::string, std::string> seen;
  s.ForEachPayload([&](std::string_view url, const zelk::Cord& payload) {
    Check(seen.emplace(std::string(url), std::string(payload)).second);
    Check(s.GetPayload(url) == payload);
  });
  Check(seen == (m.code == 0 ? std::map<std::string, std::string>() : m.payloads));
  Check(s == Rebuild(m));
  if (s.ok()) {
    Check(s.ToString() == "OK");
    return;
  }
  // Raw codes outside the table have the empty name.
  const std::string head =
      zelk::StatusCodeToString(static_cast<zelk::StatusCode>(m.code)) + ": " + m.message;
  Check(s.ToString(zelk::StatusToStringMode::kWithNoExtraData) == head);
  const std::string text = s.ToString();
  Check(text.compare(0, head.size(), head) == 0);
  // The rest is the payloads, each " [url='escaped']", in some order.
  std::string rest = text.substr(head.size());
  size_t total = 0;
  for (const auto& [url, bytes] : m.payloads) {
    const std::string segment = " [" + url + "='" + zelk::CHexEscape(bytes) + "']";
    Check(rest.find(segment) != std::string::npos);
    std::string back;
    Check(zelk::CUnescape(zelk::CHexEscape(bytes), &back) && back == bytes);
    total += segment.size();
  }
  Check(rest.size() == total);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Input in(data, size);
  zelk::Status s;
  Model m;
  std::vector<std::pair<zelk::Status, Model>> snapshots;
  while (!in.empty()) {
    switch (in.Byte() % 6) {
      case 0: {  // a new status
        const uint8_t kind = in.Byte();
        m = Model();
        m.code = kind < 128 ? kind % 20 : in.Int();
        m.message = in.Bytes();
        s = zelk::Status(static_cast<zelk::StatusCode>(m.code), m.message);
        if (m.code == 0) m.message.clear();
        break;
      }
      case 1:
      case 2: {  // set a payload (several URLs collide on purpose)
        const std::string url = std::string(1, static_cast<char>('a' + in.Byte() % 5));
        const std::string bytes = in.Bytes();
        s.SetPayload(url, zelk::Cord(bytes));
        if (m.code != 0) m.payloads[url] = bytes;
        break;
      }
      case 3: {
        const std::string url = std::string(1, static_cast<char>('a' + in.Byte() % 5));
        Check(s.ErasePayload(url) == (m.payloads.erase(url) == 1));
        break;
      }
      case 4:
        snapshots.emplace_back(s, m);
        break;
      case 5: {
        const int e = in.Int();
        const zelk::Status from_errno = zelk::ErrnoToStatus(e, "m");
        Check(from_errno.code() == zelk::ErrnoToStatusCode(e));
        Check(e == 0 ? from_errno.ok() : from_errno.message().substr(0, 3) == "m: ");
        Check((e >= 0 && e <= 126) || from_errno.code() == zelk::StatusCode::kUnknown);
        break;
      }
    }
    CheckAgainst(s, m);
  }
  for (const auto& [status, model] : snapshots) CheckAgainst(status, model);
  return 0;
}
