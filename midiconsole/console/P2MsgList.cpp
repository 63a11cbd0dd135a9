#include "midiconsole/console/P2MsgList.h"

#include <cmath>

#include "framework/ui/DrawingContext.h"
#include "midiconsole/console/SkinDrawing.h"
#include "midiconsole/console/SkinImageNames.h"

namespace Orvanta {

void P2MsgList::Setup(View& parent, const Point& origin) {
  parent.AddSubView(*this, origin);
  SetFrameSize(SkinWidth(skin::kPedal2Well), SkinHeight(skin::kPedal2Well));
  SetVisible(true);
}

void P2MsgList::Add(const MidiMsgEntry& message, int direction) {
  auto entry = std::make_unique<Entry>();
  entry->message = message;
  entry->direction = direction;
  fEntries.push_back(std::move(entry));
  fSelectedIndex = static_cast<uint32_t>(fEntries.size() - 1);
  fHasSelection = true;
  Invalidate();
}

void P2MsgList::RemoveSelected() {
  if (HasSelection()) {
    fEntries.erase(fEntries.begin() + fSelectedIndex);
    if (fEntries.empty())
      fHasSelection = false;
    else if (fSelectedIndex >= fEntries.size())
      fSelectedIndex = static_cast<uint32_t>(fEntries.size() - 1);
  }
  Invalidate();
}

bool P2MsgList::GetSelected(Entry& out) const {
  if (!HasSelection()) return false;
  out = *fEntries[fSelectedIndex];
  return true;
}

bool P2MsgList::ReplaceSelected(const Entry& entry) {
  if (!HasSelection()) return false;
  *fEntries[fSelectedIndex] = entry;
  Invalidate();
  return true;
}

void P2MsgList::Clear() {
  fEntries.clear();
  fHasSelection = false;
  fSelectedIndex = 0;
  Invalidate();
}

void P2MsgList::Draw(DrawingContext& context) {
  DrawSkin(context, skin::kPedal2Well, Point{0, 0});
  const float width = GetFrameSize().width;
  context.SetFont(kSkinFont, 10, kDisplayGreen);
  for (size_t i = 0; i < fEntries.size(); ++i) {
    const float y = kFirstRow + kRowHeight * static_cast<float>(i);
    const char* icon = fEntries[i]->direction ? skin::kPedalUpIcon : skin::kPedalDownIcon;
    DrawSkin(context, icon, Point{kIconX, y + 6});
    const float textX = kIconX + SkinWidth(icon) + 2;
    context.DrawText(UString(fEntries[i]->message.hexText.c_str(), UString::kUTF8), 1,
                     Rect{textX, y, width - textX, kRowHeight});
    if (HasSelection() && i == fSelectedIndex) context.FillRect(Rect{0, y, width, kRowHeight}, kDisplayGreenDimmed);
  }
}

void P2MsgList::MouseDown(const Point& local, int, bool) {
  if (local.y < kFirstRow) return;
  fSelectedIndex = static_cast<uint32_t>(std::floor((local.y - kFirstRow) / kRowHeight));
  fHasSelection = fSelectedIndex < fEntries.size();
  if (fHasSelection) {
    Entry& entry = *fEntries[fSelectedIndex];
    const float iconWidth = SkinWidth(entry.direction ? skin::kPedalUpIcon : skin::kPedalDownIcon);
    if (local.x >= kIconX && local.x < kIconX + iconWidth) entry.direction = entry.direction ? 0 : 1;
  }
  Send(this, 0);
  Invalidate();
}

}  // namespace Orvanta
