// A visible element of a framework program: a page, a knob, a fader, a
// meter, a text field. Views form a tree per top-level window whose root is
// the window's content. Each view draws itself into a back buffer of its
// own size; the root composites the buffers in tree order. The view is a
// handle: every operation goes to its tree node (SubView).
#pragma once

#include "framework/app/Noncopyable.h"
#include "framework/core/UString.h"
#include "framework/ui/Geometry.h"

namespace Orvanta {

class DrawingContext;
class SubView;

// The features a view answers to SupportsFeature.
inline constexpr int kFeatureMouseDown = 0;   // receives left-button presses
inline constexpr int kFeatureFocus = 1;       // can take the keyboard focus
inline constexpr int kFeatureHover = 2;       // receives hover notifications
inline constexpr int kFeatureWheel = 3;       // receives mouse-wheel events
inline constexpr int kFeatureNewBuffer = 4;   // asked when the back buffer is recreated

class View : Noncopyable {
 public:
  View();
  virtual ~View();

  virtual void AddSubView(View& child, const Point& at);
  virtual void AddSubView(View& child, float x, float y);
  virtual void RemoveFromSuperView();
  virtual void SetToolTip(const UString& text);
  virtual void SetVisible(bool visible);
  virtual void SetFocus(bool focus);
  virtual void SetEnabled(bool enabled);
  virtual void SetFrame(const Rect& frame);
  virtual Rect GetFrame();
  virtual bool IsShown();
  virtual bool IsInActiveWindow();
  virtual bool IsEnabled();
  virtual void SetMouseHidden(bool restore);
  virtual Point ConvertToScreen(const Point& local);
  virtual Point ConvertToWindow(const Point& local);
  virtual void Invalidate();
  virtual void Update();
  // A value passed down the tree by views that override it; the tree itself
  // never calls it.
  virtual void PassValue(int value);
  virtual void SetFrameOrigin(const Point& origin);
  virtual void SetFrameOrigin(float x, float y);
  virtual void SetFrameSize(const Size& size);
  virtual void SetFrameSize(float width, float height);
  virtual Size GetFrameSize();
  virtual Rect GetBounds();
  virtual Point GetFrameOrigin();
  virtual void SetFont(int fontNumber, int size, const Color& colour);
  virtual float MeasureString(const UString& text);
  virtual bool SupportsFeature(int feature);
  virtual void Draw(DrawingContext& context);
  // Answers whether the key was handled.
  virtual bool KeyDown(const UString& text, int modifiers, char keyCode);
  // left: the mouse left the view (the point is then (0, 0)).
  virtual void MouseHover(bool left, const Point& local, int modifiers);
  virtual void ScrollWheel(const Point& local, int modifiers, int deltaX, int deltaY);
  virtual void MouseDown(const Point& local, int modifiers, bool doubleClick);
  // The local point, or the movement since the last drag while the mouse is
  // hidden.
  virtual void MouseDragged(const Point& pointOrDelta, int modifiers);
  virtual void MouseUp(int modifiers);
  virtual void ShownChanged();
  virtual void FocusChanged(bool focused);
  virtual void ActivationChanged();
  // Queries for derived views; the tree never asks them.
  virtual bool Query(int a, int b, int c, int d, int e);
  virtual bool Query(int a, int b);

  // Stores the opacity and invalidates the view alone when it changed.
  void SetOpacity(float opacity);
  float GetOpacity() const;

  SubView& GetNode() const;

  class ViewData;

 private:
  ViewData* fData;
};

// The framework's modifier word now: 0x200 Shift, 0x800 Alt, 0x1000 Ctrl.
int GetModifierKeys();

}  // namespace Orvanta
