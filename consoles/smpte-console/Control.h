// One visible element of the console and its place in the control tree:
// parent and ordered children (not owned: the concrete controls are members
// of their owner), the window it lives in, position and size, and the
// dispatch of mouse, timer, idle and drawing through the tree.
#pragma once

#include <vector>

#include "consoles/smpte-console/Coordinates.h"
#include "consoles/smpte-console/FlyOverClient.h"
#include "platform/ui/ui_types.h"

namespace smpte_console {

class GraphicContext;
class MainDevice;

// Modifiers of a mouse event.
constexpr UINT kModifierShift = 1;
constexpr UINT kModifierControl = 2;
constexpr UINT kModifierRightButton = 4;  // or the space bar held

class Control : public FlyOverClient {
 public:
  // Appended to the parent's children when there is a parent.
  explicit Control(Control* parent);
  // Leaves the parent's children.
  ~Control() override;
  Control(const Control&) = delete;
  Control& operator=(const Control&) = delete;

  // The operations a concrete control overrides.
  void MouseEntered() override {}
  virtual void SetSize(Size size) { fSize = size; }
  // Relative to the parent; the subtree moves along, keeping its shape.
  virtual void SetPosition(Point point);
  virtual void MoveBy(Point delta);
  virtual void Idle() {}
  // True when handled: no mouse-down follows.
  virtual bool DoubleClick() { return false; }
  virtual void MouseDown(Point /*local*/) {}
  virtual void MouseUp() {}
  virtual void MouseDrag(Point /*local*/, bool /*fromTimer*/) {}
  virtual void Draw(GraphicContext& /*context*/) {}
  virtual void DrawHook() {}
  // Key codes of the window's translation (1 Escape, 2 Return, 4 Tab, 5 Up,
  // 6 Down, '0'..'9', 45 minus, 46 full stop).
  virtual void KeyDown(int /*code*/) {}
  virtual void KeyHook1() {}
  virtual void KeyHook2() {}
  virtual void KeyHook3() {}

  void AddChild(Control* child);
  void RemoveChild(Control* child);
  Control* Parent() const { return fParent; }
  const std::vector<Control*>& Children() const { return fChildren; }

  void SetHost(MainDevice* host);
  MainDevice* Host() const { return fHost; }
  void SetVisible(bool visible);
  bool IsVisible() const { return fVisible; }
  Size GetSize() const { return fSize; }
  Point GetPosition() const { return fPosition; }
  // The bottom row and the right column count as inside.
  bool HitTest(Point local) const;

  // One drawing pass over this control's rectangle.
  void Redraw();
  void DrawTree();
  void IdleTree();

  // Points are window coordinates; each answers the control that took the
  // event, or null. Hidden controls take no mouse-down, double click or
  // move; a pressed control gets its mouse-up wherever the mouse is.
  Control* DispatchMouseDown(UINT keyFlags, Point point);
  Control* DispatchDoubleClick(UINT keyFlags, Point point);
  Control* DispatchMouseUp(UINT keyFlags);
  Control* DispatchMouseMove(UINT keyFlags, Point point);
  Control* DispatchTimer(UINT_PTR id);

  void MoveCursorTo(Point local);
  void ReleaseMouse();
  void SetKeyFocus(bool on);
  void SetLocationFromBitmap(Point point, WORD bitmapId);
  Point LocalToScreen(Point local) const;

  // The id of this control's 250 ms auto-repeat timer: its address plus
  // one, odd, so it can never equal a window's or another control's
  // pointer-aligned id.
  UINT_PTR TimerId() const { return reinterpret_cast<UINT_PTR>(this) + 1; }
  UINT Modifiers() const { return fModifiers; }
  bool IsTracking() const { return fTracking; }
  Point LastMousePoint() const { return fLastMouse; }
  // The control the mouse hovers over (one per process).
  static Control* Hovered();

  static constexpr UINT kRepeatMilliseconds = 250;

 private:
  Control* PressAt(UINT keyFlags, Point point, bool doubleClick);
  Control* TrackingControl();
  Control* HoverAt(Point point);
  void RecordModifiers(UINT keyFlags);

  Control* fParent;
  std::vector<Control*> fChildren;
  MainDevice* fHost = nullptr;
  Point fPosition = 0;
  Size fSize = 0;
  bool fVisible = true;
  bool fTracking = false;
  Point fLastMouse = 0;
  UINT fModifiers = 0;
};

}  // namespace smpte_console
