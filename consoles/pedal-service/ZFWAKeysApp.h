// The pedal service as a program: one instance on the machine (a second
// start ends at once, touching nothing), the hidden window as its main
// window, and the message loop until that window goes.
#pragma once

#include "platform/mfc/afxwin.h"

namespace pedalservice {

class ZFWAKeysApp : public CWinApp {
 public:
  static constexpr const char16_t* kMutexName = u"AUTOLAUNCH_MUTEX";

  ZFWAKeysApp() : CWinApp(u"ZFWAKeys") {}
  ~ZFWAKeysApp() override;

  BOOL InitInstance() override;
  int ExitInstance() override;

 private:
  HANDLE fMutex = nullptr;
};

}  // namespace pedalservice
