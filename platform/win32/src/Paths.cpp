// Windows paths on the host: drive X: is <root>/drive_x, \\server\share is
// <root>/unc/server/share. Components are looked up case-insensitively, as
// Windows does: an existing entry whose name differs only in case is used.
// Relative paths and rooted paths without a drive ("\Data") are taken from
// the root of drive C:, the machine's only current directory.
#include <dirent.h>
#include <sys/stat.h>

#include <vector>

#include "platform/win32/errors.h"
#include "platform/win32/files.h"
#include "platform/win32/machine_root.h"
#include "platform/win32/src/PathResolver.h"
#include "platform/win32/unicode.h"

namespace platform {

namespace {

constexpr size_t kHostNameMax = 255;

bool IsLetter(char16_t c) { return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z'); }

bool IsForbidden(char16_t c) {
  return c < 0x20 || c == u'<' || c == u'>' || c == u':' || c == u'"' || c == u'|' || c == u'?' || c == u'*';
}

bool IsDirectory(const std::string& host) {
  struct stat st;
  return stat(host.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool Exists(const std::string& host) {
  struct stat st;
  return lstat(host.c_str(), &st) == 0;
}

// The entry of `folder` that names `name` case-insensitively: the exact name
// when it exists, else the first entry whose folded name matches; empty
// when there is none.
std::string FindEntry(const std::string& folder, const std::string& name, std::u16string_view wideName) {
  if (Exists(folder + "/" + name)) return name;
  DIR* dir = opendir(folder.c_str());
  if (!dir) return {};
  std::string found;
  std::u16string folded = text::FoldCase(wideName);
  while (dirent* entry = readdir(dir)) {
    std::string_view entryName(entry->d_name);
    if (entryName == "." || entryName == "..") continue;
    if (entryName.size() > name.size() * 3 + 3) continue;  // cannot match
    if (text::FoldCase(text::Utf8ToUtf16(entryName)) == folded) {
      found = entry->d_name;
      break;
    }
  }
  closedir(dir);
  return found;
}

std::vector<std::u16string_view> Split(std::u16string_view path) {
  std::vector<std::u16string_view> parts;
  size_t start = 0;
  while (start <= path.size()) {
    size_t end = path.find(u'\\', start);
    if (end == std::u16string_view::npos) end = path.size();
    parts.push_back(path.substr(start, end - start));
    start = end + 1;
  }
  return parts;
}

}  // namespace

FILETIME HostTimeToFileTime(long long seconds, long nanoseconds) {
  constexpr long long kEpochDelta = 116444736000000000LL;  // 1601 to 1970 in 100 ns
  long long value = seconds * 10000000LL + nanoseconds / 100 + kEpochDelta;
  if (value < 0) value = 0;
  FILETIME ft;
  ft.dwLowDateTime = static_cast<DWORD>(value);
  ft.dwHighDateTime = static_cast<DWORD>(static_cast<unsigned long long>(value) >> 32);
  return ft;
}

ResolvedPath ResolveWindowsPath(std::u16string_view input) {
  ResolvedPath r;
  if (input.empty()) {
    r.error = ERROR_PATH_NOT_FOUND;
    return r;
  }
  std::u16string path(input);
  for (auto& c : path)
    if (c == u'/') c = u'\\';

  bool literal = false;  // "\\?\": no trailing dot or blank stripping
  bool unc = false;
  std::u16string_view rest;
  char16_t drive = u'c';
  std::u16string_view p(path);
  auto hasDrive = [](std::u16string_view s) { return s.size() >= 2 && IsLetter(s[0]) && s[1] == u':'; };
  if (p.substr(0, 8) == u"\\\\?\\UNC\\" || p.substr(0, 8) == u"\\\\?\\unc\\") {
    unc = literal = true;
    rest = p.substr(8);
  } else if (p.substr(0, 4) == u"\\\\?\\") {
    literal = true;
    rest = p.substr(4);
    if (!hasDrive(rest)) {
      r.error = ERROR_INVALID_NAME;
      return r;
    }
  } else if (p.substr(0, 4) == u"\\\\.\\") {
    rest = p.substr(4);
    if (!hasDrive(rest) || (rest.size() > 2 && rest[2] != u'\\')) {
      r.isDevice = true;
      r.deviceName = std::u16string(rest);
      r.error = ERROR_FILE_NOT_FOUND;
      return r;
    }
  } else if (p.substr(0, 2) == u"\\\\") {
    unc = true;
    rest = p.substr(2);
  } else {
    rest = p;
  }

  std::string root = MachineRoot();
  std::vector<std::u16string_view> parts;
  if (unc) {
    parts = Split(rest);
    std::vector<std::u16string_view> nonEmpty;
    for (auto part : parts)
      if (!part.empty()) nonEmpty.push_back(part);
    if (nonEmpty.size() < 2 || parts[0].empty() || parts[1].empty()) {
      r.error = ERROR_BAD_NETPATH;
      return r;
    }
    std::string base = root + "/unc";
    for (int i = 0; i < 2; ++i) {
      std::string name = text::Utf16ToUtf8(parts[static_cast<size_t>(i)]);
      std::string found = IsDirectory(base) ? FindEntry(base, name, parts[static_cast<size_t>(i)]) : std::string();
      if (found.empty() || !IsDirectory(base + "/" + found)) {
        r.error = ERROR_BAD_NETPATH;
        return r;
      }
      base += "/" + found;
    }
    r.host = base;
    parts.erase(parts.begin(), parts.begin() + 2);
  } else {
    if (hasDrive(rest)) {
      drive = rest[0];
      rest = rest.substr(2);
    }
    drive = static_cast<char16_t>(drive | 0x20);
    r.host = root + "/drive_" + static_cast<char>(drive);
    if (!IsDirectory(r.host)) {
      r.error = ERROR_PATH_NOT_FOUND;
      return r;
    }
    parts = Split(rest);
  }
  r.baseLength = r.host.size();
  r.trailingSeparator = !parts.empty() && parts.back().empty() && parts.size() > 1;

  // Lexical clean-up: "." and ".." (never above the root), empty parts,
  // and trailing dots and blanks, which Windows drops.
  std::vector<std::u16string> names;
  for (auto part : parts) {
    std::u16string name(part);
    if (!literal)
      while (!name.empty() && (name.back() == u'.' || name.back() == u' ') && name != u"." && name != u"..")
        name.pop_back();
    if (name.empty() || name == u".") continue;
    if (name == u"..") {
      if (!names.empty()) names.pop_back();
      continue;
    }
    for (char16_t c : name) {
      if (IsForbidden(c) || c == u'\\') {
        r.error = ERROR_INVALID_NAME;
        return r;
      }
    }
    names.push_back(std::move(name));
  }

  r.isRoot = names.empty();
  r.parentExists = true;
  r.hostParent = r.host;
  bool present = true;  // the folder walked so far exists
  for (size_t i = 0; i < names.size(); ++i) {
    std::string name = text::Utf16ToUtf8(names[i]);
    if (name.size() > kHostNameMax) {
      r.error = ERROR_FILENAME_EXCED_RANGE;
      return r;
    }
    bool last = i + 1 == names.size();
    if (last) {
      r.hostParent = r.host;
      r.lastName = names[i];
      r.parentExists = present;
    }
    if (present) {
      std::string found = FindEntry(r.host, name, names[i]);
      if (!found.empty()) {
        r.host += "/" + found;
        if (!last && !IsDirectory(r.host)) present = false;
        continue;
      }
      present = false;
    }
    r.host += "/" + name;
  }
  return r;
}

std::string HostPath(std::u16string_view windowsPath) {
  ResolvedPath r = ResolveWindowsPath(windowsPath);
  return r.error == ERROR_SUCCESS ? r.host : std::string();
}

std::string HostPathUtf8(std::string_view windowsPathUtf8) { return HostPath(text::Utf8ToUtf16(windowsPathUtf8)); }

}  // namespace platform
