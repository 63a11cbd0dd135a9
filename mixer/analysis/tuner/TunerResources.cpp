#include "mixer/analysis/tuner/TunerResources.h"

#include <map>

#include "mixer/controls/panes/IconPanes.h"
#include "mixer/controls/views/TextViews.h"
#include "mixer/pages/UIImageNames.h"

namespace {

struct Entry {
  int32_t id, image, columns, count;
};
// Columns 0: the whole picture is one icon.
constexpr Entry kEntries[] = {{0, 135, 0, 1}, {1, 136, 0, 1}, {3, 137, 8, 9},
                              {4, 140, 4, 4}, {5, 138, 8, 10}, {6, 139, 1, 2}};

}  // namespace

std::shared_ptr<CGIconSet> GetTunerIconSet(int32_t id) {
  static std::map<int32_t, std::shared_ptr<CGIconSet>> registry;
  auto found = registry.find(id);
  if (found != registry.end()) return found->second;
  for (const Entry& e : kEntries) {
    if (e.id != id) continue;
    Orvanta::PngImage* image = GetUIImage(e.image);
    if (!image) return nullptr;
    auto set = std::make_shared<CGIconSet>(image, e.columns ? e.columns : 1, e.count);
    registry[id] = set;
    return set;
  }
  return nullptr;
}

std::shared_ptr<ATSUTunerStyle> GetTunerLabelStyle() {
  static auto style = std::make_shared<ATSUTunerStyle>(ATSUTunerStyle{12, 0.3529412f, 0.3529412f, 0.3529412f, 1, 3});
  return style;
}

std::shared_ptr<ATSUTunerStyle> GetTunerReadoutStyle() {
  static auto style = std::make_shared<ATSUTunerStyle>(ATSUTunerStyle{16, 0.5647059f, 0.8431373f, 1, 1, 3});
  return style;
}

std::unique_ptr<TextView> MakeTunerLabel(const UString& text, const Orvanta::Rect& frame, Orvanta::View& parent,
                                         int alignment, const ATSUTunerStyle& style) {
  auto label = std::make_unique<TextView>();
  parent.AddSubView(*label, 0, 0);
  label->SetFrame(frame);
  label->SetVisible(true);
  label->SetText(text);
  label->SetFontSize(static_cast<int>(static_cast<unsigned>(style.fSize)));
  label->SetTextColour(style.Colour());
  label->Invalidate();
  label->SetAlignment(alignment);
  return label;
}

bool IsOnState(int32_t state) { return state == 1 || state == 3 || state == 5; }

// Six 21 x 21 state pictures in one row.
BlueCheckBox::BlueCheckBox() : GeneralButtonController(GetUIImage(23), 21, 21, ButtonImageRects::Row(21, 21, 0)) {}
