/*
 * Sends log statements to a private sink that prints them on standard output. The sink is named in
 * each statement and not registered anywhere, so it has to live only as long as the section. It
 * also keeps the encoded size of the latest message, which the section prints after the first one.
 */
#include <iostream>
#include <sstream>
#include <string>

#include "demo.h"
#include "zelk/log/log.h"
#include "zelk/log/log_entry.h"
#include "zelk/log/log_sink.h"
#include "zelk/time/time.h"

namespace {

// Prints what it receives on standard output, so the demo shows the lines
// without touching the process's log settings.
class StdoutSink : public zelk::LogSink {
 public:
  void Send(const zelk::LogEntry& entry) override {
    std::cout << "  " << entry.text_message_with_prefix_and_newline();
    // Overwritten by each message, so it must be read before the next statement logs.
    last_encoded_size_ = entry.encoded_message().size();
  }
  size_t last_encoded_size_ = 0;
};

struct Celsius {
  double degrees;
  template <typename Sink>
  friend void ZelkStringify(Sink& sink, const Celsius& c) {
    // The cast drops the fraction toward zero: -4.7 would print as -4.
    sink.Append(std::to_string(static_cast<int>(c.degrees)));
    // Split so that the hex escape ends at b0; C is a hex digit too.
    sink.Append(
        "\xc2\xb0"
        "C");
  }
};

}  // namespace

ZELK_DEMO(log, "Logging: LOG statements, prefixes, sinks and rate limits") {
  StdoutSink sink;
  const zelk::Time t = zelk::FromUnixSeconds(1735787045) + zelk::Microseconds(678901);
  std::cout << "A message with a fixed time and thread id (prefix before InitializeLog):\n";
  LOG(WARNING).ToSinkOnly(&sink).WithTimestamp(t).WithThreadID(1234) << "disk "
                                                                     << "/var"
                                                                     << " is " << 91.5 << "% full";
  std::cout << "  (" << sink.last_encoded_size_ << " bytes of structured event)\n";
  std::cout << "User types through ZelkStringify, wide text as UTF-8:\n";
  LOG(INFO).ToSinkOnly(&sink).NoPrefix() << "outside: " << Celsius{-4} << ", " << L"caf\u00e9";
  std::cout << "LOG_EVERY_N(INFO, 3) over 7 calls, LOG_EVERY_POW_2 over 9:\n";
  for (int i = 1; i <= 7; ++i) {
    // The count belongs to this one statement, hence the loop: calls 1, 4 and 7 get through.
    LOG_EVERY_N(INFO, 3).ToSinkOnly(&sink).NoPrefix() << "every third: call " << i;
  }
  for (int i = 1; i <= 9; ++i) {
    // Of the nine calls, 1, 2, 4 and 8 are logged.
    LOG_EVERY_POW_2(INFO).ToSinkOnly(&sink).NoPrefix() << "power of two: call " << i;
  }
}
