// A recursive lock with a condition wait.
#pragma once

namespace Orvanta {

class Mutex {
 public:
  Mutex();
  ~Mutex();
  Mutex(const Mutex&) = delete;
  Mutex& operator=(const Mutex&) = delete;

  void Lock();
  void Unlock();
  // Condition wait; the caller holds the lock (at any depth), which is fully
  // released while waiting and restored afterwards. Negative seconds wait
  // without limit, 0 polls, a positive time waits ceil(s x 1000) + 1 ms.
  // Answers true when signalled, false on timeout.
  bool Wait(double seconds);
  // Wakes one waiter; nothing when none waits. Call with the lock held.
  void Signal();

  class WithLock {
   public:
    explicit WithLock(Mutex& mutex) : fMutex(mutex) { fMutex.Lock(); }
    ~WithLock() { fMutex.Unlock(); }
    WithLock(const WithLock&) = delete;
    WithLock& operator=(const WithLock&) = delete;

   private:
    Mutex& fMutex;
  };

  class ImplData;

 private:
  ImplData* fImpl;
};

}  // namespace Orvanta
