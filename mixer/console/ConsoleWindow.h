// A top-level window of one device as its window manager sees it: the
// console window, an analysis window, a setup window or the firmware page.
// ConsoleWindowFX is the thin record the manager keeps for a window whose
// contents are not a ConsoleWindow themselves (the console contents, the
// analysis windows): the framework window, the contents' request handler
// and the contents' root view, none of them owned. UI thread only.
#pragma once

namespace Orvanta {
class RequestHandler;
class View;
class Window;
}  // namespace Orvanta

class ConsoleWindow {
 public:
  virtual ~ConsoleWindow() = default;
  // Builds and shows the window when it is not open.
  virtual void Open() {}
  // Hides and destroys the window.
  virtual void Close() {}
  // Null while closed.
  virtual Orvanta::Window* GetWindow() = 0;
  // Made the chain-of-command target when the window becomes active.
  virtual Orvanta::RequestHandler* GetRequestHandler() = 0;
  virtual Orvanta::View* GetContentView() = 0;
  // Opens the popup of a kind number (the console's ConsolePopupKind).
  virtual void ShowPopup(int /*kind*/, void* /*data*/) {}
  virtual bool IsModalActive() { return false; }
  virtual void AttachDevice() {}
  virtual void DetachDevice() {}
};

class ConsoleWindowFX : public ConsoleWindow {
 public:
  ConsoleWindowFX(Orvanta::Window* window, Orvanta::RequestHandler* handler, Orvanta::View* contentView)
      : fWindow(window), fHandler(handler), fContentView(contentView) {}
  Orvanta::Window* GetWindow() override { return fWindow; }
  Orvanta::RequestHandler* GetRequestHandler() override { return fHandler; }
  Orvanta::View* GetContentView() override { return fContentView; }

  Orvanta::Window* fWindow;
  Orvanta::RequestHandler* fHandler;
  Orvanta::View* fContentView;
};
