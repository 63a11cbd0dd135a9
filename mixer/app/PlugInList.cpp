#include "mixer/app/PlugInList.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "platform/win32/errors.h"
#include "platform/win32/files.h"

namespace {

constexpr char16_t kListKey[] = u"SOFTWARE\\ZARN\\Quorla Control Surface";
// The registry texts' buffers: the class text and the module path.
constexpr DWORD kClassBytes = 256;
constexpr DWORD kPathBytes = 512;

// Reads a string value into a buffer of `bytes` bytes. The registry does
// not promise a terminating zero: a value that ends with its zero within the
// buffer is whole; one that fills the buffer without it is not read at all
// (it may have been cut), and a shorter one is ended in the buffer.
bool ReadText(HKEY key, const char16_t* name, char16_t* buffer, DWORD bytes) {
  DWORD type = 0;
  DWORD size = bytes;
  std::memset(buffer, 0, bytes);
  const LSTATUS status = RegQueryValueExW(key, reinterpret_cast<LPCWSTR>(name), nullptr, &type,
                                          reinterpret_cast<LPBYTE>(buffer), &size);
  if (status != ERROR_SUCCESS || (type != REG_SZ && type != REG_EXPAND_SZ)) return false;
  const DWORD units = bytes / sizeof(char16_t);
  const DWORD read = std::min<DWORD>(size, bytes) / sizeof(char16_t);
  if (read > 0 && buffer[read - 1] == 0) return true;
  if (read >= units) return false;
  buffer[read] = 0;
  return true;
}

std::u16string Lower(const char16_t* text) {
  std::u16string out;
  for (const char16_t* p = text; *p; ++p) out += (*p >= u'A' && *p <= u'Z') ? char16_t(*p - u'A' + u'a') : *p;
  return out;
}

}  // namespace

bool PlugInList::ServerExists(const char16_t* classText) {
  const std::u16string wanted = Lower(classText);
  HKEY classes = nullptr;
  if (RegOpenKeyExW(HKEY_CLASSES_ROOT, reinterpret_cast<LPCWSTR>(u"clsid"), 0, KEY_READ, &classes) != ERROR_SUCCESS)
    return false;
  bool exists = false;
  for (DWORD index = 0;; ++index) {
    char16_t name[256];
    DWORD units = 256;
    if (RegEnumKeyExW(classes, index, reinterpret_cast<LPWSTR>(name), &units, nullptr, nullptr, nullptr, nullptr) !=
        ERROR_SUCCESS)
      break;
    if (Lower(name) != wanted) continue;
    // The first equal name decides.
    const std::u16string serverKey = std::u16string(name) + u"\\InprocServer32";
    HKEY server = nullptr;
    if (RegOpenKeyExW(classes, reinterpret_cast<LPCWSTR>(serverKey.c_str()), 0, KEY_READ, &server) == ERROR_SUCCESS) {
      char16_t path[kPathBytes / sizeof(char16_t)];
      if (ReadText(server, u"", path, kPathBytes)) {
        const DWORD attributes = GetFileAttributesW(reinterpret_cast<LPCWSTR>(path));
        exists = attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
      }
      RegCloseKey(server);
    }
    break;
  }
  RegCloseKey(classes);
  return exists;
}

void PlugInList::CreatePlugIn(HKEY subKey) {
  char16_t text[kClassBytes / sizeof(char16_t)];
  if (!ReadText(subKey, u"clsid", text, kClassBytes)) return;
  if (!ServerExists(text)) return;
  CLSID clsid{};
  if (CLSIDFromString(reinterpret_cast<LPCOLESTR>(text), &clsid) != S_OK) return;
  for (const Entry& entry : fEntries)
    if (entry.fClass == clsid) return;  // listed twice: created once
  void* object = nullptr;
  // The class ID serves as the interface ID.
  if (CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, clsid, &object) != S_OK || !object) return;
  fEntries.push_back(Entry{clsid, static_cast<IUnknown*>(object)});
}

void PlugInList::Load() {
  if (!fInitialised) fInitialised = CoInitialize(nullptr) >= 0;
  HKEY list = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, reinterpret_cast<LPCWSTR>(kListKey), 0, KEY_READ, &list) != ERROR_SUCCESS)
    return;
  for (DWORD index = 0;; ++index) {
    char16_t name[129];
    DWORD units = 129;
    if (RegEnumKeyExW(list, index, reinterpret_cast<LPWSTR>(name), &units, nullptr, nullptr, nullptr, nullptr) !=
        ERROR_SUCCESS)
      break;
    HKEY subKey = nullptr;
    if (RegOpenKeyExW(list, reinterpret_cast<LPCWSTR>(name), 0, KEY_READ, &subKey) != ERROR_SUCCESS) continue;
    CreatePlugIn(subKey);
    RegCloseKey(subKey);
  }
  RegCloseKey(list);
}

void PlugInList::Unload() {
  for (Entry& entry : fEntries)
    if (entry.fObject) entry.fObject->Release();
  fEntries.clear();
  if (fInitialised) {
    CoUninitialize();
    fInitialised = false;
  }
}
