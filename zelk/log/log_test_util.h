// Test helpers: a sink that keeps copies of the entries it receives.
#ifndef ZELK_LOG_LOG_TEST_UTIL_H_
#define ZELK_LOG_LOG_TEST_UTIL_H_

#include <string>
#include <vector>

#include "zelk/log/log_entry.h"
#include "zelk/log/log_sink.h"
#include "zelk/synchronization/mutex.h"

namespace zelk_log_testing {

// Owns its strings, because the views in a LogEntry are valid only during Send.
struct CapturedEntry {
  std::string full_filename, basename;
  int line = 0;
  bool prefix = false;
  zelk::LogSeverity severity = zelk::LogSeverity::kInfo;
  int verbosity = 0;
  zelk::Time timestamp;
  zelk::LogEntry::tid_t tid = 0;
  std::string with_prefix_and_newline, with_prefix, with_newline, text;
  std::string c_str, encoded, stacktrace;
};

class CaptureSink : public zelk::LogSink {
 public:
  void Send(const zelk::LogEntry& e) override {
    CapturedEntry c;
    c.full_filename = std::string(e.source_filename());
    c.basename = std::string(e.source_basename());
    c.line = e.source_line();
    c.prefix = e.prefix();
    c.severity = e.log_severity();
    c.verbosity = e.verbosity();
    c.timestamp = e.timestamp();
    c.tid = e.tid();
    c.with_prefix_and_newline = std::string(e.text_message_with_prefix_and_newline());
    c.with_prefix = std::string(e.text_message_with_prefix());
    c.with_newline = std::string(e.text_message_with_newline());
    c.text = std::string(e.text_message());
    c.c_str = e.text_message_with_prefix_and_newline_c_str();
    c.encoded = std::string(e.encoded_message());
    c.stacktrace = std::string(e.stacktrace());
    // Taken only after the copies are made, so concurrent senders wait just for the append.
    // Entries therefore stand in the order the lock was won, which may differ from the order of
    // logging.
    zelk::MutexLock lock(&mu_);
    entries_.push_back(std::move(c));
  }
  void Flush() override {
    zelk::MutexLock lock(&mu_);
    ++flushes_;
  }
  // Returns a snapshot by value, so a caller can walk it while other threads still send. A
  // reference into the result of an unnamed call dies with that statement; copy what is needed.
  std::vector<CapturedEntry> entries() {
    zelk::MutexLock lock(&mu_);
    return entries_;
  }
  std::vector<std::string> texts() {
    std::vector<std::string> out;
    // Takes no lock here because entries() does its own locking; the loop runs over the returned
    // copy.
    for (const auto& e : entries()) out.push_back(e.text);
    return out;
  }
  int flushes() {
    zelk::MutexLock lock(&mu_);
    return flushes_;
  }
  // Drops the entries but leaves flushes_ alone, so flushes() counts over the sink's whole life.
  void Clear() {
    zelk::MutexLock lock(&mu_);
    entries_.clear();
  }

 private:
  // Guards entries_ and flushes_.
  zelk::Mutex mu_;
  std::vector<CapturedEntry> entries_;
  int flushes_ = 0;
};

}  // namespace zelk_log_testing

#endif  // ZELK_LOG_LOG_TEST_UTIL_H_
