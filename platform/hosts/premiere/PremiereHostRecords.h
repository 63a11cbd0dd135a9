// The video editor's records as its plug-ins see them: packed, no gaps
// between fields, pointers 8 bytes wide. Each record keeps only the fields
// the plug-in reads; the rest of the host's layout is reserved space, so
// every named field sits at the offset the host gives it.
#pragma once

#include <cstddef>
#include <cstdint>

namespace premiere_host {

// Host time: ticks per second of every time value the host hands out.
inline constexpr int64_t kTicksPerSecond = 254016000000LL;

// A function table is an array of 8-byte function pointers; a position
// counts pointers from 0.
using HostFunction = void (*)();
inline constexpr size_t kFunctionPointerBytes = 8;
static_assert(sizeof(HostFunction) == kFunctionPointerBytes);

// The memory functions' positions.
inline constexpr int kMemoryBlockSize = 2;
inline constexpr int kMemoryFreeBlock = 3;
inline constexpr int kMemoryNewHandle = 4;
inline constexpr int kMemoryDisposeHandle = 7;
inline constexpr int kMemoryNewClearBlock = 8;
inline constexpr int kMemoryFunctionCount = 9;
// The window functions' position of the host's main window.
inline constexpr int kWindowMainWindow = 1;
inline constexpr int kWindowFunctionCount = 2;
// The utility functions' position of the basic suite.
inline constexpr int kUtilityBasicSuite = 7;
inline constexpr int kUtilityFunctionCount = 8;
// The basic suite's positions.
inline constexpr int kBasicAcquireSuite = 0;
inline constexpr int kBasicReleaseSuite = 1;
inline constexpr int kBasicFunctionCount = 2;

using BlockPtr = char*;
using BlockHandle = char**;

// The typed forms of the functions at their positions.
using BlockSizeFunction = int32_t (*)(BlockPtr block);
using FreeBlockFunction = void (*)(BlockPtr block);
using NewHandleFunction = BlockHandle (*)(uint32_t size);
using DisposeHandleFunction = void (*)(BlockHandle handle);
using NewClearBlockFunction = BlockPtr (*)(uint32_t size);
using MainWindowFunction = void* (*)();
struct BasicSuite;
using BasicSuiteFunction = BasicSuite* (*)();
// 0 on success; the suite's function table through `suite`.
using AcquireSuiteFunction = int32_t (*)(const char* name, int32_t version, const void** suite);
using ReleaseSuiteFunction = int32_t (*)(const char* name, int32_t version);
// The time suite's position 0: the host's ticks per second; 0 on success.
using TicksPerSecondFunction = int32_t (*)(int64_t* ticksPerSecond);
inline constexpr const char* kTimeSuiteName = "Premiere Time Suite";
inline constexpr int32_t kTimeSuiteVersion = 1;

#pragma pack(push, 1)

struct MemoryFunctions {
  HostFunction fFunctions[kMemoryFunctionCount];
};

struct WindowFunctions {
  HostFunction fFunctions[kWindowFunctionCount];
};

struct UtilityFunctions {
  HostFunction fFunctions[kUtilityFunctionCount];
};

struct BasicSuite {
  HostFunction fFunctions[kBasicFunctionCount];
};

struct TimeSuite {
  HostFunction fFunctions[1];
};

struct SuitesRecord {
  int32_t fVersion;
  MemoryFunctions* fMemory;
  WindowFunctions* fWindow;
  void* fReserved20;
  UtilityFunctions* fUtility;
};

// What every selector of the capture, playback and export modules gets.
struct StandardParms {
  int32_t fInterfaceVersion;
  void* fCallbacks;
  SuitesRecord* fSuites;
};

// The transmit module's standard parameters: the plug-in's private
// settings block, which the host keeps in its project, and the plug-in's
// private pointer.
struct TransmitStandardParms {
  int32_t fInterfaceVersion;
  char* fSettings;
  int64_t fSettingsSize;
  void* fPluginPrivate;
  SuitesRecord* fSuites;
};

// The head of the device control module's record, up to its suites.
struct DeviceRecordHead {
  uint8_t fReserved0[80];
  SuitesRecord* fSuites;
};

#pragma pack(pop)

static_assert(offsetof(SuitesRecord, fMemory) == 4);
static_assert(offsetof(SuitesRecord, fWindow) == 12);
static_assert(offsetof(SuitesRecord, fUtility) == 28);
static_assert(offsetof(StandardParms, fInterfaceVersion) == 0);
static_assert(offsetof(StandardParms, fCallbacks) == 4);
static_assert(offsetof(StandardParms, fSuites) == 12);
static_assert(offsetof(TransmitStandardParms, fSettings) == 4);
static_assert(offsetof(TransmitStandardParms, fSettingsSize) == 12);
static_assert(offsetof(TransmitStandardParms, fPluginPrivate) == 20);
static_assert(offsetof(TransmitStandardParms, fSuites) == 28);
static_assert(offsetof(DeviceRecordHead, fSuites) == 80);
static_assert(sizeof(MemoryFunctions) == kMemoryFunctionCount * kFunctionPointerBytes);
static_assert(offsetof(MemoryFunctions, fFunctions[kMemoryNewClearBlock]) == 64);
static_assert(offsetof(UtilityFunctions, fFunctions[kUtilityBasicSuite]) == 56);
static_assert(offsetof(WindowFunctions, fFunctions[kWindowMainWindow]) == 8);
static_assert(offsetof(BasicSuite, fFunctions[kBasicReleaseSuite]) == 8);

// The function at a position, in its typed form.
template <typename F, typename Table>
F FunctionAt(const Table& table, int position) {
  return reinterpret_cast<F>(table.fFunctions[position]);
}

}  // namespace premiere_host
