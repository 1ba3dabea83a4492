// Must not compile with clang -Wthread-safety -Werror: balance_ is read and
// written without its mutex.  (Used by thread_safety_violation_test.)

#include "zelk/synchronization/mutex.h"
#include "zelk/synchronization/thread_annotations.h"

class Account {
 public:
  void Deposit(int n) { balance_ += n; }

 private:
  zelk::Mutex mu_;
  int balance_ ZELK_GUARDED_BY(mu_) = 0;
};

int main() {
  Account a;
  a.Deposit(1);
  return 0;
}
