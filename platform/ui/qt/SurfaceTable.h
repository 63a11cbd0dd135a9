// The window layer's records of windows on the screen: geometry, show
// state, update regions and the top-level surfaces, keyed by window handle.
// Internal to platform/ui/qt.
#pragma once

#include <QtGui/QImage>
#include <QtGui/QRegion>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/ui/ui_types.h"

class QWindow;

namespace platform::ui::qt {

class SurfaceWindow;

struct Surface {
  HWND hwnd = nullptr;
  bool child = false;
  bool messageOnly = false;
  RECT rect{0, 0, 0, 0};  // screen (top-level) or parent client coordinates (child)
  bool minimized = false;
  // Shown without activation (SW_SHOWNA) and not activated since: the
  // activation a window system gives a window it maps (the offscreen one
  // does, a display's window manager may) does not take it to the front.
  bool shownInactive = false;
  QRegion update;         // client coordinates
  bool erase = false;
  bool paintPosted = false;
  QImage image;           // top-level: the client area's pixels
  // A window with children: its own client pixels as it last painted them,
  // without the children drawn over them (what a copy out of its device
  // context reads).
  QImage ownPixels;
  SurfaceWindow* native = nullptr;  // top-level: the Qt window once shown
};

class SurfaceTable {
 public:
  static SurfaceTable& Instance();

  std::recursive_mutex& Lock() { return fLock; }
  // The record of a live window, created on first need; null for a handle
  // that is no window.
  std::shared_ptr<Surface> Get(HWND hwnd);
  std::shared_ptr<Surface> Find(HWND hwnd);
  void Add(const std::shared_ptr<Surface>& surface);
  void Remove(HWND hwnd);
  // The live child windows of a window, oldest first (the last lies on top).
  std::vector<HWND> ChildrenOf(HWND parent);

  // Process-wide input state.
  HWND focus = nullptr;
  HWND active = nullptr;
  HWND capture = nullptr;
  HWND leaveTracked = nullptr;
  bool appActive = false;
  int cursorCount = 0;

 private:
  std::recursive_mutex fLock;
  std::map<HWND, std::shared_ptr<Surface>> fSurfaces;
};

// The primary monitor's rectangle, the desktop's.
RECT DesktopRectangle();

// The top-level window that holds the window (itself for a top-level one).
HWND TopLevelOf(HWND hwnd);
// Height of the top-level window's menu bar for an outer width (0 without a
// menu); the bar wraps onto further lines of 20 pixels.
int MenuBarHeight(HWND hwnd, int outerWidth);
// The window's client area in its top-level window's client coordinates.
QPoint ClientOriginInTopLevel(HWND hwnd);
// The top-level window as the screen shows it: menu bar above the client.
QImage RenderTopLevel(HWND hwnd);
// The index of the menu-bar title under a point of the window's outer
// coordinates (-1 for none) and that title's rectangle.
int MenuTitleAt(HWND hwnd, int outerWidth, QPoint point, QRect* titleRect);
// Opens the menu bar's menu at the index below its title, as a person
// clicked it, and posts the command that was chosen.
void OpenMenuBarMenu(HWND topLevel, int index, QPoint screenPoint);
// Tells the Qt window of the top-level window that its pixels changed.
void SurfaceChanged(HWND topLevel);
// Creates, shows, hides, moves or drops the Qt window of a top-level window.
void SyncNativeWindow(HWND topLevel);
void DropNativeWindow(Surface& surface);
// Gives a top-level surface an image of its client size.
void ResizeImage(HWND hwnd, Surface& surface);
// Keeps what the window painted (or drew through its device context) in the
// region of its client area as its own pixels, when it has children.
void KeepOwnPixels(HWND hwnd, HDC hdc, const QRegion& region);
// Region handle bookkeeping.
void InstallRegionDeleter();
// The deepest shown window under a point of the top-level window's client
// area (the top-level window itself when no child is there); the point
// becomes that window's client coordinates.
HWND WindowAtPoint(HWND topLevel, QPoint* clientPoint);
// Writes the screenshots that ZARN_SCREENSHOT asks for, of every top-level
// window whose pixels changed since the last write (called when the UI
// thread goes idle).
void WritePendingScreenshots();
void NoteChangedForScreenshot(HWND topLevel);
// The cursor on a real screen (nothing on the offscreen platform).
void MoveScreenCursor(int x, int y);
void ShowScreenCursor(bool shown);
// The Qt window that shows a top-level window; null while it is hidden.
QWindow* NativeWindowOf(HWND topLevel);
// Turns a top-level surface's new size, from the screen's window manager,
// into the window layer's geometry.
void ApplyNativeGeometry(HWND topLevel, const QRect& geometry);

}  // namespace platform::ui::qt
