// The numbered operations of the FireWire video driver through the
// process's one session, which the first call creates and checks for the
// API version. The session lock serialises creation, the version check and
// every request; the FireWire audio session takes the same lock.
#pragma once

#include <cstdint>

#include "video/lib/FWVideoRecords.h"

class Video_ClientModeApiSession;

// One operation: the driver's answer, or 0 with the status (the block's
// first word) set to 5 when no session can be had, or to the version
// answer when the driver's API differs.
uint32_t CallFWVideoApi(uint32_t selector, void* block);
// Registers a ring client with the callback and context; its id, 0 on
// failure.
uint32_t RegisterFWVideoClient(FWVideoApiStatus* status, const FWVideoRegistration& registration);
// Ends the session; the next call opens a new one.
void DestroyFWVideoSession();

namespace zarnvideo {

// The process-wide recursive session lock.
class WithMutexLocked {
 public:
  WithMutexLocked();
  ~WithMutexLocked();
  WithMutexLocked(const WithMutexLocked&) = delete;
  WithMutexLocked& operator=(const WithMutexLocked&) = delete;
};

// The session now in the slot (null when none).
Video_ClientModeApiSession* CurrentFWVideoSession();
// Sessions created since load.
uint32_t FWVideoSessionsCreated();
// Whether a callback address is one this process registered.
bool IsRegisteredFWVideoCallback(uint64_t callback);
// The version the next sessions announce (tests speak a newer one).
void SetFWVideoClientVersion(uint32_t version);

}  // namespace zarnvideo
