// The Android log, behind one replaceable function.
//
// On Android it writes through __android_log_write.  Elsewhere it does
// nothing by default, so standard error is not doubled; a program (or a
// test) captures the calls by defining the function itself:
//
//   extern "C" void ZelkInternalAndroidLogWrite_lts_20250814(
//       int priority, const char* tag, const char* text) { ... }

#ifndef ZELK_LOG_INTERNAL_ANDROID_LOG_H_
#define ZELK_LOG_INTERNAL_ANDROID_LOG_H_

#include "zelk/base/config.h"

ZELK_NAMESPACE_BEGIN
namespace log_internal {

// The Android log's priorities.
enum AndroidLogPriority : int {
  kAndroidLogVerbose = 2,
  kAndroidLogDebug = 3,
  kAndroidLogInfo = 4,
  kAndroidLogWarn = 5,
  kAndroidLogError = 6,
  kAndroidLogFatal = 7,
};

}  // namespace log_internal
ZELK_NAMESPACE_END

extern "C" void ZELK_INTERNAL_C_SYMBOL(ZelkInternalAndroidLogWrite)(int priority, const char* tag,
                                                                    const char* text);

#endif  // ZELK_LOG_INTERNAL_ANDROID_LOG_H_
