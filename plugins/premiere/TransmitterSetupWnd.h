// The transmit settings window: "Video Format" with "8-bit" and "10-bit",
// OK and Cancel, in the FireWire or the PCI console look, opened modal
// over the host's window for the transmit plug-in's setup request.
#pragma once

#include <cstdint>
#include <memory>

#include "framework/core/UString.h"
#include "framework/ui/Window.h"
#include "video/lib/VideoConfigPtr.h"
#include "videoconsole/controls/PagePopupMenuView.h"
#include "videoconsole/controls/ViewList.h"

namespace Orvanta {

class OkCancelBtn;

class TransmitterSetupWnd : public Window::WindowEventClient {
 public:
  class ConfigView;

  static std::unique_ptr<TransmitterSetupWnd> Create(const UString& title, HWND parent, const VideoConfigPtr& config);
  ~TransmitterSetupWnd() override;

  // The modal loop: true when the user confirmed with OK or Return.
  bool Run();
  // The checked item's value (the library's four-character code), 0 for none.
  uint32_t GetFormat() const;
  // Checks the item of a value; a value without an item changes nothing.
  void SetFormat(uint32_t format);

  void CloseRequested(Window* window) override;

  Window* GetWindow() const { return fWindow.get(); }
  ConfigView* GetView() const { return fView.get(); }

 private:
  TransmitterSetupWnd(const UString& title, HWND parent, const VideoConfigPtr& config);
  void Close();

  std::unique_ptr<Window> fWindow;
  std::unique_ptr<ConfigView> fView;
  UString fTitle;
  VideoConfigPtr fConfig;
};

class TransmitterSetupWnd::ConfigView : public View, public ViewList {
 public:
  static constexpr float kWidth = 240;
  static constexpr float kFireWireHeight = 190;
  static constexpr float kPCIHeight = 160;

  class FormatMenu : public PagePopupMenuView {
   public:
    FormatMenu(View& parent, float x, float y, bool pci);
  };

  explicit ConfigView(bool pci) : fPCI(pci) {}
  ~ConfigView() override;
  void Build(View& parent);

  bool SupportsFeature(int feature) override;
  void Draw(DrawingContext& context) override;
  bool KeyDown(const UString& text, int modifiers, char keyCode) override;
  void FocusChanged(bool focused) override;

  float Height() const { return fPCI ? kPCIHeight : kFireWireHeight; }
  int GetResult() const { return fResult; }

  FormatMenu* fFormatMenu = nullptr;
  OkCancelBtn* fOK = nullptr;
  OkCancelBtn* fCancel = nullptr;

 private:
  bool fPCI;
  int fResult = 0;
};

}  // namespace Orvanta

namespace zarn {

// The module's own application object, made once when the host has none:
// the framework's windows find their pictures and texts through it.
void EnsureModuleApplication();

// The setup request's window: opened over `parent` with the stored format
// checked; true when the user confirmed, with the checked format.
bool RunTransmitterSetup(HWND parent, const VideoConfigPtr& config, uint32_t stored, uint32_t& chosen);

}  // namespace zarn
