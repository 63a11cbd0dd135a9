#include "videoconsole/messages/MsgBroadcaster.h"

#include <cstdio>

#include "framework/app/TimeBase.h"
#include "platform/win32/clock.h"
#include "platform/win32/errors.h"
#include "platform/win32/files.h"
#include "platform/win32/handles.h"
#include "platform/win32/processes.h"
#include "platform/win32/shell.h"
#include "platform/win32/sync.h"
#include "platform/win32/threads.h"
#include "videoconsole/messages/ConsoleMessage.h"
#include "videoconsole/messages/MsgListener.h"

namespace InterAppMsgApi {

namespace {
constexpr size_t kCommandLineUnits = 270;
constexpr double kLaunchWaitSeconds = 0.5;

std::u16string Widened(const char* text) {
  std::u16string out;
  for (const char* c = text; *c; ++c) out += static_cast<char16_t>(static_cast<unsigned char>(*c));
  return out;
}

std::u16string ProgramsFolder() {
  WCHAR folder[MAX_PATH] = {};
  if (SHGetFolderPathW(nullptr, CSIDL_PROGRAM_FILESX86, nullptr, SHGFP_TYPE_CURRENT, folder) != S_OK &&
      SHGetFolderPathW(nullptr, CSIDL_PROGRAM_FILES, nullptr, SHGFP_TYPE_CURRENT, folder) != S_OK)
    folder[0] = 0;
  return folder;
}
}  // namespace

MsgBroadcaster::Impl::Impl(const char* consoleName) : fPath(MailslotPathOf(consoleName)) {}

MsgBroadcaster::MsgBroadcaster(const char* consoleName) : fImpl(std::make_unique<Impl>(consoleName)) {}

MsgBroadcaster::~MsgBroadcaster() = default;

bool MsgBroadcaster::Send(uint32_t type, int32_t value) {
  HANDLE slot = CreateFileW(fImpl->GetPath().c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (slot == INVALID_HANDLE_VALUE || !slot) return false;
  uint8_t bytes[sizeof(ConsoleMessage)];
  EncodeConsoleMessage(ConsoleMessage{type, value}, bytes);
  DWORD written = 0;
  const BOOL ok = WriteFile(slot, bytes, sizeof bytes, &written, nullptr);
  CloseHandle(slot);
  return ok && written == sizeof bytes;
}

std::u16string ConsoleCommandLine(int kind, int value) {
  const std::u16string folder = ProgramsFolder();
  std::u16string line;
  if (kind == 1) {
    char number[16];
    std::snprintf(number, sizeof number, "%d", value);
    line = u"\"" + folder + u"\\ZARN\\Video\\ZARN Video.exe\" " + Widened(number);
  } else {
    line = u"\"" + folder + u"\\ZARN\\Audio\\ZARN Audio Console.exe\"";
  }
  // The line is built in a buffer of 270 units: a longer one is cut there.
  if (line.size() > kCommandLineUnits - 1) line.resize(kCommandLineUnits - 1);
  return line;
}

void LaunchConsole(int kind, int value) {
  std::u16string line = ConsoleCommandLine(kind, value);
  STARTUPINFOW startup{};
  PROCESS_INFORMATION process{};
  if (CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process)) {
    CloseHandle(process.hProcess);
    CloseHandle(process.hThread);
  }
  const std::u16string mutexName = Widened(kind == 1 ? kVideoConsoleName : kAudioConsoleName);
  const double deadline = Orvanta::GetCurrentTime() + kLaunchWaitSeconds;
  for (;;) {
    HANDLE running = OpenMutexW(SYNCHRONIZE, FALSE, mutexName.c_str());
    const DWORD error = running ? ERROR_SUCCESS : GetLastError();
    if (running) CloseHandle(running);
    // Any answer but "not found" means the console's mutex, and so its
    // mailslot, exists.
    if (error != ERROR_FILE_NOT_FOUND) return;
    if (Orvanta::GetCurrentTime() >= deadline) return;
    Sleep(10);
  }
}

}  // namespace InterAppMsgApi
