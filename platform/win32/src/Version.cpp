#include "platform/win32/version.h"

#include <cstdio>
#include <cstring>
#include <strings.h>
#include <unistd.h>
#include <fstream>
#include <string>
#include <vector>

#include "platform/win32/errors.h"
#include "platform/win32/files.h"
#include "platform/win32/unicode.h"

namespace {

constexpr DWORD kNoRecord = 1813;  // ERROR_RESOURCE_TYPE_NOT_FOUND
constexpr char kMagic[4] = {'Z', 'V', 'R', '1'};
constexpr char kStringTable[] = "\\StringFileInfo\\040904E4\\";

// The record's file: the running program's own beside its host file, any
// other under its place on the machine.
std::string RecordFile(LPCSTR file) {
  if (!file) return {};
  char own[MAX_PATH] = {};
  GetModuleFileNameA(nullptr, own, MAX_PATH);
  if (strcasecmp(own, file) == 0) {
    char host[4096];
    const ssize_t n = readlink("/proc/self/exe", host, sizeof host - 1);
    if (n <= 0) return {};
    host[n] = 0;
    return std::string(host) + ".version";
  }
  const std::string host = platform::HostPathUtf8(file);
  return host.empty() ? host : host + ".version";
}

// The record as one block: magic, the fixed record, then "name\0value\0"
// pairs and a final zero.
bool BuildRecord(LPCSTR file, std::vector<char>* block) {
  std::ifstream in(RecordFile(file));
  if (!in) return false;
  VS_FIXEDFILEINFO fixed{};
  fixed.dwSignature = 0xFEEF04BD;
  fixed.dwStrucVersion = 0x00010000;
  std::string strings;
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const size_t equals = line.find('=');
    if (equals == std::string::npos || equals == 0) continue;
    const std::string name = line.substr(0, equals), value = line.substr(equals + 1);
    if (name == "FileVersion") {
      unsigned a = 0, b = 0, c = 0, d = 0;
      if (std::sscanf(value.c_str(), "%u.%u.%u.%u", &a, &b, &c, &d) >= 1) {
        fixed.dwFileVersionMS = fixed.dwProductVersionMS = (a & 0xFFFF) << 16 | (b & 0xFFFF);
        fixed.dwFileVersionLS = fixed.dwProductVersionLS = (c & 0xFFFF) << 16 | (d & 0xFFFF);
      }
    }
    strings += name;
    strings.push_back('\0');
    strings += value;
    strings.push_back('\0');
  }
  strings.push_back('\0');
  block->assign(kMagic, kMagic + 4);
  const char* raw = reinterpret_cast<const char*>(&fixed);
  block->insert(block->end(), raw, raw + sizeof fixed);
  block->insert(block->end(), strings.begin(), strings.end());
  return true;
}

}  // namespace

DWORD GetFileVersionInfoSizeA(LPCSTR file, LPDWORD handle) {
  if (handle) *handle = 0;
  std::vector<char> block;
  if (!BuildRecord(file, &block)) {
    SetLastError(kNoRecord);
    return 0;
  }
  return static_cast<DWORD>(block.size());
}

BOOL GetFileVersionInfoA(LPCSTR file, DWORD, DWORD size, LPVOID data) {
  std::vector<char> block;
  if (!data || !BuildRecord(file, &block)) {
    SetLastError(data ? kNoRecord : ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (size < block.size()) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return FALSE;
  }
  std::memcpy(data, block.data(), block.size());
  return TRUE;
}

BOOL VerQueryValueA(LPCVOID block, LPCSTR subBlock, LPVOID* buffer, UINT* length) {
  if (!block || !subBlock || !buffer || std::memcmp(block, kMagic, 4) != 0) return FALSE;
  const char* base = static_cast<const char*>(block);
  if (std::strcmp(subBlock, "\\") == 0) {
    *buffer = const_cast<char*>(base + 4);
    if (length) *length = sizeof(VS_FIXEDFILEINFO);
    return TRUE;
  }
  if (strncasecmp(subBlock, kStringTable, sizeof kStringTable - 1) != 0) return FALSE;
  const char* wanted = subBlock + sizeof kStringTable - 1;
  for (const char* p = base + 4 + sizeof(VS_FIXEDFILEINFO); *p;) {
    const char* value = p + std::strlen(p) + 1;
    if (strcasecmp(p, wanted) == 0) {
      *buffer = const_cast<char*>(value);
      if (length) *length = static_cast<UINT>(std::strlen(value) + 1);
      return TRUE;
    }
    p = value + std::strlen(value) + 1;
  }
  return FALSE;
}

// The wide forms: the path and the name in UTF-8 (a string entry's value
// stays the record's narrow text).
DWORD GetFileVersionInfoSizeW(LPCWSTR file, LPDWORD handle) {
  if (!file) {
    if (handle) *handle = 0;
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  return GetFileVersionInfoSizeA(platform::text::Utf16ToUtf8(reinterpret_cast<const char16_t*>(file)).c_str(), handle);
}

BOOL GetFileVersionInfoW(LPCWSTR file, DWORD handle, DWORD size, LPVOID data) {
  if (!file) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  return GetFileVersionInfoA(platform::text::Utf16ToUtf8(reinterpret_cast<const char16_t*>(file)).c_str(), handle,
                             size, data);
}

BOOL VerQueryValueW(LPCVOID block, LPCWSTR subBlock, LPVOID* buffer, UINT* length) {
  if (!subBlock) return FALSE;
  return VerQueryValueA(block, platform::text::Utf16ToUtf8(reinterpret_cast<const char16_t*>(subBlock)).c_str(),
                        buffer, length);
}
