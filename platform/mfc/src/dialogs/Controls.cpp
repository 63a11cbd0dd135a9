// The standard controls of dialogs: push buttons, static texts, single-line
// edits (ES_NUMBER takes digits only) and drop-down lists, whose list opens
// as a pop-up menu of its items.
#include <algorithm>
#include <cwctype>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/mfc/src/dialogs/DialogPainter.h"
#include "platform/ui/gdi.h"
#include "platform/ui/gdi_bitmaps.h"
#include "platform/ui/keyboard.h"
#include "platform/ui/menus.h"

namespace platform::mfc::dialogs {

namespace {

template <typename State>
State* StateOf(HWND hwnd) {
  return reinterpret_cast<State*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
}

// Makes the per-window state on creation and frees it with the window.
template <typename State>
State* Track(HWND hwnd, UINT message) {
  if (message == WM_NCCREATE) {
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(new State));
  } else if (message == WM_NCDESTROY) {
    delete StateOf<State>(hwnd);
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
    return nullptr;
  }
  return StateOf<State>(hwnd);
}

DWORD StyleOf(HWND hwnd) { return static_cast<DWORD>(GetWindowLongPtrW(hwnd, GWL_STYLE)); }

bool Inside(HWND hwnd, LPARAM point) {
  RECT r{};
  GetClientRect(hwnd, &r);
  const int x = GET_X_LPARAM(point), y = GET_Y_LPARAM(point);
  return x >= r.left && x < r.right && y >= r.top && y < r.bottom;
}

RECT Inset(RECT r, int by) { return RECT{r.left + by, r.top + by, r.right - by, r.bottom - by}; }

// A label's text as the system shows it: "&" marks the next character as
// the control's access key and is not drawn ("&&" draws one "&"). The
// underline appears only while the keyboard is in use, so it is left out.
std::u16string ShownText(const std::u16string& text) {
  std::u16string shown;
  shown.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == u'&') {
      if (i + 1 < text.size() && text[i + 1] == u'&') shown += u'&';
      if (i + 1 < text.size()) ++i;
      else break;
      if (text[i] != u'&') shown += text[i];
      continue;
    }
    shown += text[i];
  }
  return shown;
}

// ---------------------------------------------------------------- button

struct ButtonState {
  bool pressed = false;
  UINT check = BST_UNCHECKED;
};

bool IsRadio(HWND hwnd) {
  const DWORD kind = StyleOf(hwnd) & 0x0F;
  return kind == BS_RADIOBUTTON || kind == BS_AUTORADIOBUTTON;
}

// Check boxes and radio buttons: a box or a circle with the text beside it.
bool IsCheckBox(HWND hwnd) {
  const DWORD kind = StyleOf(hwnd) & 0x0F;
  return kind == BS_CHECKBOX || kind == BS_AUTOCHECKBOX || IsRadio(hwnd);
}

// The radio buttons of a group: the siblings from the last one at or
// before the button that carries WS_GROUP up to the next that does.
std::vector<HWND> RadioGroupOf(HWND hwnd) {
  std::vector<HWND> siblings = platform::ui::ChildWindowsOf(GetParent(hwnd));
  auto at = std::find(siblings.begin(), siblings.end(), hwnd);
  if (at == siblings.end()) return {hwnd};
  auto first = at;
  while (first != siblings.begin() && !(StyleOf(*first) & WS_GROUP)) --first;
  auto last = at + 1;
  while (last != siblings.end() && !(StyleOf(*last) & WS_GROUP)) ++last;
  std::vector<HWND> group;
  for (auto it = first; it != last; ++it)
    if (IsRadio(*it)) group.push_back(*it);
  return group;
}

// A click: an automatic check box turns over first, an automatic radio
// button is checked and the others of its group cleared; then the dialog
// hears of it.
void Clicked(HWND hwnd, ButtonState* s) {
  const DWORD kind = StyleOf(hwnd) & 0x0F;
  if (s && kind == BS_AUTOCHECKBOX) {
    s->check = s->check == BST_CHECKED ? BST_UNCHECKED : BST_CHECKED;
    InvalidateRect(hwnd, nullptr, FALSE);
  } else if (s && kind == BS_AUTORADIOBUTTON) {
    for (HWND other : RadioGroupOf(hwnd))
      if (other != hwnd) SendMessageW(other, BM_SETCHECK, BST_UNCHECKED, 0);
    SendMessageW(hwnd, BM_SETCHECK, BST_CHECKED, 0);
  }
  Notify(hwnd, BN_CLICKED);
}

// The box at the left, the text beside it on the background its dialog
// hands out (WM_CTLCOLORSTATIC, as for static texts), or the face.
void PaintCheckBox(HWND hwnd, ButtonState* s, Painter& p) {
  const RECT r = p.Client();
  if (!p.Brushed()) p.Fill(r, kFace);
  const int size = std::min<int>(13, r.bottom - r.top);
  const int top = (r.top + r.bottom - size) / 2;
  const RECT box{r.left, top, r.left + size, top + size};
  const bool enabled = !(StyleOf(hwnd) & WS_DISABLED);
  if (IsRadio(hwnd)) {
    p.Ellipse(box, kWhite, enabled ? kFieldBorder : kBorder);
    if (s && s->check == BST_CHECKED) p.Ellipse(Inset(box, 3), enabled ? kText : kBorder, 0);
  } else {
    p.Fill(box, kWhite);
    p.Frame(box, enabled ? kFieldBorder : kBorder);
    if (s && s->check == BST_CHECKED) p.Fill(Inset(box, 3), enabled ? kText : kBorder);
  }
  p.Text(ShownText(WindowText(hwnd)), RECT{box.right + 4, r.top, r.right, r.bottom}, Gdiplus::StringAlignmentNear,
         enabled ? kText : kBorder);
}

// A new text is stored as usual and the control drawn again with it.
LRESULT SetTextAndRepaint(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  const LRESULT r = DefWindowProcW(hwnd, message, wParam, lParam);
  InvalidateRect(hwnd, nullptr, FALSE);
  return r;
}

LRESULT CALLBACK ButtonProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (PreTranslated(hwnd, message, wParam, lParam)) return 0;
  if (message == WM_KEYDOWN && DialogKey(hwnd, wParam)) return 0;
  ButtonState* s = Track<ButtonState>(hwnd, message);
  // A disabled button takes no clicks or keys.
  if ((message == WM_LBUTTONDOWN || message == WM_LBUTTONUP || message == WM_KEYDOWN) &&
      (StyleOf(hwnd) & WS_DISABLED))
    return 0;
  switch (message) {
    case WM_PAINT: {
      Painter p(hwnd, IsCheckBox(hwnd) ? WM_CTLCOLORSTATIC : WM_CTLCOLORBTN);
      if (p.Ready() && IsCheckBox(hwnd)) {
        PaintCheckBox(hwnd, s, p);
      } else if (p.Ready()) {
        const RECT r = p.Client();
        p.Fill(r, s && s->pressed ? kPressed : kButtonFace);
        const bool isDefault = (StyleOf(hwnd) & 0x0F) == BS_DEFPUSHBUTTON;
        p.Frame(r, isDefault ? kDefaultBorder : kBorder, isDefault ? 2 : 1);
        p.Text(ShownText(WindowText(hwnd)), r, Gdiplus::StringAlignmentCenter, kText);
      }
      return 0;
    }
    case WM_LBUTTONDOWN:
      if (s) s->pressed = true;
      SetCapture(hwnd);
      SetFocus(hwnd);
      InvalidateRect(hwnd, nullptr, FALSE);
      return 0;
    case WM_LBUTTONUP: {
      const bool click = s && s->pressed && Inside(hwnd, lParam);
      if (s) s->pressed = false;
      if (GetCapture() == hwnd) ReleaseCapture();
      InvalidateRect(hwnd, nullptr, FALSE);
      if (click) Clicked(hwnd, s);
      return 0;
    }
    case WM_KEYDOWN:
      if (wParam == VK_SPACE) {
        Clicked(hwnd, s);
        return 0;
      }
      break;
    case BM_CLICK:
      Clicked(hwnd, s);
      return 0;
    case BM_GETCHECK:
      return s && IsCheckBox(hwnd) ? s->check : BST_UNCHECKED;
    case BM_SETCHECK:
      if (s && IsCheckBox(hwnd)) {
        s->check = wParam == BST_CHECKED ? BST_CHECKED : BST_UNCHECKED;
        InvalidateRect(hwnd, nullptr, FALSE);
      }
      return 0;
    case WM_SETTEXT:
      return SetTextAndRepaint(hwnd, message, wParam, lParam);
    default:
      break;
  }
  return DefWindowProcW(hwnd, message, wParam, lParam);
}

// ---------------------------------------------------------------- static

LRESULT CALLBACK StaticProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (PreTranslated(hwnd, message, wParam, lParam)) return 0;
  if (message == WM_KEYDOWN && DialogKey(hwnd, wParam)) return 0;
  switch (message) {
    case WM_PAINT: {
      Painter p(hwnd, WM_CTLCOLORSTATIC);
      if (p.Ready()) {
        const DWORD type = StyleOf(hwnd) & SS_TYPEMASK;
        // An etched frame is only its lines: what lies inside it (often the
        // dialog's own controls) shows through.
        if (!p.Brushed() && type != SS_ETCHEDFRAME) p.Fill(p.Client(), kFace);
        const RECT c = p.Client();
        if (type == SS_ETCHEDFRAME) {
          // A sunken line with a light one inside it, as the system draws it.
          p.Frame(RECT{c.left, c.top, c.right - 1, c.bottom - 1}, kBorder);
          p.Frame(RECT{c.left + 1, c.top + 1, c.right, c.bottom}, kWhite);
        } else if (type == SS_ETCHEDHORZ) {
          p.Fill(RECT{c.left, c.top, c.right, c.top + 1}, kBorder);
          p.Fill(RECT{c.left, c.top + 1, c.right, c.top + 2}, kWhite);
        } else if (type == SS_BITMAP) {
          // The text names the picture: "#<resource id>".
          const std::u16string name = WindowText(hwnd);
          if (name.size() > 1 && name[0] == u'#') {
            int id = 0;
            for (size_t i = 1; i < name.size() && name[i] >= u'0' && name[i] <= u'9' && id < 0x10000; ++i)
              id = id * 10 + (name[i] - u'0');
            if (id > 0 && id < 0x10000) {
              HBITMAP picture = LoadBitmapW(nullptr, MAKEINTRESOURCEW(id));
              p.Picture(picture, c.left, c.top);
              if (picture) DeleteObject(picture);
            }
          }
        } else if (type != SS_ICON) {
          const std::u16string text = WindowText(hwnd);
          p.Text((StyleOf(hwnd) & SS_NOPREFIX) ? text : ShownText(text), c,
                 type == SS_CENTER  ? Gdiplus::StringAlignmentCenter
                 : type == SS_RIGHT ? Gdiplus::StringAlignmentFar
                                    : Gdiplus::StringAlignmentNear,
                 kText);
        }
      }
      return 0;
    }
    case WM_SETTEXT:
      return SetTextAndRepaint(hwnd, message, wParam, lParam);
    default:
      break;
  }
  return DefWindowProcW(hwnd, message, wParam, lParam);
}

// ---------------------------------------------------------------- edit

// The caret stays at the end of the text. The focus arriving by keyboard
// selects the whole text, so the next character typed replaces it.
struct EditState {
  bool focused = false;
  bool allSelected = false;
};

void SetEditText(HWND hwnd, const std::u16string& text) {
  DefWindowProcW(hwnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()));
  InvalidateRect(hwnd, nullptr, FALSE);
  Notify(hwnd, EN_CHANGE);
}

LRESULT CALLBACK EditProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (PreTranslated(hwnd, message, wParam, lParam)) return 0;
  if (message == WM_KEYDOWN && DialogKey(hwnd, wParam)) return 0;
  EditState* s = Track<EditState>(hwnd, message);
  switch (message) {
    case WM_PAINT: {
      Painter p(hwnd);
      if (p.Ready()) {
        const RECT r = p.Client();
        const bool selected = s && s->focused && s->allSelected;
        p.Fill(r, kWhite);
        p.Frame(r, s && s->focused ? kDefaultBorder : kFieldBorder);
        const std::u16string text = WindowText(hwnd);
        RECT field = Inset(r, 3);
        if (selected && !text.empty()) p.Fill(Inset(r, 2), kDefaultBorder);
        p.Text(text, field, Gdiplus::StringAlignmentNear, selected ? kWhite : kText);
      }
      return 0;
    }
    case WM_SETFOCUS:
      if (s) {
        s->focused = true;
        s->allSelected = true;
      }
      InvalidateRect(hwnd, nullptr, FALSE);
      return 0;
    case WM_KILLFOCUS:
      if (s) s->focused = s->allSelected = false;
      InvalidateRect(hwnd, nullptr, FALSE);
      return 0;
    case WM_LBUTTONDOWN:
      SetFocus(hwnd);
      if (s) s->allSelected = false;
      InvalidateRect(hwnd, nullptr, FALSE);
      return 0;
    case WM_KEYDOWN:
      if (wParam == VK_BACK || wParam == VK_DELETE) {
        std::u16string text = WindowText(hwnd);
        if (s && s->allSelected) {
          text.clear();
          s->allSelected = false;
        } else if (!text.empty() && wParam == VK_BACK) {
          text.pop_back();
        } else {
          return 0;
        }
        SetEditText(hwnd, text);
        return 0;
      }
      break;
    case WM_CHAR: {
      const char16_t c = static_cast<char16_t>(wParam);
      if (c < 0x20) return 0;
      // A number edit refuses anything but digits.
      if ((StyleOf(hwnd) & ES_NUMBER) && (c < u'0' || c > u'9')) return 0;
      std::u16string text = (s && s->allSelected) ? std::u16string() : WindowText(hwnd);
      if (s) s->allSelected = false;
      text += c;
      SetEditText(hwnd, text);
      return 0;
    }
    case WM_SETTEXT: {
      const LRESULT r = DefWindowProcW(hwnd, message, wParam, lParam);
      if (s) s->allSelected = false;
      InvalidateRect(hwnd, nullptr, FALSE);
      Notify(hwnd, EN_CHANGE);
      return r;
    }
    default:
      break;
  }
  return DefWindowProcW(hwnd, message, wParam, lParam);
}

// ---------------------------------------------------------------- drop-down list

struct ComboItem {
  std::u16string text;
  LPARAM data = 0;
};

struct ComboState {
  std::vector<ComboItem> items;
  int selection = CB_ERR;
  bool dropped = false;
};

// One field of a drop-down list in its dialog: 13 dialog units high, or
// the height of a field in the default dialog font elsewhere.
int FieldHeight(HWND hwnd) {
  RECT r{0, 0, 0, 13};
  return MapDialogRect(GetParent(hwnd), &r) ? r.bottom : 21;
}

void Choose(HWND hwnd, ComboState* s, int item) {
  if (item < 0 || item >= static_cast<int>(s->items.size())) return;
  s->selection = item;
  InvalidateRect(hwnd, nullptr, FALSE);
  Notify(hwnd, CBN_SELCHANGE);
}

// The list opens below the control as a pop-up menu, one entry per item.
void DropDown(HWND hwnd, ComboState* s) {
  if (s->items.empty() || s->dropped) return;
  HMENU menu = CreatePopupMenu();
  for (size_t i = 0; i < s->items.size(); ++i) {
    UINT flags = MF_STRING;
    if (static_cast<int>(i) == s->selection) flags |= MF_CHECKED;
    AppendMenuW(menu, flags, i + 1, s->items[i].text.c_str());
  }
  RECT r{};
  GetClientRect(hwnd, &r);
  POINT below{0, r.bottom};
  ClientToScreen(hwnd, &below);
  s->dropped = true;
  const UINT chosen =
      static_cast<UINT>(TrackPopupMenu(menu, TPM_RETURNCMD | TPM_LEFTALIGN | TPM_TOPALIGN, below.x, below.y, 0, hwnd,
                                       nullptr));
  DestroyMenu(menu);
  // The control may be gone once the menu returns.
  if (!IsWindow(hwnd)) return;
  s->dropped = false;
  if (chosen) Choose(hwnd, s, static_cast<int>(chosen) - 1);
}

LRESULT CALLBACK ComboProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (PreTranslated(hwnd, message, wParam, lParam)) return 0;
  if (message == WM_KEYDOWN && DialogKey(hwnd, wParam)) return 0;
  ComboState* s = Track<ComboState>(hwnd, message);
  if (!s) return DefWindowProcW(hwnd, message, wParam, lParam);
  const int count = static_cast<int>(s->items.size());
  const int index = static_cast<int>(wParam);
  switch (message) {
    case WM_CREATE: {
      // The height a drop-down list is created with includes its open
      // list: the control itself is one field high.
      const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lParam);
      const int field = FieldHeight(hwnd);
      if (create && create->cy > field) SetWindowPos(hwnd, nullptr, 0, 0, create->cx, field, SWP_NOMOVE | SWP_NOZORDER);
      return 0;
    }
    case WM_PAINT: {
      Painter p(hwnd);
      if (p.Ready()) {
        const RECT r = p.Client();
        const bool focused = GetFocus() == hwnd;
        p.Fill(r, kButtonFace);
        p.Frame(r, focused ? kDefaultBorder : kBorder);
        const int arrow = r.bottom - r.top;
        const RECT text{r.left + 4, r.top, r.right - arrow, r.bottom};
        if (s->selection >= 0 && s->selection < count)
          p.Text(s->items[static_cast<size_t>(s->selection)].text, text, Gdiplus::StringAlignmentNear, kText);
        p.DownArrow(RECT{r.right - arrow, r.top, r.right, r.bottom}, kText);
      }
      return 0;
    }
    case WM_LBUTTONDOWN:
      SetFocus(hwnd);
      DropDown(hwnd, s);
      return 0;
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
      InvalidateRect(hwnd, nullptr, FALSE);
      return 0;
    case WM_KEYDOWN:
      if (wParam == VK_DOWN && s->selection + 1 < count) Choose(hwnd, s, s->selection + 1);
      else if (wParam == VK_UP && s->selection > 0) Choose(hwnd, s, s->selection - 1);
      else if (wParam == VK_F4) DropDown(hwnd, s);
      return 0;
    case CB_ADDSTRING: {
      const auto text = reinterpret_cast<const char16_t*>(lParam);
      s->items.push_back(ComboItem{text ? text : u"", 0});
      InvalidateRect(hwnd, nullptr, FALSE);
      return count;
    }
    case CB_DELETESTRING:
      if (index < 0 || index >= count) return CB_ERR;
      s->items.erase(s->items.begin() + index);
      if (s->selection == index) s->selection = CB_ERR;
      else if (s->selection > index) --s->selection;
      InvalidateRect(hwnd, nullptr, FALSE);
      return count - 1;
    case CB_GETCOUNT:
      return count;
    case CB_GETCURSEL:
      return s->selection;
    case CB_SETCURSEL:
      // An index out of range clears the selection and answers CB_ERR.
      s->selection = (index >= 0 && index < count) ? index : CB_ERR;
      InvalidateRect(hwnd, nullptr, FALSE);
      return s->selection;
    case CB_GETLBTEXTLEN:
      return (index >= 0 && index < count) ? static_cast<LRESULT>(s->items[static_cast<size_t>(index)].text.size())
                                           : CB_ERR;
    case CB_GETLBTEXT: {
      if (index < 0 || index >= count || !lParam) return CB_ERR;
      const std::u16string& text = s->items[static_cast<size_t>(index)].text;
      auto out = reinterpret_cast<char16_t*>(lParam);
      text.copy(out, text.size());
      out[text.size()] = 0;
      return static_cast<LRESULT>(text.size());
    }
    case CB_RESETCONTENT:
      s->items.clear();
      s->selection = CB_ERR;
      InvalidateRect(hwnd, nullptr, FALSE);
      return 0;
    case CB_GETITEMDATA:
      return (index >= 0 && index < count) ? s->items[static_cast<size_t>(index)].data : CB_ERR;
    case CB_SETITEMDATA:
      if (index < 0 || index >= count) return CB_ERR;
      s->items[static_cast<size_t>(index)].data = lParam;
      return TRUE;
    case CB_SHOWDROPDOWN:
      if (wParam) DropDown(hwnd, s);
      return TRUE;
    case CB_GETDROPPEDSTATE:
      return s->dropped ? TRUE : FALSE;
    default:
      break;
  }
  return DefWindowProcW(hwnd, message, wParam, lParam);
}

// ---------------------------------------------------------------- tab control

struct TabItem {
  std::u16string text;
  LPARAM param = 0;
};

struct TabState {
  std::vector<TabItem> items;
  int selection = -1;
};

constexpr int kTabHeight = 21;

// Tab i's rectangle: tabs side by side from the left, each as wide as its
// text needs.
RECT TabRect(const TabState& s, size_t i) {
  int left = 2;
  for (size_t k = 0;; ++k) {
    const int width = 16 + 6 * static_cast<int>(s.items[k].text.size());
    if (k == i) return RECT{left, 2, left + width, 2 + kTabHeight};
    left += width;
  }
}

void NotifyParent(HWND hwnd, UINT code) {
  HWND parent = GetParent(hwnd);
  if (!parent) return;
  NMHDR header{hwnd, static_cast<UINT_PTR>(GetDlgCtrlID(hwnd)), code};
  SendMessageW(parent, WM_NOTIFY, static_cast<WPARAM>(header.idFrom), reinterpret_cast<LPARAM>(&header));
}

LRESULT CALLBACK TabProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (PreTranslated(hwnd, message, wParam, lParam)) return 0;
  if (message == WM_KEYDOWN && DialogKey(hwnd, wParam)) return 0;
  TabState* s = Track<TabState>(hwnd, message);
  if (!s) return DefWindowProcW(hwnd, message, wParam, lParam);
  const int count = static_cast<int>(s->items.size());
  switch (message) {
    case WM_PAINT: {
      Painter p(hwnd);
      if (p.Ready()) {
        const RECT r = p.Client();
        p.Fill(r, kFace);
        p.Frame(RECT{r.left, r.top + kTabHeight + 1, r.right, r.bottom}, kBorder);
        for (int i = 0; i < count; ++i) {
          RECT tab = TabRect(*s, static_cast<size_t>(i));
          if (i != s->selection) tab.top += 2;
          p.Fill(tab, i == s->selection ? kWhite : kButtonFace);
          p.Frame(tab, kBorder);
          p.Text(s->items[static_cast<size_t>(i)].text, tab, Gdiplus::StringAlignmentCenter, kText);
        }
      }
      return 0;
    }
    case WM_LBUTTONDOWN: {
      if (GetWindowLongPtrW(hwnd, GWL_STYLE) & WS_DISABLED) return 0;
      const POINT at{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
      for (int i = 0; i < count; ++i) {
        const RECT tab = TabRect(*s, static_cast<size_t>(i));
        if (at.x < tab.left || at.x >= tab.right || at.y < tab.top || at.y >= tab.bottom) continue;
        if (i == s->selection) return 0;
        NotifyParent(hwnd, TCN_SELCHANGING);
        if (!IsWindow(hwnd)) return 0;
        s->selection = i;
        InvalidateRect(hwnd, nullptr, FALSE);
        NotifyParent(hwnd, TCN_SELCHANGE);
        return 0;
      }
      return 0;
    }
    case TCM_INSERTITEMW: {
      const auto* entry = reinterpret_cast<const TCITEMW*>(lParam);
      if (!entry) return -1;
      TabItem item;
      if ((entry->mask & TCIF_TEXT) && entry->pszText) item.text = entry->pszText;
      if (entry->mask & TCIF_PARAM) item.param = entry->lParam;
      const int at = std::clamp(static_cast<int>(wParam), 0, count);
      s->items.insert(s->items.begin() + at, item);
      if (s->selection < 0) s->selection = 0;
      else if (at <= s->selection && count > 0) ++s->selection;
      InvalidateRect(hwnd, nullptr, FALSE);
      return at;
    }
    case TCM_DELETEALLITEMS:
      s->items.clear();
      s->selection = -1;
      InvalidateRect(hwnd, nullptr, FALSE);
      return TRUE;
    case TCM_GETITEMCOUNT:
      return count;
    case TCM_GETCURSEL:
      return s->selection;
    case TCM_SETCURSEL: {
      const int item = static_cast<int>(wParam);
      if (item < 0 || item >= count) return -1;
      const int previous = s->selection;
      s->selection = item;
      InvalidateRect(hwnd, nullptr, FALSE);
      return previous;
    }
    case TCM_GETITEMW: {
      auto* entry = reinterpret_cast<TCITEMW*>(lParam);
      const int item = static_cast<int>(wParam);
      if (!entry || item < 0 || item >= count) return FALSE;
      const TabItem& t = s->items[static_cast<size_t>(item)];
      if (entry->mask & TCIF_PARAM) entry->lParam = t.param;
      if ((entry->mask & TCIF_TEXT) && entry->pszText && entry->cchTextMax > 0) {
        const size_t n = std::min(t.text.size(), static_cast<size_t>(entry->cchTextMax - 1));
        t.text.copy(entry->pszText, n);
        entry->pszText[n] = 0;
      }
      return TRUE;
    }
    case TCM_GETITEMRECT: {
      const int item = static_cast<int>(wParam);
      if (item < 0 || item >= count || !lParam) return FALSE;
      *reinterpret_cast<RECT*>(lParam) = TabRect(*s, static_cast<size_t>(item));
      return TRUE;
    }
    case TCM_ADJUSTRECT: {
      // The display area below the tabs for a control rectangle (wParam
      // FALSE), or the other way round.
      auto* r = reinterpret_cast<RECT*>(lParam);
      if (!r) return 0;
      if (wParam) r->top -= kTabHeight + 4;
      else r->top += kTabHeight + 4;
      return 0;
    }
    default:
      break;
  }
  return DefWindowProcW(hwnd, message, wParam, lParam);
}

}  // namespace

void RegisterControlClasses() {
  static std::once_flag once;
  std::call_once(once, [] {
    const struct {
      const char16_t* name;
      WNDPROC proc;
    } classes[] = {{WC_BUTTONW, &ButtonProc}, {WC_STATICW, &StaticProc}, {WC_EDITW, &EditProc},
                   {WC_COMBOBOXW, &ComboProc}, {WC_TABCONTROLW, &TabProc}};
    for (const auto& c : classes) {
      WNDCLASSEXW wc{};
      wc.cbSize = sizeof wc;
      wc.style = CS_GLOBALCLASS;
      wc.lpfnWndProc = c.proc;
      wc.lpszClassName = c.name;
      RegisterClassExW(&wc);
    }
  });
}

}  // namespace platform::mfc::dialogs
