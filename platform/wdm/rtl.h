// Run-time library of the kernel: counted strings, the safe string
// formatters, memory helpers, GUID text, the system version and status
// conversion.
#pragma once

#include <cstdarg>
#include <cstring>

#include "platform/wdm/ntdef.h"

void RtlInitUnicodeString(PUNICODE_STRING destination, PCWSTR source);
void RtlInitAnsiString(PANSI_STRING destination, PCSTR source);
void RtlInitString(PSTRING destination, PCSTR source);
// Copies as much as fits in the destination's maximum length.
void RtlCopyUnicodeString(PUNICODE_STRING destination, PCUNICODE_STRING source);
NTSTATUS RtlAppendUnicodeToString(PUNICODE_STRING destination, PCWSTR source);
NTSTATUS RtlAppendUnicodeStringToString(PUNICODE_STRING destination, PCUNICODE_STRING source);
LONG RtlCompareUnicodeString(PCUNICODE_STRING a, PCUNICODE_STRING b, BOOLEAN caseInsensitive);
BOOLEAN RtlEqualUnicodeString(PCUNICODE_STRING a, PCUNICODE_STRING b, BOOLEAN caseInsensitive);
BOOLEAN RtlPrefixUnicodeString(PCUNICODE_STRING prefix, PCUNICODE_STRING text, BOOLEAN caseInsensitive);
WCHAR RtlUpcaseUnicodeChar(WCHAR c);
NTSTATUS RtlUpcaseUnicodeString(PUNICODE_STRING destination, PCUNICODE_STRING source, BOOLEAN allocate);
// allocate: the destination buffer comes from pool; free it with the
// matching RtlFree*String.
NTSTATUS RtlUnicodeStringToAnsiString(PANSI_STRING destination, PCUNICODE_STRING source, BOOLEAN allocate);
NTSTATUS RtlAnsiStringToUnicodeString(PUNICODE_STRING destination, PCANSI_STRING source, BOOLEAN allocate);
void RtlFreeUnicodeString(PUNICODE_STRING text);
void RtlFreeAnsiString(PANSI_STRING text);
NTSTATUS RtlIntegerToUnicodeString(ULONG value, ULONG base, PUNICODE_STRING text);
NTSTATUS RtlUnicodeStringToInteger(PCUNICODE_STRING text, ULONG base, PULONG value);
// "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}", upper case, in pool.
NTSTATUS RtlStringFromGUID(REFGUID guid, PUNICODE_STRING text);
NTSTATUS RtlGUIDFromString(PCUNICODE_STRING text, GUID* guid);

// Safe string functions: sizes in bytes (Cb) or characters (Cch); the
// result is always terminated; STATUS_BUFFER_OVERFLOW when cut.
NTSTATUS RtlStringCbPrintfA(PSTR destination, size_t bytes, PCSTR format, ...);
NTSTATUS RtlStringCbPrintfW(PWSTR destination, size_t bytes, PCWSTR format, ...);
NTSTATUS RtlStringCchPrintfA(PSTR destination, size_t chars, PCSTR format, ...);
NTSTATUS RtlStringCchPrintfW(PWSTR destination, size_t chars, PCWSTR format, ...);
NTSTATUS RtlStringCbVPrintfA(PSTR destination, size_t bytes, PCSTR format, va_list args);
NTSTATUS RtlStringCbVPrintfW(PWSTR destination, size_t bytes, PCWSTR format, va_list args);
NTSTATUS RtlStringCbCopyA(PSTR destination, size_t bytes, PCSTR source);
NTSTATUS RtlStringCbCopyW(PWSTR destination, size_t bytes, PCWSTR source);
NTSTATUS RtlStringCchCopyW(PWSTR destination, size_t chars, PCWSTR source);
NTSTATUS RtlStringCbCatW(PWSTR destination, size_t bytes, PCWSTR source);
NTSTATUS RtlStringCchCatW(PWSTR destination, size_t chars, PCWSTR source);
NTSTATUS RtlStringCbLengthW(PCWSTR text, size_t maxBytes, size_t* bytes);
NTSTATUS RtlStringCchLengthW(PCWSTR text, size_t maxChars, size_t* chars);
NTSTATUS RtlStringCbLengthA(PCSTR text, size_t maxBytes, size_t* bytes);
NTSTATUS RtlUnicodeStringPrintf(PUNICODE_STRING destination, PCWSTR format, ...);
NTSTATUS RtlUnicodeStringCopy(PUNICODE_STRING destination, PCUNICODE_STRING source);
NTSTATUS RtlUnicodeStringCat(PUNICODE_STRING destination, PCUNICODE_STRING source);
NTSTATUS RtlUnicodeStringCatString(PUNICODE_STRING destination, PCWSTR source);

#define RtlZeroMemory(d, n) std::memset((d), 0, (n))
#define RtlFillMemory(d, n, v) std::memset((d), (v), (n))
#define RtlCopyMemory(d, s, n) std::memcpy((d), (s), (n))
#define RtlMoveMemory(d, s, n) std::memmove((d), (s), (n))
#define RtlEqualMemory(a, b, n) (std::memcmp((a), (b), (n)) == 0)
#define RtlSecureZeroMemory(d, n) std::memset((d), 0, (n))
// The number of leading bytes that match.
SIZE_T RtlCompareMemory(const VOID* a, const VOID* b, SIZE_T length);

struct RTL_OSVERSIONINFOW {
  ULONG dwOSVersionInfoSize;
  ULONG dwMajorVersion;
  ULONG dwMinorVersion;
  ULONG dwBuildNumber;
  ULONG dwPlatformId;
  WCHAR szCSDVersion[128];
};
typedef RTL_OSVERSIONINFOW* PRTL_OSVERSIONINFOW;
struct RTL_OSVERSIONINFOEXW {
  ULONG dwOSVersionInfoSize;
  ULONG dwMajorVersion;
  ULONG dwMinorVersion;
  ULONG dwBuildNumber;
  ULONG dwPlatformId;
  WCHAR szCSDVersion[128];
  USHORT wServicePackMajor;
  USHORT wServicePackMinor;
  USHORT wSuiteMask;
  UCHAR wProductType;
  UCHAR wReserved;
};
typedef RTL_OSVERSIONINFOEXW* PRTL_OSVERSIONINFOEXW;
#define VER_NT_WORKSTATION 0x0000001
#define VER_NT_DOMAIN_CONTROLLER 0x0000002
#define VER_NT_SERVER 0x0000003
#define VER_PLATFORM_WIN32_NT 2

// Fills the basic or, when the size says so, the extended record.
NTSTATUS RtlGetVersion(PRTL_OSVERSIONINFOW info);
// The Win32 error for a status (what DeviceIoControl reports).
ULONG RtlNtStatusToDosError(NTSTATUS status);

namespace platform::wdm {

// The system version the machine answers; the default is 10.0 build 19045,
// a workstation without service pack.
struct WindowsVersion {
  ULONG major = 10;
  ULONG minor = 0;
  ULONG build = 19045;
  USHORT servicePackMajor = 0;
  USHORT servicePackMinor = 0;
  UCHAR productType = VER_NT_WORKSTATION;
};
void SetWindowsVersion(const WindowsVersion& version);
WindowsVersion GetWindowsVersion();

}  // namespace platform::wdm
