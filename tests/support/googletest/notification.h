// GoogleTest's Notification for a C++ library without std::mutex (the win32
// thread model of the Windows toolchain). Only GoogleTest's own tests of
// threads wait on one; ours run in one thread.
#ifndef MUSTERS_TESTS_SUPPORT_GOOGLETEST_NOTIFICATION_H_
#define MUSTERS_TESTS_SUPPORT_GOOGLETEST_NOTIFICATION_H_

#include <atomic>

namespace testing::internal {

class Notification {
 public:
  // GoogleTest's names.
  // NOLINTNEXTLINE(readability-identifier-naming)
  void Notify() { notified_.store(true, std::memory_order_release); }
  // NOLINTNEXTLINE(readability-identifier-naming)
  void WaitForNotification() {
    while (!notified_.load(std::memory_order_acquire)) {
    }
  }

 private:
  std::atomic<bool> notified_{false};
};

}  // namespace testing::internal

#endif  // MUSTERS_TESTS_SUPPORT_GOOGLETEST_NOTIFICATION_H_
