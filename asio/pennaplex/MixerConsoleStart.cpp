// The driver's settings are the mixer console's: controlPanel starts it
// with its own message number, this process's id and the host window, and
// returns at once. The console does not answer.
#include <cstdio>
#include <string>

#include "asio/pennaplex/PennaplexASIO.h"
#include "platform/ui/messages.h"
#include "platform/win32/handles.h"
#include "platform/win32/processes.h"
#include "platform/win32/shell.h"
#include "platform/win32/threads.h"
#include "platform/win32/unicode.h"

namespace zarnasio {

ASIOError PennaplexASIO::controlPanel() {
  WCHAR folder[MAX_PATH] = {};
  if (SHGetFolderPathW(nullptr, CSIDL_PROGRAM_FILESX86, nullptr, 0, folder) != S_OK)
    SHGetFolderPathW(nullptr, CSIDL_PROGRAM_FILES, nullptr, 0, folder);
  const UINT message = RegisterWindowMessageW(kMixerConsoleMessageName);
  char numbers[64];
  std::snprintf(numbers, sizeof numbers, " %d %ld %d", static_cast<int>(message),
                static_cast<long>(GetCurrentProcessId()),
                static_cast<int>(reinterpret_cast<uintptr_t>(fHostWindow)));
  std::u16string line = u"\"" + std::u16string(folder) + kMixerConsolePath + u"\"" +
                        platform::text::Utf8ToUtf16(numbers);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION information{};
  if (CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &information)) {
    CloseHandle(information.hThread);
    CloseHandle(information.hProcess);
  }
  return ASE_OK;
}

}  // namespace zarnasio
