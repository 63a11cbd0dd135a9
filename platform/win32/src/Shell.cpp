// Known folders, directory trees and environment strings.
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>

#include "platform/win32/errors.h"
#include "platform/win32/files.h"
#include "platform/win32/shell.h"
#include "platform/win32/src/PathResolver.h"
#include "platform/win32/unicode.h"

namespace {

std::u16string UserName() {
  const char* env = std::getenv("ZARN_USER");
  std::u16string name = env && *env ? platform::text::Utf8ToUtf16(env) : std::u16string(u"User");
  for (char16_t c : name)
    if (c < 0x20 || std::u16string_view(u"\\/:*?\"<>|").find(c) != std::u16string_view::npos) return u"User";
  return name;
}

// The Windows path of a known folder; empty for one the machine lacks.
std::u16string KnownFolder(int folder) {
  std::u16string profile = u"C:\\Users\\" + UserName();
  switch (folder) {
    case CSIDL_LOCAL_APPDATA: return profile + u"\\AppData\\Local";
    case CSIDL_APPDATA: return profile + u"\\AppData\\Roaming";
    case CSIDL_PERSONAL: return profile + u"\\Documents";
    case CSIDL_COMMON_APPDATA: return u"C:\\ProgramData";
    case CSIDL_PROGRAM_FILES: return u"C:\\Program Files";
    case CSIDL_PROGRAM_FILESX86: return u"C:\\Program Files (x86)";
    case CSIDL_WINDOWS: return u"C:\\Windows";
    case CSIDL_SYSTEM: return u"C:\\Windows\\System32";
    default: return {};
  }
}

bool IsAbsoluteWindowsPath(std::u16string_view p) {
  auto sep = [](char16_t c) { return c == u'\\' || c == u'/'; };
  if (p.size() >= 3 && ((p[0] | 0x20) >= u'a' && (p[0] | 0x20) <= u'z') && p[1] == u':' && sep(p[2])) return true;
  return p.size() >= 3 && sep(p[0]) && sep(p[1]);  // UNC and "\\?\"
}

}  // namespace

HRESULT SHGetFolderPathW(HANDLE, int folder, HANDLE, DWORD, LPWSTR path) {
  if (!path) return E_INVALIDARG;
  path[0] = 0;
  std::u16string windowsPath = KnownFolder(folder & 0xFF);
  if (windowsPath.empty()) return E_INVALIDARG;
  if (windowsPath.size() >= MAX_PATH) return HRESULT_FROM_WIN32(ERROR_FILENAME_EXCED_RANGE);
  // The known folders exist on every machine, as on an installed system:
  // they are made on first ask, with or without CSIDL_FLAG_CREATE.
  int made = SHCreateDirectoryExW(nullptr, windowsPath.c_str(), nullptr);
  if (made != ERROR_SUCCESS && made != ERROR_ALREADY_EXISTS) return HRESULT_FROM_WIN32(made);
  std::copy(windowsPath.begin(), windowsPath.end(), path);
  path[windowsPath.size()] = 0;
  return S_OK;
}

int SHCreateDirectoryExW(HANDLE, LPCWSTR path, const SECURITY_ATTRIBUTES*) {
  auto answer = [](int result) {
    SetLastError(static_cast<DWORD>(result));
    return result;
  };
  if (!path || !IsAbsoluteWindowsPath(path)) return answer(ERROR_BAD_PATHNAME);
  platform::ResolvedPath r = platform::ResolveWindowsPath(path);
  if (r.isDevice) return answer(ERROR_BAD_PATHNAME);
  if (r.error != ERROR_SUCCESS) return answer(static_cast<int>(r.error));
  struct stat st;
  if (stat(r.host.c_str(), &st) == 0) return answer(S_ISDIR(st.st_mode) ? ERROR_ALREADY_EXISTS : ERROR_FILE_EXISTS);
  // Make each missing folder from the drive or share root down.
  for (size_t at = r.host.find('/', r.baseLength); ; at = r.host.find('/', at + 1)) {
    std::string prefix = at == std::string::npos ? r.host : r.host.substr(0, at);
    if (prefix.size() > r.baseLength) {
      if (stat(prefix.c_str(), &st) == 0) {
        if (!S_ISDIR(st.st_mode)) return answer(ERROR_PATH_NOT_FOUND);
      } else if (mkdir(prefix.c_str(), 0777) != 0 && errno != EEXIST) {
        return answer(errno == ENOSPC ? ERROR_DISK_FULL : errno == EACCES ? ERROR_ACCESS_DENIED : ERROR_PATH_NOT_FOUND);
      }
    }
    if (at == std::string::npos) break;
  }
  return answer(ERROR_SUCCESS);
}

DWORD ExpandEnvironmentStringsW(LPCWSTR source, LPWSTR out, DWORD outUnits) {
  if (!source) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  auto lookup = [](std::u16string_view name, std::u16string* value) {
    std::string narrow = platform::text::Utf16ToUtf8(name);
    if (const char* env = std::getenv(narrow.c_str())) {
      *value = platform::text::Utf8ToUtf16(env);
      return true;
    }
    using platform::text::EqualsNoCase;
    std::u16string profile = u"C:\\Users\\" + UserName();
    struct Known {
      const char16_t* name;
      std::u16string value;
    } known[] = {
        {u"SystemRoot", u"C:\\Windows"},
        {u"windir", u"C:\\Windows"},
        {u"SystemDrive", u"C:"},
        {u"ProgramFiles", u"C:\\Program Files"},
        {u"ProgramFiles(x86)", u"C:\\Program Files (x86)"},
        {u"ProgramData", u"C:\\ProgramData"},
        {u"ALLUSERSPROFILE", u"C:\\ProgramData"},
        {u"USERPROFILE", profile},
        {u"APPDATA", profile + u"\\AppData\\Roaming"},
        {u"LOCALAPPDATA", profile + u"\\AppData\\Local"},
        {u"USERNAME", UserName()},
    };
    for (auto& k : known) {
      if (EqualsNoCase(name, k.name)) {
        *value = k.value;
        return true;
      }
    }
    return false;
  };
  std::u16string text(source);
  std::u16string result;
  for (size_t i = 0; i < text.size();) {
    size_t close = text[i] == u'%' ? text.find(u'%', i + 1) : std::u16string::npos;
    std::u16string value;
    if (close != std::u16string::npos && close > i + 1 && lookup(std::u16string_view(text).substr(i + 1, close - i - 1), &value)) {
      result += value;
      i = close + 1;
    } else {
      result += text[i++];
    }
  }
  DWORD needed = static_cast<DWORD>(result.size() + 1);
  if (out && outUnits >= needed) {
    std::copy(result.begin(), result.end(), out);
    out[result.size()] = 0;
  }
  return needed;
}

UINT GetWindowsDirectoryW(LPWSTR buffer, UINT units) {
  const std::u16string folder = KnownFolder(CSIDL_WINDOWS);
  // There on every machine, as on an installed system.
  SHCreateDirectoryExW(nullptr, folder.c_str(), nullptr);
  if (!buffer || units <= folder.size()) return static_cast<UINT>(folder.size() + 1);
  std::copy(folder.begin(), folder.end(), buffer);
  buffer[folder.size()] = 0;
  return static_cast<UINT>(folder.size());
}
