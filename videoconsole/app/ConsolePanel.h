// The panels of the console windows. Until the FireWire console, the PCI
// console, the audio-setup panel and the firmware update window stand on
// them, each window shows the console's ground picture at its content size.
#pragma once

#include <functional>
#include <memory>

#include "framework/ui/View.h"
#include "videoconsole/app/Console.h"

namespace Orvanta {

class Window;

// Which panel a window gets, in this order of precedence.
enum class PanelKind { kAvidAudioSetup, kFirmwareUpdate, kFireWire, kPCI };

// Content sizes of the window kinds.
Size ContentSizeOf(PanelKind kind);

class ConsolePanel : public View, public Console {
 public:
  ConsolePanel(Window& window, PanelKind kind, ConsoleVideoConfigPtr config);
  ~ConsolePanel() override;

  bool IsDeviceGone() override;
  ConsoleVideoConfigPtr GetVideoConfig() override { return fConfig; }
  void SelectPage(int page) override { fPage = page; }
  int GetSelectedPage() const { return fPage; }
  PanelKind GetKind() const { return fKind; }

  void Draw(DrawingContext& context) override;

 private:
  PanelKind fKind;
  ConsoleVideoConfigPtr fConfig;
  int fPage = 0;
};

// Makes a window's panel; the default makes the firmware update window for
// a card in its updater, the PCI console for a card, else a ConsolePanel. A panel that is also a view
// is in the window's root view when this returns.
using PanelFactory = std::function<std::unique_ptr<Console>(
    Window& window, PanelKind kind, const ConsoleVideoConfigPtr& config, const ConsoleVideoService& service)>;
void SetPanelFactory(PanelFactory factory);
std::unique_ptr<Console> CreatePanel(Window& window, PanelKind kind, const ConsoleVideoConfigPtr& config,
                                     const ConsoleVideoService& service);

}  // namespace Orvanta
