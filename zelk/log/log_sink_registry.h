// Registering sinks that receive every log message.
//
//   MySink sink;
//   zelk::AddLogSink(&sink);
//   LOG(INFO) << "reaches sink";
//   zelk::FlushLogSinks();
//   zelk::RemoveLogSink(&sink);
//
// A sink must stay alive while it is registered.  Registering it twice or
// removing it twice is fatal.

#ifndef ZELK_LOG_LOG_SINK_REGISTRY_H_
#define ZELK_LOG_LOG_SINK_REGISTRY_H_

#include "zelk/base/config.h"
#include "zelk/log/internal/log_sink_set.h"
#include "zelk/log/log_sink.h"

ZELK_NAMESPACE_BEGIN

inline void AddLogSink(LogSink* sink) { log_internal::AddLogSink(sink); }
inline void RemoveLogSink(LogSink* sink) { log_internal::RemoveLogSink(sink); }
// Calls Flush() on every registered sink.
inline void FlushLogSinks() { log_internal::FlushLogSinks(); }

ZELK_NAMESPACE_END

#endif  // ZELK_LOG_LOG_SINK_REGISTRY_H_
