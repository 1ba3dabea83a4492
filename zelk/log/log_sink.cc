/*
 * Gives LogSink one out-of-line virtual, so its vtable is emitted here.
 */
#include "zelk/log/log_sink.h"

ZELK_NAMESPACE_BEGIN

void LogSink::KeyFunction() const {}

ZELK_NAMESPACE_END
