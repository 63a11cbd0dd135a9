// The playback settings window of the PCI devices: one choice, how
// 1080-line progressive material goes out ("1080p" or "1080PsF"), in a
// small modal window over the host's window in the PCI console look.
#pragma once

#include <memory>

#include "framework/core/UString.h"
#include "framework/ui/Window.h"
#include "videoconsole/controls/PagePopupMenuView.h"
#include "videoconsole/controls/ViewList.h"

namespace Orvanta {

class OkCancelBtn;

// A console page menu in the PCI look.
class PCIPopupMenuView : public PagePopupMenuView {
 public:
  PCIPopupMenuView(View& parent, float x, float y, const UString& title, float width);
};

// "1080p" (0x200) or "1080PsF" (0x300): the scanning bits of the format
// flags the player puts on 1080-line progressive formats.
class ScanningModeMenu : public PCIPopupMenuView {
 public:
  static constexpr int32_t k1080p = 0x200;
  static constexpr int32_t k1080PsF = 0x300;

  ScanningModeMenu(View& parent, float x, float y, float width);
  // Checks the item of the value; a value without an item changes nothing.
  void CheckValue(int32_t value);
  // The checked item's value; 0 when none is checked.
  int32_t GetCheckedValue() const;
};

class ConfigurePlaybackWnd : public Window::WindowEventClient {
 public:
  class ConfigView;

  static std::unique_ptr<ConfigurePlaybackWnd> Create(const UString& title, HWND parent);
  ~ConfigurePlaybackWnd() override;

  void SetScanningMode(int32_t value);
  int32_t GetScanningMode() const;
  // True only when the user confirmed with OK or Enter.
  bool RunModal();

  void CloseRequested(Window* window) override;

  Window* GetWindow() const { return fWindow.get(); }
  ConfigView* GetView() const { return fView.get(); }

 private:
  ConfigurePlaybackWnd(const UString& title, HWND parent);
  void Open(HWND parent);
  void Close();

  std::unique_ptr<Window> fWindow;
  std::unique_ptr<ConfigView> fView;
  UString fTitle;
};

class ConfigurePlaybackWnd::ConfigView : public View, public ViewList {
 public:
  static constexpr float kWidth = 250;
  static constexpr float kHeight = 140;

  ConfigView() = default;
  ~ConfigView() override;
  void Build(View& parent);

  bool SupportsFeature(int feature) override;
  void Draw(DrawingContext& context) override;
  bool KeyDown(const UString& text, int modifiers, char keyCode) override;

  int GetResult() const { return fResult; }

  ScanningModeMenu* fMenu = nullptr;
  OkCancelBtn* fOK = nullptr;
  OkCancelBtn* fCancel = nullptr;

 private:
  int fResult = 0;
};

}  // namespace Orvanta
