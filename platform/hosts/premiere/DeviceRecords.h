// The video editor's device-control record as its device-control modules
// see it, reached through a handle. Packed like every host record; only
// the fields a module uses are named, at the host's offsets.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/hosts/premiere/PremiereHostRecords.h"

namespace premiere_host {

// The host's functions a device record carries.
using DeviceAbortFunction = int32_t (*)();
using DevicePositionFunction = void (*)(int32_t frame, void* data);
using DeviceSetupWaitFunction = int32_t (*)(void* unused, int32_t phase);

#pragma pack(push, 1)

struct DeviceRecord {
  BlockHandle fPrivateHandle;
  int16_t fCommand;
  int16_t fMode;
  int32_t fTimecode;
  int16_t fDropFrame;
  int16_t fRateClass;
  uint32_t fFeatures;
  int16_t fErrorCode;
  int16_t fPreroll;
  DeviceAbortFunction fAbortProc;
  uint8_t fReserved36[16];
  int32_t fExportDuration;
  uint8_t fReserved56[8];
  DeviceSetupWaitFunction fSetupWaitProc;
  uint8_t fReserved72[8];
  SuitesRecord* fSuites;
  char* fNameBuffer;
  DevicePositionFunction fPositionProc;
  void* fPositionData;
  uint8_t fReserved112[8];
  char* fDisplayNameBuffer;
  int32_t fTimeBaseRate;
  int32_t fTimeBaseScale;
};

#pragma pack(pop)

static_assert(offsetof(DeviceRecord, fPrivateHandle) == 0);
static_assert(offsetof(DeviceRecord, fCommand) == 8);
static_assert(offsetof(DeviceRecord, fMode) == 10);
static_assert(offsetof(DeviceRecord, fTimecode) == 12);
static_assert(offsetof(DeviceRecord, fDropFrame) == 16);
static_assert(offsetof(DeviceRecord, fRateClass) == 18);
static_assert(offsetof(DeviceRecord, fFeatures) == 20);
static_assert(offsetof(DeviceRecord, fErrorCode) == 24);
static_assert(offsetof(DeviceRecord, fPreroll) == 26);
static_assert(offsetof(DeviceRecord, fAbortProc) == 28);
static_assert(offsetof(DeviceRecord, fExportDuration) == 52);
static_assert(offsetof(DeviceRecord, fSetupWaitProc) == 64);
static_assert(offsetof(DeviceRecord, fSuites) == 80);
static_assert(offsetof(DeviceRecord, fNameBuffer) == 88);
static_assert(offsetof(DeviceRecord, fPositionProc) == 96);
static_assert(offsetof(DeviceRecord, fPositionData) == 104);
static_assert(offsetof(DeviceRecord, fDisplayNameBuffer) == 120);
static_assert(offsetof(DeviceRecord, fTimeBaseRate) == 128);
static_assert(offsetof(DeviceRecord, fTimeBaseScale) == 132);
static_assert(offsetof(MemoryFunctions, fFunctions[kMemoryNewHandle]) == 32);
static_assert(offsetof(MemoryFunctions, fFunctions[kMemoryDisposeHandle]) == 56);

// The size of the name buffers the host hands a module.
inline constexpr size_t kDeviceNameBufferBytes = 256;

}  // namespace premiere_host
