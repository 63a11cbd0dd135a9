#include "mixer/console/WindowManagerWithAnalysisWindows.h"

#include <algorithm>

#include "framework/app/ChainOfCommand.h"
#include "framework/app/CommandRecord.h"
#include "framework/items/LocalizedString.h"
#include "framework/ui/View.h"
#include "mixer/analysis/live/VCEQAnalysisController.h"
#include "mixer/analysis/phase/PhaseWindow.h"
#include "mixer/analysis/scope/ScopeWindow.h"
#include "mixer/analysis/scope/ScopeWindowXY.h"
#include "mixer/analysis/spectral/SpectralWindow.h"
#include "mixer/analysis/TunerKernel.h"
#include "mixer/analysis/tuner/TunerPlugin.h"
#include "mixer/app/DeviceControllerClient.h"
#include "mixer/console/ConsoleUI.h"
#include "mixer/console/ConsoleUITavrikmk3.h"
#include "mixer/model/device/Device.h"
#include "mixer/strips/StripPreferences.h"
#include "platform/ui/qt/surfaces.h"
#include "platform/ui/window.h"

using Orvanta::Point;

namespace {

constexpr unsigned kWindowStyle = 4;
const char* const kAnalysisKeys[5] = {"FFTAnalysis", "Oscilloscope", "XYPlot", "PhaseAnalysis", "Tuner"};
const char16_t* const kActiveKeys[6] = {u"SpectralWindowActive", u"ScopeWindowActive", u"XYWindowActive",
                                        u"PhaseWindowActive",    u"TunerWindowActive", u"SetupWindowActive"};
const int kActiveKinds[6] = {kWindowFFT, kWindowScope, kWindowXY, kWindowPhase, kWindowTuner, kWindowSetup};

bool Read(const UString& uid, const char16_t* key, int32_t* value) {
  const int32_t missing = INT32_MIN;
  const int32_t v = ReadStripPreference(uid, UString(key), missing);
  if (v == missing) return false;
  *value = v;
  return true;
}

UString Indented(const char* key) { return UString(u"    ") + Orvanta::GetLocalizedString(key); }

}  // namespace

WindowManagerWithAnalysisWindows::WindowManagerWithAnalysisWindows(DeviceControllerClient* client,
                                                                   Orvanta::RequestHandler* next, Device* device)
    : fClient(client), fDevice(device) {
  if (next != this) SetNextHandler(next);
}

WindowManagerWithAnalysisWindows::~WindowManagerWithAnalysisWindows() {
  // Which windows were open, for the next start.
  if (!fDeviceUID.IsEmpty())
    for (int i = 0; i < 6; ++i) {
      ConsoleWindow* w = WindowOfKind(kActiveKinds[i]);
      WriteStripPreference(fDeviceUID, UString(kActiveKeys[i]), w && w->GetWindow() ? 1 : 0);
    }
  CloseConsoleWindow();
  for (int kind = kWindowFFT; kind <= kWindowTuner; ++kind) CloseAnalysisWindow(kind);
  CloseSetupWindow();
  fWindows.clear();
  fAdapters.clear();
}

void WindowManagerWithAnalysisWindows::RefreshNames() {
  if (!fDevice) return;
  fDeviceName = fDevice->GetName();
  fDeviceUID = fDevice->GetUID();
}

ConsoleWindow* WindowManagerWithAnalysisWindows::WindowOfKind(int kind) {
  auto it = fWindows.find(kind);
  return it == fWindows.end() ? nullptr : it->second;
}

bool WindowManagerWithAnalysisWindows::AnalysisWindowsAllowed() {
  // Analysis needs current firmware and the analysis features.
  return fDevice && fDevice->IsFirmwareSupported() && (fDevice->Supports(6) || fDevice->Supports(5));
}

// ------------------------------------------------------------ the Window menu

void WindowManagerWithAnalysisWindows::AppendMenuEntry(std::vector<WindowMenuItem>& items, const UString& text,
                                                       int kind, bool enabled) {
  WindowMenuItem item;
  item.fText = text;
  item.fKind = kind;
  ConsoleWindow* w = WindowOfKind(kind);
  item.fMarked = w && w->GetWindow();
  item.fEnabled = enabled;
  items.push_back(item);
}

void WindowManagerWithAnalysisWindows::GetWindowMenuItems(std::vector<WindowMenuItem>& items) {
  items.clear();
  AppendMenuEntry(items, fDeviceName, kWindowConsole, true);
  for (int k = 0; k < 5; ++k) AppendMenuEntry(items, Indented(kAnalysisKeys[k]), kWindowFFT + k, true);
}

// ------------------------------------------------------------ opening

void WindowManagerWithAnalysisWindows::OpenWindows() {
  if (!fDevice) return;
  RefreshNames();
  OpenConsoleWindow();
  if (!AnalysisWindowsAllowed()) return;
  for (int i = 0; i < 6; ++i) {
    int32_t open = 0;
    if (!Read(fDeviceUID, kActiveKeys[i], &open) || open != 1) continue;
    if (kActiveKinds[i] == kWindowSetup) OpenSetupWindow();
    else OpenAnalysisWindow(kActiveKinds[i]);
  }
}

std::unique_ptr<ConsoleUI> WindowManagerWithAnalysisWindows::MakeConsoleUI(Orvanta::View* root, int strips) {
  return std::make_unique<ConsoleUITavrikmk3>(this, fDevice, root, this, fClient, strips);
}

void WindowManagerWithAnalysisWindows::OpenConsoleWindow() {
  if (fConsoleWindow || !fDevice) return;
  if (fDeviceUID.IsEmpty()) RefreshNames();
  int32_t stored = 0;
  const bool present = Read(fDeviceUID, u"ConsoleWindowWidth", &stored);
  const int strips = ConsoleStripCount(present, stored);
  fConsoleWindow = std::make_unique<Orvanta::Window>(this, fDeviceName, ConsoleContentWidth(strips),
                                                     kConsoleFXHeight, kWindowStyle, nullptr);
  int32_t left = 0, top = 0;
  if (Read(fDeviceUID, u"ConsoleWindowPosLeft", &left) && Read(fDeviceUID, u"ConsoleWindowPosTop", &top))
    fConsoleWindow->EnsureOnScreen(Point{static_cast<float>(left), static_cast<float>(top)});
  fConsoleUI.reset();
  fConsoleUI = MakeConsoleUI(&fConsoleWindow->GetRootView(), strips);
  fConsoleUI->BuildContents();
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


std::unique_ptr<ConsoleWindow> WindowManagerWithAnalysisWindows::MakeSetupContents(Orvanta::Window*) {
  return nullptr;
}

void WindowManagerWithAnalysisWindows::OpenSetupWindow() {
  if (fSetupFrame || !fDevice) return;
  const UString title = fDeviceName + UString(u" - ") + Orvanta::GetLocalizedString("Setup");
  auto frame = std::make_unique<Orvanta::Window>(this, title, 400, 300, kWindowStyle, nullptr);
  std::unique_ptr<ConsoleWindow> contents = MakeSetupContents(frame.get());
  if (!contents) return;  // the family's setup window is not built
  fSetupFrame = std::move(frame);
  int32_t left = 0, top = 0;
  if (Read(fDeviceUID, u"SetupWindowLeft", &left) && Read(fDeviceUID, u"SetupWindowTop", &top))
    fSetupFrame->EnsureOnScreen(Point{static_cast<float>(left), static_cast<float>(top)});
  fSetupWindow = std::move(contents);
  fSetupWindow->AttachDevice();
  fSetupFrame->Show();
  auto adapter = std::make_unique<ConsoleWindowFX>(fSetupFrame.get(), fSetupWindow->GetRequestHandler(),
                                                   fSetupWindow->GetContentView());
  fWindows[kWindowSetup] = adapter.get();
  fAdapters[kWindowSetup] = std::move(adapter);
}

// ------------------------------------------------------------ closing

namespace {
// Stores a window's screen position under its keys.
void StorePosition(const UString& uid, Orvanta::Window& window, const char16_t* leftKey, const char16_t* topKey) {
  RECT r{0, 0, 0, 0};
  if (!GetWindowRect(window.GetNativeWindow(), &r)) return;
  const LONG left = std::min(r.left, r.right);
  const LONG top = std::min(r.top, r.bottom);
  WriteStripPreference(uid, UString(leftKey), static_cast<int32_t>(left));
  WriteStripPreference(uid, UString(topKey), static_cast<int32_t>(top));
}
}  // namespace

namespace {

struct AnalysisWindowKind {
  int kind;
  const char* name;
  float width, height, minWidth, minHeight;
  const char16_t *widthKey, *heightKey, *leftKey, *topKey;
};

const AnalysisWindowKind kAnalysisWindowKinds[] = {
    // 320 high by default, not 305: the control panel at y 10 ends with the
    // Alpha field at 10 + 286 + 12 = 308, which 305 would cut off.
    {kWindowFFT, "FFTAnalysis", 848, 320, 500, 307, u"SpectralWindowWidth", u"SpectralWindowHeight",
     u"SpectralWindowLeft", u"SpectralWindowTop"},
    {kWindowScope, "Oscilloscope", 800, 400, 500, 400, u"ScopeWindowWidth", u"ScopeWindowHeight", u"ScopeWindowLeft",
     u"ScopeWindowTop"},
    {kWindowXY, "XYPlot", 673, 480, 500, 307, u"XYWindowWidth", u"XYWindowHeight", u"XYWindowLeft", u"XYWindowTop"},
    {kWindowPhase, "PhaseAnalysis", 673, 480, 500, 307, u"PhaseWindowWidth", u"PhaseWindowHeight",
     u"PhaseWindowLeft", u"PhaseWindowTop"},
};

const AnalysisWindowKind* AnalysisKind(int kind) {
  for (const AnalysisWindowKind& k : kAnalysisWindowKinds)
    if (k.kind == kind) return &k;
  return nullptr;
}

}  // namespace

bool WindowManagerWithAnalysisWindows::OpenAnalysisWindow(int kind) {
  if (kind == kWindowTuner) {
    if (!fDevice) return false;
    if (fDeviceUID.IsEmpty()) RefreshNames();
    if (!fTuner) fTuner = std::make_unique<TunerPlugin>(this, fClient, this, GetDisplayName(), GetPreferenceGroup());
    fTuner->Open();
    fWindows[kWindowTuner] = fTuner.get();
    if (analysis::StereoKernel* kernel = fTuner->GetKernel()) {
      kernel->blockSize = 1024;
      kernel->resetPending = true;
      kernel->Prepare();
      if (VCEQAnalysisController* controller = fClient ? fClient->GetAnalysisController() : nullptr) {
        controller->SetTunerKernel(kernel);
        controller->SetRunning(true);
      }
    }
    return true;
  }
  const AnalysisWindowKind* k = AnalysisKind(kind);
  if (!k || !fDevice || fAnalysisFrames.count(kind)) return false;
  if (fDeviceUID.IsEmpty()) RefreshNames();
  float width = k->width, height = k->height;
  int32_t storedWidth = 0, storedHeight = 0;
  if (Read(fDeviceUID, k->widthKey, &storedWidth) && Read(fDeviceUID, k->heightKey, &storedHeight)) {
    width = std::max(static_cast<float>(storedWidth), k->minWidth);
    height = std::max(static_cast<float>(storedHeight), k->minHeight);
  }
  const UString title = fDeviceName + UString(u" - ") + Orvanta::GetLocalizedString(k->name);
  auto frame = std::make_unique<Orvanta::Window>(this, title, static_cast<unsigned>(width),
                                                 static_cast<unsigned>(height), kWindowStyle, nullptr);
  int32_t left = 0, top = 0;
  if (Read(fDeviceUID, k->leftKey, &left) && Read(fDeviceUID, k->topKey, &top))
    frame->EnsureOnScreen(Point{static_cast<float>(left), static_cast<float>(top)});
  VCEQAnalysisController* controller = fClient ? fClient->GetAnalysisController() : nullptr;
  std::unique_ptr<Orvanta::View> contents;
  Orvanta::RequestHandler* handler = nullptr;
  if (kind == kWindowFFT) {
    auto spectral =
        std::make_unique<SpectralWindow>(this, &frame->GetRootView(), fDevice, this, controller, width, height);
    spectral->AttachDevice();
    handler = spectral.get();
    contents = std::move(spectral);
  } else if (kind == kWindowScope) {
    auto scope = std::make_unique<ScopeWindow>(this, &frame->GetRootView(), fDevice, this, controller, width, height);
    scope->AttachDevice();
    handler = scope.get();
    contents = std::move(scope);
  } else if (kind == kWindowXY) {
    auto xy = std::make_unique<ScopeWindowXY>(this, &frame->GetRootView(), fDevice, this, controller, width, height);
    xy->AttachDevice();
    handler = xy.get();
    contents = std::move(xy);
  } else {
    auto phase = std::make_unique<PhaseWindow>(this, &frame->GetRootView(), fDevice, this, controller, width, height);
    phase->AttachDevice();
    handler = phase.get();
    contents = std::move(phase);
  }
  frame->Show();
  auto adapter = std::make_unique<ConsoleWindowFX>(frame.get(), handler, contents.get());
  fWindows[kind] = adapter.get();
  fAdapters[kind] = std::move(adapter);
  fAnalysisContents[kind] = std::move(contents);
  fAnalysisFrames[kind] = std::move(frame);
  return true;
}

void WindowManagerWithAnalysisWindows::CloseAnalysisWindow(int kind) {
  if (kind == kWindowTuner) {
    fWindows.erase(kind);
    if (fTuner) fTuner->Close();
    return;
  }
  const AnalysisWindowKind* k = AnalysisKind(kind);
  if (!k) return;
  fWindows.erase(kind);
  fAdapters.erase(kind);
  // The contents first: they store their settings and leave the controller.
  fAnalysisContents.erase(kind);
  auto frame = fAnalysisFrames.find(kind);
  if (frame == fAnalysisFrames.end()) return;
  StorePosition(fDeviceUID, *frame->second, k->leftKey, k->topKey);
  fAnalysisFrames.erase(frame);
}

void WindowManagerWithAnalysisWindows::CloseConsoleWindow() {
  fWindows.erase(kWindowConsole);
  fAdapters.erase(kWindowConsole);
  if (fConsoleWindow) StorePosition(fDeviceUID, *fConsoleWindow, u"ConsoleWindowPosLeft", u"ConsoleWindowPosTop");
  fConsoleUI.reset();
  fConsoleWindow.reset();
}

void WindowManagerWithAnalysisWindows::CloseSetupWindow() {
  fWindows.erase(kWindowSetup);
  fAdapters.erase(kWindowSetup);
  if (fSetupWindow) fSetupWindow->DetachDevice();
  fSetupWindow.reset();
  if (fSetupFrame) StorePosition(fDeviceUID, *fSetupFrame, u"SetupWindowLeft", u"SetupWindowTop");
  fSetupFrame.reset();
}

void WindowManagerWithAnalysisWindows::WindowOfKindClosed(int kind) {
  switch (kind) {
    case kWindowConsole: CloseConsoleWindow(); break;
    case kWindowSetup: CloseSetupWindow(); break;
    case kWindowFirmware: CloseFirmwareWindow(); break;
    case kWindowNone: return;
    default: CloseAnalysisWindow(kind); break;
  }
  if (fClient) fClient->WindowsChanged();
}

int WindowManagerWithAnalysisWindows::KindOfWindow(Orvanta::Window* window) {
  if (!window) return kWindowNone;
  for (auto& [kind, w] : fWindows)
    if (w && w->GetWindow() == window) return kind;
  return kWindowNone;
}

// ------------------------------------------------------------ WindowManager

void WindowManagerWithAnalysisWindows::MakeActive(bool active, int kind) {
  if (fExclusiveKind != kWindowNone) kind = fExclusiveKind;
  if (!active) return;
  if (kind == kWindowConsole) {
    if (fConsoleWindow) {
      fConsoleWindow->BringToFront();
    } else {
      OpenConsoleWindow();
      AttachConsole();
      if (fConsoleWindow) fConsoleWindow->BringToFront();
    }
    Orvanta::ChainOfCommand::Instance().SetTarget(fConsoleUI ? fConsoleUI->GetRequestHandler() : this);
    return;
  }
  ConsoleWindow* w = WindowOfKind(kind);
  if (w && w->GetWindow()) {
    w->GetWindow()->BringToFront();
  } else if (kind == kWindowSetup) {
    OpenSetupWindow();
  } else if (kind == kWindowFirmware) {
    OpenFirmwareWindow();
  } else if (kind >= kWindowFFT && kind <= kWindowTuner) {
    OpenAnalysisWindow(kind);
  } else {
    return;
  }
  TargetKind(kind);
}

void WindowManagerWithAnalysisWindows::TargetKind(int kind) {
  ConsoleWindow* w = WindowOfKind(kind);
  if (!w) return;
  Orvanta::RequestHandler* target = w->GetRequestHandler() ? w->GetRequestHandler() : this;
  Orvanta::ChainOfCommand& chain = Orvanta::ChainOfCommand::Instance();
  if (chain.GetTarget() != target) chain.SetTarget(target);
}

void WindowManagerWithAnalysisWindows::ShowExclusiveWindow(int kind) {
  if (!fDevice) return;
  RefreshNames();
  if (kind == kWindowConsole) OpenConsoleWindow();
  else if (kind >= kWindowFFT && kind <= kWindowTuner) {
    if (AnalysisWindowsAllowed()) OpenAnalysisWindow(kind);
  } else if (kind == kWindowSetup) {
    OpenSetupWindow();
  } else if (kind == kWindowFirmware) {
    OpenFirmwareWindow();
  }
  fExclusiveKind = kind;
}

bool WindowManagerWithAnalysisWindows::HasOpenWindow() {
  return !fWindows.empty() && fWindows.begin()->second && fWindows.begin()->second->GetWindow();
}

bool WindowManagerWithAnalysisWindows::IsModalActive() {
  if (fExclusiveKind == kWindowNone) return fConsoleUI && fConsoleUI->IsModalActive();
  ConsoleWindow* w = WindowOfKind(fExclusiveKind);
  return w && w->IsModalActive();
}

void WindowManagerWithAnalysisWindows::AttachConsole() {
  if (fConsoleUI) fConsoleUI->DeviceChanged();
}

void WindowManagerWithAnalysisWindows::RevealParameter(ParamID id) {
  if (fConsoleUI && fConsoleWindow) fConsoleUI->RevealParameter(id);
}

void WindowManagerWithAnalysisWindows::SetTitle(const UString& title) {
  fDeviceName = title;
  if (fConsoleWindow && fConsoleWindow->GetNativeWindow())
    SetWindowTextW(fConsoleWindow->GetNativeWindow(), fDeviceName.IsEmpty() ? u"" : fDeviceName.c_str());
}

void WindowManagerWithAnalysisWindows::ShowPopup(int kind, DeviceControllerClient* client) {
  if (fExclusiveKind == kWindowNone) {
    if (fConsoleUI && fConsoleWindow) fConsoleUI->ShowPopup(kind, client);
    return;
  }
  if (ConsoleWindow* w = WindowOfKind(fExclusiveKind)) w->ShowPopup(kind, client);
}

// ------------------------------------------------------------ WindowManagerClient

void WindowManagerWithAnalysisWindows::WindowClosedNotification(Orvanta::View* contentView) {
  for (auto& [kind, w] : fWindows)
    if (w && w->GetContentView() == contentView) {
      WindowOfKindClosed(kind);
      return;
    }
}

void WindowManagerWithAnalysisWindows::ContentSizeChanged(Orvanta::View* contentView, float width, float height) {
  for (auto& [kind, w] : fWindows)
    if (w && w->GetContentView() == contentView) {
      if (w->GetWindow())
        w->GetWindow()->SetContentSize(static_cast<unsigned>(std::max(0.0f, width)),
                                       static_cast<unsigned>(std::max(0.0f, height)));
      return;
    }
}

void WindowManagerWithAnalysisWindows::ConsoleWidthChanged(ConsoleUI* contents, int width) {
  if (contents == fConsoleUI.get() && fConsoleWindow)
    fConsoleWindow->SetContentSize(static_cast<unsigned>(std::max(0, width)), kConsoleFXHeight);
}

void WindowManagerWithAnalysisWindows::EndExclusiveWindow() {
  if (fExclusiveKind == kWindowNone) return;
  const int kind = fExclusiveKind;
  ConsoleWindow* w = WindowOfKind(kind);
  fExclusiveKind = kWindowNone;
  if (!w) return;
  WindowOfKindClosed(kind);
  MakeActive(true, kWindowConsole);
}

// ------------------------------------------------------------ window events

void WindowManagerWithAnalysisWindows::CloseRequested(Orvanta::Window* window) {
  WindowOfKindClosed(KindOfWindow(window));
}

void WindowManagerWithAnalysisWindows::Activated(Orvanta::Window* window, bool active) {
  const int kind = KindOfWindow(window);
  if (kind == kWindowNone) return;
  ConsoleWindow* w = WindowOfKind(kind);
  Orvanta::RequestHandler* target = w && w->GetRequestHandler() ? w->GetRequestHandler() : this;
  Orvanta::ChainOfCommand::Instance().SetTarget(target);
  if (fClient) fClient->WindowActivationChanged(active);
}

// ------------------------------------------------------------ commands

bool WindowManagerWithAnalysisWindows::CanHandle(const Orvanta::CommandRecord& command) {
  return command.menuID == 2 && command.item == 2 && HasOpenWindow();
}

bool WindowManagerWithAnalysisWindows::HandleCommand(const Orvanta::CommandRecord& command) {
  if (!(command.menuID == 2 && command.item == 2)) return false;
  CloseConsoleWindow();
  if (fClient) fClient->WindowsChanged();
  return true;
}
