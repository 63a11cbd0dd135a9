// Test support: a window as a person reads it. Look() draws every control
// of a shown top-level window anew while the drawn-text record runs, lists
// its controls (child windows and the views a toolkit draws into them),
// leaves a screenshot for a person (ZARN_SCREENSHOT) and answers the faults
// a person would see:
//   - a text that is a string key its table had no entry for;
//   - a text whose laid-out width or height runs past the box its control
//     gave it (or past the clip and surface it was drawn on);
//   - two controls that overlap where neither contains the other;
//   - a control that the window's edge cuts off.
//
//   auto look = platform::ui::testing::WindowLook::Look(hwnd, "pci-console");
//   EXPECT_TRUE(look.Faults().empty()) << look.Report();
#pragma once

#include <string>
#include <vector>

#include "platform/ui/drawn_texts.h"

namespace platform::ui::testing {

class WindowLook {
 public:
  // Two kinds of control whose frames overlap by the layout's own rule (a
  // segmented pair sharing its edge), named as the faults name them; "*"
  // as the second: the first with any control (a glass laid over a panel).
  struct AllowedOverlap {
    std::string first;
    std::string second;
  };
  static WindowLook Look(HWND topLevel, const std::string& screenshotName = "window",
                         const std::vector<AllowedOverlap>& allowed = {});

  // The checks alone, on what a recording and a listing gave.
  static std::vector<std::string> TextFaults(const std::vector<DrawnText>& texts);
  static std::vector<std::string> ControlFaults(const std::vector<DrawnControl>& controls,
                                                const std::vector<AllowedOverlap>& allowed = {});
  // The window's controls in its client coordinates: shown child windows
  // (a group box or a window with children is a container) and what the
  // toolkits list for each of them.
  static std::vector<DrawnControl> ControlsOf(HWND topLevel);

  const std::vector<DrawnText>& Texts() const { return fTexts; }
  const std::vector<DrawnControl>& Controls() const { return fControls; }
  const std::vector<std::string>& Faults() const { return fFaults; }
  // Whether a text of exactly this string was drawn.
  bool Drew(const std::u16string& text) const;
  // One line per fault, for a failed expectation.
  std::string Report() const;

 private:
  std::vector<DrawnText> fTexts;
  std::vector<DrawnControl> fControls;
  std::vector<std::string> fFaults;
  std::string fName;
};

}  // namespace platform::ui::testing
