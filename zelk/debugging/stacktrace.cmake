# Stack-trace capture: GetStackTrace, GetStackFrames and the unwinder hook.
