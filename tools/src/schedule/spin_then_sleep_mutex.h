// A mutex that tries a while before it sleeps, for the scheduler's hand-offs.
#ifndef MD5DIGEST_TOOLS_SPIN_THEN_SLEEP_MUTEX_H
#define MD5DIGEST_TOOLS_SPIN_THEN_SLEEP_MUTEX_H

#include <mutex>

namespace md5tool {

// Its holds are short (a batch moved), and a thread that slept on a std::mutex and was woken cost
// more than the hold (docs/speed.md has the measurement). Use it with
// std::condition_variable_any.
class SpinThenSleepMutex {
 public:
  void lock() {
    for (int i = 0; i < kTries; ++i) {
      if (mutex_.try_lock()) return;
#if (defined(__GNUC__) || defined(__clang__)) && (defined(__x86_64__) || defined(__i386__))
      __builtin_ia32_pause();
#endif
    }
    mutex_.lock();
  }
  bool try_lock() { return mutex_.try_lock(); }
  void unlock() { mutex_.unlock(); }

 private:
  static constexpr int kTries = 256;
  std::mutex mutex_;
};

}  // namespace md5tool

#endif  // MD5DIGEST_TOOLS_SPIN_THEN_SLEEP_MUTEX_H
