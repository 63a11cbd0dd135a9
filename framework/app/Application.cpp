#include "framework/app/Application.h"

#include <cmath>

#include "framework/app/AccelTable.h"
#include "framework/app/MenuBar.h"
#include "framework/app/MenuRegistry.h"
#include "framework/app/OSMenuHandle.h"
#include "framework/app/TimeBase.h"
#include "framework/app/UsesGdiPlus.h"
#include "framework/items/ApplicationName.h"
#include "framework/items/WarningMessage.h"
#include "platform/ui/keyboard.h"
#include "platform/ui/messagebox.h"
#include "platform/ui/messages.h"

namespace Orvanta {

class Application::AppData : public UsesGdiPlus {
 public:
  explicit AppData(const StartRecord& start)
      : fInstance(start.instance), fLargeIcon(start.largeIcon), fSmallIcon(start.smallIcon), fName(start.name) {}

  HINSTANCE fInstance;
  HICON fLargeIcon;
  HICON fSmallIcon;
  UString fName;
  MenuBar fMenuBar;
};

namespace {

Application* gApplication = nullptr;
MSG gCurrentMessage{};
bool gActive = false;

bool NameOfApplication(UString& name) {
  if (!gApplication) return false;
  name = gApplication->GetName();
  return true;
}

int ShowMessageBox(void* owner, LPCWSTR text, LPCWSTR caption, UINT style) {
  return MessageBoxW(static_cast<HWND>(owner), text, caption, style);
}

}  // namespace

Application::Application(const StartRecord& start) : fData(new AppData(start)) {
  ::Orvanta::GetMenuBar();  // the process-wide native menu bar, created once
  gApplication = this;
  SetApplicationNameSource(&NameOfApplication);
  SetMessageBoxFunction(&ShowMessageBox);
  // The UI thread's queue exists from now on, so other threads can post to it.
  MSG msg;
  PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE);
}

Application::~Application() {
  gApplication = nullptr;
  SetApplicationNameSource(nullptr);
  delete fData;
  fData = nullptr;
}

Application* Application::GetApplication() { return gApplication; }

UString Application::GetName() { return fData ? fData->fName : UString(); }

int Application::Run() {
  WillRun();
  MSG msg;
  for (;;) {
    BOOL result = GetMessageW(&msg, nullptr, 0, 0);
    if (result == 0) break;
    if (result == -1) continue;
    ProcessMessage(msg);
  }
  return 0;
}

void Application::ProcessMessage(MSG& msg) {
  if ((msg.message == WM_KEYDOWN || msg.message == WM_SYSKEYDOWN) && fData) fData->fMenuBar.RebuildAccelerators();
  AccelTable* table = fData ? fData->fMenuBar.GetAccelTable() : nullptr;
  if (table && table->GetHandle() && TranslateAcceleratorW(msg.hwnd, table->GetHandle(), &msg)) return;
  TranslateMessage(&msg);
  if (msg.message == WM_ACTIVATEAPP) SetActive(msg.wParam == 1);
  gCurrentMessage = msg;
  DispatchMessageW(&msg);
}

void Application::Quit() { PostQuitMessage(0); }

void Application::WillRun() {}

void Application::RebuildMenuBar() {
  if (!fData) return;
  MenuBar& bar = fData->fMenuBar;
  bar.Clear();
  int count = GetMenuCount();
  for (int index = 0; index < count; ++index) bar.AddMenu(GetMenu(index));
  RedrawMenuBar();
  bar.RebuildAccelerators();
}

int Application::GetMenuCount() { return 0; }

OSMenuHandle Application::GetMenu(int) { return OSMenuHandle(); }

void Application::OnActivate(bool) {}

void Application::RunFor(unsigned milliseconds) {
  double end = GetCurrentTime() + milliseconds / 1000.0;
  for (;;) {
    double now = GetCurrentTime();
    if (now >= end) return;
    MSG msg;
    if (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      if (msg.message == WM_QUIT) {
        // The quit belongs to Run: hand it back and stop pumping.
        PostQuitMessage(static_cast<int>(msg.wParam));
        return;
      }
      ProcessMessage(msg);
    } else {
      // Nothing waiting: sleep until a message arrives or the time is up.
      DWORD remaining = static_cast<DWORD>(std::ceil((end - now) * 1000.0));
      MsgWaitForMultipleObjects(0, nullptr, FALSE, remaining ? remaining : 1, QS_ALLINPUT);
    }
  }
}

void Application::SetActive(bool active) {
  if (active == gActive) return;
  gActive = active;
  OnActivate(active);
}

CommandRecord Application::LookupAccelerator(uint16_t id) {
  AccelTable* table = fData ? fData->fMenuBar.GetAccelTable() : nullptr;
  if (!table) return CommandRecord{};
  return CommandRecord::FromWord(table->Lookup(id));
}

HINSTANCE Application::GetInstance() const { return fData ? fData->fInstance : nullptr; }
HICON Application::GetLargeIcon() const { return fData ? fData->fLargeIcon : nullptr; }
HICON Application::GetSmallIcon() const { return fData ? fData->fSmallIcon : nullptr; }
MenuBar* Application::GetMenuBar() const { return fData ? &fData->fMenuBar : nullptr; }

const MSG& GetCurrentMessage() { return gCurrentMessage; }
bool IsApplicationActive() { return gActive; }

}  // namespace Orvanta
