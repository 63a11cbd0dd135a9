#include "mixer/console/WindowManagerPennaplex.h"

#include "framework/items/LocalizedString.h"
#include "mixer/app/DeviceControllerClient.h"
#include "mixer/console/ConsoleUIPennaplex.h"
#include "mixer/console/ConsoleUIPennaplexFirmwareUpdater.h"
#include "mixer/console/FirmwareUpdateHold.h"
#include "mixer/console/PennaplexSetup.h"

namespace {

const char* const kMenuKeys[6] = {"FFTAnalysis", "Oscilloscope", "XYPlot", "PhaseAnalysis", "Tuner", "Setup"};
const int kMenuKinds[6] = {kWindowFFT, kWindowScope, kWindowXY, kWindowPhase, kWindowTuner, kWindowSetup};

}  // namespace

// ------------------------------------------------------------ the first interface

WindowManagerPennaplex::~WindowManagerPennaplex() {
  fWindows.erase(kWindowFirmware);
  if (fFirmware) fFirmware->Close();
  fFirmware.reset();
}

void WindowManagerPennaplex::AppendUSBMenu(std::vector<WindowMenuItem>& items) {
  items.clear();
  AppendMenuEntry(items, fDeviceName, kWindowConsole, true);
  for (int i = 0; i < 6; ++i) {
    const bool enabled = fExclusiveKind == kWindowNone || fExclusiveKind == kMenuKinds[i];
    AppendMenuEntry(items, UString(u"    ") + Orvanta::GetLocalizedString(kMenuKeys[i]), kMenuKinds[i], enabled);
  }
}

void WindowManagerPennaplex::GetWindowMenuItems(std::vector<WindowMenuItem>& items) { AppendUSBMenu(items); }

std::unique_ptr<ConsoleUI> WindowManagerPennaplex::MakeConsoleUI(Orvanta::View* root, int strips) {
  return std::make_unique<ConsoleUIPennaplex>(this, fDevice, root, this, fClient, strips);
}

std::unique_ptr<ConsoleWindow> WindowManagerPennaplex::MakeSetupContents(Orvanta::Window* window) {
  return std::make_unique<PennaplexISetup>(this, fDevice, window, this, fClient);
}

void WindowManagerPennaplex::OpenFirmwareWindow() {
  if (!fFirmware) fFirmware = std::make_unique<ConsoleUIPennaplexFirmwareUpdater>(this, fClient, this, this);
  fFirmware->Open();
  fWindows[kWindowFirmware] = fFirmware.get();
}

void WindowManagerPennaplex::CloseFirmwareWindow() {
  if (FirmwareUpdateHold::IsHeld()) {
    // Not under a running update: the page closes when it has returned.
    FirmwareUpdateHold::Defer([this] { CloseFirmwareWindow(); });
    return;
  }
  if (fWindows.erase(kWindowFirmware) == 0) return;
  if (fFirmware) fFirmware->Close();
  fFirmware.reset();
}

// ------------------------------------------------------------ the second interface

void WindowManagerPennaplexII::GetWindowMenuItems(std::vector<WindowMenuItem>& items) {
  items.clear();
  AppendMenuEntry(items, fDeviceName, kWindowConsole, true);
  for (int i = 0; i < 6; ++i) {
    const bool enabled = fExclusiveKind == kWindowNone || fExclusiveKind == kMenuKinds[i];
    AppendMenuEntry(items, UString(u"    ") + Orvanta::GetLocalizedString(kMenuKeys[i]), kMenuKinds[i], enabled);
  }
}

std::unique_ptr<ConsoleUI> WindowManagerPennaplexII::MakeConsoleUI(Orvanta::View* root, int strips) {
  return std::make_unique<ConsoleUIPennaplex>(this, fDevice, root, this, fClient, strips);
}

std::unique_ptr<ConsoleWindow> WindowManagerPennaplexII::MakeSetupContents(Orvanta::Window* window) {
  return std::make_unique<PennaplexIISetup>(this, fDevice, window, this, fClient);
}

void WindowManagerPennaplexII::ShowExclusiveWindow(int kind) {
  if (kind == kWindowFirmware) {
    OpenWindows();
    return;
  }
  WindowManagerWithAnalysisWindows::ShowExclusiveWindow(kind);
}
