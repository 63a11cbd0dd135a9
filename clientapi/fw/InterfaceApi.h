// The interface driver's client library: the process-wide dispatcher
// through which every stub reaches the control device "\\.\ZarnFWA".
// Its lock, enable flag and session are the interface library's own.
#pragma once

#include <cstdint>

#include "drivers/interface/shell/ControlProtocol.h"

namespace clientapi {
class ApiDispatcher;
}

namespace zarnfw {

constexpr uint32_t kClientApiVersion = 26;
constexpr const char16_t* kControlDeviceName = u"ZarnFWA";

// The only path from a stub to the driver: the driver's 32-bit result, or 0
// when the call did not reach it (disabled, no device, version refused, a
// failed request). Callers read their StatusBlock's code.
uint32_t CallDriverApi(uint32_t opcode, void* block, uint32_t size);
// While disabled every call answers 0 and touches nothing.
void DisableDriverApi(bool disable);
// Deletes the session; the next call opens and checks a new one.
void DestroyApiSession();
// The process's driver session let go (the same as DestroyApiSession), so
// that the next operation opens the driver afresh.
void ReleaseDriverSession();
// With the API lock held: makes sure of a checked session (code 15 or the
// version answer in the StatusBlock when there is none).
bool EnsureApiSession(StatusBlock* status);

clientapi::ApiDispatcher& Dispatcher();

// The scope guard over the API lock (recursive).
class WithMutexLocked {
 public:
  WithMutexLocked();
  ~WithMutexLocked();
  WithMutexLocked(const WithMutexLocked&) = delete;
  WithMutexLocked& operator=(const WithMutexLocked&) = delete;
};

}  // namespace zarnfw
