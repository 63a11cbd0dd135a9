#include "videoconsole/controls/PagePopupMenuView.h"

#include "framework/ui/DrawingContext.h"
#include "videoconsole/controls/ConsoleText.h"
#include "videoconsole/controls/FireWirePopupMenuSkin.h"

namespace Orvanta {

PagePopupMenuView::PagePopupMenuView(View& parent, float x, float y, const UString& label, float skinWidth)
    : PagePopupMenuView(parent, x, y, std::make_unique<FireWirePopupMenuSkin>(label, skinWidth)) {}

PagePopupMenuView::PagePopupMenuView(View& parent, float x, float y, std::unique_ptr<PopupMenuSkin> skin)
    : fSkin(std::move(skin)) {
  parent.AddSubView(*this, x, y - 2);
  PagePopupMenuView::SizeToFit();
}

PagePopupMenuView::~PagePopupMenuView() = default;

void PagePopupMenuView::SizeToFit() { fSkin->SizeToFit(*this); }
UString PagePopupMenuView::GetCheckedItemText() { return DynamicMenu::GetCheckedItemText(); }
Color PagePopupMenuView::GetTextColor() { return fSkin->GetTextColor(); }
int PagePopupMenuView::GetFontIndex() { return fSkin->GetFontIndex(); }

UString PagePopupMenuView::GetShownText() {
  UString text = GetCheckedItemText();
  return text.IsEmpty() ? UString(u"-") : text;
}

int PagePopupMenuView::GetItemCount() const { return GetHandle().GetItemCount(); }
UString PagePopupMenuView::GetItemText(int index) const { return GetHandle().GetItemText(index); }

void PagePopupMenuView::Draw(DrawingContext& context) {
  if (!IsEnabled()) context.SetAlpha(kDisabledAlpha);
  fSkin->Draw(*this, context);
}

void PagePopupMenuView::MouseDown(const Point& local, int, bool) {
  // The label line above the field does not open the menu.
  if (local.y < kPageMenuLabelHeight) return;
  const Point at = ConvertToScreen(Point{0, local.y});
  PopUp(at.x, at.y);
}

void PagePopupMenuView::MenuItemSelected(DynamicMenu* menu, int, ULONG_PTR) {
  if (menu == this) Invalidate();
}

}  // namespace Orvanta
