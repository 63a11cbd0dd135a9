#include "consoles/smpte-console/Prefs.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "consoles/smpte-console/WinStream.h"
#include "platform/mfc/versionhelpers.h"
#include "platform/win32/files.h"
#include "platform/win32/shell.h"

namespace smpte_console {
namespace {
constexpr size_t kMaxName = 254;
constexpr uint32_t kNameBuffer = 255;
}  // namespace

bool Prefs::IsVistaOrLater() {
  OSVERSIONINFOEXW info{};
  info.dwOSVersionInfoSize = sizeof info;
  info.dwMajorVersion = 6;
  const ULONGLONG mask = VerSetConditionMask(0, VER_MAJORVERSION, VER_GREATER_EQUAL);
  return VerifyVersionInfoW(&info, VER_MAJORVERSION, mask) != FALSE;
}

Prefs::Prefs(const char* fileName, int32_t header1, int32_t header2)
    : fHeader1(header1), fHeader2(header2), fFileName(fileName ? fileName : "") {
  if (fFileName.size() > kMaxName) fFileName.resize(kMaxName);
  char16_t folder[MAX_PATH] = {};
  if (IsVistaOrLater()) {
    if (SHGetFolderPathW(nullptr, CSIDL_APPDATA | CSIDL_FLAG_CREATE, nullptr, SHGFP_TYPE_CURRENT, folder) != S_OK)
      folder[0] = 0;
  } else if (GetWindowsDirectoryW(folder, MAX_PATH) >= MAX_PATH) {
    folder[0] = 0;
  }
  fPath = std::u16string(folder) + u"\\";
  for (char c : fFileName) fPath.push_back(static_cast<unsigned char>(c));
  if (fPath.size() >= MAX_PATH) fPath.resize(MAX_PATH - 1);
}

bool Prefs::Read() {
  bool refused = false;
  try {
    WinStream stream(fPath, OPEN_ALWAYS);
    if (!stream.Open(CStream::kRead | CStream::kWrite)) return false;
    if (stream.Length() == 0) return false;
    char name[kNameBuffer + 1] = {};
    const uint32_t count = stream.ReadUntil(name, 0, kNameBuffer);
    // The name must be there whole, with its zero byte, exactly.
    if (count == 0 || count < fFileName.size() || std::strcmp(name, fFileName.c_str()) != 0) {
      refused = true;
    } else {
      stream.ReadLong();
      stream.ReadLong();
      ReadBody(stream);
      stream.Close();
      return true;
    }
  } catch (const StreamError&) {
    refused = true;
  }
  if (refused) KeepRefusedFile();
  return false;
}

// The next Write covers the file's first bytes with the defaults: what the
// user had there is copied aside first, and the console says so.
void Prefs::KeepRefusedFile() const {
  const std::u16string backup = BackupPath();
  std::string narrow;
  for (char16_t c : fPath) narrow.push_back(c < 0x80 ? static_cast<char>(c) : '?');
  if (CopyFileW(fPath.c_str(), backup.c_str(), FALSE))
    std::printf("%s is not a preferences file of this console; the defaults are used and the file is kept as %s.bak\n",
                narrow.c_str(), narrow.c_str());
  else
    std::printf("%s is not a preferences file of this console; the defaults are used (no copy of it could be kept)\n",
                narrow.c_str());
}

bool Prefs::Write() {
  const std::u16string temporary = fPath + u".new";
  try {
    // A longer old file keeps its tail beyond the new bytes.
    if (GetFileAttributesW(fPath.c_str()) != INVALID_FILE_ATTRIBUTES && !CopyFileW(fPath.c_str(), temporary.c_str(), FALSE))
      return false;
    {
      WinStream stream(temporary, OPEN_ALWAYS);
      if (!stream.Open(CStream::kRead | CStream::kWrite)) return false;
      stream.WriteString(fFileName.c_str());
      stream.WriteLong(fHeader1);
      stream.WriteLong(fHeader2);
      WriteBody(stream);
      stream.Close();
    }
    if (!MoveFileExW(temporary.c_str(), fPath.c_str(), MOVEFILE_REPLACE_EXISTING)) {
      DeleteFileW(temporary.c_str());
      return false;
    }
    return true;
  } catch (const StreamError&) {
    DeleteFileW(temporary.c_str());
    return false;
  }
}

}  // namespace smpte_console
