#include "consoles/audio-console/Czfwacnsl.h"

#include "consoles/audio-console/CommandLineArgs.h"
#include "consoles/audio-console/CzfwacnslDlg.h"
#include "platform/ui/messages.h"
#include "platform/ui/qt/surfaces.h"
#include "platform/ui/window.h"
#include "platform/win32/errors.h"
#include "platform/win32/handles.h"
#include "platform/win32/sync.h"

namespace audioconsole {

Czfwacnsl::~Czfwacnsl() {
  if (fMutex) CloseHandle(fMutex);
}

BOOL Czfwacnsl::InitInstance() {
  HANDLE mutex = CreateMutexW(nullptr, FALSE, kMutexName);
  if (GetLastError() == ERROR_ALREADY_EXISTS) {
    if (mutex) CloseHandle(mutex);
    // The console runs already: its window comes forward (its dialog has
    // the caption "ZARN Audio"); this start shows nothing and answers
    // nothing.
    HWND running = FindWindowW(nullptr, kRunningTitle);
    if (!running) running = FindWindowW(nullptr, CzfwacnslDlg::kCaption);
    if (running) SetForegroundWindow(running);
    return FALSE;
  }
  fMutex = mutex;

  const WCHAR* line = m_lpCmdLine.c_str();
  const int count = GetCommandLineArg(line, 0, nullptr, 0);
  fMessage = count > 0 ? static_cast<uint32_t>(CommandLineNumber(line, 0)) : 0;
  fLauncher = count > 1 ? CommandLineNumber(line, 1) : 0;

  int32_t answer = -1;
  if (HWND running = FindWindowW(nullptr, kRunningTitle)) {
    SetForegroundWindow(running);
  } else {
    try {
      CzfwacnslDlg dialog;
      m_pMainWnd = &dialog;
      answer = static_cast<int32_t>(dialog.DoModal());
      m_pMainWnd = nullptr;
    } catch (...) {
      // The registration's own boxes told the user why.
      m_pMainWnd = nullptr;
      answer = -1;
    }
  }
  fAnswer = answer;
  if (fMessage != 0) {
    PostMessageW(HWND_BROADCAST, fMessage, static_cast<WPARAM>(static_cast<intptr_t>(answer)),
                 static_cast<LPARAM>(fLauncher));
    fAnswered = true;
  }
  return FALSE;
}

}  // namespace audioconsole
