#include "framework/core/FileSpecification.h"

#include <cstdint>

#include "platform/win32/errors.h"
#include "platform/win32/files.h"
#include "platform/win32/shell.h"

namespace Orvanta {

namespace {

constexpr char16_t kBackslash = u'\\';
constexpr std::u16string_view kLongPrefix = u"\\\\?\\";
constexpr std::u16string_view kLongUncPrefix = u"\\\\?\\UNC\\";
constexpr std::u16string_view kUncPrefix = u"\\\\";

bool StartsWith(const UString& text, std::u16string_view prefix) {
  return std::u16string_view(text.Units()).substr(0, prefix.size()) == prefix;
}

// A folder path starts with a backslash and has none at its end.
void NormaliseFolderPath(UString& folder) {
  if (!folder.IsEmpty() && folder[0] != kBackslash) folder.insert(0, UString(u"\\"));
  size_t end = folder.Length();
  while (end > 0 && folder[end - 1] == kBackslash) --end;
  folder.resize(end);
}

bool IsAsciiLetter(char16_t unit) { return (unit >= u'A' && unit <= u'Z') || (unit >= u'a' && unit <= u'z'); }

}  // namespace

FileSpecification::FileSpecification(const UString& source) {
  UString path = source;
  for (size_t i = 0; i < path.Length(); ++i)
    if (path[i] == u'/') path[i] = kBackslash;
  const size_t length = path.Length();

  // The volume, and where the folder path starts.
  size_t folderStart = 0;
  bool network = false;
  size_t volumeStart = 0;
  if (StartsWith(path, kLongUncPrefix)) {
    network = true;
    volumeStart = 8;
  } else if (StartsWith(path, kLongPrefix)) {
    volumeStart = 4;
  } else if (StartsWith(path, kUncPrefix)) {
    network = true;
    volumeStart = 2;
  }
  if (network) {
    // server\share: up to the backslash after the one behind the server.
    size_t serverEnd = path.Units().find(kBackslash, volumeStart);
    if (serverEnd == std::u16string::npos) {
      folderStart = volumeStart;
    } else {
      size_t shareEnd = path.Units().find(kBackslash, serverEnd + 1);
      if (shareEnd == std::u16string::npos) shareEnd = length;
      fVolume = path.Substring(volumeStart, shareEnd - volumeStart);
      fUNC = true;
      folderStart = shareEnd;
    }
  } else if (length >= volumeStart + 2 && path[volumeStart + 1] == u':' && IsAsciiLetter(path[volumeStart])) {
    char16_t letter = path[volumeStart];
    if (letter >= u'a') letter = static_cast<char16_t>(letter - u'a' + u'A');
    fVolume = UString(u"X:");
    fVolume[0] = letter;
    folderStart = volumeStart + 2;
  } else {
    folderStart = volumeStart;
  }

  // The name: the last component, a trailing backslash ignored.
  size_t nameStart = length;  // no name
  if (length > 0) {
    size_t e = length - 1;
    bool hasE = true;
    if (path[e] == kBackslash) {
      if (e == 0) hasE = false;
      else --e;
    }
    if (hasE) {
      size_t lastSlash = path.Units().rfind(kBackslash, e);
      size_t start = lastSlash == std::u16string::npos ? 0 : lastSlash + 1;
      if (start >= folderStart && start <= e) {
        fName = path.Substring(start, e + 1 - start);
        nameStart = start;
      }
    }
  }
  fFolderPath = path.Substring(folderStart, nameStart - folderStart);
  NormaliseFolderPath(fFolderPath);
}

FileSpecification::FileSpecification(const FileSpecification& folder, const UString& name)
    : fUNC(folder.fUNC), fVolume(folder.fVolume), fFolderPath(folder.fFolderPath), fName(name) {
  fFolderPath += kBackslash;
  fFolderPath += folder.fName;
  NormaliseFolderPath(fFolderPath);
}

bool FileSpecification::operator<(const FileSpecification& other) const {
  if (fUNC != other.fUNC) return fUNC;
  if (fVolume != other.fVolume) return fVolume < other.fVolume;
  if (fFolderPath != other.fFolderPath) return fFolderPath < other.fFolderPath;
  return fName < other.fName;
}

bool FileSpecification::operator==(const FileSpecification& other) const {
  return fUNC == other.fUNC && fVolume == other.fVolume && fFolderPath == other.fFolderPath && fName == other.fName;
}

bool FileSpecification::IsEmpty() const {
  return !fUNC && fVolume.IsEmpty() && fFolderPath.IsEmpty() && fName.IsEmpty();
}

UString FileSpecification::GetFolderPath() const {
  if (IsEmpty()) return UString();
  UString path(fUNC ? kLongUncPrefix : kLongPrefix);
  path += fVolume;
  path += fFolderPath;
  return path;
}

UString FileSpecification::GetPath() const {
  if (IsEmpty()) return UString();
  UString path = GetFolderPath();
  path += kBackslash;
  path += fName;
  return path;
}

UString FileSpecification::GetPlainPath() const {
  if (IsEmpty()) return UString();
  UString path(fUNC ? kUncPrefix : std::u16string_view());
  path += fVolume;
  path += fFolderPath;
  path += kBackslash;
  path += fName;
  return path;
}

std::string FileSpecification::GetNarrowPath() const { return GetPlainPath().ToUTF8(); }

bool FileSpecification::Exists() const {
  if (IsEmpty()) return false;
  return GetFileAttributesW(GetPath().CStr()) != INVALID_FILE_ATTRIBUTES;
}

bool FileSpecification::IsFolder() const {
  if (IsEmpty()) return false;
  DWORD attributes = GetFileAttributesW(GetPath().CStr());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

FileSpecification FileSpecification::GetParentFolder() const { return FileSpecification(GetFolderPath()); }

FileSpecification FileSpecification::CopyTo(const FileSpecification& destinationFolder) const {
  if (IsEmpty() || destinationFolder.IsEmpty()) return FileSpecification();
  FileSpecification copy(destinationFolder, fName);
  if (!CopyFileW(GetPath().CStr(), copy.GetPath().CStr(), FALSE) || !copy.Exists()) return FileSpecification();
  return copy;
}

FileSpecification FileSpecification::GetChildFolder(const UString& name) const {
  UString childPath = GetPath();
  childPath += kBackslash;
  childPath += name;
  FileSpecification child(childPath);
  if (!name.IsEmpty()) {
    int result = SHCreateDirectoryExW(nullptr, child.GetPath().CStr(), nullptr);
    if (result != ERROR_SUCCESS && result != ERROR_FILE_EXISTS && result != ERROR_ALREADY_EXISTS)
      throw static_cast<uint32_t>(result);
  }
  return child;
}

bool FileSpecification::ListFolder(std::vector<FileSpecification>& files,
                                   std::vector<FileSpecification>& folders) const {
  files.clear();
  folders.clear();
  if (IsEmpty()) return false;
  const UString base = GetPath() + UString(u"\\");
  WIN32_FIND_DATAW entry{};
  HANDLE find = FindFirstFileW((base + UString(u"*")).CStr(), &entry);
  if (find == INVALID_HANDLE_VALUE) return false;
  auto take = [&](const WIN32_FIND_DATAW& found) {
    // cFileName is NUL-terminated within its MAX_PATH units.
    size_t length = 0;
    while (length < MAX_PATH && found.cFileName[length] != 0) ++length;
    UString name(found.cFileName, length);
    if (name == UString(u".") || name == UString(u"..")) return;
    FileSpecification item(base + name);
    if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) folders.push_back(item);
    else files.push_back(item);
  };
  DWORD error = ERROR_SUCCESS;
  for (;;) {
    take(entry);
    if (!FindNextFileW(find, &entry)) {
      error = GetLastError();
      break;
    }
  }
  FindClose(find);
  return error == ERROR_NO_MORE_FILES;
}

FileSpecification FileSpecification::LocalAppDataFolder() {
  UString path = GetLocalAppDataPath();
  if (path.IsEmpty()) return FileSpecification();
  return FileSpecification(path);
}

UString GetLocalAppDataPath() {
  WCHAR path[MAX_PATH + 1] = {};
  HRESULT result = SHGetFolderPathW(nullptr, CSIDL_LOCAL_APPDATA | CSIDL_FLAG_CREATE, nullptr, SHGFP_TYPE_CURRENT, path);
  if (FAILED(result)) return UString();
  path[MAX_PATH] = 0;
  return UString(path);
}

}  // namespace Orvanta
