// The driver's settings window is the PCI audio console, a program of its
// own: the driver starts it with its answer's message number and this
// process's id, and waits on the calling thread, dispatching that thread's
// messages, until the console broadcasts its result or ends.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>

#include "asio/AsioDriver.h"
#include "asio/AsioTexts.h"
#include "clientapi/sl/CardOperations.h"
#include "clientapi/sl/ZARN_Exception.h"
#include "platform/mfc/dialogs.h"
#include "platform/mfc/shellapi.h"
#include "platform/ui/messagebox.h"
#include "platform/ui/messages.h"
#include "platform/ui/window.h"
#include "platform/win32/files.h"
#include "platform/win32/handles.h"
#include "platform/win32/processes.h"
#include "platform/win32/shell.h"
#include "platform/win32/sync.h"
#include "platform/win32/threads.h"
#include "platform/win32/unicode.h"
#include "platform/win32/version.h"

namespace zarnasio {

namespace {

constexpr int32_t kLauncherFailed = 5;

std::string ProgramFilesFolder() {
  WCHAR folder[MAX_PATH] = {};
  if (SHGetFolderPathW(nullptr, CSIDL_PROGRAM_FILESX86, nullptr, 0, folder) != S_OK &&
      SHGetFolderPathW(nullptr, CSIDL_PROGRAM_FILES, nullptr, 0, folder) != S_OK)
    return {};
  return platform::text::Utf16ToUtf8(folder);
}

uint32_t CheckedCard(uint32_t (*function)(StatusBlock*)) {
  StatusBlock status{};
  const uint32_t result = function(&status);
  zarn::ZARN_Exception::ThrowIfError(status);
  return result;
}

}  // namespace

int32_t AsioDriver::LaunchConsole(void* owner, const char* text) {
  const std::string path = ProgramFilesFolder() + kConsolePath;
  if (path.size() > MAX_PATH) return kLauncherFailed;
  const UINT message = RegisterWindowMessageA(kConsoleMessageName);
  const DWORD pid = GetCurrentProcessId();
  char line[2 * MAX_PATH + 64];
  int length = std::snprintf(line, sizeof line, "\"%s\" %d %ld %d", path.c_str(), static_cast<int>(message),
                             static_cast<long>(pid), static_cast<int>(reinterpret_cast<uintptr_t>(owner)));
  if (text) std::snprintf(line + length, sizeof line - static_cast<size_t>(length), " \"%s\"", text);
  // Started with a handle of its process, so that a console that ends
  // without answering ends the wait too.
  std::u16string wide = platform::text::Utf8ToUtf16(line);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESHOWWINDOW;
  startup.wShowWindow = SW_SHOWNORMAL;
  PROCESS_INFORMATION information{};
  if (!CreateProcessW(nullptr, wide.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &information))
    return kLauncherFailed;
  CloseHandle(information.hThread);
  HANDLE console = information.hProcess;
  bool ended = false;
  for (;;) {
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
      if (msg.message == WM_QUIT) {
        // The host's quit is the host's: it goes back in its queue.
        PostQuitMessage(static_cast<int>(msg.wParam));
        CloseHandle(console);
        return kLauncherFailed;
      }
      if (message != 0 && msg.message == message && static_cast<DWORD>(msg.lParam) == pid) {
        CloseHandle(console);
        const int32_t code = static_cast<int32_t>(static_cast<uint32_t>(msg.wParam));
        return code < 0 ? kLauncherFailed : code;
      }
      if (msg.hwnd && (GetWindowLongPtrW(msg.hwnd, GWL_STYLE) & WS_CHILD)) {
        HWND parent = GetParent(msg.hwnd);
        if (parent && IsDialogMessageA(parent, &msg)) continue;
      }
      TranslateMessage(&msg);
      DispatchMessageA(&msg);
    }
    // What the console posted before it ended is queued by now.
    if (ended) break;
    const DWORD woke = MsgWaitForMultipleObjects(1, &console, FALSE, INFINITE, QS_ALLINPUT);
    if (woke == WAIT_OBJECT_0) ended = true;
    else if (woke != WAIT_OBJECT_0 + 1) break;
  }
  CloseHandle(console);
  return kLauncherFailed;
}

void AsioDriver::ShowConsoleResult(void* owner, int32_t code) {
  if (code == 0 || code == 1 || code == 4) return;
  MessageBoxA(static_cast<HWND>(owner), code == 3 ? kConsoleNotFoundText : kConsoleFailedText, nullptr,
              MB_ICONERROR | MB_TASKMODAL);
}

ASIOError AsioDriver::controlPanel() {
  // Re-entered from a message the launcher dispatches: the run under way
  // stands.
  if (fConsoleGuard != 0) return ASE_OK;
  struct GuardScope {
    int32_t& guard;
    explicit GuardScope(int32_t& g) : guard(g) { guard = 1; }
    ~GuardScope() { guard = 0; }
  } scope(fConsoleGuard);
  return Guarded(true, [&] {
    if (fOffline) return ASE_NotPresent;
    fSavedSettings.reset();
    fConsoleOpen = true;
    const bool wasRunning = fRunning;
    StopStreaming();
    SettingsSnapshot before;
    TakeSnapshot(&before);
    for (;;) {
      const int32_t code = LaunchConsole(fHostWindow, nullptr);
      if (code != 0) {
        ShowConsoleResult(fHostWindow, code);
        fConsoleOpen = false;
        break;
      }
      uint32_t outputs = 0;
      try {
        outputs = CheckedCard(zarn::GetEnabledOutputCount);
      } catch (...) {
        outputs = 0;
      }
      auto after = std::make_unique<SettingsSnapshot>();
      try {
        TakeSnapshot(after.get());
        fSavedSettings = std::move(after);
      } catch (...) {
        fSavedSettings.reset();
      }
      try {
        ApplySnapshot(before);
      } catch (...) {
        fOffline = true;
      }
      if (outputs > 0) {
        // The new settings wait for the host to let the driver go.
        HostMessage(kAsioResetRequest, 0);
        break;
      }
      fSavedSettings.reset();
      if (MessageBoxA(static_cast<HWND>(fHostWindow), kNoOutputsText, nullptr,
                      MB_RETRYCANCEL | MB_ICONERROR | MB_TASKMODAL) != IDRETRY) {
        fConsoleOpen = false;
        break;
      }
    }
    if (wasRunning && !fOffline) StartStreaming();
    return ASE_OK;
  });
}

bool AsioDriver::CheckHostVersion() {
  char program[MAX_PATH] = {};
  if (!GetModuleFileNameA(nullptr, program, MAX_PATH)) return true;
  DWORD ignored = 0;
  const DWORD size = GetFileVersionInfoSizeA(program, &ignored);
  if (size == 0) return true;
  std::string record(size, '\0');
  if (!GetFileVersionInfoA(program, 0, size, record.data())) return true;
  char* description = nullptr;
  UINT descriptionLength = 0;
  if (!VerQueryValueA(record.data(), "\\StringFileInfo\\040904E4\\FileDescription",
                      reinterpret_cast<LPVOID*>(&description), &descriptionLength) ||
      !description)
    return true;
  std::string lower(description, strnlen(description, descriptionLength));
  std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
  if (lower.find("cubase") == std::string::npos) return true;
  VS_FIXEDFILEINFO* fixed = nullptr;
  UINT fixedLength = 0;
  if (!VerQueryValueA(record.data(), "\\", reinterpret_cast<LPVOID*>(&fixed), &fixedLength) || !fixed) return true;
  const bool older = fixed->dwFileVersionMS < 0x00030005u ||
                     (fixed->dwFileVersionMS == 0x00030005u && fixed->dwFileVersionLS < 0x00050003u);
  return !older;
}

}  // namespace zarnasio
