#include "mixer/console/WindowManagerLegacy.h"

#include <algorithm>

#include "framework/items/LocalizedString.h"
#include "mixer/console/ConsoleUI.h"
#include "mixer/console/ConsoleUILegacy.h"
#include "mixer/model/device/Device.h"
#include "mixer/strips/StripPreferences.h"

using Orvanta::Point;

namespace {

constexpr unsigned kWindowStyle = 4;
const char* const kAnalysisKeys[5] = {"FFTAnalysis", "Oscilloscope", "XYPlot", "PhaseAnalysis", "Tuner"};

bool Read(const UString& uid, const char16_t* key, int32_t* value) {
  const int32_t missing = INT32_MIN;
  const int32_t v = ReadStripPreference(uid, UString(key), missing);
  if (v == missing) return false;
  *value = v;
  return true;
}

}  // namespace

void WindowManagerLegacy::GetWindowMenuItems(std::vector<WindowMenuItem>& items) {
  items.clear();
  AppendMenuEntry(items, fDeviceName, kWindowConsole, true);
}

void WindowManagerLorvak::GetWindowMenuItems(std::vector<WindowMenuItem>& items) {
  items.clear();
  AppendMenuEntry(items, fDeviceName, kWindowConsole, true);
  for (int k = 0; k < 5; ++k)
    AppendMenuEntry(items, UString(u"    ") + Orvanta::GetLocalizedString(kAnalysisKeys[k]), kWindowFFT + k, true);
}

std::unique_ptr<ConsoleUI> WindowManagerLegacy::MakeConsoleUI(Orvanta::View* root, int strips) {
  return std::make_unique<ConsoleUILegacy>(this, fDevice, root, this, fClient, strips);
}

void WindowManagerLegacy::OpenConsoleWindow() {
  if (fConsoleWindow || !fDevice) return;
  if (fDeviceUID.IsEmpty()) RefreshNames();
  int32_t stored = 0;
  const bool present = Read(fDeviceUID, u"ConsoleWindowWidth", &stored);
  const int strips = ConsoleStripCount(present, stored, kConsoleMinStripsLegacy);
  fConsoleWindow = std::make_unique<Orvanta::Window>(this, fDeviceName, ConsoleContentWidth(strips, true),
                                                     kConsoleLegacyHeight, kWindowStyle, nullptr);
  int32_t left = 0, top = 0;
  if (Read(fDeviceUID, u"ConsoleWindowPosLeft", &left) && Read(fDeviceUID, u"ConsoleWindowPosTop", &top))
    fConsoleWindow->EnsureOnScreen(Point{static_cast<float>(left), static_cast<float>(top)});
  fConsoleUI.reset();
  // The legacy contents build their children in the constructor.
  fConsoleUI = MakeConsoleUI(&fConsoleWindow->GetRootView(), strips);
  fConsoleUI->DeviceChanged();
  // A console opens behind the active window; the device list brings the
  // active device's console to the front (MakeActive), so one that opens
  // later, or whose window system reports its activation late, never takes
  // the front from it.
  fConsoleWindow->ShowInactive();
  auto adapter = std::make_unique<ConsoleWindowFX>(fConsoleWindow.get(), fConsoleUI->GetRequestHandler(),
                                                   fConsoleUI->GetView());
  fWindows[kWindowConsole] = adapter.get();
  fAdapters[kWindowConsole] = std::move(adapter);
}

void WindowManagerLegacy::ConsoleWidthChanged(ConsoleUI* contents, int width) {
  if (contents == fConsoleUI.get() && fConsoleWindow)
    fConsoleWindow->SetContentSize(static_cast<unsigned>(std::max(0, width)), kConsoleLegacyHeight);
}
