#include "videoconsole/app/ConsolePanel.h"

#include "framework/ui/DrawingContext.h"
#include "framework/ui/Window.h"
#include "videoconsole/app/FirmwareUpdateWindow.h"
#include "videoconsole/app/PCIConsole.h"
#include "video/lib/VideoConfig.h"
#include "videoconsole/app/FireWireConsole.h"
#include "videoconsole/audio/AvidFireWireAudioConsole.h"
#include "videoconsole/controls/ConsoleImages.h"
#include "videoconsole/controls/ConsoleText.h"

namespace Orvanta {

namespace {
PanelFactory& Factory() {
  static PanelFactory factory;
  return factory;
}
}  // namespace

Size ContentSizeOf(PanelKind kind) {
  switch (kind) {
    case PanelKind::kAvidAudioSetup: return Size{401, 331};
    case PanelKind::kFirmwareUpdate: return Size{400, 200};
    case PanelKind::kFireWire: return Size{701, 428};
    case PanelKind::kPCI: break;
  }
  return Size{700, 497};
}

ConsolePanel::ConsolePanel(Window& window, PanelKind kind, ConsoleVideoConfigPtr config)
    : fKind(kind), fConfig(std::move(config)) {
  const Size size = ContentSizeOf(kind);
  window.GetRootView().AddSubView(*this, 0, 0);
  SetFrameSize(size.width, size.height);
  SetVisible(true);
}

ConsolePanel::~ConsolePanel() = default;

bool ConsolePanel::IsDeviceGone() { return fConfig && !fConfig->IsConnected(); }

void ConsolePanel::Draw(DrawingContext& context) {
  const Size size = GetFrameSize();
  const bool pci = fKind == PanelKind::kPCI || fKind == PanelKind::kFirmwareUpdate;
  PngImageWin* ground = GetConsoleImage(pci ? kPCIConsoleBackground : kConsoleBackground);
  context.FillRect(Rect{0, 0, size.width, size.height},
                   pci ? Color{0.13f, 0.14f, 0.16f, 1} : Color{0.78f, 0.79f, 0.8f, 1});
  DrawConsoleImage(context, ground, Point{0, 0});
}

void SetPanelFactory(PanelFactory factory) { Factory() = std::move(factory); }

std::unique_ptr<Console> CreatePanel(Window& window, PanelKind kind, const ConsoleVideoConfigPtr& config,
                                     const ConsoleVideoService& service) {
  if (Factory()) return Factory()(window, kind, config, service);
  if (kind == PanelKind::kFirmwareUpdate) return std::make_unique<FirmwareUpdateWindow>(window, service);
  // A card's console stands on the library's configuration of it; a table
  // of a test's own gets the plain panel.
  if (kind == PanelKind::kPCI && config && config->GetPCIConfig())
    return std::make_unique<PCIConsole::PCIConsolePanel>(window, config);
  // The audio setup goes through the library's FireWire configuration;
  // without one the window keeps its plain ground.
  if (kind == PanelKind::kAvidAudioSetup && config && config->GetLibraryConfig() &&
      config->GetLibraryConfig()->GetFireWireVideoConfig(false))
    return std::make_unique<AvidFireWireAudioConsole>(window.GetRootView(), config);
  // The FireWire console's controls all go through the library's
  // configuration of the unit.
  if (kind == PanelKind::kFireWire && config && config->GetLibraryConfig() &&
      config->GetLibraryConfig()->GetFireWireVideoConfig(false))
    return std::make_unique<FireWireConsole>(window.GetRootView(), config, VideoConfigPtr(config->GetLibraryConfig()));
  return std::make_unique<ConsolePanel>(window, kind, config);
}

}  // namespace Orvanta
