// The wave driver's one client registration with its parent driver: it
// receives the parent's buffer switches and hands each period to every
// listening stream (copy first, then the follow-up work), counts the
// streams that want the parent's audio running and the streams paused for
// a synchronised start. One session per parent kind: the interface driver
// (ZFWAWave: keeps its registration across the bus child's detach and
// reattach, maps the parent's buffers while listeners exist, marks the bus
// child busy) or the PCI card driver (ZSLWave: registered from creation to
// the last release).
#pragma once

#include <cstddef>
#include <cstdint>

#include "drivers/interface/shell/ControlProtocol.h"
#include "drivers/wave/client/KernelClient.h"
#include "platform/wdm/irql.h"

class ChildBus;

namespace wave {

class WaveSession;

enum class WaveParent { Interface, Card };

// A stream (or an object that only holds the session) in the session's
// period fan-out.
class PeriodListener {
 public:
  // Takes a reference on the parent's session (creating it on first use).
  explicit PeriodListener(WaveParent parent);
  virtual ~PeriodListener();
  PeriodListener(const PeriodListener&) = delete;
  PeriodListener& operator=(const PeriodListener&) = delete;

  // Follow-up work after every listener has copied.
  virtual void AfterPeriod() {}
  // Copies one period between the stream and the parent's blocks.
  virtual void OnPeriod(uint8_t* input, uint8_t* output, bool someStreamPaused) {
    (void)input, (void)output, (void)someStreamPaused;
  }
  // Clears the stream's host buffer (the session restarted).
  virtual void OnReset() {}

  WaveSession* Session() const { return fSession; }
  // Synchronised start: counts this stream among the paused ones once;
  // uncounts it when counted. Counted() says whether it is.
  void CountPaused();
  void UncountPaused();
  bool Counted() const;

 protected:
  WaveSession* fSession;
  volatile LONG fCounted = 0;
};

class WaveSession {
 public:
  // The parent's session with a reference added; created (and started or
  // registered) on first use. Null when pool is short.
  static WaveSession* Get(WaveParent parent);
  // The session of `parent` as it stands, without a reference.
  static WaveSession* Current(WaveParent parent);
  void AddReference();
  void Release();

  // Interface driver: registers with the parent and sets the buffer target
  // (again after a detach); answers the started flag.
  bool Start();
  // Interface driver: unregisters; the buffers-mapped flag stays so the
  // next start maps again.
  void Stop();

  void AddListener(PeriodListener* listener);
  void RemoveListener(PeriodListener* listener);
  void AddRun();
  void RemoveRun();

  bool Started() const { return fStarted != 0; }
  bool BuffersMapped() const { return fBuffersMapped != 0; }
  uint32_t ClientId() const { return fClientId; }
  LONG RunningCount() const;
  LONG PausedCount() const;
  void IncrementPaused();
  void DecrementPaused();
  size_t ListenerCount();
  WaveParent Parent() const { return fParent; }
  KernelDispatchFunction Dispatch() const { return fDispatch; }

  // The bus child the session marks busy while listeners exist
  // (interface driver only; null: none).
  void SetBusChild(ChildBus* bus, uint32_t childId);

  // The buffer target's callback: one period to every listener.
  static void PeriodFanOut(uint64_t context, uint64_t timeInformation, uint64_t input, uint64_t output);
  // The registration's own target callback, which ignores events.
  static void IgnoreNotification(uint64_t, uint64_t, uint64_t, uint64_t) {}

  static void* operator new(size_t bytes) noexcept;
  static void operator delete(void* p);

 private:
  explicit WaveSession(WaveParent parent);
  ~WaveSession();
  void Register();
  bool InsertLocked(PeriodListener* listener);
  bool EraseLocked(PeriodListener* listener);
  void ResetListeners();

  WaveParent fParent;
  KernelDispatchFunction fDispatch;
  PeriodListener** fBegin = nullptr;
  PeriodListener** fEnd = nullptr;
  PeriodListener** fCapacity = nullptr;
  volatile LONG fPaused = 0;
  volatile LONG fReferences = 0;
  volatile LONG fRunning = 0;
  uint8_t fBuffersMapped = 0;
  uint8_t fStarted = 0;
  KSPIN_LOCK fLock = 0;
  uint32_t fClientId = 0;
  StatusBlock fStatus{};
  ChildBus* fBus = nullptr;
  uint32_t fChildId = 0;
};

}  // namespace wave
