// The PCI Setup page's "Reset to Defaults" button, which after a
// confirmation has the card restore its factory settings, and the line of
// version numbers at the bottom of the page.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "framework/core/UString.h"
#include "videoconsole/controls/ConsoleSection.h"

class PCIVideoConfig;

namespace Orvanta {
class TextLayout;
}

namespace Orvanta::PCIConsole {

class FactoryResetButton : public ConsoleSection {
 public:
  // The confirmation's flags: OK and Cancel, the warning icon, Cancel the
  // default button.
  static constexpr unsigned kConfirmStyle = 0x131;

  FactoryResetButton(View& page, float x, float y, PCIVideoConfig& config);
  ~FactoryResetButton() override;

  void Draw(DrawingContext& context) override;
  void MouseDown(const Point& local, int modifiers, bool doubleClick) override;
  void MouseDragged(const Point& local, int modifiers) override;
  void MouseUp(int modifiers) override;
  bool IsPressed() const { return fPressed; }

 private:
  PCIVideoConfig& fConfig;
  bool fPressed = false;
  Rect fButton;
  std::unique_ptr<TextLayout> fText;
};

class VersionInfoView : public View {
 public:
  struct Line {
    UString label;  // the label key's text and ": "
    UString value;
    Color colour;
    Rect labelRect;
    Rect valueRect;
  };

  // The label and value texts in their order: the driver's only when its
  // text is known, the newer firmware's only when there is one.
  // (The rectangles are left empty.)
  static std::vector<Line> LinesOf(const UString& driver, uint32_t firmware, const uint32_t* newFirmware,
                                   uint32_t bootloader);

  // The lines in one row, the view's right edge at `right`.
  VersionInfoView(View& page, bool column, PCIVideoConfig& config, float right, float y);
  ~VersionInfoView() override;

  void Draw(DrawingContext& context) override;
  void MouseUp(int modifiers) override;
  const std::vector<Line>& GetLines() const { return fLines; }
  const UString& GetNewFirmwareMessage() const { return fNewFirmware; }

 private:
  std::vector<Line> fLines;
  UString fNewFirmware;
};

}  // namespace Orvanta::PCIConsole
