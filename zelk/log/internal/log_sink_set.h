// The global sink set: the registered sinks, standard error and the Android
// log, and the dispatch of finished entries to them.
//
//   log_internal::AddLogSink(&sink);
//   log_internal::LogToSinks(entry, extra_sinks, /*extra_sinks_only=*/false);
//   log_internal::FlushLogSinks();
//
// Dispatch and flush hold the set's lock shared; a sink that logs from inside
// Send has its message written straight to standard error instead.

#ifndef ZELK_LOG_INTERNAL_LOG_SINK_SET_H_
#define ZELK_LOG_INTERNAL_LOG_SINK_SET_H_

#include "zelk/base/config.h"
#include "zelk/log/internal/proto.h"
#include "zelk/log/log_entry.h"
#include "zelk/log/log_sink.h"

ZELK_NAMESPACE_BEGIN
namespace log_internal {

// True while this thread is inside a dispatch to, or a flush of, the global
// sinks.
bool ThreadIsLoggingToLogSink();

// Sends entry to each extra sink and then, unless extra_sinks_only, to every
// global sink.
void LogToSinks(const LogEntry& entry, Span<LogSink*> extra_sinks, bool extra_sinks_only);

// Registering a sink twice, or removing one that is not registered, is fatal.
void AddLogSink(LogSink* sink);
void RemoveLogSink(LogSink* sink);
void FlushLogSinks();

}  // namespace log_internal
ZELK_NAMESPACE_END

#endif  // ZELK_LOG_INTERNAL_LOG_SINK_SET_H_
