#include "consoles/smpte-console/Control.h"

#include <algorithm>

#include "consoles/smpte-console/BitmapCache.h"
#include "consoles/smpte-console/MainDevice.h"
#include "consoles/smpte-console/WinGraphicContext.h"
#include "platform/ui/gdi_bitmaps.h"
#include "platform/ui/icons.h"
#include "platform/ui/gdi.h"
#include "platform/ui/qt/surfaces.h"

namespace smpte_console {
namespace {
Control* gHovered = nullptr;
}

Control::Control(Control* parent) : fParent(parent) {
  BitmapCache::Acquire();
  if (parent) parent->AddChild(this);
}

Control::~Control() {
  if (fParent) fParent->RemoveChild(this);
  // Children outlive their parent only as orphans.
  for (Control* child : fChildren) child->fParent = nullptr;
  if (gHovered == this) gHovered = nullptr;
  BitmapCache::Release();
}

void Control::AddChild(Control* child) {
  if (!child || std::find(fChildren.begin(), fChildren.end(), child) != fChildren.end()) return;
  fChildren.push_back(child);
}

void Control::RemoveChild(Control* child) {
  auto it = std::find(fChildren.begin(), fChildren.end(), child);
  if (it != fChildren.end()) fChildren.erase(it);
}

void Control::SetPosition(Point point) {
  const Point old = fPosition;
  fPosition = fParent ? AddPoints(point, fParent->fPosition) : point;
  const Point delta = SubtractPoints(fPosition, old);
  for (Control* child : fChildren) child->MoveBy(delta);
}

void Control::MoveBy(Point delta) {
  fPosition = AddPoints(fPosition, delta);
  for (Control* child : fChildren) child->MoveBy(delta);
}

void Control::SetHost(MainDevice* host) {
  fHost = host;
  for (Control* child : fChildren) child->SetHost(host);
}

void Control::SetVisible(bool visible) {
  fVisible = visible;
  for (Control* child : fChildren) child->SetVisible(visible);
}

bool Control::HitTest(Point local) const {
  const int v = PointV(local);
  const int h = PointH(local);
  return v >= 0 && v <= SizeHeight(fSize) && h >= 0 && h <= SizeWidth(fSize);
}

void Control::Redraw() {
  if (!fHost || !fVisible) return;
  fHost->BeginDrawing(fPosition, fSize);
  try {
    DrawTree();
  } catch (...) {
    fHost->EndDrawing();
    throw;
  }
  fHost->EndDrawing();
}

void Control::DrawTree() {
  if (!fVisible || !fHost) return;
  HDC port = fHost->GetDrawingPort(fPosition, fSize);
  if (!port) return;
  {
    WinGraphicContext context(port);
    Draw(context);
  }
  for (Control* child : fChildren) child->DrawTree();
}

void Control::IdleTree() {
  Idle();
  for (Control* child : fChildren) child->IdleTree();
}

void Control::RecordModifiers(UINT keyFlags) {
  fModifiers = ((keyFlags & MK_SHIFT) ? kModifierShift : 0) | ((keyFlags & MK_CONTROL) ? kModifierControl : 0) |
               ((keyFlags & MK_RBUTTON) ? kModifierRightButton : 0);
}

Control* Control::PressAt(UINT keyFlags, Point point, bool doubleClick) {
  if (!fVisible) return nullptr;
  const Point local = SubtractPoints(point, fPosition);
  if (!HitTest(local)) return nullptr;
  for (Control* child : fChildren)
    if (Control* taken = doubleClick ? child->DispatchDoubleClick(keyFlags, point)
                                     : child->DispatchMouseDown(keyFlags, point))
      return taken;
  if (doubleClick && DoubleClick()) return this;
  RecordModifiers(keyFlags);
  fTracking = true;
  fLastMouse = local;
  MouseDown(local);
  if (fTracking && fHost) fHost->StartTimer(TimerId(), kRepeatMilliseconds);
  return this;
}

Control* Control::DispatchMouseDown(UINT keyFlags, Point point) { return PressAt(keyFlags, point, false); }

Control* Control::DispatchDoubleClick(UINT keyFlags, Point point) { return PressAt(keyFlags, point, true); }

Control* Control::DispatchMouseUp(UINT keyFlags) {
  if (fTracking) {
    RecordModifiers(keyFlags);
    fTracking = false;
    // The timer stops also when the client's answer to the release fails.
    struct StopTimer {
      Control* control;
      ~StopTimer() {
        if (control->fHost) control->fHost->StopTimer(control->TimerId());
      }
    } stop{this};
    MouseUp();
    return this;
  }
  for (Control* child : fChildren)
    if (Control* taken = child->DispatchMouseUp(keyFlags)) return taken;
  return nullptr;
}

Control* Control::TrackingControl() {
  if (fTracking) return this;
  for (Control* child : fChildren)
    if (Control* tracking = child->TrackingControl()) return tracking;
  return nullptr;
}

Control* Control::DispatchMouseMove(UINT keyFlags, Point point) {
  // A pressed control gets every move, wherever the mouse is.
  if (Control* tracking = TrackingControl()) {
    tracking->RecordModifiers(keyFlags);
    tracking->fLastMouse = SubtractPoints(point, tracking->fPosition);
    tracking->MouseDrag(tracking->fLastMouse, false);
    return tracking;
  }
  return HoverAt(point);
}

Control* Control::HoverAt(Point point) {
  // As for a press, the control's own hit test comes first, so a child
  // outside its parent is never hovered.
  if (!fVisible || !HitTest(SubtractPoints(point, fPosition))) return nullptr;
  for (Control* child : fChildren)
    if (Control* taken = child->HoverAt(point)) return taken;
  if (gHovered != this) {
    gHovered = this;
    MouseEntered();
  }
  return this;
}

Control* Control::DispatchTimer(UINT_PTR id) {
  for (Control* child : fChildren)
    if (Control* taken = child->DispatchTimer(id)) return taken;
  if (id != TimerId()) return nullptr;
  MouseDrag(fLastMouse, true);
  return this;
}

void Control::MoveCursorTo(Point local) {
  if (fHost) fHost->SetCursorPosition(AddPoints(local, fPosition));
}

void Control::ReleaseMouse() {
  fTracking = false;
  if (fHost) fHost->ReleaseMouse();
}

void Control::SetKeyFocus(bool on) {
  if (fHost) fHost->SetKeyFocus(on ? this : nullptr);
}

void Control::SetLocationFromBitmap(Point point, WORD bitmapId) {
  SetPosition(point);
  HBITMAP bitmap = LoadBitmapW(nullptr, MAKEINTRESOURCEW(bitmapId));
  if (!bitmap) return;
  BITMAP description{};
  GetObjectW(bitmap, sizeof description, &description);
  DeleteObject(bitmap);
  SetSize(MakeSize(description.bmWidth, description.bmHeight));
}

Point Control::LocalToScreen(Point local) const {
  const Point window = AddPoints(local, fPosition);
  return fHost ? AddPoints(window, fHost->GetScreenOrigin()) : window;
}

Control* Control::Hovered() { return gHovered; }

}  // namespace smpte_console
