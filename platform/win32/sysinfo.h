// The machine's processors, as GetSystemInfo and the processor-feature
// query answer them.
#pragma once

#include "platform/win32/types.h"

#define PROCESSOR_ARCHITECTURE_AMD64 9
#define PROCESSOR_AMD_X8664 8664

struct SYSTEM_INFO {
  union {
    DWORD dwOemId;
    struct {
      WORD wProcessorArchitecture;
      WORD wReserved;
    } s;
  } u;
  DWORD dwPageSize;
  LPVOID lpMinimumApplicationAddress;
  LPVOID lpMaximumApplicationAddress;
  DWORD_PTR dwActiveProcessorMask;
  DWORD dwNumberOfProcessors;
  DWORD dwProcessorType;
  DWORD dwAllocationGranularity;
  WORD wProcessorLevel;
  WORD wProcessorRevision;
};
typedef SYSTEM_INFO* LPSYSTEM_INFO;

// dwNumberOfProcessors is the count of processors this process may run on.
void GetSystemInfo(LPSYSTEM_INFO info);
void GetNativeSystemInfo(LPSYSTEM_INFO info);

// ---- the system's version ----

struct OSVERSIONINFOW {
  DWORD dwOSVersionInfoSize;
  DWORD dwMajorVersion;
  DWORD dwMinorVersion;
  DWORD dwBuildNumber;
  DWORD dwPlatformId;
  WCHAR szCSDVersion[128];
};
static_assert(sizeof(OSVERSIONINFOW) == 276);
typedef OSVERSIONINFOW* LPOSVERSIONINFOW;

struct OSVERSIONINFOEXW {
  DWORD dwOSVersionInfoSize;
  DWORD dwMajorVersion;
  DWORD dwMinorVersion;
  DWORD dwBuildNumber;
  DWORD dwPlatformId;
  WCHAR szCSDVersion[128];
  WORD wServicePackMajor;
  WORD wServicePackMinor;
  WORD wSuiteMask;
  BYTE wProductType;
  BYTE wReserved;
};
static_assert(sizeof(OSVERSIONINFOEXW) == 284);

#define VER_PLATFORM_WIN32_NT 2

// The version of the machine's system profile (platform::SetSystemVersion);
// the record's size must be that of OSVERSIONINFOW or OSVERSIONINFOEXW
// (ERROR_INVALID_PARAMETER otherwise). The extended fields are filled only
// for the extended record.
BOOL GetVersionExW(LPOSVERSIONINFOW info);
// "C:\Windows\System32": the units written without the terminator, or the
// units needed with it when `units` is too small.
UINT GetSystemDirectoryW(LPWSTR buffer, UINT units);

namespace platform {
// The system a machine's programs see; Windows 10 (10.0.19045) unless a
// test says otherwise.
struct SystemVersion {
  DWORD major = 10;
  DWORD minor = 0;
  DWORD build = 19045;
  WORD servicePackMajor = 0;
  WORD servicePackMinor = 0;
};
void SetSystemVersion(const SystemVersion& version);
SystemVersion GetSystemVersion();
}  // namespace platform
