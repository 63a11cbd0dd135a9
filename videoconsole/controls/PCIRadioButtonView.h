// The PCI console's framed radio groups: the generic group, and the two
// bound to a card's settings (its default operation mode and what a
// paused interlaced picture shows).
#pragma once

#include <vector>

#include "framework/core/UString.h"
#include "video/lib/VideoConfig.h"
#include "videoconsole/controls/ConsoleSection.h"

class PCIVideoConfig;

namespace Orvanta {

class PCIRadioButtonView : public ConsoleSection {
 public:
  class Button : public View {
   public:
    explicit Button(const UString& text);
    bool SupportsFeature(int feature) override;
    void Draw(DrawingContext& context) override;
    void SetSelected(bool selected);
    bool IsSelected() const { return fSelected; }
    const UString& GetText() const { return fText; }

   private:
    UString fText;
    bool fSelected = true;
  };

  // Placed at (x, y) in the parent; laid out once the last of `count`
  // buttons is added, in one row or one column.
  PCIRadioButtonView(View& parent, const UString& title, int count, float x, float y, bool oneRow);
  ~PCIRadioButtonView() override;

  void AddButton(const UString& text, const UString& help);
  // 1-based; selects without telling SelectionChanged.
  void SetSelection(int index);
  int GetSelection() const { return fSelected; }
  // The user picked another button (1-based).
  virtual void SelectionChanged(int index);

  Button& GetButton(int index) const { return *fButtons.at(static_cast<size_t>(index - 1)); }
  int GetButtonCount() const { return static_cast<int>(fButtons.size()); }

  void Draw(DrawingContext& context) override;
  void MouseDown(const Point& local, int modifiers, bool doubleClick) override;
  void MouseDragged(const Point& local, int modifiers) override;
  void MouseUp(int modifiers) override;

 private:
  void Layout();
  void ShowSelected(int index);
  void Track(const Point& local);

  std::vector<Button*> fButtons;
  bool fOneRow;
  int fToAdd;
  UString fTitle;
  int fSelected = 1;
  bool fTracking = false;
  bool fInside = false;
  int fTracked = 0;
};

namespace PCIConsole {

// Capture or playback when the card starts.
class DefaultOperationModeButton : public PCIRadioButtonView, public VideoConfig::Listener {
 public:
  DefaultOperationModeButton(View& parent, float x, float y, PCIVideoConfig& config, float height);
  void SelectionChanged(int index) override;
  void ConfigChanged() override;

 private:
  PCIVideoConfig& fConfig;
};

// Full frame, field 1 or field 2 while an interlaced picture is paused.
class PausedInterlacedModeBtn : public PCIRadioButtonView, public VideoConfig::Listener {
 public:
  PausedInterlacedModeBtn(View& parent, float x, float y, PCIVideoConfig& config, bool oneRow);
  void SelectionChanged(int index) override;
  void ConfigChanged() override;

 private:
  PCIVideoConfig& fConfig;
};

}  // namespace PCIConsole
}  // namespace Orvanta
