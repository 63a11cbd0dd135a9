#include "plugins/workstation/Module.h"

#include <atomic>
#include <mutex>

#include "platform/win32/clock.h"
#include "platform/win32/sync.h"
#include "plugins/workstation/ClassFactory.h"
#include "plugins/workstation/RJVideoPlugInInterfaces.h"
#include "plugins/videofamily/VideoFamilyAccess.h"
#include "video/lib/VideoServiceFactory.h"

namespace RJVideoPlugIn {

namespace {
volatile LONG gModuleCount = 0;

std::mutex gMakerMutex;
ServiceFactoryMaker gMaker;

// 32.32 nanoseconds per tick; 0 until first computed (two threads that
// compute it at once compute the same value).
std::atomic<uint64_t> gNanosecondsPerTick{0};
}  // namespace

void ModuleAddRef() { InterlockedIncrement(&gModuleCount); }
void ModuleRelease() { InterlockedDecrement(&gModuleCount); }

bool ModuleReleaseLock() {
  LONG current = gModuleCount;
  while (current > 0) {
    const LONG seen = InterlockedCompareExchange(&gModuleCount, current - 1, current);
    if (seen == current) return true;
    current = seen;
  }
  return false;
}

long ModuleCount() { return InterlockedCompareExchange(&gModuleCount, 0, 0); }

HRESULT GetClassObject(REFCLSID clsid, REFIID iid, void** object) {
  if (!object) return E_POINTER;
  *object = nullptr;
  if (!(clsid == CLSID_PlugIn)) return CLASS_E_CLASSNOTAVAILABLE;
  // The devices' cards and units answer their own family's queries.
  ZarnVideoFamily::UseLibraryFamilies();
  ClassFactory* factory = new (std::nothrow) ClassFactory;
  if (!factory) return E_OUTOFMEMORY;
  const HRESULT result = factory->QueryInterface(iid, object);
  factory->Release();
  return result;
}

HRESULT CanUnloadNow() { return ModuleCount() != 0 ? S_FALSE : S_OK; }

void SetServiceFactoryMaker(ServiceFactoryMaker maker) {
  std::lock_guard<std::mutex> lock(gMakerMutex);
  gMaker = std::move(maker);
}

std::unique_ptr<VideoServiceFactory> MakeServiceFactory() {
  {
    std::lock_guard<std::mutex> lock(gMakerMutex);
    if (gMaker) return gMaker();
  }
  return std::make_unique<CompleteVideoServiceFactory>(nullptr);
}

int64_t CounterToNanoseconds(uint64_t ticks) {
  uint64_t factor = gNanosecondsPerTick;
  if (factor == 0) {
    LARGE_INTEGER frequency{};
    if (QueryPerformanceFrequency(&frequency) && frequency.QuadPart > 0) {
      const uint64_t f = static_cast<uint64_t>(frequency.QuadPart);
      const uint64_t whole = 1'000'000'000ull / f;
      const uint64_t remainder = 1'000'000'000ull % f;
      const uint64_t fraction = static_cast<uint64_t>((static_cast<unsigned __int128>(remainder) << 32) / f);
      factor = (whole << 32) | (fraction & 0xFFFFFFFFull);
      gNanosecondsPerTick = factor;
    }
  }
  const unsigned __int128 product = static_cast<unsigned __int128>(ticks) * factor;
  return static_cast<int64_t>(product >> 32);
}

void ResetCounterConversion() { gNanosecondsPerTick = 0; }

ULONG RefCount::Add() { return static_cast<ULONG>(InterlockedIncrement(&fCount)); }
ULONG RefCount::Remove() { return static_cast<ULONG>(InterlockedDecrement(&fCount)); }

}  // namespace RJVideoPlugIn
