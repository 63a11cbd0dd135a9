// The PCI card driver's client library: the process-wide dispatcher
// through which every stub reaches the control device "\\.\ZarnSL".
// Its lock, enable flag and session are the PCI card library's own.
#pragma once

#include <cstdint>

#include "drivers/interface/shell/ControlProtocol.h"

namespace clientapi {
class ApiDispatcher;
}

namespace zarn {

constexpr uint32_t kClientApiVersion = 26;
constexpr const char16_t* kControlDeviceName = u"ZarnSL";

// The only path from a stub to the driver: the driver's 32-bit result, or 0
// when the call did not reach it (disabled, no device, version refused, a
// failed request). Callers read their StatusBlock's code.
uint32_t CallDriverApi(uint32_t opcode, void* block, uint32_t size);
// While disabled every call answers 0 and touches nothing.
void DisableDriverApi(bool disable);
// Deletes the session; the next call opens and checks a new one.
void DestroyApiSession();
// What a program calls once when it is done with the card (after its
// UnregisterClient): closes and frees the session.
inline void ReleaseApiSession() { DestroyApiSession(); }
// With the API lock held: makes sure of a checked session (code 15 or the
// version answer in the StatusBlock when there is none).
// The card driver performs nothing while a StatusBlock's code is non-zero:
// callers clear the code before each call.
bool EnsureApiSession(StatusBlock* status);
// Writes the code into the StatusBlock the ParamBlock names, with an empty text.
void SetStatusError(void* block, uint32_t code);

clientapi::ApiDispatcher& Dispatcher();
// Whether driver events wait for the session's notification thread.
bool NotificationsPending();
// The process-wide request to the session's notification thread: the next
// time it finds records waiting it drops them all.
void DiscardPendingNotifications();

// The scope guard over the API lock (recursive).
class WithMutexLocked {
 public:
  WithMutexLocked();
  ~WithMutexLocked();
  WithMutexLocked(const WithMutexLocked&) = delete;
  WithMutexLocked& operator=(const WithMutexLocked&) = delete;
};

}  // namespace zarn
