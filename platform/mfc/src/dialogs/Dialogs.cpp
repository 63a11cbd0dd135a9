// The dialog manager: dialog resources by ID, dialogs made from them in
// dialog units, the modal loop and the dialog keys; and the painting of
// dialogs and controls.
#include <algorithm>
#include <map>
#include <memory>
#include <mutex>

#include "platform/mfc/src/dialogs/DialogPainter.h"
#include "platform/ui/gdi.h"
#include "platform/ui/gdi_bitmaps.h"
#include "platform/ui/gdi_text.h"
#include "platform/ui/gdiplus.h"
#include "platform/ui/keyboard.h"

namespace platform::mfc {

namespace {

constexpr char16_t kDialogClass[] = u"#32770";
constexpr short kDropDownFieldHeight = 13;  // dialog units

struct DialogState {
  DLGPROC proc = nullptr;
  LPARAM param = 0;
  WORD resourceID = 0;
  bool ended = false;
  INT_PTR result = 0;
  HICON bigIcon = nullptr;
  HICON smallIcon = nullptr;
  dialogs::DialogFont font;
  int baseX = 6, baseY = 13;  // pixels per 4 horizontal and 8 vertical dialog units
  std::vector<HWND> controls;  // in the template's order, which is the tab order
  ULONG_PTR gdiplusToken = 0;  // a modeless dialog's own painting session
  PreTranslateFilter filter;
};

struct Registry {
  std::mutex lock;
  std::map<WORD, DialogTemplate> templates;
  std::map<HWND, std::shared_ptr<DialogState>> dialogs;
  ModalDialogHook hook;
};

Registry& R() {
  static Registry registry;
  return registry;
}

std::shared_ptr<DialogState> StateOf(HWND dialog) {
  std::lock_guard<std::mutex> hold(R().lock);
  auto it = R().dialogs.find(dialog);
  return it == R().dialogs.end() ? nullptr : it->second;
}

// The dialog a window belongs to: itself or its nearest dialog ancestor.
HWND DialogOf(HWND hwnd) {
  for (int depth = 0; hwnd && depth < 100; ++depth) {
    if (StateOf(hwnd)) return hwnd;
    hwnd = GetParent(hwnd);
  }
  return nullptr;
}

bool IsKeyMessage(UINT message) {
  return message == WM_KEYDOWN || message == WM_KEYUP || message == WM_SYSKEYDOWN || message == WM_SYSKEYUP;
}

// The message the modal loop has offered already and now dispatches.
thread_local const MSG* tOffered = nullptr;

// Offers the message to the filters of the dialog it is for and of the
// dialogs that hold that one.
bool Offer(MSG* msg) {
  HWND dialog = DialogOf(msg->hwnd);
  for (int depth = 0; dialog && depth < 100; ++depth) {
    auto state = StateOf(dialog);
    if (state && state->filter && state->filter(msg)) return true;
    dialog = DialogOf(GetParent(dialog));
  }
  return false;
}

// One message of a modal loop: offered, then the dialog keys, then the
// window.
void ModalDispatch(HWND dialog, MSG* msg) {
  if (Offer(msg)) return;
  tOffered = msg;
  if (!IsDialogMessageW(dialog, msg)) {
    TranslateMessage(msg);
    DispatchMessageW(msg);
  }
  tOffered = nullptr;
}

bool IsDescendant(HWND ancestor, HWND hwnd) {
  for (int depth = 0; hwnd && depth < 100; ++depth) {
    if (hwnd == ancestor) return true;
    hwnd = GetParent(hwnd);
  }
  return false;
}

std::vector<HWND> Children(HWND dialog) {
  auto state = StateOf(dialog);
  std::vector<HWND> children;
  if (!state) return children;
  // The template's controls, then the controls a program made in the
  // dialog at run time, in the order they were made; pages (dialogs of
  // their own inside this one) are not its controls.
  for (HWND child : platform::ui::ChildWindowsOf(dialog)) {
    const bool fromTemplate = std::find(state->controls.begin(), state->controls.end(), child) != state->controls.end();
    if (IsWindow(child) && (fromTemplate || !StateOf(child))) children.push_back(child);
  }
  return children;
}

std::vector<HWND> TabStops(HWND dialog) {
  std::vector<HWND> stops;
  for (HWND child : Children(dialog)) {
    const LONG_PTR style = GetWindowLongPtrW(child, GWL_STYLE);
    if ((style & WS_TABSTOP) && (style & WS_VISIBLE) && !(style & WS_DISABLED)) stops.push_back(child);
  }
  return stops;
}

HWND DefaultButton(HWND dialog) {
  for (HWND child : Children(dialog)) {
    if (GetWindowLongPtrW(child, GWL_STYLE) & WS_DISABLED) continue;
    char16_t name[16] = {};
    GetClassNameW(child, reinterpret_cast<LPWSTR>(name), 16);
    if (std::u16string(name) == WC_BUTTONW && (GetWindowLongPtrW(child, GWL_STYLE) & 0x0F) == BS_DEFPUSHBUTTON)
      return child;
  }
  return nullptr;
}

void Command(HWND dialog, int id) {
  SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(dialog, id)));
}

// Tab, Shift+Tab, Return and Escape of the dialog; false for other keys.
bool HandleDialogKey(HWND dialog, WPARAM key) {
  switch (key) {
    case VK_TAB: {
      const std::vector<HWND> stops = TabStops(dialog);
      if (stops.empty()) return true;
      const bool back = GetKeyState(VK_SHIFT) < 0;
      HWND focus = GetFocus();
      size_t at = stops.size();
      for (size_t i = 0; i < stops.size(); ++i)
        if (stops[i] == focus) at = i;
      size_t next = 0;
      if (at == stops.size()) next = back ? stops.size() - 1 : 0;
      else next = back ? (at + stops.size() - 1) % stops.size() : (at + 1) % stops.size();
      SetFocus(stops[next]);
      return true;
    }
    case VK_RETURN: {
      HWND button = DefaultButton(dialog);
      Command(dialog, button ? GetDlgCtrlID(button) : IDOK);
      return true;
    }
    case VK_ESCAPE:
      Command(dialog, IDCANCEL);
      return true;
    default:
      return false;
  }
}

LRESULT CALLBACK DialogWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (dialogs::PreTranslated(hwnd, message, wParam, lParam)) return 0;
  std::shared_ptr<DialogState> state =
      message == WM_NCCREATE || message == WM_CREATE ? nullptr : StateOf(hwnd);
  if (state && state->proc) {
    const INT_PTR handled = state->proc(hwnd, message, wParam, lParam);
    // These answer through the procedure's result itself.
    if (message == WM_QUERYDRAGICON || (message >= WM_CTLCOLORMSGBOX && message <= WM_CTLCOLORSTATIC))
      return handled;
    if (handled) return 0;
  }
  switch (message) {
    case WM_KEYDOWN:
      if (HandleDialogKey(hwnd, wParam)) return 0;
      break;
    case WM_PAINT: {
      {
        dialogs::Painter p(hwnd, WM_CTLCOLORDLG);
        if (p.Ready() && !p.Brushed()) p.Fill(p.Client(), dialogs::kFace);
      }
      // The face covers the controls' pixels: they paint again on top.
      for (HWND child : Children(hwnd))
        if (GetWindowLongPtrW(child, GWL_STYLE) & WS_VISIBLE) InvalidateRect(child, nullptr, FALSE);
      return 0;
    }
    case WM_ERASEBKGND:
      return 1;
    case WM_CLOSE:
      PostMessageW(hwnd, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
      return 0;
    case WM_NCDESTROY: {
      if (state && state->gdiplusToken) Gdiplus::GdiplusShutdown(state->gdiplusToken);
      if (state) state->gdiplusToken = 0;
      std::lock_guard<std::mutex> hold(R().lock);
      R().dialogs.erase(hwnd);
      break;
    }
    case WM_SETICON:
      if (state) {
        HICON& slot = wParam == ICON_BIG ? state->bigIcon : state->smallIcon;
        HICON old = slot;
        slot = reinterpret_cast<HICON>(lParam);
        return reinterpret_cast<LRESULT>(old);
      }
      return 0;
    case WM_GETICON:
      if (state) return reinterpret_cast<LRESULT>(wParam == ICON_BIG ? state->bigIcon : state->smallIcon);
      return 0;
    case WM_QUERYDRAGICON:
      return state ? reinterpret_cast<LRESULT>(state->bigIcon) : 0;
    default:
      break;
  }
  return DefWindowProcW(hwnd, message, wParam, lParam);
}

void RegisterDialogClass() {
  static std::once_flag once;
  std::call_once(once, [] {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.style = CS_GLOBALCLASS;
    wc.lpfnWndProc = &DialogWindowProc;
    wc.lpszClassName = kDialogClass;
    RegisterClassExW(&wc);
    dialogs::RegisterControlClasses();
  });
}

// The system dialog class is there before any dialog is made, as programs
// copy it for classes of their own.
const bool gDialogClassRegistered = (RegisterDialogClass(), true);

// A dialog of the template, centred over its owner (or at 100, 100), its
// controls made and WM_INITDIALOG answered. The owner is not the window's
// parent: a dialog is a top-level window of its own.
HWND CreateFromTemplate(const DialogTemplate& t, HWND owner, DLGPROC proc, LPARAM param, bool modeless = false) {
  RegisterDialogClass();
  auto state = std::make_shared<DialogState>();
  state->proc = proc;
  state->param = param;
  state->resourceID = t.resourceID;
  if (t.faceName) state->font.face = t.faceName;
  if (t.pointSize) state->font.pointSize = t.pointSize;
  // The 8-point face gives 6 x 13 pixel base units; other sizes scale.
  state->baseX = (6 * state->font.pointSize + 4) / 8;
  state->baseY = (13 * state->font.pointSize + 4) / 8;
  const int width = t.cx * state->baseX / 4, height = t.cy * state->baseY / 8;
  // A child page lies in its parent's client area, shown when the host
  // says so (or its template does, once its controls are made).
  const bool page = modeless && owner && (t.style & WS_CHILD);
  int x = 100, y = 100;
  RECT ownerRect{};
  if (!page && owner && GetWindowRect(owner, &ownerRect)) {
    x = ownerRect.left + (ownerRect.right - ownerRect.left - width) / 2;
    y = ownerRect.top + (ownerRect.bottom - ownerRect.top - height) / 2;
  }
  if (page) x = y = 0;
  const DWORD style = page ? (t.style & ~static_cast<DWORD>(WS_VISIBLE | WS_POPUP | WS_CAPTION)) | WS_CHILD
                           : (t.style & ~static_cast<DWORD>(WS_VISIBLE | WS_CHILD)) | WS_POPUP | WS_CAPTION;
  HWND dialog = CreateWindowExW(0, t.windowClass ? t.windowClass : kDialogClass, page ? u"" : t.caption, style, x,
                                y, width, height,
                                page ? owner : nullptr, nullptr, nullptr, nullptr);
  if (!dialog) return nullptr;
  {
    std::lock_guard<std::mutex> hold(R().lock);
    R().dialogs[dialog] = state;
  }
  for (const DialogItemTemplate& item : t.items) {
    // A drop-down list's height in the template includes its open list;
    // the control itself is one field high.
    const bool dropDown = std::u16string(item.className) == WC_COMBOBOXW;
    const short cy = dropDown ? std::min<short>(item.cy, kDropDownFieldHeight) : item.cy;
    RECT r{item.x, item.y, item.x + item.cx, item.y + cy};
    MapDialogRect(dialog, &r);
    HWND control = CreateWindowExW(0, item.className, item.text ? item.text : u"",
                                   item.style | WS_CHILD | WS_VISIBLE, r.left, r.top, r.right - r.left,
                                   r.bottom - r.top, dialog, reinterpret_cast<HMENU>(static_cast<INT_PTR>(item.id)),
                                   nullptr, nullptr);
    if (control) state->controls.push_back(control);
  }
  const std::vector<HWND> stops = TabStops(dialog);
  HWND first = stops.empty() ? nullptr : stops.front();
  const INT_PTR focus = proc ? proc(dialog, WM_INITDIALOG, reinterpret_cast<WPARAM>(first), param) : TRUE;
  // A page leaves the focus where its host has it.
  if (!page && focus && first && IsWindow(first)) SetFocus(first);
  if (modeless && IsWindow(dialog) && (t.style & WS_VISIBLE)) ShowWindow(dialog, SW_SHOW);
  return dialog;
}

}  // namespace

void RegisterDialogTemplate(const DialogTemplate& dialog) {
  std::lock_guard<std::mutex> hold(R().lock);
  R().templates[dialog.resourceID] = dialog;
}

const DialogTemplate* FindDialogTemplate(WORD resourceID) {
  std::lock_guard<std::mutex> hold(R().lock);
  auto it = R().templates.find(resourceID);
  return it == R().templates.end() ? nullptr : &it->second;
}

void SetPreTranslateFilter(HWND dialog, PreTranslateFilter filter) {
  if (auto state = StateOf(dialog)) state->filter = std::move(filter);
}

void SetModalDialogHook(ModalDialogHook hook) {
  std::lock_guard<std::mutex> hold(R().lock);
  R().hook = std::move(hook);
}

namespace dialogs {

DialogFont FontOf(HWND window) {
  HWND dialog = DialogOf(window);
  auto state = dialog ? StateOf(dialog) : nullptr;
  return state ? state->font : DialogFont{};
}

std::u16string WindowText(HWND hwnd) {
  const int length = GetWindowTextLengthW(hwnd);
  std::u16string text(static_cast<size_t>(length) + 1, u'\0');
  const int n = GetWindowTextW(hwnd, reinterpret_cast<LPWSTR>(text.data()), length + 1);
  text.resize(static_cast<size_t>(n > 0 ? n : 0));
  return text;
}

bool PreTranslated(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (!IsKeyMessage(message)) return false;
  const MSG* offered = tOffered;
  if (offered && offered->hwnd == hwnd && offered->message == message && offered->wParam == wParam &&
      offered->lParam == lParam)
    return false;
  MSG msg{};
  msg.hwnd = hwnd;
  msg.message = message;
  msg.wParam = wParam;
  msg.lParam = lParam;
  return Offer(&msg);
}

bool DialogKey(HWND from, WPARAM key) {
  if (key != VK_TAB && key != VK_RETURN && key != VK_ESCAPE) return false;
  HWND dialog = DialogOf(from);
  return dialog && HandleDialogKey(dialog, key);
}

void Notify(HWND control, WORD code) {
  HWND parent = GetParent(control);
  if (parent)
    SendMessageW(parent, WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(control), code), reinterpret_cast<LPARAM>(control));
}

Painter::Painter(HWND hwnd, UINT colourMessage) : fHwnd(hwnd) {
  HDC dc = BeginPaint(hwnd, &fPaint);
  GetClientRect(hwnd, &fClient);
  if (dc && colourMessage) {
    HWND asked = colourMessage == WM_CTLCOLORDLG ? hwnd : GetParent(hwnd);
    auto brush = asked ? reinterpret_cast<HBRUSH>(SendMessageW(asked, colourMessage, reinterpret_cast<WPARAM>(dc),
                                                               reinterpret_cast<LPARAM>(hwnd)))
                       : nullptr;
    // Filled before the graphics takes the pixels over.
    fBrushed = brush && FillRect(dc, &fClient, brush);
  }
  if (dc && GdipCreateFromHDC(dc, &fGraphics) != Gdiplus::Ok) fGraphics = nullptr;
  if (fGraphics) {
    GdipSetPixelOffsetMode(fGraphics, Gdiplus::PixelOffsetModeHalf);
    GdipSetTextRenderingHint(fGraphics, Gdiplus::TextRenderingHintAntiAlias);
  }
}

Painter::~Painter() {
  if (fGraphics) GdipDeleteGraphics(fGraphics);
  EndPaint(fHwnd, &fPaint);
}

void Painter::Fill(const RECT& r, Gdiplus::ARGB colour) {
  if (!fGraphics || r.right <= r.left || r.bottom <= r.top) return;
  GpSolidFill* brush = nullptr;
  if (GdipCreateSolidFill(colour, &brush) != Gdiplus::Ok) return;
  GdipFillRectangle(fGraphics, reinterpret_cast<GpBrush*>(brush), static_cast<float>(r.left),
                    static_cast<float>(r.top), static_cast<float>(r.right - r.left),
                    static_cast<float>(r.bottom - r.top));
  GdipDeleteBrush(reinterpret_cast<GpBrush*>(brush));
}

void Painter::Frame(const RECT& r, Gdiplus::ARGB colour, int width) {
  Fill(RECT{r.left, r.top, r.right, r.top + width}, colour);
  Fill(RECT{r.left, r.bottom - width, r.right, r.bottom}, colour);
  Fill(RECT{r.left, r.top, r.left + width, r.bottom}, colour);
  Fill(RECT{r.right - width, r.top, r.right, r.bottom}, colour);
}

void Painter::Ellipse(const RECT& r, Gdiplus::ARGB fill, Gdiplus::ARGB outline) {
  if (!fGraphics || r.right <= r.left || r.bottom <= r.top) return;
  GpPath* path = nullptr;
  if (GdipCreatePath(Gdiplus::FillModeAlternate, &path) != Gdiplus::Ok) return;
  const float x = static_cast<float>(r.left) + 0.5f, y = static_cast<float>(r.top) + 0.5f;
  const float w = static_cast<float>(r.right - r.left) - 1.0f, h = static_cast<float>(r.bottom - r.top) - 1.0f;
  GdipAddPathArc(path, x, y, w, h, 0.0f, 360.0f);
  GdipClosePathFigure(path);
  GdipSetSmoothingMode(fGraphics, Gdiplus::SmoothingModeAntiAlias);
  GpSolidFill* brush = nullptr;
  if (GdipCreateSolidFill(fill, &brush) == Gdiplus::Ok) {
    GdipFillPath(fGraphics, reinterpret_cast<GpBrush*>(brush), path);
    GdipDeleteBrush(reinterpret_cast<GpBrush*>(brush));
  }
  GpPen* pen = nullptr;
  if (outline != 0 && GdipCreatePen1(outline, 1.0f, Gdiplus::UnitPixel, &pen) == Gdiplus::Ok) {
    GdipDrawPath(fGraphics, pen, path);
    GdipDeletePen(pen);
  }
  GdipSetSmoothingMode(fGraphics, Gdiplus::SmoothingModeNone);
  GdipDeletePath(path);
}

void Painter::Picture(HBITMAP bitmap, int x, int y) {
  if (!fGraphics || !bitmap || !fPaint.hdc) return;
  BITMAP info{};
  if (!GetObjectW(bitmap, sizeof info, &info)) return;
  HDC memory = CreateCompatibleDC(fPaint.hdc);
  if (!memory) return;
  // The graphics lets go of the surface while the copy draws on it.
  GdipDeleteGraphics(fGraphics);
  fGraphics = nullptr;
  HGDIOBJ old = SelectObject(memory, bitmap);
  BitBlt(fPaint.hdc, x, y, info.bmWidth, info.bmHeight, memory, 0, 0, SRCCOPY);
  SelectObject(memory, old);
  DeleteDC(memory);
  if (GdipCreateFromHDC(fPaint.hdc, &fGraphics) != Gdiplus::Ok) fGraphics = nullptr;
}

void Painter::DownArrow(const RECT& r, Gdiplus::ARGB colour) {
  const int cx = (r.left + r.right) / 2, cy = (r.top + r.bottom) / 2;
  // Rows of a triangle four pixels high.
  for (int row = 0; row < 4; ++row) Fill(RECT{cx - 4 + row, cy - 2 + row, cx + 4 - row, cy - 1 + row}, colour);
}

void Painter::Text(const std::u16string& text, const RECT& r, Gdiplus::StringAlignment align,
                   Gdiplus::ARGB colour) {
  if (!fGraphics || text.empty()) return;
  const DialogFont font = FontOf(fHwnd);
  // The classic dialog faces are narrow bitmap fonts that this system
  // lacks; the condensed sans face keeps their texts inside the rectangles
  // the templates give them.
  const bool classic = font.face == u"Helv" || font.face == u"MS Sans Serif" || font.face == u"MS Shell Dlg";
  const std::u16string face = classic ? u"DejaVu Sans Condensed" : font.face;
  GpFontFamily* family = nullptr;
  if (GdipCreateFontFamilyFromName(reinterpret_cast<const WCHAR*>(face.c_str()), nullptr, &family) !=
          Gdiplus::Ok ||
      !family)
    GdipGetGenericFontFamilySansSerif(&family);
  if (!family) return;
  GpFont* gpFont = nullptr;
  // Points at 96 pixels per inch.
  GdipCreateFont(family, static_cast<float>(font.pointSize) * 96.0f / 72.0f, Gdiplus::FontStyleRegular,
                 Gdiplus::UnitPixel, &gpFont);
  GpStringFormat* format = nullptr;
  // One line, as the controls show their texts.
  GdipCreateStringFormat(Gdiplus::StringFormatFlagsNoWrap, 0, &format);
  GpSolidFill* brush = nullptr;
  GdipCreateSolidFill(colour, &brush);
  if (gpFont && format && brush) {
    GdipSetStringFormatAlign(format, align);
    GdipSetStringFormatLineAlign(format, Gdiplus::StringAlignmentCenter);
    const Gdiplus::RectF box{static_cast<float>(r.left), static_cast<float>(r.top),
                             static_cast<float>(r.right - r.left), static_cast<float>(r.bottom - r.top)};
    GdipDrawString(fGraphics, reinterpret_cast<const WCHAR*>(text.c_str()), static_cast<INT>(text.size()), gpFont,
                   &box, format, reinterpret_cast<GpBrush*>(brush));
  }
  if (brush) GdipDeleteBrush(reinterpret_cast<GpBrush*>(brush));
  if (format) GdipDeleteStringFormat(format);
  if (gpFont) GdipDeleteFont(gpFont);
  GdipDeleteFontFamily(family);
}

}  // namespace dialogs

}  // namespace platform::mfc

using platform::mfc::R;
using platform::mfc::StateOf;

INT_PTR DialogBoxParamW(HINSTANCE, LPCWSTR templateName, HWND owner, DLGPROC proc, LPARAM param) {
  const auto id = static_cast<WORD>(reinterpret_cast<ULONG_PTR>(templateName));
  const DialogTemplate* found = platform::mfc::FindDialogTemplate(id);
  if (!found) return -1;
  const DialogTemplate t = *found;
  ULONG_PTR token = 0;
  Gdiplus::GdiplusStartupInput input;
  Gdiplus::GdiplusStartup(&token, &input, nullptr);
  HWND dialog = platform::mfc::CreateFromTemplate(t, owner, proc, param);
  if (!dialog) {
    Gdiplus::GdiplusShutdown(token);
    return -1;
  }
  auto state = StateOf(dialog);
  // The dialog may have ended in WM_INITDIALOG already.
  if (!state->ended) ShowWindow(dialog, SW_SHOW);
  platform::mfc::ModalDialogHook hook;
  {
    std::lock_guard<std::mutex> hold(R().lock);
    hook = R().hook;
  }
  if (hook && !state->ended) {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) platform::mfc::ModalDispatch(dialog, &msg);
    hook(dialog, t.resourceID);
    if (!state->ended) EndDialog(dialog, IDCANCEL);
  }
  while (!state->ended) {
    MSG msg;
    const BOOL got = GetMessageW(&msg, nullptr, 0, 0);
    if (got == 0) {
      // The program is quitting: the quit goes on to the outer loop.
      PostQuitMessage(static_cast<int>(msg.wParam));
      state->result = IDCANCEL;
      break;
    }
    if (got < 0) break;
    platform::mfc::ModalDispatch(dialog, &msg);
  }
  const INT_PTR result = state->result;
  DestroyWindow(dialog);
  {
    std::lock_guard<std::mutex> hold(R().lock);
    R().dialogs.erase(dialog);
  }
  Gdiplus::GdiplusShutdown(token);
  return result;
}

HWND CreateDialogParamW(HINSTANCE, LPCWSTR templateName, HWND parent, DLGPROC proc, LPARAM param) {
  const auto id = static_cast<WORD>(reinterpret_cast<ULONG_PTR>(templateName));
  const DialogTemplate* found = platform::mfc::FindDialogTemplate(id);
  if (!found) return nullptr;
  const DialogTemplate t = *found;
  ULONG_PTR token = 0;
  Gdiplus::GdiplusStartupInput input;
  Gdiplus::GdiplusStartup(&token, &input, nullptr);
  HWND dialog = platform::mfc::CreateFromTemplate(t, parent, proc, param, true);
  auto state = dialog ? StateOf(dialog) : nullptr;
  if (state) state->gdiplusToken = token;
  else Gdiplus::GdiplusShutdown(token);
  return dialog;
}

BOOL EndDialog(HWND dialog, INT_PTR result) {
  auto state = StateOf(dialog);
  if (!state) return FALSE;
  state->ended = true;
  state->result = result;
  ShowWindow(dialog, SW_HIDE);
  return TRUE;
}

BOOL IsDialogMessageW(HWND dialog, LPMSG msg) {
  if (!msg || !dialog || !platform::mfc::IsDescendant(dialog, msg->hwnd)) return FALSE;
  if (msg->message != WM_KEYDOWN) return FALSE;
  return platform::mfc::HandleDialogKey(dialog, msg->wParam) ? TRUE : FALSE;
}

BOOL MapDialogRect(HWND dialog, LPRECT rect) {
  auto state = StateOf(dialog);
  if (!state || !rect) return FALSE;
  rect->left = rect->left * state->baseX / 4;
  rect->right = rect->right * state->baseX / 4;
  rect->top = rect->top * state->baseY / 8;
  rect->bottom = rect->bottom * state->baseY / 8;
  return TRUE;
}

HWND GetDlgItem(HWND dialog, int id) {
  for (HWND child : platform::mfc::Children(dialog))
    if (GetDlgCtrlID(child) == id) return child;
  return nullptr;
}

BOOL CheckDlgButton(HWND dialog, int id, UINT check) {
  HWND item = GetDlgItem(dialog, id);
  if (!item) return FALSE;
  SendMessageW(item, BM_SETCHECK, check, 0);
  return TRUE;
}

UINT IsDlgButtonChecked(HWND dialog, int id) {
  HWND item = GetDlgItem(dialog, id);
  return item ? static_cast<UINT>(SendMessageW(item, BM_GETCHECK, 0, 0)) : 0;
}

BOOL CheckRadioButton(HWND dialog, int first, int last, int check) {
  for (int id = first; id <= last; ++id)
    if (HWND item = GetDlgItem(dialog, id)) SendMessageW(item, BM_SETCHECK, id == check ? BST_CHECKED : BST_UNCHECKED, 0);
  return TRUE;
}

int GetDlgCtrlID(HWND control) { return static_cast<int>(GetWindowLongPtrW(control, GWLP_ID)); }

LRESULT SendDlgItemMessageW(HWND dialog, int id, UINT message, WPARAM wParam, LPARAM lParam) {
  HWND item = GetDlgItem(dialog, id);
  return item ? SendMessageW(item, message, wParam, lParam) : 0;
}

BOOL SetDlgItemTextW(HWND dialog, int id, LPCWSTR text) {
  HWND item = GetDlgItem(dialog, id);
  return item ? SetWindowTextW(item, text) : FALSE;
}

UINT GetDlgItemTextW(HWND dialog, int id, LPWSTR buffer, int capacity) {
  HWND item = GetDlgItem(dialog, id);
  if (!item) {
    if (buffer && capacity > 0) buffer[0] = 0;
    return 0;
  }
  return static_cast<UINT>(GetWindowTextW(item, buffer, capacity));
}

BOOL IsDialogMessageA(HWND dialog, LPMSG msg) { return IsDialogMessageW(dialog, msg); }
