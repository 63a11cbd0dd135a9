// A top-level window whose whole client area a control tree draws: it
// routes mouse, timer, key and paint messages to the tree, opens and closes
// the drawing passes, moves the cursor and gives the key focus to a
// control. The console's dialog builds on it; tests and tools host a tree
// in it directly.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "consoles/smpte-console/ConsoleClient.h"
#include "consoles/smpte-console/MainDevice.h"

namespace smpte_console {

class Control;
class PrimaryDC;

class MainDeviceWindow : public MainDevice, public ConsoleClient {
 public:
  // The console's fixed client size.
  static constexpr int kClientWidth = 488;
  static constexpr int kClientHeight = 268;
  static constexpr UINT kIdleMilliseconds = 100;

  // Creates the window (not shown) at 0,0 with the client size.
  explicit MainDeviceWindow(const char16_t* title, int clientWidth = kClientWidth,
                            int clientHeight = kClientHeight);
  ~MainDeviceWindow() override;
  MainDeviceWindow(const MainDeviceWindow&) = delete;
  MainDeviceWindow& operator=(const MainDeviceWindow&) = delete;

  // Hands the tree this window as its host and makes it the root; null
  // forgets the root. Starts the 100 ms idle timer.
  void SetRoot(Control* root);
  Control* Root() const { return fRoot; }
  Control* MouseControl() const { return fMouseControl; }
  Control* KeyFocus() const { return fKeyFocus; }
  bool CannotDraw() const { return fCannotDraw; }
  void Show();
  // What a failure inside a message handler shows; a message box by default.
  // A drawing failure (a missing picture or off-screen) is shown once and
  // ends the program (WM_QUIT); the window then handles nothing more.
  void SetErrorReporter(std::function<void(const std::string&)> reporter) { fReport = std::move(reporter); }
  // What shows any other failure of a handler: called inside the handler's
  // catch, so it may rethrow to tell the kinds apart. Without one a
  // standard exception goes to the error reporter.
  void SetFailureHandler(std::function<void()> handler) { fFailure = std::move(handler); }
  // The window's translation of a virtual key into the toolkit's code; 0
  // for keys the toolkit does not know.
  static int TranslateKey(UINT virtualKey);
  // The number of drawing passes opened so far, and the origin and size of
  // the last.
  int PassCount() const { return fPasses; }
  Point LastPassOrigin() const { return fLastPassOrigin; }
  Size LastPassSize() const { return fLastPassSize; }

  // MainDevice.
  HWND GetWindow() override { return fWindow; }
  Point GetScreenOrigin() override;
  void SetCursorPosition(Point client) override;
  void ReleaseMouse() override;
  void BeginDrawing(Point origin, Size size) override;
  void EndDrawing() override;
  HDC GetDrawingPort(Point origin, Size size) override;
  void StartTimer(UINT_PTR id, UINT milliseconds) override;
  void StopTimer(UINT_PTR id) override;
  void SetKeyFocus(Control* control) override;

  // ConsoleClient.
  void MoveWindowTo(Point point) override;
  void GetWindowBounds(Point* origin, Size* size) override;
  HMENU GetMenu() override { return nullptr; }

 protected:
  // For a window made elsewhere (a dialog), which it then adopts; it is not
  // destroyed with this object.
  MainDeviceWindow();
  void AdoptWindow(HWND window) { fWindow = window; }
  // The routing of one message each; the mouse messages capture and
  // release the mouse as a press and release need.
  void Mouse(UINT message, WPARAM wParam, LPARAM lParam);
  void Paint();
  // True when the key was taken (the space bar, a key for the focused
  // control, Escape and Return).
  bool Key(UINT message, WPARAM wParam);
  // True for the idle timer, which needs nothing more; other timers go to
  // the controls.
  bool Timer(WPARAM id);
  UINT_PTR IdleTimerId() const { return reinterpret_cast<UINT_PTR>(this); }

 private:
  static LRESULT CALLBACK Procedure(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
  LRESULT Handle(UINT message, WPARAM wParam, LPARAM lParam);
  template <typename Work>
  void Guarded(Work work);

  HWND fWindow = nullptr;
  bool fOwnsWindow = false;
  Control* fRoot = nullptr;
  Control* fMouseControl = nullptr;
  Control* fKeyFocus = nullptr;
  std::unique_ptr<PrimaryDC> fPass;
  int fDepth = 0;
  bool fSpaceHeld = false;
  bool fCannotDraw = false;
  int fPasses = 0;
  Point fLastPassOrigin = 0;
  Size fLastPassSize = 0;
  std::function<void(const std::string&)> fReport;
  std::function<void()> fFailure;
};

}  // namespace smpte_console
