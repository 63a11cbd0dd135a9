#include "asio/consolemessage/InterAppMsgApi.h"

#include <cstdio>

#include "platform/win32/clock.h"
#include "platform/win32/errors.h"
#include "platform/win32/files.h"
#include "platform/win32/handles.h"
#include "platform/win32/processes.h"
#include "platform/win32/shell.h"
#include "platform/win32/sync.h"
#include "platform/win32/unicode.h"

namespace InterAppMsgApi {

namespace {

// Between two looks for the console's mutex.
constexpr DWORD kPollMs = 10;

std::u16string ProgramFilesFolder() {
  WCHAR folder[MAX_PATH] = {};
  if (SHGetFolderPathW(nullptr, CSIDL_PROGRAM_FILESX86, nullptr, 0, folder) != S_OK &&
      SHGetFolderPathW(nullptr, CSIDL_PROGRAM_FILES, nullptr, 0, folder) != S_OK)
    return {};
  return folder;
}

int64_t WallNow() {
  FILETIME now{};
  GetSystemTimeAsFileTime(&now);
  return static_cast<int64_t>((static_cast<uint64_t>(now.dwHighDateTime) << 32) | now.dwLowDateTime);
}

const MsgBroadcaster& VideoBroadcaster() {
  static const MsgBroadcaster broadcaster(kVideoConsoleID);
  return broadcaster;
}

const MsgBroadcaster& AudioBroadcaster() {
  static const MsgBroadcaster broadcaster(kAudioConsoleID);
  return broadcaster;
}

}  // namespace

std::u16string LaunchCommandLine(uint32_t kind, uint32_t page) {
  const std::u16string folder = ProgramFilesFolder();
  if (kind != kAudioConsole)
    return u"\"" + folder + u"\\ZARN\\Video\\ZARN Video.exe\" " +
           platform::text::Utf8ToUtf16(std::to_string(static_cast<int>(page)));
  return u"\"" + folder + u"\\ZARN\\Audio\\ZARN Audio Console.exe\"";
}

void LaunchConsole(uint32_t kind, uint32_t page) {
  std::u16string line = LaunchCommandLine(kind, page);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION information{};
  // A console that does not start is looked for all the same: it may run
  // already, started by the user.
  if (CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &information)) {
    CloseHandle(information.hThread);
    CloseHandle(information.hProcess);
  }
  const char* id = kind == kVideoConsole ? kVideoConsoleID : kAudioConsoleID;
  const int64_t start = WallNow();
  for (;;) {
    HANDLE mutex = OpenMutexA(SYNCHRONIZE, FALSE, id);
    if (mutex) {
      CloseHandle(mutex);
      return;
    }
    if (GetLastError() != ERROR_FILE_NOT_FOUND) return;
    if (WallNow() - start >= kLaunchWaitTicks) return;
    Sleep(kPollMs);
  }
}

void SendConsoleMessage(uint32_t kind, uint32_t type, int32_t value, uint32_t flags) {
  // A kind of no console is refused before anything starts: no console
  // the caller did not ask for comes up, and the caller does not wait.
  if (kind != kVideoConsole && kind != kAudioConsole) return;
  if (!(flags & kDoNotLaunch)) {
    uint32_t page = 0;
    if (kind == kVideoConsole && (type == 1 || type == 2)) page = 1;
    else if (kind == kVideoConsole && type == static_cast<uint32_t>(ConsoleMessageType::ShowConsole))
      page = static_cast<uint32_t>(value) & 0xF;
    LaunchConsole(kind, page);
  }
  const MsgBroadcaster& broadcaster = kind == kVideoConsole ? VideoBroadcaster() : AudioBroadcaster();
  broadcaster.Send(type, value);
}

MsgBroadcaster::MsgBroadcaster(const char* consoleID) : fPath(kMailslotPrefix) {
  // The id is ASCII: widened unit by unit.
  for (const char* p = consoleID; p && *p; ++p) fPath.push_back(static_cast<char16_t>(static_cast<unsigned char>(*p)));
}

bool MsgBroadcaster::Send(uint32_t type, int32_t value) const {
  HANDLE slot = CreateFileW(fPath.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (slot == INVALID_HANDLE_VALUE) return false;
  uint8_t bytes[sizeof(ConsoleMessage)];
  EncodeConsoleMessage(ConsoleMessage{type, value}, bytes);
  DWORD written = 0;
  const BOOL ok = WriteFile(slot, bytes, sizeof bytes, &written, nullptr);
  CloseHandle(slot);
  return ok && written == sizeof bytes;
}

}  // namespace InterAppMsgApi
