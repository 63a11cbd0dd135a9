// The console's window as a dialog without controls: a dialog of a
// template whose whole client area a control tree draws. It measures its
// frame, takes its icon, lets its subclass make the console, and hands
// paint, timer, mouse and key messages to the tree as the control-tree
// window does. Closing it ends the console before the dialog ends.
#pragma once

#include "consoles/smpte-console/MainDeviceWindow.h"
#include "platform/mfc/afxwin.h"

namespace smpte_console {

class MainDeviceDlg : public CDialog, public MainDeviceWindow {
 public:
  static constexpr UINT kIconId = 135;

  explicit MainDeviceDlg(UINT templateId);
  ~MainDeviceDlg() override;

  // Window size minus client size, measured when the dialog opens.
  int FrameWidthExtra() const { return fFrameWidthExtra; }
  int FrameHeightExtra() const { return fFrameHeightExtra; }

  // ConsoleClient: the window keeps the fixed client size.
  void MoveWindowTo(Point point) override;

 protected:
  BOOL OnInitDialog() override;
  // Sizes the window to the console's client at 0,0; a subclass then makes
  // its console and gives it to the window (SetRoot).
  virtual void OnCreateConsole();
  // Ends the console (the root) before the window goes.
  virtual void DestroyConsole() { SetRoot(nullptr); }
  BOOL OnPaint() override;
  void OnTimer(UINT_PTR id) override;
  void OnLButtonDown(UINT keys, POINT point) override;
  void OnLButtonUp(UINT keys, POINT point) override;
  void OnMouseMove(UINT keys, POINT point) override;
  void OnLButtonDblClk(UINT keys, POINT point) override;
  void OnClose() override;
  HICON OnQueryDragIcon() override { return fIcon; }
  BOOL PreTranslateMessage(MSG* msg) override;
  // What an error while the console is made shows before the dialog ends.
  virtual void ReportCreationFailure() {}

 private:
  void Route(UINT message, UINT keys, POINT point);

  HICON fIcon = nullptr;
  int fFrameWidthExtra = 8;
  int fFrameHeightExtra = 38;
};

}  // namespace smpte_console
