/*
 * Reports a null value as a fatal message, relabelled from this file's location to the caller's
 * file and line.
 */
#include "zelk/log/die_if_null.h"

#include "zelk/log/internal/log_message.h"

ZELK_NAMESPACE_BEGIN
namespace log_internal {

void DieBecauseNull(const char* file, int line, const char* exprtext) {
  LogMessageFatal message(__FILE__, __LINE__);
  message.AtLocation(file, line) << "Check failed: '" << exprtext << "' Must be non-null";
  message.FlushAndDie();
}

}  // namespace log_internal
ZELK_NAMESPACE_END
