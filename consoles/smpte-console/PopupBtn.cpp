#include "consoles/smpte-console/PopupBtn.h"

#include "consoles/smpte-console/ControlClients.h"
#include "consoles/smpte-console/GraphicContext.h"
#include "consoles/smpte-console/MainDevice.h"
#include "platform/ui/menus.h"

namespace smpte_console {

PopupBtn::PopupBtn(Control* parent, PopupClient* client) : Control(parent), fClient(client) {}

PopupBtn::~PopupBtn() {
  if (fMenu) DestroyMenu(fMenu);
}

void PopupBtn::SetLocation(Point point, int width) {
  SetPosition(point);
  SetSize(MakeSize(width, 12));
  fTextRect.right = static_cast<int16_t>(fTextRect.left + width - 14);
}

void PopupBtn::AppendItem(LPCWSTR text, bool marked) {
  if (!fMenu) return;
  AppendMenuW(fMenu, MF_STRING, static_cast<UINT_PTR>(fItems + 1), text);
  if (marked) fMarked = fItems;
  ++fItems;
}

int PopupBtn::ShowMenu() {
  if (!fMenu) return fMarked;
  const Point screen = LocalToScreen(MakePoint(0, 0));
  CheckMenuItem(fMenu, static_cast<UINT>(fMarked), MF_BYPOSITION | MF_CHECKED);
  HWND owner = Host() ? Host()->GetWindow() : nullptr;
  const UINT chosen = static_cast<UINT>(
      TrackPopupMenu(fMenu, TPM_RETURNCMD | TPM_NONOTIFY, PointH(screen), PointV(screen), 0, owner, nullptr));
  return chosen ? static_cast<int>(chosen) - 1 : fMarked;
}

void PopupBtn::SetText(LPCWSTR text) {
  fLabel.assign(text ? text : u"");
  if (fLabel.size() > kMaxLabel) fLabel.resize(kMaxLabel);
  Redraw();
}

void PopupBtn::MouseDown(Point) {
  // No auto-repeat, and the menu may take the mouse.
  ReleaseMouse();
  if (fMenu) DestroyMenu(fMenu);
  fMenu = CreatePopupMenu();
  fItems = 0;
  fMarked = 0;
  // The menu goes also when the client's action fails.
  struct Destroy {
    HMENU* menu;
    ~Destroy() {
      if (*menu) DestroyMenu(*menu);
      *menu = nullptr;
    }
  } destroy{&fMenu};
  if (fClient) fClient->PopupClicked(this);
}

void PopupBtn::Draw(GraphicContext& context) {
  context.SetFont();
  context.DrawBitmap(kFieldBitmap, MakePoint(0, 0));
  Size text = 0;
  context.MeasureText(fLabel.c_str(), &text);
  const int width = fTextRect.right - fTextRect.left;
  if (SizeWidth(text) > width) {
    context.ShrinkFont();
    context.MeasureText(fLabel.c_str(), &text);
  }
  const int h = fTextRect.left + (width - SizeWidth(text)) / 2;
  const int v = fTextRect.top + (fTextRect.bottom - fTextRect.top - SizeHeight(text)) / 2;
  context.DrawText(fLabel.c_str(), MakePoint(h, v), RGBColor{65535, 65535, 65535});
  context.DrawBitmap(kArrowBitmap, MakePoint(SizeWidth(GetSize()) - 14, 0));
}

}  // namespace smpte_console
