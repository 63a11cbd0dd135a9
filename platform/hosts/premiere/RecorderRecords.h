// The capture module's records and callbacks as the editor passes them:
// packed, no gaps, pointers 8 bytes wide. Only the named fields are the
// module's business; the rest is the host's reserved space, so that each
// named field sits at the offset the host gives it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/hosts/premiere/PremiereHostRecords.h"

struct HWND__;

namespace premiere_host {

// The capture entry's selectors.
enum RecordSelector : int32_t {
  kRecordShutdown = 1,
  kRecordOpen = 2,
  kRecordClose = 3,
  kRecordStartRecord = 5,
  kRecordServiceRecord = 6,
  kRecordStopRecord = 7,
  kRecordCloseRecord = 8,
  kRecordShowOptions = 11,
  kRecordSetActive = 12,
  kRecordIdle = 14,
  kRecordSetPreviewRect = 15,
  kRecordStartup = 26,
  kRecordGetSetupInfo = 27,
  kRecordPrepRecord8 = 28,
};

// The capture entry's results.
inline constexpr int32_t kRecordNoError = 0;
inline constexpr int32_t kRecordUnsupported = 1;
inline constexpr int32_t kRecordOtherError = 5;
inline constexpr int32_t kRecordOutOfMemory = 6;
inline constexpr int32_t kRecordClipDone = 9;
inline constexpr int32_t kRecordPrerollAborted = 14;
inline constexpr int32_t kRecordFramesDropped = 17;
inline constexpr int32_t kRecordNoDevice = 19;
inline constexpr int32_t kRecordNothingRecorded = 20;

using RecordCallbackData = void*;
// Progress; the answer goes back to the host as the selector's result.
using RecordStatusProc = int32_t (*)(RecordCallbackData data, char* statusText, int32_t frames);
// Rolls the deck to the in-point; nonzero: the user aborted.
using RecordPrerollProc = int32_t (*)(RecordCallbackData data);
struct RecordRate;
using RecordFormatProc = void (*)(RecordCallbackData data, int32_t aspectNum, int32_t aspectDen, int32_t width,
                                  int32_t height, RecordRate* rate, int32_t dropFrame);
using RecordMeterProc = void (*)(RecordCallbackData data, void* levels);

#pragma pack(push, 1)

struct RecordRate {
  int32_t fZero;
  int32_t fRate;
  int32_t fScale;
};

// What Startup fills in (the values are the module's, the meanings the
// host's).
struct RecorderModuleInfo {
  uint8_t fReserved0[4];
  uint32_t fFileType;
  uint32_t fSubtype;
  int32_t fValues12[4];         // 12 .. 27
  uint8_t fReserved28[20];      // 28 .. 47
  int32_t fValues48[8];         // 48 .. 79
  uint8_t fReserved80[64];      // 80 .. 143
  int32_t fValue144;
  uint8_t fReserved148[8];
  int32_t fMinWidth;            // 156
  int32_t fMinHeight;
  int32_t fMaxWidth;
  int32_t fMaxHeight;
  uint32_t fPixelAspect;        // 172
  uint8_t fReserved176[8];
  char16_t fName[256];          // 184
  uint32_t fAVIV;               // 696
  int32_t fValue700;
  int32_t fValue704;
  char fPresetID[37];           // 708
  uint8_t fReserved745[3];
};

struct SetupInfoRecord {
  int32_t fShowButton;
  int32_t fEnabled;
  char16_t fText[256];
};

struct OptionsRecord {
  ::HWND__* fParentWindow;
  int32_t fOptionsMode;
  BlockPtr fSettingsBlock;
};

// The open record, of which the module keeps the first 62 bytes; the
// preview record of SetPreviewRect is its first 28.
struct RecordOpenRecord {
  ::HWND__* fPreviewWindow;
  int32_t fPreviewTop;
  int32_t fPreviewLeft;
  int32_t fPreviewWidth;
  int32_t fPreviewHeight;
  int32_t fPreviewValue;
  RecordCallbackData fCallbackData;
  BlockPtr fSettingsData;
  RecordFormatProc fFormatProc;
  uint8_t fReserved52[2];
  RecordMeterProc fMeterProc;
};

struct RecordCaptureParams {
  uint8_t fReserved0[12];
  int32_t fCaptureVideo;
  int32_t fCaptureAudio;
  uint8_t fReserved20[54];
  char16_t fFilePath[260];
  RecordStatusProc fStatusProc;
  RecordPrerollProc fPrerollProc;
  int32_t fFrameCount;
  uint8_t fAbortOnDrop;
  int16_t fHostRate;
  uint8_t fReserved617[2];
  int32_t fTimecodeIn;
  uint8_t fReserved623[33];
};

struct RecordFileInfo {
  int32_t fAspectNum;
  int32_t fAspectDen;
  char fTimecodeText[31];
  int32_t fValue39;
  int32_t fRate;
  int32_t fScale;
};

struct RecordStatusRecord {
  int32_t fNotRecording;
  int16_t fRate;
  int16_t fDropFrame;
  int32_t fFramesCaptured;
};

#pragma pack(pop)

static_assert(offsetof(RecorderModuleInfo, fFileType) == 4);
static_assert(offsetof(RecorderModuleInfo, fValues48) == 48);
static_assert(offsetof(RecorderModuleInfo, fValue144) == 144);
static_assert(offsetof(RecorderModuleInfo, fMinWidth) == 156);
static_assert(offsetof(RecorderModuleInfo, fPixelAspect) == 172);
static_assert(offsetof(RecorderModuleInfo, fName) == 184);
static_assert(offsetof(RecorderModuleInfo, fAVIV) == 696);
static_assert(offsetof(RecorderModuleInfo, fPresetID) == 708);
static_assert(offsetof(SetupInfoRecord, fText) == 8);
static_assert(offsetof(OptionsRecord, fOptionsMode) == 8);
static_assert(offsetof(OptionsRecord, fSettingsBlock) == 12);
static_assert(offsetof(RecordOpenRecord, fPreviewTop) == 8);
static_assert(offsetof(RecordOpenRecord, fPreviewValue) == 24);
static_assert(offsetof(RecordOpenRecord, fCallbackData) == 28);
static_assert(offsetof(RecordOpenRecord, fSettingsData) == 36);
static_assert(offsetof(RecordOpenRecord, fFormatProc) == 44);
static_assert(offsetof(RecordOpenRecord, fMeterProc) == 54);
static_assert(sizeof(RecordOpenRecord) == 62);
static_assert(offsetof(RecordCaptureParams, fCaptureVideo) == 12);
static_assert(offsetof(RecordCaptureParams, fCaptureAudio) == 16);
static_assert(offsetof(RecordCaptureParams, fFilePath) == 74);
static_assert(offsetof(RecordCaptureParams, fStatusProc) == 594);
static_assert(offsetof(RecordCaptureParams, fPrerollProc) == 602);
static_assert(offsetof(RecordCaptureParams, fFrameCount) == 610);
static_assert(offsetof(RecordCaptureParams, fAbortOnDrop) == 614);
static_assert(offsetof(RecordCaptureParams, fHostRate) == 615);
static_assert(offsetof(RecordCaptureParams, fTimecodeIn) == 619);
static_assert(sizeof(RecordCaptureParams) == 656);
static_assert(offsetof(RecordFileInfo, fTimecodeText) == 8);
static_assert(offsetof(RecordFileInfo, fValue39) == 39);
static_assert(offsetof(RecordFileInfo, fRate) == 43);
static_assert(offsetof(RecordFileInfo, fScale) == 47);
static_assert(offsetof(RecordStatusRecord, fRate) == 4);
static_assert(offsetof(RecordStatusRecord, fDropFrame) == 6);
static_assert(offsetof(RecordStatusRecord, fFramesCaptured) == 8);

}  // namespace premiere_host
