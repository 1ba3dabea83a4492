// LogSink: the interface of a destination for finished log entries.
//
//   class VectorSink : public zelk::LogSink {
//    public:
//     void Send(const zelk::LogEntry& entry) override {
//       lines_.emplace_back(entry.text_message());
//     }
//     std::vector<std::string> lines_;
//   };
//   VectorSink sink;
//   zelk::AddLogSink(&sink);                  // every message, from now on
//   LOG(INFO).ToSinkOnly(&sink) << "only there";
//   zelk::RemoveLogSink(&sink);
//
// Sinks are owned by whoever registers them.  Send may run on many threads
// at once and must be thread-safe; a sink that logs from inside Send does not
// deadlock (its message goes straight to standard error).

#ifndef ZELK_LOG_LOG_SINK_H_
#define ZELK_LOG_LOG_SINK_H_

#include "zelk/base/config.h"
#include "zelk/log/log_entry.h"

ZELK_NAMESPACE_BEGIN

class LogSink {
 public:
  virtual ~LogSink() = default;

  // Receives one entry; the entry and its views live only during the call.
  virtual void Send(const LogEntry& entry) = 0;

  // Writes out anything buffered.  Called after a FATAL message and by
  // FlushLogSinks().
  virtual void Flush() {}

 protected:
  LogSink() = default;
  LogSink(const LogSink&) = default;
  LogSink& operator=(const LogSink&) = default;

 private:
  // Anchors the type's tables in the library.
  virtual void KeyFunction() const final;
};

ZELK_NAMESPACE_END

#endif  // ZELK_LOG_LOG_SINK_H_
