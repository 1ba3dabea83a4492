// Sets the C library's time zone (TZ) for a scope, and puts back what was
// there (or no TZ at all) when the scope ends.
//
//   {
//     zelk_testing::ScopedTZ tz("America/New_York");
//     localtime_r(&t, &tm);  // New York's civil time
//   }

#ifndef ZELK_TESTING_SCOPED_TZ_H_
#define ZELK_TESTING_SCOPED_TZ_H_

#include <time.h>

#include <cstdlib>
#include <string>

namespace zelk_testing {

class ScopedTZ {
 public:
  explicit ScopedTZ(const char* zone) {
    const char* old = std::getenv("TZ");
    had_ = old != nullptr;
    if (had_) old_ = old;
    setenv("TZ", zone, 1);
    tzset();
  }
  ScopedTZ(const ScopedTZ&) = delete;
  ScopedTZ& operator=(const ScopedTZ&) = delete;
  ~ScopedTZ() {
    if (had_) {
      setenv("TZ", old_.c_str(), 1);
    } else {
      unsetenv("TZ");
    }
    tzset();
  }

 private:
  bool had_ = false;
  std::string old_;
};

}  // namespace zelk_testing

#endif  // ZELK_TESTING_SCOPED_TZ_H_
