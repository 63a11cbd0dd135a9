#include "midiconsole/console/PedalPanel.h"

#include <string>

#include "framework/items/LocalizedString.h"

namespace Orvanta {

void PedalPanel::PlaceMenu(View& menu, float x, float y, float width) {
  AddSubView(menu, x, y);
  menu.SetFrameSize(width, 19);
  menu.SetVisible(true);
}

void PedalPanel::FillMergeMenu(ComboMenu<unsigned long>& menu, const char* format) {
  const std::string pattern = GetLocalizedString(format).ToUTF8();
  for (unsigned long cable = 0; cable < 8; ++cable) {
    // The number takes the place of the pattern's "%d"; the pattern is
    // never used as a format of its own.
    std::string text = pattern;
    const size_t at = pattern.find("%d");
    if (at != std::string::npos) text = pattern.substr(0, at) + std::to_string(cable + 1) + pattern.substr(at + 2);
    menu.AddItem(UString(text.c_str(), UString::kUTF8), cable);
  }
}

void PedalPanel::FillChannelMenu(ComboMenu<unsigned long>& menu) {
  for (unsigned long channel = 0; channel < 16; ++channel)
    menu.AddItem(UString(std::to_string(channel + 1).c_str(), UString::kUTF8), channel);
}

}  // namespace Orvanta
