// The main() of every zelk_test program.
//
// CTest sees one result per program.  GoogleTest reports a GTEST_SKIP only in
// its own output, so a program that skipped cases would count as a plain
// pass.  This main prints one summary line when cases were skipped and none
// failed; zelk_test() gives CTest that line as the program's
// SKIP_REGULAR_EXPRESSION.  The line is never printed when a case failed, so
// a failure cannot be reported as a skip.

#include <cstdio>

#include "gtest/gtest.h"

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  const int status = RUN_ALL_TESTS();
  const testing::UnitTest& unit = *testing::UnitTest::GetInstance();
  if (status == 0 && unit.skipped_test_count() > 0) {
    std::printf("zelk_test: %d of %d tests skipped\n", unit.skipped_test_count(),
                unit.test_to_run_count());
  }
  return status;
}
