#include "consoles/smpte-console/console/SMPTEApp.h"

#include "clientapi/sl/CardOperations.h"
#include "clientapi/sl/ZARN_Exception.h"
#include "consoles/smpte-console/console/SMPTEApplet.h"
#include "platform/ui/qt/surfaces.h"
#include "platform/ui/window.h"
#include "platform/win32/errors.h"
#include "platform/win32/handles.h"
#include "platform/win32/sync.h"

namespace smpte_console {

SMPTEApp::~SMPTEApp() {
  if (fRunOnce) CloseHandle(fRunOnce);
}

BOOL SMPTEApp::InitInstance() {
  CWinApp::InitInstance();
  HANDLE mutex = CreateMutexW(nullptr, FALSE, kRunOnceName);
  if (mutex && GetLastError() == ERROR_ALREADY_EXISTS) {
    CloseHandle(mutex);
    if (HWND first = FindWindowW(nullptr, SMPTEApplet::kTitle)) SetForegroundWindow(first);
    fOutcome = Outcome::kBroughtForward;
    return FALSE;
  }
  if (fRunOnce) CloseHandle(fRunOnce);
  fRunOnce = mutex;
  try {
    StatusBlock status{};
    const uint32_t supported = zarn::IsFeatureSupported(&status, kTimecodeFeature);
    zarn::ZARN_Exception::ThrowIfError(status);
    if (!supported) {
      fOutcome = Outcome::kNoTimecodeCard;
      throw zarn::ZarnAppErr{3};
    }
    SMPTEApplet dialog;
    m_pMainWnd = &dialog;
    dialog.DoModal();
    m_pMainWnd = nullptr;
    fOutcome = Outcome::kRan;
  } catch (...) {
    m_pMainWnd = nullptr;
    if (fOutcome != Outcome::kNoTimecodeCard) fOutcome = Outcome::kFailed;
    ShowCurrentException();
  }
  return FALSE;
}

}  // namespace smpte_console
