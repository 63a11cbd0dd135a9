// Counted strings, safe string formatting, GUID text, the system version
// and status conversion.
#include "platform/wdm/rtl.h"

#include <cstdio>
#include <mutex>

#include "Internal.h"
#include "KernelFormat.h"
#include "platform/wdm/pool.h"
#include "platform/win32/errors.h"

namespace platform::wdm {

std::u16string ToU16(std::string_view s) {
  std::u16string out;
  for (size_t i = 0; i < s.size();) {
    auto c = static_cast<unsigned char>(s[i]);
    uint32_t cp;
    size_t n;
    if (c < 0x80) {
      cp = c;
      n = 1;
    } else if ((c >> 5) == 6 && i + 1 < s.size()) {
      cp = ((c & 0x1F) << 6) | (s[i + 1] & 0x3F);
      n = 2;
    } else if ((c >> 4) == 14 && i + 2 < s.size()) {
      cp = ((c & 0x0F) << 12) | ((s[i + 1] & 0x3F) << 6) | (s[i + 2] & 0x3F);
      n = 3;
    } else if ((c >> 3) == 30 && i + 3 < s.size()) {
      cp = ((c & 0x07) << 18) | ((s[i + 1] & 0x3F) << 12) | ((s[i + 2] & 0x3F) << 6) | (s[i + 3] & 0x3F);
      n = 4;
    } else {
      cp = c;  // a byte that is no UTF-8 stands for itself
      n = 1;
    }
    i += n;
    if (cp >= 0x10000) {
      cp -= 0x10000;
      out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
    } else {
      out.push_back(static_cast<char16_t>(cp));
    }
  }
  return out;
}


std::u16string Upcase(std::u16string_view text) {
  std::u16string out(text);
  for (auto& c : out) c = RtlUpcaseUnicodeChar(c);
  return out;
}

std::u16string FromUnicodeString(PCUNICODE_STRING s) {
  if (!s || !s->Buffer) return {};
  return std::u16string(s->Buffer, s->Length / sizeof(WCHAR));
}

NTSTATUS AllocateUnicodeString(PUNICODE_STRING out, std::u16string_view text) {
  size_t bytes = (text.size() + 1) * sizeof(WCHAR);
  if (bytes > 0xFFFF) return STATUS_INVALID_PARAMETER;
  auto* buffer = static_cast<PWSTR>(ExAllocatePoolWithTag(NonPagedPool, bytes, ZarnPoolTag("Strg")));
  if (!buffer) return STATUS_INSUFFICIENT_RESOURCES;
  std::copy(text.begin(), text.end(), buffer);
  buffer[text.size()] = 0;
  out->Buffer = buffer;
  out->Length = static_cast<USHORT>(text.size() * sizeof(WCHAR));
  out->MaximumLength = static_cast<USHORT>(bytes);
  return STATUS_SUCCESS;
}

namespace {

std::mutex gVersionLock;
WindowsVersion gVersion;

// Writes text into a buffer of `chars` units, terminated; overflow cuts.
template <class CharT>
NTSTATUS Store(CharT* destination, size_t chars, const std::basic_string<CharT>& text) {
  if (!destination || chars == 0 || chars > 0x7FFFFFFF) return STATUS_INVALID_PARAMETER;
  size_t n = text.size() < chars ? text.size() : chars - 1;
  std::copy(text.begin(), text.begin() + n, destination);
  destination[n] = 0;
  return n < text.size() ? STATUS_BUFFER_OVERFLOW : STATUS_SUCCESS;
}

size_t Length16(PCWSTR s, size_t max) {
  size_t n = 0;
  while (n < max && s[n]) ++n;
  return n;
}

NTSTATUS SetCounted(PUNICODE_STRING destination, const std::u16string& text) {
  size_t capacity = destination->MaximumLength / sizeof(WCHAR);
  size_t n = text.size() < capacity ? text.size() : capacity;
  std::copy(text.begin(), text.begin() + n, destination->Buffer);
  destination->Length = static_cast<USHORT>(n * sizeof(WCHAR));
  return n < text.size() ? STATUS_BUFFER_OVERFLOW : STATUS_SUCCESS;
}

}  // namespace

void SetWindowsVersion(const WindowsVersion& version) {
  std::lock_guard<std::mutex> lock(gVersionLock);
  gVersion = version;
}

WindowsVersion GetWindowsVersion() {
  std::lock_guard<std::mutex> lock(gVersionLock);
  return gVersion;
}

}  // namespace platform::wdm

using platform::wdm::FromUnicodeString;
using platform::wdm::ToU16;
using platform::wdm::ToUtf8;

void RtlInitUnicodeString(PUNICODE_STRING d, PCWSTR s) {
  size_t n = s ? platform::wdm::Length16(s, 0x7FFE) : 0;
  d->Buffer = const_cast<PWSTR>(s);
  d->Length = static_cast<USHORT>(n * sizeof(WCHAR));
  d->MaximumLength = s ? static_cast<USHORT>(d->Length + sizeof(WCHAR)) : 0;
}

void RtlInitAnsiString(PANSI_STRING d, PCSTR s) {
  size_t n = s ? std::strlen(s) : 0;
  if (n > 0xFFFE) n = 0xFFFE;
  d->Buffer = const_cast<PCHAR>(s);
  d->Length = static_cast<USHORT>(n);
  d->MaximumLength = s ? static_cast<USHORT>(n + 1) : 0;
}

void RtlInitString(PSTRING d, PCSTR s) { RtlInitAnsiString(d, s); }

void RtlCopyUnicodeString(PUNICODE_STRING d, PCUNICODE_STRING s) {
  if (!s) {
    d->Length = 0;
    return;
  }
  USHORT n = s->Length < d->MaximumLength ? s->Length : d->MaximumLength;
  std::memmove(d->Buffer, s->Buffer, n);
  d->Length = n;
  if (d->Length + sizeof(WCHAR) <= d->MaximumLength) d->Buffer[d->Length / sizeof(WCHAR)] = 0;
}

NTSTATUS RtlAppendUnicodeToString(PUNICODE_STRING d, PCWSTR s) {
  if (!s) return STATUS_SUCCESS;
  UNICODE_STRING source;
  RtlInitUnicodeString(&source, s);
  return RtlAppendUnicodeStringToString(d, &source);
}

NTSTATUS RtlAppendUnicodeStringToString(PUNICODE_STRING d, PCUNICODE_STRING s) {
  if (!s || s->Length == 0) return STATUS_SUCCESS;
  if (static_cast<size_t>(d->Length) + s->Length > d->MaximumLength) return STATUS_BUFFER_TOO_SMALL;
  std::memmove(reinterpret_cast<char*>(d->Buffer) + d->Length, s->Buffer, s->Length);
  d->Length = static_cast<USHORT>(d->Length + s->Length);
  if (d->Length + sizeof(WCHAR) <= d->MaximumLength) d->Buffer[d->Length / sizeof(WCHAR)] = 0;
  return STATUS_SUCCESS;
}

WCHAR RtlUpcaseUnicodeChar(WCHAR c) {
  if (c >= u'a' && c <= u'z') return static_cast<WCHAR>(c - 32);
  if ((c >= 0xE0 && c <= 0xFE && c != 0xF7)) return static_cast<WCHAR>(c - 32);
  return c;
}

LONG RtlCompareUnicodeString(PCUNICODE_STRING a, PCUNICODE_STRING b, BOOLEAN caseInsensitive) {
  size_t na = a->Length / 2, nb = b->Length / 2;
  for (size_t i = 0; i < na && i < nb; ++i) {
    WCHAR x = a->Buffer[i], y = b->Buffer[i];
    if (caseInsensitive) {
      x = RtlUpcaseUnicodeChar(x);
      y = RtlUpcaseUnicodeChar(y);
    }
    if (x != y) return static_cast<LONG>(x) - static_cast<LONG>(y);
  }
  return static_cast<LONG>(na) - static_cast<LONG>(nb);
}

BOOLEAN RtlEqualUnicodeString(PCUNICODE_STRING a, PCUNICODE_STRING b, BOOLEAN caseInsensitive) {
  return a->Length == b->Length && RtlCompareUnicodeString(a, b, caseInsensitive) == 0;
}

BOOLEAN RtlPrefixUnicodeString(PCUNICODE_STRING prefix, PCUNICODE_STRING text, BOOLEAN caseInsensitive) {
  if (prefix->Length > text->Length) return FALSE;
  UNICODE_STRING head{prefix->Length, prefix->Length, text->Buffer};
  return RtlCompareUnicodeString(prefix, &head, caseInsensitive) == 0;
}

NTSTATUS RtlUpcaseUnicodeString(PUNICODE_STRING d, PCUNICODE_STRING s, BOOLEAN allocate) {
  std::u16string text = platform::wdm::Upcase(FromUnicodeString(s));
  if (allocate) return platform::wdm::AllocateUnicodeString(d, text);
  if (text.size() * 2 > d->MaximumLength) return STATUS_BUFFER_OVERFLOW;
  return platform::wdm::SetCounted(d, text);
}

NTSTATUS RtlUnicodeStringToAnsiString(PANSI_STRING d, PCUNICODE_STRING s, BOOLEAN allocate) {
  std::string text = ToUtf8(FromUnicodeString(s));
  if (text.size() > 0xFFFE) return STATUS_INVALID_PARAMETER_2;
  if (allocate) {
    auto* buffer = static_cast<PCHAR>(ExAllocatePoolWithTag(NonPagedPool, text.size() + 1, ZarnPoolTag("Strg")));
    if (!buffer) return STATUS_NO_MEMORY;
    d->Buffer = buffer;
    d->MaximumLength = static_cast<USHORT>(text.size() + 1);
  } else if (text.size() + 1 > d->MaximumLength) {
    return STATUS_BUFFER_OVERFLOW;
  }
  std::memcpy(d->Buffer, text.data(), text.size());
  d->Buffer[text.size()] = 0;
  d->Length = static_cast<USHORT>(text.size());
  return STATUS_SUCCESS;
}

NTSTATUS RtlAnsiStringToUnicodeString(PUNICODE_STRING d, PCANSI_STRING s, BOOLEAN allocate) {
  std::u16string text = s && s->Buffer ? ToU16(std::string_view(s->Buffer, s->Length)) : std::u16string();
  if (allocate) return platform::wdm::AllocateUnicodeString(d, text);
  if ((text.size() + 1) * 2 > d->MaximumLength) return STATUS_BUFFER_OVERFLOW;
  platform::wdm::SetCounted(d, text);
  d->Buffer[text.size()] = 0;
  return STATUS_SUCCESS;
}

void RtlFreeUnicodeString(PUNICODE_STRING s) {
  if (s->Buffer) ExFreePool(s->Buffer);
  s->Buffer = nullptr;
  s->Length = s->MaximumLength = 0;
}

void RtlFreeAnsiString(PANSI_STRING s) {
  if (s->Buffer) ExFreePool(s->Buffer);
  s->Buffer = nullptr;
  s->Length = s->MaximumLength = 0;
}

NTSTATUS RtlIntegerToUnicodeString(ULONG value, ULONG base, PUNICODE_STRING s) {
  if (base == 0) base = 10;
  if (base != 2 && base != 8 && base != 10 && base != 16) return STATUS_INVALID_PARAMETER;
  std::u16string digits;
  do {
    ULONG d = value % base;
    digits.insert(digits.begin(), static_cast<char16_t>(d < 10 ? u'0' + d : u'A' + d - 10));
    value /= base;
  } while (value);
  if ((digits.size() + 1) * 2 > s->MaximumLength) return STATUS_BUFFER_OVERFLOW;
  platform::wdm::SetCounted(s, digits);
  s->Buffer[digits.size()] = 0;
  return STATUS_SUCCESS;
}

NTSTATUS RtlUnicodeStringToInteger(PCUNICODE_STRING s, ULONG base, PULONG value) {
  std::u16string text = FromUnicodeString(s);
  size_t i = 0;
  while (i < text.size() && (text[i] == u' ' || text[i] == u'\t')) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == u'-' || text[i] == u'+')) negative = text[i++] == u'-';
  if (base == 0) {
    base = 10;
    if (i + 1 < text.size() && text[i] == u'0') {
      char16_t p = text[i + 1];
      if (p == u'x' || p == u'X') base = 16;
      else if (p == u'o' || p == u'O') base = 8;
      else if (p == u'b' || p == u'B') base = 2;
      if (base != 10) i += 2;
    }
  } else if (base != 2 && base != 8 && base != 10 && base != 16) {
    return STATUS_INVALID_PARAMETER;
  }
  ULONG result = 0;
  for (; i < text.size(); ++i) {
    char16_t c = text[i];
    ULONG d;
    if (c >= u'0' && c <= u'9') d = c - u'0';
    else if (c >= u'a' && c <= u'f') d = c - u'a' + 10;
    else if (c >= u'A' && c <= u'F') d = c - u'A' + 10;
    else break;
    if (d >= base) break;
    result = result * base + d;
  }
  *value = negative ? static_cast<ULONG>(-static_cast<LONG>(result)) : result;
  return STATUS_SUCCESS;
}

NTSTATUS RtlStringFromGUID(REFGUID g, PUNICODE_STRING s) {
  char text[40];
  std::snprintf(text, sizeof text, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", g.Data1, g.Data2, g.Data3,
                g.Data4[0], g.Data4[1], g.Data4[2], g.Data4[3], g.Data4[4], g.Data4[5], g.Data4[6], g.Data4[7]);
  return platform::wdm::AllocateUnicodeString(s, ToU16(text));
}

NTSTATUS RtlGUIDFromString(PCUNICODE_STRING s, GUID* g) {
  std::string text = ToUtf8(FromUnicodeString(s));
  unsigned d1, d2, d3, b[8];
  int used = 0;
  if (text.size() != 38 ||
      std::sscanf(text.c_str(), "{%8x-%4x-%4x-%2x%2x-%2x%2x%2x%2x%2x%2x}%n", &d1, &d2, &d3, &b[0], &b[1], &b[2], &b[3],
                  &b[4], &b[5], &b[6], &b[7], &used) != 11 ||
      used != 38)
    return STATUS_INVALID_PARAMETER;
  g->Data1 = d1;
  g->Data2 = static_cast<uint16_t>(d2);
  g->Data3 = static_cast<uint16_t>(d3);
  for (int i = 0; i < 8; ++i) g->Data4[i] = static_cast<uint8_t>(b[i]);
  return STATUS_SUCCESS;
}

NTSTATUS RtlStringCbVPrintfA(PSTR d, size_t bytes, PCSTR format, va_list args) {
  return platform::wdm::Store(d, bytes, platform::wdm::FormatNarrow(format, args));
}
NTSTATUS RtlStringCbVPrintfW(PWSTR d, size_t bytes, PCWSTR format, va_list args) {
  return platform::wdm::Store(d, bytes / sizeof(WCHAR), platform::wdm::FormatWide(format, args));
}
NTSTATUS RtlStringCbPrintfA(PSTR d, size_t bytes, PCSTR format, ...) {
  va_list args;
  va_start(args, format);
  NTSTATUS s = RtlStringCbVPrintfA(d, bytes, format, args);
  va_end(args);
  return s;
}
NTSTATUS RtlStringCbPrintfW(PWSTR d, size_t bytes, PCWSTR format, ...) {
  va_list args;
  va_start(args, format);
  NTSTATUS s = RtlStringCbVPrintfW(d, bytes, format, args);
  va_end(args);
  return s;
}
NTSTATUS RtlStringCchPrintfA(PSTR d, size_t chars, PCSTR format, ...) {
  va_list args;
  va_start(args, format);
  NTSTATUS s = RtlStringCbVPrintfA(d, chars, format, args);
  va_end(args);
  return s;
}
NTSTATUS RtlStringCchPrintfW(PWSTR d, size_t chars, PCWSTR format, ...) {
  va_list args;
  va_start(args, format);
  NTSTATUS s = RtlStringCbVPrintfW(d, chars * sizeof(WCHAR), format, args);
  va_end(args);
  return s;
}
NTSTATUS RtlStringCbCopyA(PSTR d, size_t bytes, PCSTR s) { return platform::wdm::Store(d, bytes, std::string(s)); }
NTSTATUS RtlStringCbCopyW(PWSTR d, size_t bytes, PCWSTR s) {
  return platform::wdm::Store(d, bytes / sizeof(WCHAR), std::u16string(s));
}
NTSTATUS RtlStringCchCopyW(PWSTR d, size_t chars, PCWSTR s) {
  return platform::wdm::Store(d, chars, std::u16string(s));
}
NTSTATUS RtlStringCchCatW(PWSTR d, size_t chars, PCWSTR s) {
  if (!d || chars == 0) return STATUS_INVALID_PARAMETER;
  size_t n = platform::wdm::Length16(d, chars);
  if (n == chars) return STATUS_INVALID_PARAMETER;
  return platform::wdm::Store(d + n, chars - n, std::u16string(s));
}
NTSTATUS RtlStringCbCatW(PWSTR d, size_t bytes, PCWSTR s) { return RtlStringCchCatW(d, bytes / sizeof(WCHAR), s); }
NTSTATUS RtlStringCchLengthW(PCWSTR s, size_t maxChars, size_t* chars) {
  if (!s) return STATUS_INVALID_PARAMETER;
  size_t n = platform::wdm::Length16(s, maxChars);
  if (n == maxChars) return STATUS_INVALID_PARAMETER;
  if (chars) *chars = n;
  return STATUS_SUCCESS;
}
NTSTATUS RtlStringCbLengthW(PCWSTR s, size_t maxBytes, size_t* bytes) {
  size_t chars = 0;
  NTSTATUS status = RtlStringCchLengthW(s, maxBytes / sizeof(WCHAR), &chars);
  if (NT_SUCCESS(status) && bytes) *bytes = chars * sizeof(WCHAR);
  return status;
}
NTSTATUS RtlStringCbLengthA(PCSTR s, size_t maxBytes, size_t* bytes) {
  if (!s) return STATUS_INVALID_PARAMETER;
  size_t n = strnlen(s, maxBytes);
  if (n == maxBytes) return STATUS_INVALID_PARAMETER;
  if (bytes) *bytes = n;
  return STATUS_SUCCESS;
}
NTSTATUS RtlUnicodeStringPrintf(PUNICODE_STRING d, PCWSTR format, ...) {
  va_list args;
  va_start(args, format);
  std::u16string text = platform::wdm::FormatWide(format, args);
  va_end(args);
  return platform::wdm::SetCounted(d, text);
}
NTSTATUS RtlUnicodeStringCopy(PUNICODE_STRING d, PCUNICODE_STRING s) {
  return platform::wdm::SetCounted(d, FromUnicodeString(s));
}
NTSTATUS RtlUnicodeStringCat(PUNICODE_STRING d, PCUNICODE_STRING s) {
  return platform::wdm::SetCounted(d, FromUnicodeString(d) + FromUnicodeString(s));
}
NTSTATUS RtlUnicodeStringCatString(PUNICODE_STRING d, PCWSTR s) {
  return platform::wdm::SetCounted(d, FromUnicodeString(d) + std::u16string(s ? s : u""));
}

SIZE_T RtlCompareMemory(const VOID* a, const VOID* b, SIZE_T length) {
  auto* x = static_cast<const unsigned char*>(a);
  auto* y = static_cast<const unsigned char*>(b);
  SIZE_T i = 0;
  while (i < length && x[i] == y[i]) ++i;
  return i;
}

NTSTATUS RtlGetVersion(PRTL_OSVERSIONINFOW info) {
  if (!info) return STATUS_INVALID_PARAMETER;
  platform::wdm::WindowsVersion v = platform::wdm::GetWindowsVersion();
  bool extended = info->dwOSVersionInfoSize == sizeof(RTL_OSVERSIONINFOEXW);
  if (!extended && info->dwOSVersionInfoSize != sizeof(RTL_OSVERSIONINFOW)) return STATUS_INVALID_PARAMETER;
  info->dwMajorVersion = v.major;
  info->dwMinorVersion = v.minor;
  info->dwBuildNumber = v.build;
  info->dwPlatformId = VER_PLATFORM_WIN32_NT;
  std::memset(info->szCSDVersion, 0, sizeof info->szCSDVersion);
  if (v.servicePackMajor) {
    std::u16string sp = ToU16("Service Pack " + std::to_string(v.servicePackMajor));
    std::copy(sp.begin(), sp.end(), info->szCSDVersion);
  }
  if (extended) {
    auto* ex = reinterpret_cast<PRTL_OSVERSIONINFOEXW>(info);
    ex->wServicePackMajor = v.servicePackMajor;
    ex->wServicePackMinor = v.servicePackMinor;
    ex->wSuiteMask = 0;
    ex->wProductType = v.productType;
    ex->wReserved = 0;
  }
  return STATUS_SUCCESS;
}

ULONG RtlNtStatusToDosError(NTSTATUS status) {
  switch (static_cast<ULONG>(status)) {
    case 0:
      return ERROR_SUCCESS;
    case 0x00000103u:
      return ERROR_IO_PENDING;
    case 0x80000005u:
      return ERROR_MORE_DATA;
    case 0x80000011u:  // STATUS_DEVICE_BUSY
      return ERROR_BUSY;
    case 0xC0000001u:
      return ERROR_GEN_FAILURE;
    case 0xC0000002u:
      return ERROR_INVALID_FUNCTION;
    case 0xC0000005u:
      return ERROR_NOACCESS;
    case 0x80000002u:
      return ERROR_NOACCESS;
    case 0xC0000008u:
      return ERROR_INVALID_HANDLE;
    case 0xC000000Du:
    case 0xC00000EFu:
    case 0xC00000F0u:
    case 0xC00000F1u:
      return ERROR_INVALID_PARAMETER;
    case 0xC000000Eu:
    case 0xC00000C0u:
      return ERROR_FILE_NOT_FOUND;
    case 0xC0000010u:
      return ERROR_INVALID_FUNCTION;
    case 0xC0000017u:
    case 0xC000009Au:
      return ERROR_NOT_ENOUGH_MEMORY;
    case 0xC0000022u:
      return ERROR_ACCESS_DENIED;
    case 0xC0000023u:
      return ERROR_INSUFFICIENT_BUFFER;
    case 0xC0000034u:
      return ERROR_FILE_NOT_FOUND;
    case 0xC000003Au:
      return ERROR_PATH_NOT_FOUND;
    case 0xC0000033u:
      return ERROR_INVALID_NAME;
    case 0xC0000035u:
      return ERROR_ALREADY_EXISTS;
    case 0xC0000043u:
      return ERROR_SHARING_VIOLATION;
    case 0xC0000056u:
      return ERROR_ACCESS_DENIED;
    case 0xC00000A3u:
    case 0x80000010u:  // STATUS_DEVICE_OFF_LINE
      return ERROR_NOT_READY;
    case 0xC00000BBu:
      return ERROR_NOT_SUPPORTED;
    case 0xC0000120u:
      return ERROR_OPERATION_ABORTED;
    case 0xC000009Du:
    case 0xC00002B6u:
      return ERROR_DEVICE_NOT_CONNECTED;
    case 0xC0000102u:
      return ERROR_TIMEOUT;
    case 0x00000102u:
      return WAIT_TIMEOUT;
    case 0xC0000225u:
      return ERROR_NOT_FOUND;
    case 0xC0000185u:
      return 1117;  // ERROR_IO_DEVICE
    case 0xC0000184u:
      return 22;  // ERROR_BAD_COMMAND
    default:
      return ERROR_GEN_FAILURE;
  }
}
