// The replaceable printer of Status payloads.

#include "zelk/status/internal/status_payload_printer.h"

#include "zelk/base/attributes.h"
#include "zelk/base/internal/atomic_hook.h"

ZELK_NAMESPACE_BEGIN
namespace status_internal {

namespace {
// The default is null, so "none installed" reads as null.
ZELK_CONST_INIT base_internal::AtomicHook<StatusPayloadPrinter> payload_printer(nullptr);
}  // namespace

void SetStatusPayloadPrinter(StatusPayloadPrinter printer) { payload_printer.Store(printer); }

StatusPayloadPrinter GetStatusPayloadPrinter() { return payload_printer.Load(); }

}  // namespace status_internal
ZELK_NAMESPACE_END
