// What the windows of one device may ask of the device's window manager.
// One name per operation: the close of a window by its contents, the
// resize of a window's content, the console's new width, and the end of
// the exclusive window (the firmware page's way back to the console).
// UI thread only.
#pragma once

class ConsoleUI;
namespace Orvanta {
class View;
}

class WindowManagerClient {
 public:
  // Closes the window whose content view this is (the close command).
  virtual void WindowClosedNotification(Orvanta::View* contentView) = 0;
  // Sets that window's content size.
  virtual void ContentSizeChanged(Orvanta::View* contentView, float width, float height) = 0;
  // The console contents' new width: the console window becomes width by
  // 499 (473 for the legacy family).
  virtual void ConsoleWidthChanged(ConsoleUI* contents, int width) = 0;
  // The exclusive window has finished: it closes and the console comes to
  // the front.
  virtual void EndExclusiveWindow() = 0;

 protected:
  ~WindowManagerClient() = default;
};
