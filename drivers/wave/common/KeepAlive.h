// ZFWAWave keeps the interface driver streaming for 20 seconds after the
// last stream of a miniport kind closes, so that a program that closes and
// reopens a stream does not stop and restart the parent's audio. One
// KeepAlive for all WaveCyclic miniports and one for all WaveRT miniports;
// the DelayTimer thread runs its expiry.
#pragma once

#include <cstdint>

#include "drivers/wave/common/WaveSession.h"
#include "platform/wdm/ke.h"

namespace wave {

// The callback object a DelayTimer runs (its first virtual operation).
class DelayCallback {
 public:
  virtual void OnDelay() = 0;

 protected:
  ~DelayCallback() = default;
};

class DelayTimer {
 public:
  explicit DelayTimer(DelayCallback* callback);
  ~DelayTimer();
  DelayTimer(const DelayTimer&) = delete;
  DelayTimer& operator=(const DelayTimer&) = delete;
  void Arm(uint32_t milliseconds);
  void Disarm();
  bool HasThread() const { return fThread != nullptr; }

  static void* operator new(size_t bytes) noexcept;
  static void operator delete(void* p);

 private:
  static void Loop(PVOID context);

  KMUTEX fMutex;
  KTIMER fTimer;
  PVOID fThread = nullptr;
  volatile LONG fStop = 0;
  volatile LONG fArmed = 0;
  LARGE_INTEGER fDue{};
  DelayCallback* fCallback;
};

enum class KeepAliveKind { WaveCyclic, WaveRT };

class KeepAlive : public PeriodListener, public DelayCallback {
 public:
  static constexpr uint32_t kHoldMs = 20000;
  // The driver's KeepAlive of the kind with a reference added, created when
  // none exists; null when pool is short.
  static KeepAlive* Get(KeepAliveKind kind);
  static KeepAlive* Current(KeepAliveKind kind);
  void AddReference();
  void Release();

  void StreamStarted();
  void StreamEnded();
  // A miniport left the working power state: release the held run now.
  void PowerDown();
  void OnDelay() override;
  bool Active() const;
  LONG Users() const;

  static void* operator new(size_t bytes) noexcept;
  static void operator delete(void* p);

 private:
  explicit KeepAlive(KeepAliveKind kind);
  ~KeepAlive() override;
  void Expire();

  KeepAliveKind fKind;
  volatile LONG fReferences = 0;
  volatile LONG fUsers = 0;
  volatile LONG fActive = 0;
  DelayTimer* fTimer = nullptr;
};

}  // namespace wave
