// A handler for the signals that mean a crash or a termination request.
//
//   int main(int argc, char** argv) {
//     zelk::FailureSignalHandlerOptions options;
//     options.alarm_on_failure_secs = 5;
//     zelk::InstallFailureSignalHandler(options);
//     ...
//   }
//
// On SIGSEGV, SIGILL, SIGFPE, SIGABRT, SIGTERM, SIGBUS or SIGTRAP the
// handler writes to standard error
//
//   *** SIGSEGV received at time=1766668800 on cpu 3 ***
//   PC: @     0x55d0c0de1234  (unknown)
//       @     0x55d0c0de1300        112  (unknown)
//
// (frames appear when an unwinder is installed, see
// zelk/debugging/unwind_tables_unwinder.h), and then lets the signal take its
// course: the default action, or the handler installed before this one.
// Only the first failing thread reports; a failure in another thread while
// it does waits 3 seconds and then dies by its own signal.  An alarm bounds
// the time the report may take.  The report allocates nothing.

#ifndef ZELK_DEBUGGING_FAILURE_SIGNAL_HANDLER_H_
#define ZELK_DEBUGGING_FAILURE_SIGNAL_HANDLER_H_

#include "zelk/base/config.h"

ZELK_NAMESPACE_BEGIN

struct FailureSignalHandlerOptions {
  // Symbolize the frames of the report.
  bool symbolize_stacktrace = true;

  // Run the handler on an alternate signal stack (set up once, for the
  // installing thread), so that a stack overflow can still be reported.
  bool use_alternate_stack = true;

  // If positive, a SIGABRT ends the process when the report takes longer
  // than this many seconds.
  int alarm_on_failure_secs = 3;

  // After the report, hand the signal to the handler that was installed
  // before InstallFailureSignalHandler() instead of the default action.
  bool call_previous_handler = false;

  // Also receives the report, a line at a time, and then one null (flush
  // now).  Runs in the signal handler: it must be async-signal-safe.
  void (*writerfn)(const char*) = nullptr;
};

// Installs the handler for the seven signals above with these options.  May
// be called again: the options are replaced, and the handlers saved as
// "previous" stay those from before the first installation.
void InstallFailureSignalHandler(const FailureSignalHandlerOptions& options);

namespace debugging_internal {

// "SIGSEGV", ... for the handled signals; "" for any other.
const char* FailureSignalToString(int signo);

}  // namespace debugging_internal
ZELK_NAMESPACE_END

#endif  // ZELK_DEBUGGING_FAILURE_SIGNAL_HANDLER_H_
