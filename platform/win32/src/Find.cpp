// Folder enumeration: FindFirstFileW / FindNextFileW / FindClose.
// The entries of a folder are read at FindFirstFileW and answered in the
// order NTFS answers them: "." and ".." first (a drive or share root has
// neither), then by upper-cased name.
#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <vector>

#include "platform/win32/errors.h"
#include "platform/win32/files.h"
#include "platform/win32/src/PathResolver.h"
#include "platform/win32/unicode.h"

namespace platform {

namespace {

class FindObject : public KernelObject {
 public:
  const char* TypeName() const override { return "Find"; }
  std::vector<WIN32_FIND_DATAW> fEntries;
  size_t fNext = 0;
};

// Windows wildcard match: '*' any run, '?' any one unit; case-insensitive.
bool Match(std::u16string_view pattern, std::u16string_view name) {
  size_t p = 0, n = 0, star = std::u16string_view::npos, mark = 0;
  while (n < name.size()) {
    if (p < pattern.size() && (pattern[p] == u'?' || text::FoldCase(pattern[p]) == text::FoldCase(name[n]))) {
      ++p, ++n;
    } else if (p < pattern.size() && pattern[p] == u'*') {
      star = p++;
      mark = n;
    } else if (star != std::u16string_view::npos) {
      p = star + 1;
      n = ++mark;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == u'*') ++p;
  return p == pattern.size();
}

bool Matches(std::u16string_view pattern, std::u16string_view name) {
  if (pattern == u"*" || pattern == u"*.*") return true;
  // "name." asks for names without an extension.
  if (pattern.size() > 1 && pattern.back() == u'.') {
    if (name.find(u'.') != std::u16string_view::npos && name != u"." && name != u"..") return false;
    return Match(pattern.substr(0, pattern.size() - 1), name);
  }
  return Match(pattern, name);
}

WIN32_FIND_DATAW EntryData(std::u16string_view name, const struct stat* st) {
  WIN32_FIND_DATAW data{};
  if (st) {
    if (S_ISDIR(st->st_mode))
      data.dwFileAttributes = FILE_ATTRIBUTE_DIRECTORY;
    else
      data.dwFileAttributes = FILE_ATTRIBUTE_ARCHIVE | ((st->st_mode & S_IWUSR) ? 0 : FILE_ATTRIBUTE_READONLY);
    data.ftCreationTime = HostTimeToFileTime(st->st_ctim.tv_sec, st->st_ctim.tv_nsec);
    data.ftLastAccessTime = HostTimeToFileTime(st->st_atim.tv_sec, st->st_atim.tv_nsec);
    data.ftLastWriteTime = HostTimeToFileTime(st->st_mtim.tv_sec, st->st_mtim.tv_nsec);
    if (!S_ISDIR(st->st_mode)) {
      data.nFileSizeHigh = static_cast<DWORD>(static_cast<uint64_t>(st->st_size) >> 32);
      data.nFileSizeLow = static_cast<DWORD>(st->st_size);
    }
  } else {
    data.dwFileAttributes = FILE_ATTRIBUTE_ARCHIVE;
  }
  size_t n = std::min<size_t>(name.size(), MAX_PATH - 1);
  std::copy(name.begin(), name.begin() + static_cast<long>(n), data.cFileName);
  data.cFileName[n] = 0;
  return data;
}

}  // namespace

}  // namespace platform

HANDLE FindFirstFileW(LPCWSTR pattern, LPWIN32_FIND_DATAW data) {
  if (!pattern || !data) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return INVALID_HANDLE_VALUE;
  }
  std::u16string path(pattern);
  for (auto& c : path)
    if (c == u'/') c = u'\\';
  size_t slash = path.rfind(u'\\');
  std::u16string folder = slash == std::u16string::npos ? std::u16string() : path.substr(0, slash + 1);
  std::u16string name = slash == std::u16string::npos ? path : path.substr(slash + 1);
  if (folder.empty() && name.size() >= 2 && name[1] == u':') {  // "C:*"
    folder = name.substr(0, 2) + u"\\";
    name = name.substr(2);
  }
  if (name.empty()) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return INVALID_HANDLE_VALUE;
  }
  platform::ResolvedPath r = platform::ResolveWindowsPath(folder.empty() ? std::u16string(u"C:\\") : folder);
  if (r.error != ERROR_SUCCESS) {
    SetLastError(r.isDevice ? ERROR_PATH_NOT_FOUND : r.error);
    return INVALID_HANDLE_VALUE;
  }
  DIR* dir = opendir(r.host.c_str());
  if (!dir) {
    SetLastError(ERROR_PATH_NOT_FOUND);
    return INVALID_HANDLE_VALUE;
  }
  auto find = std::make_shared<platform::FindObject>();
  std::vector<std::pair<std::u16string, WIN32_FIND_DATAW>> found;
  while (dirent* entry = readdir(dir)) {
    std::string hostName = entry->d_name;
    bool dot = hostName == "." || hostName == "..";
    if (dot && r.isRoot) continue;
    std::u16string wide = platform::text::Utf8ToUtf16(hostName);
    if (!platform::Matches(name, wide)) continue;
    struct stat st;
    bool ok = stat((r.host + "/" + hostName).c_str(), &st) == 0;
    WIN32_FIND_DATAW d = platform::EntryData(wide, ok ? &st : nullptr);
    std::u16string key = dot ? (hostName == "." ? std::u16string(u"\x01") : std::u16string(u"\x02"))
                             : platform::text::FoldCase(wide);
    found.emplace_back(std::move(key), d);
  }
  closedir(dir);
  if (found.empty()) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return INVALID_HANDLE_VALUE;
  }
  std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  for (auto& [key, d] : found) find->fEntries.push_back(d);
  *data = find->fEntries[0];
  find->fNext = 1;
  SetLastError(ERROR_SUCCESS);
  return platform::InsertHandle(find);
}

BOOL FindNextFileW(HANDLE handle, LPWIN32_FIND_DATAW data) {
  auto find = platform::LookupHandleAs<platform::FindObject>(handle);
  if (!find) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  if (!data) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (find->fNext >= find->fEntries.size()) {
    SetLastError(ERROR_NO_MORE_FILES);
    return FALSE;
  }
  *data = find->fEntries[find->fNext++];
  return TRUE;
}

BOOL FindClose(HANDLE handle) {
  if (!platform::LookupHandleAs<platform::FindObject>(handle)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  return CloseHandle(handle);
}
