#include "framework/ui/SubView.h"

#include <cxxabi.h>

#include <algorithm>
#include <cstdlib>
#include <cwctype>
#include <map>
#include <memory>
#include <string>
#include <typeinfo>
#include <vector>

#include "framework/app/Application.h"
#include "framework/app/ChainOfCommand.h"
#include "framework/app/PopUpOwner.h"
#include "framework/ui/FrameworkWindowClass.h"
#include "framework/ui/ImageDrawing.h"
#include "framework/ui/TextLayout.h"
#include "framework/ui/View.h"
#include "framework/ui/WithMouseHidden.h"
#include "platform/ui/drawn_texts.h"
#include "platform/ui/gdi.h"
#include "platform/ui/keyboard.h"
#include "platform/ui/messages.h"
#include "platform/ui/qt/commctrl.h"
#include "platform/ui/qt/gdiplus_flat.h"
#include "platform/ui/qt/surfaces.h"
#include "platform/ui/window.h"

namespace Orvanta {

namespace {

// The process-wide view state; UI thread only.
struct ViewState {
  SubView* focused = nullptr;
  SubView* tracking = nullptr;
  SubView* tooltip = nullptr;
  HWND capture = nullptr;
  std::unique_ptr<WithMouseHidden> hider;
  Point lastMouse{-1e9f, -1e9f};
};

ViewState& VS() {
  static ViewState* state = new ViewState;
  return *state;
}

constexpr char16_t kSubViewClass[] = u"ZARNOrvantaSubView";

// An empty region that is deleted with the scope.
struct ScopedRegion {
  HRGN handle = CreateRectRgn(0, 0, 0, 0);
  ~ScopedRegion() {
    if (handle) DeleteObject(handle);
  }
  ScopedRegion() = default;
  ScopedRegion(const ScopedRegion&) = delete;
  ScopedRegion& operator=(const ScopedRegion&) = delete;
};

RECT Truncated(const Rect& rect) {
  Rect r = rect.Normalized();
  return RECT{static_cast<LONG>(r.x), static_cast<LONG>(r.y), static_cast<LONG>(r.x + r.width),
              static_cast<LONG>(r.y + r.height)};
}

void RegisterSubViewClass() { RegisterFrameworkWindowClass(kSubViewClass, &SubViewWindowProc); }

// The tree whose root owns the window; null for every other window.
SubView* RootOf(HWND hwnd) {
  char16_t name[64];
  const int n = GetClassNameW(hwnd, reinterpret_cast<LPWSTR>(name), 64);
  if (std::u16string_view(name, n > 0 ? n : 0) != kSubViewClass) return nullptr;
  auto* node = reinterpret_cast<SubView*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  return node && node->GetNativeWindow() == hwnd ? node : nullptr;
}

std::string TypeNameOf(const View* view) {
  const char* mangled = typeid(*view).name();
  int status = 0;
  char* plain = abi::__cxa_demangle(mangled, nullptr, nullptr, &status);
  std::string name = status == 0 && plain ? plain : mangled;
  std::free(plain);
  return name;
}

// The part of a view's picture that holds pixels a person could see, in
// its own coordinates; empty for a layer that only takes the mouse. A
// view's frame may be larger than what it draws (a label's box around a
// short text, a cell around a small box): what covers another is the ink.
Rect PaintedPart(const SubView* node) {
  GpBitmap* buffer = node->GetBackBuffer();
  if (!buffer) return Rect{0, 0, 0, 0};
  UINT width = 0, height = 0;
  GdipGetImageWidth(reinterpret_cast<GpImage*>(buffer), &width);
  GdipGetImageHeight(reinterpret_cast<GpImage*>(buffer), &height);
  int left = static_cast<int>(width), top = static_cast<int>(height), right = -1, bottom = -1;
  for (UINT y = 0; y < height; ++y)
    for (UINT x = 0; x < width; ++x) {
      Gdiplus::ARGB pixel = 0;
      if (GdipBitmapGetPixel(buffer, static_cast<INT>(x), static_cast<INT>(y), &pixel) != Gdiplus::Ok || !(pixel >> 24))
        continue;
      left = std::min(left, static_cast<int>(x));
      right = std::max(right, static_cast<int>(x));
      top = std::min(top, static_cast<int>(y));
      bottom = std::max(bottom, static_cast<int>(y));
    }
  if (right < 0) return Rect{0, 0, 0, 0};
  return Rect{static_cast<float>(left), static_cast<float>(top), static_cast<float>(right - left + 1),
              static_cast<float>(bottom - top + 1)};
}

void ListShownViews(const SubView* node, const SubView* root, std::vector<platform::ui::DrawnControl>& controls) {
  for (const SubView* child : node->GetChildren()) {
    if (!child->IsShown()) continue;
    const Rect r = child->GetWindowRect().Normalized();
    const Rect ink = PaintedPart(child);
    platform::ui::DrawnControl control;
    control.id = child;
    control.parent = node == root ? nullptr : node;
    control.box = platform::ui::DrawnRect{r.x + ink.x, r.y + ink.y, r.x + ink.x + ink.width, r.y + ink.y + ink.height};
    // Views are drawn in tree order, each clipped to its parent: a view that
    // lies wholly within another is taken as held by it (a backdrop, a
    // group's panel, the glass over a display); only views that cross each
    // other's edges overlap.
    control.container = true;
    control.drawn = ink.width > 0;
    control.name = TypeNameOf(child->GetOwner());
    controls.push_back(std::move(control));
    ListShownViews(child, root, controls);
  }
}

// The window layer's checks see the views as the controls they are.
void ListViewsOfWindow(HWND hwnd, std::vector<platform::ui::DrawnControl>& controls) {
  if (const SubView* root = RootOf(hwnd)) ListShownViews(root, root, controls);
}

void RedrawViewsOfWindow(HWND hwnd) {
  if (SubView* root = RootOf(hwnd)) root->Invalidate(true);
}

void SendToTooltip(HWND tooltip, UINT message, WPARAM wParam, LPARAM lParam) {
  if (tooltip) SendMessageW(tooltip, message, wParam, lParam);
}

}  // namespace

int GetModifierKeys() {
  int modifiers = 0;
  if (GetKeyState(VK_CONTROL) < 0) modifiers |= 0x1000;
  if (GetKeyState(VK_SHIFT) < 0) modifiers |= 0x200;
  if (GetKeyState(VK_MENU) < 0) modifiers |= 0x800;
  return modifiers;
}

int KeyCodeOfVirtualKey(int virtualKey) {
  static const std::map<int, int>* table = new std::map<int, int>{
      {VK_BACK, 8},   {VK_TAB, 9},   {VK_CLEAR, 27}, {VK_RETURN, 13}, {VK_ESCAPE, 27},
      {VK_PRIOR, 11}, {VK_NEXT, 12}, {VK_END, 4},    {VK_HOME, 1},    {VK_LEFT, 28},
      {VK_UP, 30},    {VK_RIGHT, 29}, {VK_DOWN, 31}, {VK_INSERT, 5},  {VK_DELETE, 127},
      {VK_HELP, 5}};
  auto it = table->find(virtualKey);
  return it == table->end() ? 0 : it->second;
}

SubView* SubView::GetFocusedNode() { return VS().focused; }
SubView* SubView::GetTrackingNode() { return VS().tracking; }
SubView* SubView::GetToolTipNode() { return VS().tooltip; }
WithMouseHidden* SubView::GetMouseHider() { return VS().hider.get(); }

SubView::SubView(View* owner) : fOwner(owner) {}

SubView::~SubView() {
  if (VS().focused == this) VS().focused = nullptr;
  if (VS().tracking == this) VS().tracking = nullptr;
  if (VS().tooltip == this) VS().tooltip = nullptr;
  // Children are detached, not destroyed: their owners keep them.
  std::vector<SubView*> children = fChildren;
  for (SubView* child : children) child->fOwner->RemoveFromSuperView();
  RemoveFromSuperView();
  SetTarget(nullptr, 1.0f);
  if (fBufferGraphics) {
    GdipDeleteGraphics(fBufferGraphics->handle);
    delete fBufferGraphics;
    fBufferGraphics = nullptr;
  }
  if (fBackBuffer) {
    GdipDisposeImage(reinterpret_cast<GpImage*>(fBackBuffer));
    fBackBuffer = nullptr;
  }
  if (fToolTipWindow) DestroyWindow(fToolTipWindow);
  fToolTipWindow = nullptr;
  DestroyNativeWindow();
}

void SubView::DestroyNativeWindow() {
  if (!fNativeWindow) return;
  HWND hwnd = fNativeWindow;
  fNativeWindow = nullptr;
  if (IsWindow(hwnd)) {
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
    DestroyWindow(hwnd);
  }
}

SubView* SubView::GetWindowRoot() {
  SubView* node = this;
  while (node && !node->fNativeWindow) node = node->fParent;
  return node;
}

// ------------------------------------------------------------ tree editing

void SubView::AddSubView(SubView& child, float x, float y) {
  child.SetParent(this);
  if (!child.fNativeWindow) {
    child.fFrame.x = x;
    child.fFrame.y = y;
  }
  if (child.IsShown() && child.fParent) child.fParent->Invalidate(true);
  child.Invalidate(true);
}

void SubView::SetParent(SubView* parent) {
  const bool was = IsShown();
  SubView* oldRoot = GetWindowRoot();
  if (fParent) {
    SubView* old = fParent;
    std::erase(old->fChildren, this);
    fParent = nullptr;
    old->Invalidate(false);
    if (oldRoot) oldRoot->RebuildHoverList();
  }
  if (parent) {
    parent->fChildren.push_back(this);
    fParent = parent;
    fShown = parent->IsShown();
  }
  if (SubView* root = GetWindowRoot()) root->RebuildHoverList();
  UpdateShownStates(was);
}

void SubView::RemoveFromSuperView() {
  SubView* root = GetWindowRoot();
  if (!fParent) return;
  const bool was = IsShown();
  SubView* parent = fParent;
  std::erase(parent->fChildren, this);
  parent->Invalidate(false);
  fParent = nullptr;
  if (root) root->RebuildHoverList();
  // Out of the tree the view and its children are no longer shown.
  UpdateShownStates(was);
}

void SubView::RebuildHoverList() {
  fHoverList.clear();
  std::vector<SubView*> pending{this};
  // Pre-order: a node before its children, children in order.
  while (!pending.empty()) {
    SubView* node = pending.back();
    pending.pop_back();
    if (node->fOwner->SupportsFeature(kFeatureHover)) fHoverList.push_back(node);
    for (auto it = node->fChildren.rbegin(); it != node->fChildren.rend(); ++it) pending.push_back(*it);
  }
}

void SubView::UpdateShownStates(bool was) {
  if (fParent)
    fShown = fParent->fVisible && fParent->fShown;
  else
    fShown = fNativeWindow ? fVisible : false;
  if (was != IsShown()) fOwner->ShownChanged();
  std::vector<SubView*> children = fChildren;
  for (SubView* child : children) child->UpdateShownStates();
}

// ------------------------------------------------------------ attributes

void SubView::SetVisible(bool visible) {
  if (fVisible == visible) return;
  // The view's own visibility changes its shown state too.
  const bool was = IsShown();
  fVisible = visible;
  UpdateShownStates(was);
  if (fParent) fParent->Invalidate(true);
}

void SubView::SetEnabled(bool enabled) {
  fEnabled = enabled;
  Invalidate(true);
}

void SubView::SetOpacity(float opacity) {
  if (opacity == fOpacity) return;
  fOpacity = opacity;
  Invalidate(false);
}

void SubView::SetFrame(const Rect& frame) {
  Rect n = frame.Normalized();
  if (!fNativeWindow) {
    fFrame.x = n.x;
    fFrame.y = n.y;
  }
  if (IsShown() && fParent) fParent->Invalidate(true);
  fOwner->SetFrameSize(frame.width, frame.height);
}

void SubView::SetFrameOrigin(float x, float y) {
  if (!fNativeWindow) {
    fFrame.x = x;
    fFrame.y = y;
  }
  if (IsShown() && fParent) fParent->Invalidate(true);
}

void SubView::SetFrameSize(float width, float height) {
  if (width == fFrame.width && height == fFrame.height) return;
  fOwner->SupportsFeature(kFeatureNewBuffer);
  SetTarget(nullptr, 1.0f);
  GpBitmap* bitmap = nullptr;
  int w = static_cast<int>(width);
  int h = static_cast<int>(height);
  GdiPlusGraphics* graphics = nullptr;
  if (GdipCreateBitmapFromScan0(w, h, 0, Gdiplus::PixelFormat32bppPARGB, nullptr, &bitmap) == Gdiplus::Ok) {
    GdipBitmapSetResolution(bitmap, 72, 72);
    GpGraphics* handle = nullptr;
    if (GdipGetImageGraphicsContext(reinterpret_cast<GpImage*>(bitmap), &handle) == Gdiplus::Ok) {
      graphics = new GdiPlusGraphics{handle, Gdiplus::Ok};
      graphics->Record(GdipSetPageUnit(handle, Gdiplus::UnitPixel));
      graphics->Record(GdipSetCompositingMode(handle, Gdiplus::CompositingModeSourceOver));
      graphics->Record(GdipSetSmoothingMode(handle, Gdiplus::SmoothingModeAntiAlias));
      graphics->Record(GdipSetTextRenderingHint(handle, Gdiplus::TextRenderingHintAntiAlias));
      graphics->Record(GdipSetPixelOffsetMode(handle, Gdiplus::PixelOffsetModeHalf));
      graphics->Record(GdipSetRenderingOrigin(handle, 0, 0));
    }
  }
  if (fBufferGraphics) {
    GdipDeleteGraphics(fBufferGraphics->handle);
    delete fBufferGraphics;
  }
  fBufferGraphics = graphics;
  SetTarget(fBufferGraphics, 1.0f);
  if (fBackBuffer) GdipDisposeImage(reinterpret_cast<GpImage*>(fBackBuffer));
  fBackBuffer = bitmap;
  fFrame.width = width;
  fFrame.height = height;
  if (fNativeWindow) SetWindowPos(fNativeWindow, nullptr, 0, 0, w, h, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  if (IsShown() && fParent) fParent->Invalidate(true);
}

bool SubView::IsEnabledInHierarchy() const {
  if (!fEnabled) return false;
  if (fNativeWindow) return true;
  return fParent && fParent->IsEnabledInHierarchy();
}

bool SubView::IsInActiveWindow() const {
  if (!IsShown()) return false;
  SubView* root = const_cast<SubView*>(this)->GetWindowRoot();
  if (!root) return false;
  HWND active = GetActiveWindow();
  return active && (active == root->fNativeWindow || IsChild(active, root->fNativeWindow));
}

// ------------------------------------------------------------ coordinates

Point SubView::ConvertToWindow(const Point& local) const {
  Point p = local;
  for (const SubView* node = this; node && !node->fNativeWindow; node = node->fParent) {
    p.x += node->fFrame.x;
    p.y += node->fFrame.y;
  }
  return p;
}

Point SubView::ConvertToScreen(const Point& local) const {
  Point p = ConvertToWindow(local);
  SubView* root = const_cast<SubView*>(this)->GetWindowRoot();
  RECT r{0, 0, 0, 0};
  if (root && ::GetWindowRect(root->fNativeWindow, &r)) {
    p.x += static_cast<float>(r.left);
    p.y += static_cast<float>(r.top);
  }
  return p;
}

Point SubView::WindowToLocal(const Point& window) const {
  Point p = window;
  for (const SubView* node = this; node && !node->fNativeWindow; node = node->fParent) {
    p.x -= node->fFrame.x;
    p.y -= node->fFrame.y;
  }
  return p;
}

// ------------------------------------------------------------ invalidation

void SubView::MarkDirtyAndInvalidate() {
  fDirty = true;
  SubView* root = GetWindowRoot();
  if (!root || !root->fNativeWindow) return;
  Rect r = fFrame;
  for (const SubView* node = fParent; node && node != root; node = node->fParent) {
    r.x += node->fFrame.x;
    r.y += node->fFrame.y;
  }
  fWindowRect = r;
  RECT area = Truncated(r);
  InvalidateRect(root->fNativeWindow, &area, FALSE);
}

void SubView::Invalidate(bool descendants) {
  if (!IsShown()) return;
  if (fParent) MarkDirtyAndInvalidate();
  if (descendants)
    for (SubView* child : fChildren) child->Invalidate(true);
}

void SubView::Update() {
  Invalidate(false);
  if (SubView* root = GetWindowRoot()) UpdateWindow(root->fNativeWindow);
}

// ------------------------------------------------------------ painting

void SubView::RedrawDirty(HRGN redrawn) {
  for (SubView* child : fChildren) {
    if (!child->IsShown() || !child->fBufferGraphics) continue;
    if (child->fDirty) {
      GdiPlusGraphics& g = *child->fBufferGraphics;
      g.Record(GdipResetClip(g.handle));
      g.Record(GdipGraphicsClear(g.handle, 0));
      child->SetAlpha(1.0f);
      child->fOwner->Draw(*child);
      RECT area = Truncated(child->fWindowRect);
      HRGN rect = CreateRectRgnIndirect(&area);
      CombineRgn(redrawn, redrawn, rect, RGN_OR);
      DeleteObject(rect);
    }
    child->RedrawDirty(redrawn);
  }
}

void SubView::Composite(HRGN redrawn, float parentOpacity) {
  SubView* root = GetWindowRoot();
  if (!root || !root->fBufferGraphics) return;
  GdiPlusGraphics& g = *root->fBufferGraphics;
  for (SubView* child : fChildren) {
    if (!child->IsShown() || !child->fBufferGraphics || !child->fBackBuffer) continue;
    RECT area = Truncated(child->fWindowRect);
    if (!RectInRegion(redrawn, &area)) continue;
    float opacity = parentOpacity * child->fOpacity;
    g.Record(DrawImageWithAlpha(g.handle, reinterpret_cast<GpImage*>(child->fBackBuffer), child->fWindowRect,
                                opacity < 1.0f ? opacity : 1.0f));
    child->fDirty = false;
    Gdiplus::GraphicsState state = 0;
    g.Record(GdipSaveGraphics(g.handle, &state));
    Rect w = child->fWindowRect.Normalized();
    g.Record(GdipSetClipRect(g.handle, w.x, w.y, w.width, w.height, Gdiplus::CombineModeIntersect));
    child->Composite(redrawn, opacity);
    g.Record(GdipRestoreGraphics(g.handle, state));
  }
}

void SubView::Paint() {
  if (!fNativeWindow || !fBufferGraphics) return;
  ScopedRegion update;
  ScopedRegion redrawn;
  GetUpdateRgn(fNativeWindow, update.handle, FALSE);
  RedrawDirty(redrawn.handle);
  GdiPlusGraphics& g = *fBufferGraphics;
  g.Record(GdipSetClipHrgn(g.handle, redrawn.handle, Gdiplus::CombineModeReplace));
  Composite(redrawn.handle, fOpacity);
  PAINTSTRUCT paint{};
  HDC dc = BeginPaint(fNativeWindow, &paint);
  if (dc) {
    GpGraphics* screen = nullptr;
    if (GdipCreateFromHDC(dc, &screen) == Gdiplus::Ok) {
      GdipSetPageUnit(screen, Gdiplus::UnitPixel);
      GdipSetCompositingMode(screen, Gdiplus::CompositingModeSourceCopy);
      GdipSetRenderingOrigin(screen, 0, 0);
      GdipSetClipHrgn(screen, update.handle, Gdiplus::CombineModeReplace);
      if (fBackBuffer)
        GdipDrawImageRect(screen, reinterpret_cast<GpImage*>(fBackBuffer), 0, 0, fFrame.width, fFrame.height);
      GdipDeleteGraphics(screen);
    }
  }
  EndPaint(fNativeWindow, &paint);
}

// ------------------------------------------------------------ hit testing

bool SubView::HasToolTipPredicate(SubView* node, int) { return !node->fToolTip.IsEmpty(); }

bool SubView::SupportsFeaturePredicate(SubView* node, int feature) {
  return node->fOwner->SupportsFeature(feature);
}

SubView* SubView::HitTest(const Point& point, Predicate predicate, int feature) {
  if (!IsShown() || !(fFrame.width > 0) || !(fFrame.height > 0)) return nullptr;
  if (!fFrame.Contains(point)) return nullptr;
  Point local{point.x - fFrame.x, point.y - fFrame.y};
  for (auto it = fChildren.rbegin(); it != fChildren.rend(); ++it)
    if (SubView* hit = (*it)->HitTest(local, predicate, feature)) return hit;
  return predicate(this, feature) ? this : nullptr;
}

// ------------------------------------------------------------ mouse

void SubView::UpdateHover(const Point& windowPoint, int modifiers) {
  if (!IsShown()) return;
  Point local = WindowToLocal(windowPoint);
  Rect bounds = fOwner->GetBounds();
  if (bounds.width > 0 && bounds.height > 0 && bounds.Contains(local)) {
    fHovered = true;
    fOwner->MouseHover(false, local, modifiers);
  } else if (fHovered) {
    fHovered = false;
    fOwner->MouseHover(true, Point{0, 0}, modifiers);
  }
}

void SubView::SetMouseHidden(bool restore) {
  if (!VS().tracking) return;
  if (restore)
    VS().hider.reset();
  else {
    VS().hider.reset();
    VS().hider = std::make_unique<WithMouseHidden>();
  }
}

LRESULT SubView::HandleMouseMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  if (!IsEnabledInHierarchy()) return 0;
  int modifiers = GetModifierKeys();
  Point point{static_cast<float>(GET_X_LPARAM(lParam)), static_cast<float>(GET_Y_LPARAM(lParam))};
  if (fToolTipWindow) {
    MSG current = GetCurrentMessage();
    SendMessageW(fToolTipWindow, TTM_RELAYEVENT, 0, reinterpret_cast<LPARAM>(&current));
  }
  ViewState& vs = VS();
  switch (message) {
    case WM_MOUSEMOVE:
      if (vs.tracking && vs.tracking->IsEnabledInHierarchy() && (wParam & MK_LBUTTON)) {
        Point drag;
        if (vs.hider) {
          POINT cursor{0, 0};
          GetCursorPos(&cursor);
          drag = Point{static_cast<float>(cursor.x - vs.hider->GetX()), static_cast<float>(cursor.y - vs.hider->GetY())};
          vs.hider->SetPosition(cursor.x, cursor.y);
        } else {
          drag = vs.tracking->WindowToLocal(point);
        }
        vs.tracking->fOwner->MouseDragged(drag, modifiers);
      } else {
        SubView* hit = HitTest(point, &HasToolTipPredicate, 0);
        if (hit != vs.tooltip) {
          vs.tooltip = hit;
          SendToTooltip(fToolTipWindow, TTM_ACTIVATE, FALSE, 0);
          SendToTooltip(fToolTipWindow, TTM_ACTIVATE, TRUE, 0);
        }
        if (point != vs.lastMouse) {
          vs.lastMouse = point;
          SendToTooltip(fToolTipWindow, TTM_ACTIVATE, FALSE, 0);
          SendToTooltip(fToolTipWindow, TTM_ACTIVATE, TRUE, 0);
          vs.tooltip = hit;
        }
        if (!fLeaveTracking) {
          TRACKMOUSEEVENT track{sizeof(TRACKMOUSEEVENT), TME_LEAVE, fNativeWindow, 0};
          if (TrackMouseEvent(&track)) fLeaveTracking = true;
        }
        std::vector<SubView*> hover = fHoverList;
        for (SubView* node : hover) node->UpdateHover(point, modifiers);
      }
      break;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: {
      // A pop-up menu a press opens belongs to the window pressed in.
      SetPopUpOwnerWindow(fNativeWindow);
      if (GetCapture() != fNativeWindow) SetCapture(fNativeWindow);
      vs.capture = fNativeWindow;
      SubView* hit = HitTest(point, &SupportsFeaturePredicate, kFeatureMouseDown);
      vs.tracking = hit;
      if (!hit) break;
      if (hit->IsEnabledInHierarchy()) {
        hit->fOwner->SetFocus(true);
        hit->fOwner->MouseDown(hit->WindowToLocal(point), modifiers, message == WM_LBUTTONDBLCLK);
        SendToTooltip(fToolTipWindow, TTM_ACTIVATE, FALSE, 0);
        vs.tooltip = nullptr;
      }
      break;
    }
    case WM_LBUTTONUP: {
      if (vs.tracking && vs.tracking->IsEnabledInHierarchy()) vs.tracking->fOwner->MouseUp(modifiers);
      ReleaseCapture();
      vs.capture = nullptr;
      vs.tracking = nullptr;
      vs.hider.reset();
      std::vector<SubView*> hover = fHoverList;
      for (SubView* node : hover) node->UpdateHover(point, modifiers);
      SendToTooltip(fToolTipWindow, TTM_ACTIVATE, TRUE, 0);
      vs.tooltip = this;
      break;
    }
    case WM_MOUSEWHEEL: {
      // Screen coordinates are signed: monitors left of or above the
      // primary one have negative ones.
      POINT screen{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
      ScreenToClient(fNativeWindow, &screen);
      Point client{static_cast<float>(screen.x), static_cast<float>(screen.y)};
      SubView* hit = HitTest(client, &SupportsFeaturePredicate, kFeatureWheel);
      vs.tracking = hit;
      if (!hit) break;
      if (hit->IsEnabledInHierarchy())
        hit->fOwner->ScrollWheel(hit->WindowToLocal(client), modifiers, 0, GET_WHEEL_DELTA_WPARAM(wParam));
      break;
    }
    case WM_MOUSELEAVE: {
      fLeaveTracking = false;
      std::vector<SubView*> hover = fHoverList;
      for (SubView* node : hover) {
        if (node->IsShown() && node->fHovered) {
          node->fHovered = false;
          node->fOwner->MouseHover(true, Point{0, 0}, modifiers);
        }
      }
      break;
    }
    default: break;
  }
  if (vs.tracking && vs.tracking->fDirty) vs.tracking->fOwner->Update();
  return 0;
}

// ------------------------------------------------------------ keys, focus

bool SubView::HandleKeyMessage(UINT message, WPARAM wParam, LPARAM) {
  if (!IsEnabledInHierarchy()) return false;
  UString text;
  int keyCode = 0;
  if (message == WM_KEYDOWN || message == WM_SYSKEYDOWN) {
    keyCode = KeyCodeOfVirtualKey(static_cast<int>(wParam));
    if (!keyCode) return false;
  } else if (message == WM_CHAR) {
    if (std::iswcntrl(static_cast<wint_t>(wParam))) return false;
    text += static_cast<char16_t>(wParam);
  } else {
    return false;
  }
  int modifiers = GetModifierKeys();
  SubView* focused = VS().focused;
  if (focused && focused->IsEnabledInHierarchy() &&
      focused->fOwner->KeyDown(text, modifiers, static_cast<char>(keyCode)))
    return true;
  fOwner->KeyDown(text, modifiers, static_cast<char>(keyCode));
  return true;
}

void SubView::SetFocus(bool focus) {
  if (SubView* root = GetWindowRoot())
    if (root->fNativeWindow) ::SetFocus(root->fNativeWindow);
  bool canTake = fEnabled && (fNativeWindow || (fParent && fParent->IsEnabledInHierarchy()));
  if (focus && canTake) {
    SubView* other = VS().focused;
    if (other && other != this) other->SetFocus(false);
    if (fOwner->SupportsFeature(kFeatureFocus)) {
      VS().focused = this;
      fOwner->FocusChanged(true);
    } else {
      VS().focused = nullptr;
    }
  } else if (VS().focused == this) {
    VS().focused = nullptr;
    fOwner->FocusChanged(false);
  }
}

void SubView::ActivationChangedOverTree() {
  if (!IsShown()) return;
  fOwner->ActivationChanged();
  std::vector<SubView*> children = fChildren;
  for (SubView* child : children) child->ActivationChangedOverTree();
}

// ------------------------------------------------------------ tooltips

LRESULT SubView::HandleNotify(WPARAM, LPARAM lParam, bool* handled) {
  auto* header = reinterpret_cast<NMHDR*>(lParam);
  *handled = false;
  if (!header) return 0;
  if (header->code == TTN_GETDISPINFOW) {
    *handled = true;
    if (header->idFrom != reinterpret_cast<UINT_PTR>(fNativeWindow)) return 0;
    auto* info = reinterpret_cast<NMTTDISPINFOW*>(lParam);
    SubView* hit = HitTest(VS().lastMouse, &HasToolTipPredicate, 0);
    if (hit && !hit->fToolTip.IsEmpty()) {
      info->lpszText = const_cast<LPWSTR>(hit->fToolTip.c_str());
      SendToTooltip(fToolTipWindow, TTM_SETMAXTIPWIDTH, 0, static_cast<LPARAM>(static_cast<int>(fFrame.width * 2 / 3)));
      info->hinst = nullptr;
    } else {
      info->szText[0] = 0;
      info->hinst = nullptr;
    }
    return 0;
  }
  if (header->code == TTN_SHOW || header->code == TTN_POP) {
    *handled = true;
    return 0;
  }
  return 0;
}

// ------------------------------------------------------------ the window

void SubView::CreateNativeWindow(HWND parent) {
  RegisterSubViewClass();
  Application* app = Application::GetApplication();
  HINSTANCE instance = app ? app->GetInstance() : nullptr;
  HWND hwnd = CreateWindowExW(WS_EX_CONTROLPARENT, kSubViewClass, u"", WS_CHILD, 0, 0, 0, 0, parent, nullptr,
                              instance, nullptr);
  if (!hwnd) return;
  fNativeWindow = hwnd;
  SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
  platform::ui::AddControlLister(&ListViewsOfWindow, &RedrawViewsOfWindow);
  SetWindowPos(hwnd, nullptr, 0, 0, 0, 0, SWP_FRAMECHANGED | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  INITCOMMONCONTROLSEX init{sizeof(INITCOMMONCONTROLSEX), ICC_BAR_CLASSES};
  InitCommonControlsEx(&init);
  fToolTipWindow = CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr, WS_POPUP | TTS_ALWAYSTIP, CW_USEDEFAULT,
                                   CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, hwnd, nullptr, instance, nullptr);
  if (fToolTipWindow) {
    TTTOOLINFOW tool{};
    tool.cbSize = sizeof tool;
    tool.uFlags = TTF_IDISHWND | TTF_ABSOLUTE;
    tool.hwnd = hwnd;
    tool.uId = reinterpret_cast<UINT_PTR>(hwnd);
    tool.lpszText = LPSTR_TEXTCALLBACKW;
    SendMessageW(fToolTipWindow, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
    SendMessageW(fToolTipWindow, TTM_ACTIVATE, TRUE, 0);
  }
  ShowWindow(hwnd, SW_SHOW);
}

LRESULT CALLBACK SubViewWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  auto* node = reinterpret_cast<SubView*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  if (!node || node->fNativeWindow != hwnd) return DefWindowProcW(hwnd, message, wParam, lParam);
  switch (message) {
    case WM_SIZE:
      for (SubView* child : node->fChildren) child->Invalidate(true);
      break;
    case WM_ACTIVATE: node->ActivationChangedOverTree(); return 0;
    case WM_SETFOCUS:
    case WM_KILLFOCUS: {
      SubView* focused = VS().focused;
      if (focused && focused->IsEnabledInHierarchy()) focused->fOwner->FocusChanged(message == WM_SETFOCUS);
      return 0;
    }
    case WM_NOTIFY: {
      bool handled = false;
      LRESULT result = node->HandleNotify(wParam, lParam, &handled);
      if (handled) return result;
      break;
    }
    case WM_PAINT: node->Paint(); return 0;
    case WM_ERASEBKGND: return 1;
    case WM_SHOWWINDOW: node->fOwner->SetVisible(wParam != 0); break;
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
    case WM_CHAR:
      if (node->HandleKeyMessage(message, wParam, lParam)) return 0;
      break;
    case WM_COMMAND: {
      Application* app = Application::GetApplication();
      if (app && ChainOfCommand::Instance().HandleCommand(app->LookupAccelerator(LOWORD(wParam)))) return 0;
      break;
    }
    case WM_MOUSEMOVE:
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP:
    case WM_LBUTTONDBLCLK:
    case WM_RBUTTONDOWN:
    case WM_RBUTTONUP:
    case WM_MBUTTONDOWN:
    case WM_MBUTTONUP:
    case WM_MOUSEWHEEL:
    case WM_MOUSELEAVE: return node->HandleMouseMessage(message, wParam, lParam);
    default: break;
  }
  return DefWindowProcW(hwnd, message, wParam, lParam);
}

}  // namespace Orvanta
