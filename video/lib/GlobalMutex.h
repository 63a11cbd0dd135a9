// The video library's one process-wide recursive lock. Every device-state
// change of the library (polling a configuration, claiming and releasing
// the video engine, starting and stopping modes, the FireWire engine's
// frame lists) happens under it, so a thread that holds it may call any
// other operation of the library.
#pragma once

namespace Orvanta {

class Mutex;

class GlobalMutex {
 public:
  // The lock itself; made during the library's static initialisation.
  static Mutex& Get();

  // Holds the global mutex for its lifetime.
  class WithLock {
   public:
    WithLock();
    virtual ~WithLock();
    WithLock(const WithLock&) = delete;
    WithLock& operator=(const WithLock&) = delete;
  };

  // Whether the calling thread holds the global mutex (through WithLock).
  static bool IsHeldByCurrentThread();

  // Gives one level of the caller's hold up for its lifetime.
  class WithoutOneLevel {
   public:
    WithoutOneLevel();
    ~WithoutOneLevel();
    WithoutOneLevel(const WithoutOneLevel&) = delete;
    WithoutOneLevel& operator=(const WithoutOneLevel&) = delete;
  };
};

}  // namespace Orvanta
