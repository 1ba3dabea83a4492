// The tracing hooks (weak functions a program may replace).

#include "zelk/base/internal/tracing.h"

#include "zelk/base/attributes.h"

extern "C" {

// Weak linkage lets an ordinary definition of the same symbol win at link time without a
// duplicate-symbol error. When the program defines none, the inline Trace wrappers land in these
// empty bodies.
ZELK_ATTRIBUTE_WEAK void ZELK_INTERNAL_C_SYMBOL(ZelkInternalTraceWait)(
    const void*, zelk::base_internal::ObjectKind) {}
ZELK_ATTRIBUTE_WEAK void ZELK_INTERNAL_C_SYMBOL(ZelkInternalTraceContinue)(
    const void*, zelk::base_internal::ObjectKind) {}
ZELK_ATTRIBUTE_WEAK void ZELK_INTERNAL_C_SYMBOL(ZelkInternalTraceSignal)(
    const void*, zelk::base_internal::ObjectKind) {}
ZELK_ATTRIBUTE_WEAK void ZELK_INTERNAL_C_SYMBOL(ZelkInternalTraceObserved)(
    const void*, zelk::base_internal::ObjectKind) {}

}  // extern "C"
