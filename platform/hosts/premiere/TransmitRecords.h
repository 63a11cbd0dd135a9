// The video editor's transmit plug-in interface as its plug-ins see it:
// the table of callbacks the module fills, and the records the callbacks
// read and write. Packed like every host record; each keeps only the
// fields a plug-in uses, at the host's offsets.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/hosts/premiere/PremiereHostRecords.h"

namespace premiere_host {

// The callbacks' positions in the table the module fills.
inline constexpr int kTransmitStartup = 0;
inline constexpr int kTransmitShutdown = 1;
inline constexpr int kTransmitSetupDialog = 2;
inline constexpr int kTransmitNeedsReset = 3;
inline constexpr int kTransmitCreateInstance = 4;
inline constexpr int kTransmitDisposeInstance = 5;
inline constexpr int kTransmitQueryAudioMode = 6;
inline constexpr int kTransmitQueryVideoMode = 7;
inline constexpr int kTransmitActivateDeactivate = 8;
inline constexpr int kTransmitStartPlaybackClock = 9;
inline constexpr int kTransmitStopPlaybackClock = 10;
inline constexpr int kTransmitPushVideo = 11;
inline constexpr int kTransmitCallbackCount = 12;

// The name field of the plug-in information, in UTF-16 units.
inline constexpr size_t kTransmitNameUnits = 258;

#pragma pack(push, 1)

struct TransmitCallbacks {
  HostFunction fFunctions[kTransmitCallbackCount];
};

// What Startup describes of a plug-in.
struct TransmitPluginInfo {
  uint8_t fReserved0[41];
  int32_t fField41;
  uint8_t fReserved45[4];
  int32_t fField49;
  int64_t fField53;
  char16_t fName[kTransmitNameUnits];
  int32_t fField577;
  int32_t fField581;
};

// One instance of a plug-in for a sequence.
struct TransmitInstanceRecord {
  uint8_t fReserved0[96];
  int32_t fWidth;
  int32_t fHeight;
  int32_t fAspectNumerator;
  int32_t fAspectDenominator;
  int64_t fFrameDuration;
  int32_t fFieldType;
  void* fInstancePrivate;
};

struct TransmitAudioMode {
  uint8_t fReserved0[8];
  int32_t fField8;
  int32_t fField12;
  int32_t fField16;
};

struct TransmitVideoMode {
  int32_t fWidth;
  int32_t fHeight;
  int32_t fAspectNumerator;
  int32_t fAspectDenominator;
  int32_t fFieldType;
  uint32_t fPixelFormat;
};

struct TransmitClockRecord {
  uint8_t fReserved0[16];
  int64_t fTime;
};

// One pushed frame: the host's PPix handle first.
struct TransmitPushedFrame {
  void* fFrame;
  uint8_t fReserved8[8];
};

struct TransmitPushRecord {
  int64_t fTime;
  uint8_t fReserved8[8];
  TransmitPushedFrame* fFrames;
  int64_t fCount;
};

#pragma pack(pop)

static_assert(sizeof(TransmitCallbacks) == kTransmitCallbackCount * kFunctionPointerBytes);
static_assert(offsetof(TransmitPluginInfo, fField41) == 41);
static_assert(offsetof(TransmitPluginInfo, fField49) == 49);
static_assert(offsetof(TransmitPluginInfo, fField53) == 53);
static_assert(offsetof(TransmitPluginInfo, fName) == 61);
static_assert(offsetof(TransmitPluginInfo, fField577) == 577);
static_assert(offsetof(TransmitPluginInfo, fField581) == 581);
static_assert(offsetof(TransmitInstanceRecord, fWidth) == 96);
static_assert(offsetof(TransmitInstanceRecord, fAspectDenominator) == 108);
static_assert(offsetof(TransmitInstanceRecord, fFrameDuration) == 112);
static_assert(offsetof(TransmitInstanceRecord, fFieldType) == 120);
static_assert(offsetof(TransmitInstanceRecord, fInstancePrivate) == 124);
static_assert(offsetof(TransmitAudioMode, fField8) == 8);
static_assert(offsetof(TransmitAudioMode, fField16) == 16);
static_assert(offsetof(TransmitVideoMode, fPixelFormat) == 20);
static_assert(offsetof(TransmitClockRecord, fTime) == 16);
static_assert(sizeof(TransmitPushedFrame) == 16);
static_assert(offsetof(TransmitPushRecord, fFrames) == 16);
static_assert(offsetof(TransmitPushRecord, fCount) == 24);

// The callbacks in their typed forms.
using TransmitStartupFunction = int32_t (*)(TransmitStandardParms* parms, TransmitPluginInfo* info);
using TransmitShutdownFunction = int32_t (*)(TransmitStandardParms* parms);
using TransmitSetupDialogFunction = int32_t (*)(TransmitStandardParms* parms, void* parentWindow);
using TransmitNeedsResetFunction = int32_t (*)(TransmitStandardParms* parms, int32_t* needsReset);
using TransmitInstanceFunction = int32_t (*)(TransmitStandardParms* parms, TransmitInstanceRecord* instance);
using TransmitAudioModeFunction = int32_t (*)(TransmitStandardParms* parms, TransmitInstanceRecord* instance,
                                              int32_t index, TransmitAudioMode* mode);
using TransmitVideoModeFunction = int32_t (*)(TransmitStandardParms* parms, TransmitInstanceRecord* instance,
                                              int32_t index, TransmitVideoMode* mode);
using TransmitActivateFunction = int32_t (*)(TransmitStandardParms* parms, TransmitInstanceRecord* instance,
                                             int32_t unused1, int32_t unused2, int32_t videoActive);
using TransmitStartClockFunction = int32_t (*)(TransmitStandardParms* parms, TransmitInstanceRecord* instance,
                                               const TransmitClockRecord* clock);
using TransmitStopClockFunction = int32_t (*)(TransmitStandardParms* parms, TransmitInstanceRecord* instance);
using TransmitPushVideoFunction = int32_t (*)(TransmitStandardParms* parms, TransmitInstanceRecord* instance,
                                              const TransmitPushRecord* push);

}  // namespace premiere_host
