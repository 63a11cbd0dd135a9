// The process-wide driver client of the interface console: one registration
// with the driver serves any number of listeners; the first listener
// registers, the last one to leave unregisters. Driver events (notification
// kind 1) are fanned out to the listeners in registration order, under the
// client's own lock, which is always taken before the API lock.
#pragma once

#include <cstdint>
#include <mutex>
#include <vector>

namespace zarnfw {

class DriverListener;

class AudioDriverClient {
 public:
  AudioDriverClient();
  // Destroys the API session at process exit.
  ~AudioDriverClient();
  AudioDriverClient(const AudioDriverClient&) = delete;
  AudioDriverClient& operator=(const AudioDriverClient&) = delete;

  // The process's client, created on first use.
  static AudioDriverClient& Instance();

  // Adds a listener; the first registers the process with `kind`. A failed
  // registration throws FWCnslException and leaves the listener out.
  void AddListener(DriverListener* listener, uint32_t kind);
  // Removes a listener; the last unregisters (a driver error there throws
  // FWCnslException).
  void RemoveListener(DriverListener* listener);

  uint32_t ClientId();
  size_t ListenerCount();

  // The target's callback: a driver event with its bits and two values.
  static void NotificationCallback(uint64_t context, uint32_t bits, uint32_t value1, uint32_t value2);

  // The client lock, also guarding the listeners' accumulated bits.
  class WithMutexLocked {
   public:
    explicit WithMutexLocked(AudioDriverClient& client) : fLock(client.fMutex) {}

   private:
    std::lock_guard<std::recursive_mutex> fLock;
  };

 private:
  void OnDriverEvent(uint32_t bits, uint32_t value1, uint32_t value2);

  std::recursive_mutex fMutex;
  uint32_t fClientId = 0;
  std::vector<DriverListener*> fListeners;
};

}  // namespace zarnfw
