#include "framework/ui/FrameworkWindowClass.h"

#include <mutex>
#include <set>
#include <string>

#include "framework/app/Application.h"
#include "platform/ui/gdi.h"
#include "platform/ui/qt/surfaces.h"

namespace Orvanta {

void RegisterFrameworkWindowClass(const char16_t* className, WNDPROC procedure) {
  static std::mutex mutex;
  static std::set<std::u16string> registered;
  std::lock_guard<std::mutex> lock(mutex);
  if (!registered.insert(className).second) return;
  Application* app = Application::GetApplication();
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.style = CS_OWNDC | CS_DBLCLKS;
  wc.lpfnWndProc = procedure;
  wc.hInstance = app ? app->GetInstance() : nullptr;
  wc.hIcon = app ? app->GetLargeIcon() : nullptr;
  wc.hIconSm = app ? app->GetSmallIcon() : nullptr;
  wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  wc.hbrBackground = GetSysColorBrush(COLOR_APPWORKSPACE);
  wc.lpszClassName = className;
  RegisterClassExW(&wc);
}

}  // namespace Orvanta
