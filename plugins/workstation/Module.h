// The server's module-wide state: one count of live objects and server
// locks together, changed with interlocked operations because the host may
// drive two devices from two threads; the source of the video services;
// and the conversion of performance-counter times into the nanoseconds the
// host is told.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "platform/com/objbase.h"

class VideoServiceFactory;

namespace RJVideoPlugIn {

void ModuleAddRef();
void ModuleRelease();
// LockServer (false): takes 1 away unless the count is already 0 (false).
bool ModuleReleaseLock();
long ModuleCount();

// DllGetClassObject and DllCanUnloadNow of the server.
HRESULT GetClassObject(REFCLSID clsid, REFIID iid, void** object);
HRESULT CanUnloadNow();

// Makes the factory that lists the devices; by default every PCI and
// FireWire video service of the machine.
using ServiceFactoryMaker = std::function<std::unique_ptr<VideoServiceFactory>()>;
void SetServiceFactoryMaker(ServiceFactoryMaker maker);
std::unique_ptr<VideoServiceFactory> MakeServiceFactory();

// Counter ticks as nanoseconds, in 32.32 fixed point of nanoseconds per
// tick from QueryPerformanceFrequency (both parts truncated).
int64_t CounterToNanoseconds(uint64_t ticks);
// Forgets the computed factor (tests that change the frequency).
void ResetCounterConversion();

// A reference count changed with interlocked operations.
class RefCount {
 public:
  ULONG Add();
  ULONG Remove();

 private:
  volatile LONG fCount = 1;
};

}  // namespace RJVideoPlugIn
