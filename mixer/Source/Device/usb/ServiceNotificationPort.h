// One notification port of the service host: the ring of 64 messages of 64
// bytes that the driver writes into, its control block {write offset, read
// offset, ring size}, the data event the driver sets, and the thread that
// drains the ring into the port's callback.
#pragma once

#include <atomic>
#include <cstdint>

#include "platform/win32/types.h"

struct ServiceHostNotification;

struct ServiceNotificationPort {
  using Callback = void (*)(void* user, uint32_t portID, const ServiceHostNotification* message, uint32_t size);

  ServiceNotificationPort(void* user, Callback callback);
  ~ServiceNotificationPort();
  ServiceNotificationPort(const ServiceNotificationPort&) = delete;
  ServiceNotificationPort& operator=(const ServiceNotificationPort&) = delete;

  uint32_t fPortID = 1;
  uint32_t fMessageSize = 64;
  uint32_t fMessageCount = 64;
  HANDLE fDataEvent = nullptr;
  // Shared with the driver: write offset (the driver's), read offset (the
  // port thread's), ring size in bytes.
  alignas(8) uint32_t fControl[3] = {0, 0, 4096};
  uint8_t* fRing = nullptr;
  HANDLE fThread = nullptr;
  DWORD fThreadID = 0;
  // A thread told to stop from inside its own callback (a removal that
  // closed the host): it ends once that callback returns, and whoever
  // registers or stops the port next waits for it first.
  HANDLE fRetiredThread = nullptr;
  DWORD fRetiredThreadID = 0;
  HANDLE fStopEvent = nullptr;
  void* fUser;
  Callback fCallback;
  // Each start of the thread and each stop count one: a thread whose
  // number is no longer the port's ends at once, so a thread that was told
  // to stop from inside its own callback never drains again.
  std::atomic<uint32_t> fGeneration{0};

  uint32_t RingSize() const { return fControl[2]; }
};
