// ZELK_INTERNAL_BLOCK_TAIL_CALL(): placed after the last call of a function
// whose frame a stack capture counts on (a capture that skips its caller, a
// handler that skips its own frame), it keeps the compiler from turning
// that call into a jump that would drop the frame.
//
//   ZELK_ATTRIBUTE_NOINLINE int Capture(void** pcs, int n) {
//     const int depth = Unwind(pcs, n, /*skip=*/1);
//     ZELK_INTERNAL_BLOCK_TAIL_CALL();
//     return depth;
//   }

#ifndef ZELK_DEBUGGING_INTERNAL_BLOCK_TAIL_CALL_H_
#define ZELK_DEBUGGING_INTERNAL_BLOCK_TAIL_CALL_H_

#define ZELK_INTERNAL_BLOCK_TAIL_CALL() __asm__ __volatile__("" : : : "memory")

#endif  // ZELK_DEBUGGING_INTERNAL_BLOCK_TAIL_CALL_H_
