#include "surface/SurfaceList.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "platform/mfc/versionhelpers.h"
#include "platform/win32/errors.h"
#include "platform/win32/registry.h"
#include "platform/winmm/mmsystem.h"

namespace {

constexpr char16_t kKeyPath[] =
    u"SOFTWARE\\Classes\\CLSID\\{659AF8A5-CB7E-11D7-A2F1-000A959C6214}\\DeviceSetup";
constexpr size_t kNameBytes = 128;

HKEY Root() { return SurfaceList::UsePerUserKey() ? HKEY_CURRENT_USER : HKEY_LOCAL_MACHINE; }

LPCWSTR W(const char16_t* text) { return reinterpret_cast<LPCWSTR>(text); }

bool EqualNoCase(const char* a, const char* b) {
  for (;; ++a, ++b) {
    const int x = (*a >= 'A' && *a <= 'Z') ? *a + 32 : static_cast<unsigned char>(*a);
    const int y = (*b >= 'A' && *b <= 'Z') ? *b + 32 : static_cast<unsigned char>(*b);
    if (x != y) return false;
    if (!x) return true;
  }
}

// A REG_SZ value (UTF-16) as 8-bit text into a zeroed buffer.
void ReadName(HKEY key, const char16_t* name, char (&out)[kNameBytes]) {
  std::memset(out, 0, sizeof(out));
  char16_t wide[kNameBytes] = {};
  DWORD size = sizeof(wide) - sizeof(char16_t);
  DWORD type = 0;
  if (RegQueryValueExW(key, W(name), nullptr, &type, reinterpret_cast<LPBYTE>(wide), &size) != ERROR_SUCCESS ||
      type != REG_SZ)
    return;
  for (size_t k = 0; k < kNameBytes - 1 && wide[k]; ++k) out[k] = wide[k] < 0x100 ? static_cast<char>(wide[k]) : '?';
}

DWORD ReadDword(HKEY key, const char16_t* name) {
  DWORD value = 0, size = sizeof(value), type = 0;
  if (RegQueryValueExW(key, W(name), nullptr, &type, reinterpret_cast<LPBYTE>(&value), &size) != ERROR_SUCCESS ||
      size != sizeof(value))
    return 0;
  return value;
}

void WriteDword(HKEY key, const char16_t* name, DWORD value) {
  RegSetValueExW(key, W(name), 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof(value));
}

// The name in a zeroed buffer of 128 bytes, stored as REG_SZ of that size
// (64 wide units here, the name, its zero and zero units up to the end).
void WriteName(HKEY key, const char16_t* name, const char* text) {
  char16_t wide[kNameBytes / 2] = {};
  for (size_t k = 0; k < kNameBytes / 2 - 1 && text[k]; ++k) wide[k] = static_cast<unsigned char>(text[k]);
  RegSetValueExW(key, W(name), 0, REG_SZ, reinterpret_cast<const BYTE*>(wide), sizeof(wide));
}

}  // namespace

namespace SurfaceList {

bool UsePerUserKey() {
  OSVERSIONINFOEXW info{};
  info.dwOSVersionInfoSize = sizeof(info);
  info.dwMajorVersion = 6;
  const ULONGLONG mask = VerSetConditionMask(0, VER_MAJORVERSION, VER_GREATER_EQUAL);
  return VerifyVersionInfoW(&info, VER_MAJORVERSION, mask) != FALSE;
}

bool MidiInName(uint32_t index, char* name, size_t size) {
  if (!name || size == 0 || index >= midiInGetNumDevs()) return false;
  MIDIINCAPSA caps{};
  if (midiInGetDevCapsA(index, &caps, sizeof(caps)) != MMSYSERR_NOERROR) return false;
  std::snprintf(name, size, "%s", caps.szPname);
  return true;
}

bool MidiOutName(uint32_t index, char* name, size_t size) {
  if (!name || size == 0 || index >= midiOutGetNumDevs()) return false;
  MIDIOUTCAPSA caps{};
  if (midiOutGetDevCapsA(index, &caps, sizeof(caps)) != MMSYSERR_NOERROR) return false;
  std::snprintf(name, size, "%s", caps.szPname);
  return true;
}

uint32_t FindMidiInByName(const char* name) {
  const uint16_t count = static_cast<uint16_t>(midiInGetNumDevs());
  for (uint32_t i = 0; i < count; ++i) {
    MIDIINCAPSA caps{};
    if (midiInGetDevCapsA(i, &caps, sizeof(caps)) == MMSYSERR_NOERROR && EqualNoCase(caps.szPname, name)) return i;
  }
  return kUnresolvedPort;
}

uint32_t FindMidiOutByName(const char* name) {
  const uint16_t count = static_cast<uint16_t>(midiOutGetNumDevs());
  for (uint32_t i = 0; i < count; ++i) {
    MIDIOUTCAPSA caps{};
    if (midiOutGetDevCapsA(i, &caps, sizeof(caps)) == MMSYSERR_NOERROR && EqualNoCase(caps.szPname, name)) return i;
  }
  return kUnresolvedPort;
}

std::vector<SurfaceEntry> ReadSurfaceList() {
  std::vector<SurfaceEntry> list;
  HKEY key = nullptr;
  if (RegOpenKeyExW(Root(), W(kKeyPath), 0, KEY_ALL_ACCESS, &key) != ERROR_SUCCESS) return list;
  for (DWORD index = 0;; ++index) {
    char16_t subName[129] = {};
    DWORD units = 129;
    if (RegEnumKeyExW(key, index, reinterpret_cast<LPWSTR>(subName), &units, nullptr, nullptr, nullptr, nullptr) !=
        ERROR_SUCCESS)
      break;
    HKEY sub = nullptr;
    if (RegOpenKeyExW(key, W(subName), 0, KEY_ALL_ACCESS, &sub) != ERROR_SUCCESS) continue;
    char name[kNameBytes];
    SurfaceEntry entry{};
    ReadName(sub, u"kMidiInStr", name);
    entry.fMidiIn = FindMidiInByName(name);
    ReadName(sub, u"kMidiOutStr", name);
    entry.fMidiOut = FindMidiOutByName(name);
    entry.fType = ReadDword(sub, u"kDevType");
    entry.fGroupID = ReadDword(sub, u"kGroupID");
    entry.fGroupPos = ReadDword(sub, u"kGroupPos");
    RegCloseKey(sub);
    if (entry.fMidiIn != kUnresolvedPort && entry.fMidiOut != kUnresolvedPort) list.push_back(entry);
  }
  RegCloseKey(key);
  return list;
}

bool TakeChangePending() {
  HKEY key = nullptr;
  if (RegOpenKeyExW(Root(), W(kKeyPath), 0, KEY_ALL_ACCESS, &key) != ERROR_SUCCESS) return false;
  const DWORD pending = ReadDword(key, u"kChangePending");
  if (pending != 0) WriteDword(key, u"kChangePending", 0);
  RegCloseKey(key);
  return pending != 0;
}

void DeleteSurfaceKeys() {
  HKEY key = nullptr;
  if (RegOpenKeyExW(Root(), W(kKeyPath), 0, KEY_ALL_ACCESS, &key) != ERROR_SUCCESS) return;
  for (;;) {
    char16_t subName[129] = {};
    DWORD units = 129;
    if (RegEnumKeyExW(key, 0, reinterpret_cast<LPWSTR>(subName), &units, nullptr, nullptr, nullptr, nullptr) !=
        ERROR_SUCCESS)
      break;
    if (RegDeleteTreeW(key, W(subName)) != ERROR_SUCCESS) break;  // never loop on a key that stays
  }
  RegCloseKey(key);
}

void WriteSurfaceList(const std::vector<SurfaceEntry>& list) {
  DeleteSurfaceKeys();
  HKEY key = nullptr;
  if (RegCreateKeyExW(Root(), W(kKeyPath), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr, &key,
                      nullptr) != ERROR_SUCCESS)
    return;
  for (size_t i = 0; i < list.size(); ++i) {
    const SurfaceEntry& entry = list[i];
    if (entry.fMidiIn == kUnresolvedPort || entry.fMidiOut == kUnresolvedPort) continue;
    const std::string subName = "Surface" + std::to_string(i);
    const std::u16string wide(subName.begin(), subName.end());
    HKEY sub = nullptr;
    if (RegCreateKeyExW(key, W(wide.c_str()), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr, &sub,
                        nullptr) != ERROR_SUCCESS)
      continue;
    char name[kNameBytes] = {};
    MidiInName(entry.fMidiIn, name, sizeof(name));
    WriteName(sub, u"kMidiInStr", name);
    std::memset(name, 0, sizeof(name));
    MidiOutName(entry.fMidiOut, name, sizeof(name));
    WriteName(sub, u"kMidiOutStr", name);
    WriteDword(sub, u"kDevType", entry.fType);
    WriteDword(sub, u"kGroupID", entry.fGroupID);
    WriteDword(sub, u"kGroupPos", entry.fGroupPos);
    RegCloseKey(sub);
  }
  WriteDword(key, u"kChangePending", 1);
  RegFlushKey(key);
  RegCloseKey(key);
}

}  // namespace SurfaceList
