// Tracing hooks that the synchronization objects call around their waits and
// signals.  Each is a weak exported C function that does nothing; a tracer
// replaces them by defining functions of the same names.
//
//   base_internal::TraceWait(this, ObjectKind::kNotification);
//   ... wait ...
//   base_internal::TraceContinue(this, ObjectKind::kNotification);

#ifndef ZELK_BASE_INTERNAL_TRACING_H_
#define ZELK_BASE_INTERNAL_TRACING_H_

#include "zelk/base/config.h"

ZELK_NAMESPACE_BEGIN
namespace base_internal {

enum class ObjectKind : int {
  kUnknown = 0,
  kBlockingCounter = 1,
  kNotification = 2,
};

}  // namespace base_internal
ZELK_NAMESPACE_END

extern "C" {
void ZELK_INTERNAL_C_SYMBOL(ZelkInternalTraceWait)(const void* object,
                                                   zelk::base_internal::ObjectKind kind);
void ZELK_INTERNAL_C_SYMBOL(ZelkInternalTraceContinue)(const void* object,
                                                       zelk::base_internal::ObjectKind kind);
void ZELK_INTERNAL_C_SYMBOL(ZelkInternalTraceSignal)(const void* object,
                                                     zelk::base_internal::ObjectKind kind);
void ZELK_INTERNAL_C_SYMBOL(ZelkInternalTraceObserved)(const void* object,
                                                       zelk::base_internal::ObjectKind kind);
}

ZELK_NAMESPACE_BEGIN
namespace base_internal {

// A thread starts waiting on object.
inline void TraceWait(const void* object, ObjectKind kind) {
  ZELK_INTERNAL_C_SYMBOL(ZelkInternalTraceWait)(object, kind);
}
// The wait on object has ended.
inline void TraceContinue(const void* object, ObjectKind kind) {
  ZELK_INTERNAL_C_SYMBOL(ZelkInternalTraceContinue)(object, kind);
}
// object is about to release its waiters.
inline void TraceSignal(const void* object, ObjectKind kind) {
  ZELK_INTERNAL_C_SYMBOL(ZelkInternalTraceSignal)(object, kind);
}
// A thread observed object's signalled state without waiting.
inline void TraceObserved(const void* object, ObjectKind kind) {
  ZELK_INTERNAL_C_SYMBOL(ZelkInternalTraceObserved)(object, kind);
}

}  // namespace base_internal
ZELK_NAMESPACE_END

#endif  // ZELK_BASE_INTERNAL_TRACING_H_
