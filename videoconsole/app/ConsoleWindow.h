// One console window of the video console: a device's framework window and
// panel while shown, and what opens it again (its service, title, Avid flag
// and kind) while closed. Its position is kept in the preferences.
#pragma once

#include <cstdint>
#include <memory>

#include "framework/core/UString.h"
#include "framework/ui/Window.h"
#include "videoconsole/app/ConsolePanel.h"
#include "videoconsole/services/ConsoleVideoService.h"

namespace Orvanta {

class Console;

class ConsoleWindow : public Window::WindowEventClient {
 public:
  ConsoleWindow(const ConsoleVideoService& service, const UString& title, bool avid, int showValue);
  ~ConsoleWindow() override;
  ConsoleWindow(const ConsoleWindow&) = delete;
  ConsoleWindow& operator=(const ConsoleWindow&) = delete;

  // Opens (or brings forward) the window when the value names its kind;
  // bits 4-7 are the page handed to the panel.
  void Show(int value);
  // Saves the position and closes the window and its panel.
  void CloseWindow();
  void CloseRequested(Window* window) override;

  // Kind bits: 1 FireWire, 2 PCI, 4 Avid audio setup; 0 never shown.
  static uint32_t KindOf(uint32_t softwareID, bool avid);
  // "WindowPos" + software ID, + "A" for the audio-setup window.
  static UString PositionGroupOf(uint32_t softwareID, bool avid);

  Window* GetWindow() const { return fWindow.get(); }
  Console* GetPanel() const { return fPanel.get(); }
  const ConsoleVideoService& GetService() const { return fService; }
  const UString& GetTitle() const { return fTitle; }
  bool IsAvid() const { return fAvid; }
  uint32_t GetKind() const { return fKind; }
  // The window exists and the window system shows it.
  bool IsVisible() const;

 private:
  ConsoleVideoService fService;
  std::unique_ptr<Window> fWindow;
  std::unique_ptr<Console> fPanel;
  UString fTitle;
  bool fAvid;
  uint32_t fKind;
};

}  // namespace Orvanta
