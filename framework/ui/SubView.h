// The tree node of a view: the drawing context of its back buffer, its
// place in the tree, its frame, flags and tooltip. The root of a window's
// tree owns the native content window ("ZARNOrvantaSubView"), which gets
// the mouse, keyboard, focus and tooltip messages of the whole tree and
// routes them to views by hit testing and by the focused view.
#pragma once

#include <vector>

#include "framework/core/UString.h"
#include "framework/ui/DrawingContext.h"
#include "framework/ui/GdiPlusGraphics.h"
#include "framework/ui/Geometry.h"
#include "platform/ui/ui_types.h"

struct GpBitmap;

namespace Orvanta {

class View;
class WithMouseHidden;

class SubView : public DrawingContext {
 public:
  explicit SubView(View* owner);
  ~SubView() override;

  // Tree editing.
  void AddSubView(SubView& child, float x, float y);
  void RemoveFromSuperView();
  void SetParent(SubView* parent);

  void SetToolTip(const UString& text) { fToolTip = text; }
  const UString& GetToolTip() const { return fToolTip; }
  void SetVisible(bool visible);
  void SetFocus(bool focus);
  void SetEnabled(bool enabled);
  void SetFrame(const Rect& frame);
  void SetFrameOrigin(float x, float y);
  void SetFrameSize(float width, float height);
  Rect GetFrame() const { return fFrame; }
  void SetOpacity(float opacity);
  float GetOpacity() const { return fOpacity; }

  bool IsShown() const { return fVisible && fShown; }
  bool IsVisible() const { return fVisible; }
  bool IsInActiveWindow() const;
  bool IsEnabledInHierarchy() const;
  bool IsDirty() const { return fDirty; }
  bool IsHovered() const { return fHovered; }

  Point ConvertToWindow(const Point& local) const;
  Point ConvertToScreen(const Point& local) const;
  Point WindowToLocal(const Point& window) const;
  Rect GetWindowRect() const { return fWindowRect; }

  // Invalidates the node (and with `descendants` its whole subtree).
  void Invalidate(bool descendants);
  // The node alone, then paints the window at once.
  void Update();
  void SetMouseHidden(bool restore);

  // The window root: the node itself when it owns the native window, else
  // the nearest ancestor that does; null for a detached tree.
  SubView* GetWindowRoot();
  SubView* GetParent() const { return fParent; }
  const std::vector<SubView*>& GetChildren() const { return fChildren; }
  const std::vector<SubView*>& GetHoverList() const { return fHoverList; }
  View* GetOwner() const { return fOwner; }
  HWND GetNativeWindow() const { return fNativeWindow; }
  HWND GetToolTipWindow() const { return fToolTipWindow; }
  GpBitmap* GetBackBuffer() const { return fBackBuffer; }
  GdiPlusGraphics* GetBufferGraphics() const { return fBufferGraphics; }

  // The root of a window: creates the content window as a child of the
  // top-level window, with its tooltip control, and shows it.
  void CreateNativeWindow(HWND parent);
  // Clears the window's user-data pointer and destroys it.
  void DestroyNativeWindow();

  // The predicates of the hit test.
  static bool HasToolTipPredicate(SubView* node, int feature);
  static bool SupportsFeaturePredicate(SubView* node, int feature);
  using Predicate = bool (*)(SubView* node, int feature);
  // The topmost, deepest accepting node at a point in the parent's
  // coordinates (window coordinates for a root).
  SubView* HitTest(const Point& point, Predicate predicate, int feature);

  // Message handling of the content window.
  LRESULT HandleMouseMessage(UINT message, WPARAM wParam, LPARAM lParam);
  // Answers whether the key was handled.
  bool HandleKeyMessage(UINT message, WPARAM wParam, LPARAM lParam);
  LRESULT HandleNotify(WPARAM wParam, LPARAM lParam, bool* handled);
  void Paint();
  void ActivationChangedOverTree();
  void RebuildHoverList();

  // The process-wide view state (UI thread only).
  static SubView* GetFocusedNode();
  static SubView* GetTrackingNode();
  static SubView* GetToolTipNode();
  static WithMouseHidden* GetMouseHider();

 private:
  friend LRESULT CALLBACK SubViewWindowProc(HWND, UINT, WPARAM, LPARAM);

  // `was`: the shown state before the change that asks for the update.
  void UpdateShownStates(bool was);
  void UpdateShownStates() { UpdateShownStates(IsShown()); }
  void UpdateHover(const Point& windowPoint, int modifiers);
  void RedrawDirty(HRGN redrawn);
  void Composite(HRGN redrawn, float parentOpacity);
  void MarkDirtyAndInvalidate();

  View* fOwner;
  SubView* fParent = nullptr;
  HWND fNativeWindow = nullptr;
  HWND fToolTipWindow = nullptr;
  std::vector<SubView*> fChildren;
  std::vector<SubView*> fHoverList;
  GpBitmap* fBackBuffer = nullptr;
  GdiPlusGraphics* fBufferGraphics = nullptr;
  Rect fFrame;
  Rect fWindowRect;
  UString fToolTip;
  float fOpacity = 1.0f;
  bool fDirty = true;
  bool fVisible = false;
  bool fEnabled = true;
  bool fShown = false;
  bool fHovered = false;
  bool fLeaveTracking = false;
};

LRESULT CALLBACK SubViewWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

// The key code of a virtual key (0 when the key has none).
int KeyCodeOfVirtualKey(int virtualKey);

}  // namespace Orvanta
