#include "consoles/pedal-service/ZFWAKeysApp.h"

#include "consoles/pedal-service/ZFWAKeys.h"
#include "platform/win32/errors.h"
#include "platform/win32/handles.h"
#include "platform/win32/sync.h"

namespace pedalservice {

ZFWAKeysApp::~ZFWAKeysApp() {
  if (fMutex) CloseHandle(fMutex);
}

BOOL ZFWAKeysApp::InitInstance() {
  HANDLE mutex = CreateMutexW(nullptr, FALSE, kMutexName);
  if (GetLastError() == ERROR_ALREADY_EXISTS) {
    if (mutex) CloseHandle(mutex);
    return FALSE;
  }
  fMutex = mutex;
  // The window deletes itself after its last message, a refused creation
  // included.
  auto* window = new ZFWAKeys;
  if (!window->Create()) return FALSE;
  m_pMainWnd = window;
  return TRUE;
}

int ZFWAKeysApp::ExitInstance() {
  if (fMutex) CloseHandle(fMutex);
  fMutex = nullptr;
  m_pMainWnd = nullptr;
  return 0;
}

}  // namespace pedalservice
