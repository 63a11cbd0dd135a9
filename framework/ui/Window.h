// The framework's top-level window ("ZARNOrvantaWindow"): it carries the
// process-wide menu bar and its client area holds one view tree whose root
// (WindowData) owns the content window. The program object that opens a
// window hears close requests, activation and unhandled keys through its
// WindowEventClient. The framework never destroys a window on its own.
#pragma once

#include "framework/core/UString.h"
#include "framework/ui/Geometry.h"
#include "framework/ui/View.h"
#include "platform/ui/ui_types.h"

namespace Orvanta {

class WindowData;

// Window creation flags.
inline constexpr unsigned kWindowPlain = 0x01;       // WS_OVERLAPPED only
inline constexpr unsigned kWindowResizable = 0x02;   // adds WS_THICKFRAME
inline constexpr unsigned kWindowMinimizable = 0x04; // caption, system menu, minimise box
inline constexpr unsigned kWindowTopmost = 0x08;     // WS_EX_TOPMOST
inline constexpr unsigned kWindowNoMenuSize = 0x10;  // placement sized without a menu bar

class Window {
 public:
  class WindowEventClient {
   public:
    virtual ~WindowEventClient() = default;
    virtual void CloseRequested(Window* window) = 0;
    virtual void KeyDown(const UString& text, int modifiers, char keyCode);
    virtual void Activated(Window* window, bool active);
    virtual void Hook(int a, int b);
    virtual void Hook(int a, int b, int c, int d, int e);
  };

  Window(WindowEventClient* client, const UString& title, unsigned width, unsigned height, unsigned flags,
         HWND owner);
  virtual ~Window();
  // A new window for the caller to delete, its frame sized around a content
  // area of width by height and owned by `parent` (a window of another
  // program or module may own it); the style is not used.
  static Window* Create(WindowEventClient* client, const UString& title, unsigned width, unsigned height,
                        unsigned style, HWND parent);
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;

  void Show();
  // Shown without taking the activation or the focus from the active window.
  void ShowInactive();
  void BringToFront();
  void SetContentSize(unsigned width, unsigned height);
  // The caption of the native window.
  void SetTitle(const UString& title);
  void SetPosition(Point contentOrigin);
  void EnsureOnScreen(Point windowOrigin);

  // The root view: pages are added to it.
  View& GetRootView();
  WindowData* GetWindowData() const { return fRoot; }
  WindowEventClient* GetClient() const { return fClient; }
  HWND GetNativeWindow() const;

 private:
  WindowData* fRoot = nullptr;
  WindowEventClient* fClient;
};

class WindowData : public View {
 public:
  WindowData(Window* window, HWND native, DWORD style, DWORD exStyle, float width, float height);
  ~WindowData() override;

  bool KeyDown(const UString& text, int modifiers, char keyCode) override;

  Window* GetWindow() const { return fWindow; }
  HWND GetNativeWindow() const { return fNative; }
  bool IsMinimized() const { return fMinimized; }
  Size GetContentSize() const { return Size{fContentWidth, fContentHeight}; }

  // The outer rectangle (left, top, right, bottom) for a content rectangle.
  RECT OuterRectFor(int left, int top, int width, int height);
  // Moves the rectangle onto a monitor and places the window there.
  void ClampOntoMonitor(RECT rect);
  void SetContentSize(float width, float height);

 private:
  friend class Window;
  friend LRESULT CALLBACK WindowProc(HWND, UINT, WPARAM, LPARAM);

  Window* fWindow;
  HWND fNative;
  DWORD fStyle;
  DWORD fExStyle;
  float fContentWidth;
  float fContentHeight;
  bool fMinimized = false;
};

LRESULT CALLBACK WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

// Where a rectangle (left, top, right, bottom) ends on the monitors: the
// first monitor holding its centre (else the first), then clamped right,
// left, bottom, top in that order.
RECT ClampRectOntoMonitors(const RECT& rect);

}  // namespace Orvanta
