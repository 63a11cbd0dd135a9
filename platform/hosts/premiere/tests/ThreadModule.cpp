// A module for the harness's own tests: the editor's four entries, of which
// the capture entry starts (selector 1) and ends (selector 2) a thread of
// the module's own, and acquires (3) and releases (4) the host's time suite.
// The platform layer is the host's.
#include <cstdint>

#include "platform/hosts/premiere/PremiereHostRecords.h"
#include "platform/win32/handles.h"
#include "platform/win32/sync.h"
#include "platform/win32/threads.h"

using namespace premiere_host;

namespace {

HANDLE gStop = nullptr;
HANDLE gThread = nullptr;

DWORD WINAPI Waiter(LPVOID) {
  WaitForSingleObject(gStop, INFINITE);
  return 0;
}

BasicSuite& Basic(StandardParms* parms) {
  return *FunctionAt<BasicSuiteFunction>(*parms->fSuites->fUtility, kUtilityBasicSuite)();
}

}  // namespace

extern "C" __attribute__((visibility("default"))) int32_t CommonRecEntry(int32_t selector, StandardParms* parms,
                                                                          intptr_t, intptr_t, uint64_t, int32_t) {
  switch (selector) {
    case 1:
      if (gThread) return -1;
      gStop = CreateEventW(nullptr, TRUE, FALSE, nullptr);
      gThread = CreateThread(nullptr, 0, &Waiter, nullptr, 0, nullptr);
      return gThread ? 0 : -1;
    case 2:
      if (!gThread) return -1;
      SetEvent(gStop);
      WaitForSingleObject(gThread, INFINITE);
      CloseHandle(gThread);
      CloseHandle(gStop);
      gThread = gStop = nullptr;
      return 0;
    case 3: {
      const void* suite = nullptr;
      return FunctionAt<AcquireSuiteFunction>(Basic(parms), kBasicAcquireSuite)(kTimeSuiteName, kTimeSuiteVersion,
                                                                                 &suite);
    }
    case 4:
      return FunctionAt<ReleaseSuiteFunction>(Basic(parms), kBasicReleaseSuite)(kTimeSuiteName, kTimeSuiteVersion);
    default:
      return -1;
  }
}

extern "C" __attribute__((visibility("default"))) int32_t CommonPlayEntry(int32_t, StandardParms*, void*, intptr_t,
                                                                           uint64_t) {
  return -1;
}

extern "C" __attribute__((visibility("default"))) int32_t CommonDeviceEntry(int16_t, BlockHandle, int32_t) {
  return -1;
}

extern "C" __attribute__((visibility("default"))) int32_t xTransmitEntry(void*, int32_t, void*, HostFunction*) {
  return 0;
}
