// The process-wide hook that prints payloads in Status::ToString.
//
//   std::optional<std::string> PrintMyPayload(std::string_view type_url,
//                                             const zelk::Cord& payload) {
//     if (type_url != kMyTypeUrl) return std::nullopt;   // default form
//     return Decode(payload).DebugString();
//   }
//   zelk::status_internal::SetStatusPayloadPrinter(PrintMyPayload);
//
// Without a printer, or when it returns nothing, a payload prints as its
// bytes in C-style hexadecimal escapes.

#ifndef ZELK_STATUS_INTERNAL_STATUS_PAYLOAD_PRINTER_H_
#define ZELK_STATUS_INTERNAL_STATUS_PAYLOAD_PRINTER_H_

#include <optional>
#include <string>
#include <string_view>

#include "zelk/base/config.h"

ZELK_NAMESPACE_BEGIN

class Cord;

namespace status_internal {

using StatusPayloadPrinter = std::optional<std::string> (*)(std::string_view type_url,
                                                            const Cord& payload);

// Installs printer if none is installed yet; later calls change nothing.
void SetStatusPayloadPrinter(StatusPayloadPrinter printer);
// The installed printer, or null.
StatusPayloadPrinter GetStatusPayloadPrinter();

}  // namespace status_internal
ZELK_NAMESPACE_END

#endif  // ZELK_STATUS_INTERNAL_STATUS_PAYLOAD_PRINTER_H_
