// InitializeLog: call once, early in main, to make log prefixes show local
// civil time and to let the standard-error threshold take effect.
//
//   int main(int argc, char** argv) {
//     zelk::InitializeLog();
//     LOG(INFO) << "started";   // prefix in local time
//   }
//
// Before it, every message goes to standard error with a prefix that shows
// seconds since the Unix epoch.  Calling it twice is fatal.

#ifndef ZELK_LOG_INITIALIZE_H_
#define ZELK_LOG_INITIALIZE_H_

#include "zelk/base/config.h"

ZELK_NAMESPACE_BEGIN

void InitializeLog();

ZELK_NAMESPACE_END

#endif  // ZELK_LOG_INITIALIZE_H_
