// Processor count and identification.
#include <cpuid.h>
#include <sched.h>
#include <unistd.h>

#include <atomic>
#include <cstring>

#include <algorithm>
#include <mutex>
#include <string>

#include "platform/win32/errors.h"
#include "platform/win32/intrin.h"
#include "platform/win32/sysinfo.h"

namespace {

std::atomic<unsigned> gClearedEcx{0};
std::atomic<unsigned> gClearedEdx{0};

DWORD ProcessorCount() {
  cpu_set_t set;
  if (sched_getaffinity(0, sizeof(set), &set) == 0) {
    int n = CPU_COUNT(&set);
    if (n > 0) return static_cast<DWORD>(n);
  }
  long n = sysconf(_SC_NPROCESSORS_ONLN);
  return n > 0 ? static_cast<DWORD>(n) : 1;
}

void HostCpuid(int info[4], int leaf, int subleaf) {
  unsigned a = 0, b = 0, c = 0, d = 0;
  // Leaves above the highest the processor has answer zeros, as they do
  // on Windows' intrinsic for the leaves the system asks.
  unsigned highest = __get_cpuid_max(static_cast<unsigned>(leaf) & 0x80000000u, nullptr);
  if (static_cast<unsigned>(leaf) <= highest) __cpuid_count(leaf, subleaf, a, b, c, d);
  info[0] = static_cast<int>(a);
  info[1] = static_cast<int>(b);
  info[2] = static_cast<int>(c);
  info[3] = static_cast<int>(d);
}

}  // namespace

void GetSystemInfo(LPSYSTEM_INFO info) {
  if (!info) return;
  std::memset(info, 0, sizeof(*info));
  info->u.s.wProcessorArchitecture = PROCESSOR_ARCHITECTURE_AMD64;
  info->dwPageSize = static_cast<DWORD>(sysconf(_SC_PAGESIZE));
  info->lpMinimumApplicationAddress = reinterpret_cast<LPVOID>(0x10000);
  info->lpMaximumApplicationAddress = reinterpret_cast<LPVOID>(0x7FFFFFFEFFFFull);
  info->dwNumberOfProcessors = ProcessorCount();
  info->dwActiveProcessorMask =
      info->dwNumberOfProcessors >= 64 ? ~DWORD_PTR{0} : (DWORD_PTR{1} << info->dwNumberOfProcessors) - 1;
  info->dwProcessorType = PROCESSOR_AMD_X8664;
  info->dwAllocationGranularity = 65536;
  int regs[4];
  HostCpuid(regs, 1, 0);
  info->wProcessorLevel = static_cast<WORD>((regs[0] >> 8) & 0xF);
  info->wProcessorRevision = static_cast<WORD>(regs[0] & 0xFFFF);
}

void GetNativeSystemInfo(LPSYSTEM_INFO info) { GetSystemInfo(info); }

void __cpuid(int info[4], int leaf) {
  HostCpuid(info, leaf, 0);
  if (leaf == 1) {
    info[2] &= ~static_cast<int>(gClearedEcx.load());
    info[3] &= ~static_cast<int>(gClearedEdx.load());
  }
}

namespace platform {
void ClearProcessorFeatures(unsigned leaf1Ecx, unsigned leaf1Edx) {
  gClearedEcx = leaf1Ecx;
  gClearedEdx = leaf1Edx;
}
}  // namespace platform

// ---- the system's version ----

namespace {

std::mutex gVersionLock;
platform::SystemVersion gVersion;

}  // namespace

namespace platform {

void SetSystemVersion(const SystemVersion& version) {
  std::lock_guard<std::mutex> lock(gVersionLock);
  gVersion = version;
}

SystemVersion GetSystemVersion() {
  std::lock_guard<std::mutex> lock(gVersionLock);
  return gVersion;
}

}  // namespace platform

BOOL GetVersionExW(LPOSVERSIONINFOW info) {
  if (!info || (info->dwOSVersionInfoSize != sizeof(OSVERSIONINFOW) &&
                info->dwOSVersionInfoSize != sizeof(OSVERSIONINFOEXW))) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  const platform::SystemVersion v = platform::GetSystemVersion();
  info->dwMajorVersion = v.major;
  info->dwMinorVersion = v.minor;
  info->dwBuildNumber = v.build;
  info->dwPlatformId = VER_PLATFORM_WIN32_NT;
  std::memset(info->szCSDVersion, 0, sizeof info->szCSDVersion);
  if (v.servicePackMajor) {
    const std::u16string text = u"Service Pack " + std::u16string(1, static_cast<char16_t>(u'0' + v.servicePackMajor % 10));
    std::copy(text.begin(), text.end(), info->szCSDVersion);
  }
  if (info->dwOSVersionInfoSize == sizeof(OSVERSIONINFOEXW)) {
    auto* ex = reinterpret_cast<OSVERSIONINFOEXW*>(info);
    ex->wServicePackMajor = v.servicePackMajor;
    ex->wServicePackMinor = v.servicePackMinor;
    ex->wSuiteMask = 0x100;  // single user
    ex->wProductType = 1;    // workstation
    ex->wReserved = 0;
  }
  return TRUE;
}

UINT GetSystemDirectoryW(LPWSTR buffer, UINT units) {
  static const std::u16string folder = u"C:\\Windows\\System32";
  if (!buffer || units <= folder.size()) return static_cast<UINT>(folder.size() + 1);
  std::copy(folder.begin(), folder.end(), buffer);
  buffer[folder.size()] = 0;
  return static_cast<UINT>(folder.size());
}
