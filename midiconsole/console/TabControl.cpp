#include "midiconsole/console/TabControl.h"

#include <cmath>

#include "framework/ui/DrawingContext.h"
#include "midiconsole/console/SkinDrawing.h"
#include "midiconsole/console/SkinImageNames.h"

namespace Orvanta {

TabControl::Tab::~Tab() {
  if (fPage) fPage->RemoveFromSuperView();
}

void TabControl::Tab::Setup(const UString& title, View* page) {
  fTitle = title;
  fPage = page;
  SetFrameSize(std::ceil(CaptionWidth(*this, title, 14)) + 16, SkinHeight(skin::kTabOnLeft));
  SetVisible(true);
  Invalidate();
}

bool TabControl::Tab::SetFlags(bool selected, bool first, bool last) {
  if (selected == fSelected && first == fFirst && last == fLast) return false;
  fSelected = selected;
  fFirst = first;
  fLast = last;
  if (fPage) fPage->SetVisible(selected);
  Invalidate();
  return true;
}

void TabControl::Tab::Draw(DrawingContext& context) {
  const char* left = fSelected ? (fFirst ? skin::kTabOnLeft : skin::kTabOnLeftSeparator)
                               : (fFirst ? skin::kTabOffLeft : skin::kTabOffLeftSeparator);
  const char* right = fSelected ? (fLast ? skin::kTabOnRight : skin::kTabOnRightSeparator)
                                : (fLast ? skin::kTabOffRight : skin::kTabOffRightSeparator);
  const char* middle = fSelected ? skin::kTabOnCentre : skin::kTabOffCentre;
  const Rect bounds = GetBounds();
  const float leftWidth = SkinWidth(left);
  const float w = bounds.width - leftWidth - SkinWidth(right);
  DrawSkin(context, left, Point{0, 0});
  DrawSkinTiled(context, middle, Rect{leftWidth, 0, w, bounds.height});
  DrawSkin(context, right, Point{leftWidth + w, 0});
  context.SetFont(kSkinFont, 14, Color{0.12f, 0.12f, 0.12f, 1});
  context.DrawText(fTitle, 2, bounds);
}

void TabControl::Tab::MouseDown(const Point&, int, bool) { Send(static_cast<View*>(this), 0); }

TabControl::~TabControl() {
  // The tabs take their pages out of the tree as they go.
  fTabs.clear();
}

void TabControl::Init() {
  SetFrameSize(SkinWidth(skin::kTabWindowBackground), SkinHeight(skin::kTabWindowBackground));
  SetVisible(true);
  Invalidate();
}

float TabControl::AddTab(View* page, const UString& title) {
  auto tab = std::make_unique<Tab>();
  tab->Setup(title, page);
  AddSubView(*tab, 0, 0);
  tab->AddDependent(this);
  if (page) {
    AddSubView(*page, kPageX, kPageY);
    page->SetFrameSize(kPageWidth, kPageHeight);
    page->SetVisible(false);
  }
  fTabs.push_back(std::move(tab));
  return LayOutTabs();
}

float TabControl::LayOutTabs() {
  float total = 0;
  for (const auto& tab : fTabs) total += std::ceil(tab->GetFrameSize().width);
  float x = std::ceil((GetFrameSize().width - total) / 2);
  for (const auto& tab : fTabs) {
    tab->SetFrameOrigin(x, kTabY);
    x += std::trunc(tab->GetFrameSize().width);
  }
  return x;
}

void TabControl::SelectTab(int index) {
  if (index < 0 || index >= GetTabCount()) return;
  const int last = GetTabCount() - 1;
  fSelected = index;
  for (int i = 0; i <= last; ++i) fTabs[static_cast<size_t>(i)]->SetFlags(i == index, i == 0, i == last);
}

void TabControl::MessageReceived(const void* sender, uint32_t) {
  for (int i = 0; i < GetTabCount(); ++i)
    if (sender == static_cast<const View*>(fTabs[static_cast<size_t>(i)].get())) {
      SelectTab(i);
      return;
    }
}

void TabControl::Draw(DrawingContext& context) { DrawSkin(context, skin::kTabWindowBackground, Point{0, 0}); }

}  // namespace Orvanta
