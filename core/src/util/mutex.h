// A mutex whose holders clang's thread-safety analysis can follow: a member
// declared WENDLE_GUARDED_BY(lock) may be touched only while `lock` is held
// (through a MutexLock or lock()/unlock()), and a function declared
// WENDLE_REQUIRES(lock) only be called so; a clang build with
// -Wthread-safety warns of every other use (scripts/checks/thread-safety.sh).
// Other compilers see a plain std::mutex.
//
//   util::Mutex lock_;
//   int count_ WENDLE_GUARDED_BY(lock_) = 0;
//   void add() { util::MutexLock held(lock_); ++count_; }
//
// Thread contract: as std::mutex's.
#pragma once

#include <mutex>

#if defined(__clang__)
#define WENDLE_THREAD_ANNOTATION(x) __attribute__((x))
#else
#define WENDLE_THREAD_ANNOTATION(x)
#endif

#define WENDLE_CAPABILITY(name) WENDLE_THREAD_ANNOTATION(capability(name))
#define WENDLE_SCOPED_CAPABILITY WENDLE_THREAD_ANNOTATION(scoped_lockable)
#define WENDLE_GUARDED_BY(lock) WENDLE_THREAD_ANNOTATION(guarded_by(lock))
#define WENDLE_REQUIRES(...) WENDLE_THREAD_ANNOTATION(requires_capability(__VA_ARGS__))
#define WENDLE_ACQUIRE(...) WENDLE_THREAD_ANNOTATION(acquire_capability(__VA_ARGS__))
#define WENDLE_RELEASE(...) WENDLE_THREAD_ANNOTATION(release_capability(__VA_ARGS__))

namespace portfolio_core::util {

class WENDLE_CAPABILITY("mutex") Mutex {
 public:
  Mutex() = default;
  Mutex(const Mutex&) = delete;
  Mutex& operator=(const Mutex&) = delete;

  void lock() WENDLE_ACQUIRE() { mutex_.lock(); }
  void unlock() WENDLE_RELEASE() { mutex_.unlock(); }

 private:
  std::mutex mutex_;
};

// Holds a Mutex for its scope.
class WENDLE_SCOPED_CAPABILITY MutexLock {
 public:
  explicit MutexLock(Mutex& mutex) WENDLE_ACQUIRE(mutex) : mutex_(mutex) { mutex_.lock(); }
  ~MutexLock() WENDLE_RELEASE() { mutex_.unlock(); }
  MutexLock(const MutexLock&) = delete;
  MutexLock& operator=(const MutexLock&) = delete;

 private:
  Mutex& mutex_;
};

}  // namespace portfolio_core::util
