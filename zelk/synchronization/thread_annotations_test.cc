// Correctly locked code built with clang's -Wthread-safety -Werror (the
// build adds the flags for this file under clang): the annotations of Mutex,
// its holders and the macros must let it through.  The mirror case, code
// that breaks the rules, is testdata/thread_safety_violation.cc, which must
// fail to compile.

#include "gtest/gtest.h"
#include "zelk/synchronization/mutex.h"
#include "zelk/synchronization/thread_annotations.h"

namespace {

class Account {
 public:
  void Deposit(int n) ZELK_LOCKS_EXCLUDED(mu_) {
    zelk::MutexLock lock(&mu_);
    AddLocked(n);
  }
  int Balance() const ZELK_LOCKS_EXCLUDED(mu_) {
    zelk::ReaderMutexLock lock(&mu_);
    return balance_;
  }
  bool TryWithdraw(int n) ZELK_LOCKS_EXCLUDED(mu_) {
    if (!mu_.TryLock()) return false;
    const bool ok = balance_ >= n;
    if (ok) balance_ -= n;
    mu_.Unlock();
    return ok;
  }
  void WaitForAtLeast(int n) ZELK_LOCKS_EXCLUDED(mu_) {
    threshold_ = n;
    mu_.LockWhen(zelk::Condition(this, &Account::ReachedThreshold));
    mu_.Unlock();
  }
  int ReleasableRead() ZELK_LOCKS_EXCLUDED(mu_) {
    zelk::ReleasableMutexLock lock(&mu_);
    const int value = balance_;
    lock.Release();
    return value;
  }
  // (std::lock_guard works too, but libstdc++'s is not annotated, so the
  // analysis cannot see that it holds the lock.)

 private:
  void AddLocked(int n) ZELK_EXCLUSIVE_LOCKS_REQUIRED(mu_) { balance_ += n; }
  bool ReachedThreshold() const ZELK_SHARED_LOCKS_REQUIRED(mu_) { return balance_ >= threshold_; }

  mutable zelk::Mutex mu_;
  int balance_ ZELK_GUARDED_BY(mu_) = 0;
  int threshold_ = 0;
};

TEST(ThreadAnnotations, AnnotatedCodeRuns) {
  Account account;
  account.Deposit(5);
  EXPECT_TRUE(account.TryWithdraw(2));
  EXPECT_FALSE(account.TryWithdraw(10));
  account.WaitForAtLeast(3);
  EXPECT_EQ(account.Balance(), 3);
  EXPECT_EQ(account.ReleasableRead(), 3);
}

}  // namespace
