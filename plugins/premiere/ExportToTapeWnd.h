// The export-to-tape window: the deck's position, the tape in point, the
// edit mode, a one-line status and "Export" and "Cancel"/"Close", modal
// over the host's window (which it disables while it stands), in the
// FireWire or the PCI console look.
#pragma once

#include <cstdint>
#include <memory>

#include "framework/core/UString.h"
#include "framework/ui/Window.h"
#include "video/lib/VideoConfigPtr.h"
#include "videoconsole/controls/PagePopupMenuView.h"
#include "videoconsole/controls/TimecodeView.h"
#include "videoconsole/controls/ViewList.h"

namespace Orvanta {

class ExportCancelBtn;

// The tape in point, typed into the console's timecode digits of the
// device's kind (at (0, 20)), and the deck's position in the label above.
class EditTimecodeView : public View, public TimecodeView::Client {
 public:
  EditTimecodeView(View& owner, float x, float y, double rate, bool dropFrame, const VideoConfigPtr& config);
  ~EditTimecodeView() override;
  void Draw(DrawingContext& context) override;

  // The rate code of the console's timecode digits: 0 23.976, 1 24, 2 25,
  // 5 30, else 4 with drop-frame and 3 without.
  static int RateCode(double rate, bool dropFrame);
  // "Tape Start In Point (Current: hh:mm:ss:ff)", ';' before the frames
  // of drop-frame timecode.
  UString GetLabel() const;

  uint32_t GetInPoint() const { return fInPoint; }
  // The digits show the new point.
  void SetInPoint(uint32_t frame);
  uint32_t GetCurrentFrame() const { return fCurrentFrame; }
  void SetCurrentFrame(uint32_t frame);
  bool IsDropFrame() const { return fDropFrame; }
  // Null for a configuration of neither kind.
  TimecodeView* GetDigits() const { return fDigits.get(); }

  // TimecodeView::Client: the digits changed, ask what to show, and their
  // editing ended (the keyboard goes back to the export view).
  void SetTimecode(const TCOffset& offset) override;
  void GetTimecode(TCOffset& offset) override;
  void EditingEnded() override;

 private:
  View& fOwner;
  uint32_t fCurrentFrame = 0;
  uint32_t fInPoint = 0;
  double fRate;
  bool fDropFrame;
  std::unique_ptr<TimecodeView> fDigits;
};

// "Insert" 1, "Assemble" 0, "Preview" 2.
class ExportModeMenu : public PagePopupMenuView {
 public:
  ExportModeMenu(View& parent, float x, float y, bool pci);
  int32_t GetCheckedValue() const;
  void CheckValue(int32_t value);
};

class ExportStatusStr : public View {
 public:
  ExportStatusStr(View& parent, float y, float width, const Color& colour);
  ~ExportStatusStr() override;
  void Draw(DrawingContext& context) override;
  void SetText(const UString& text);
  const UString& GetText() const { return fText; }

 private:
  UString fText;
  Color fColour;
};

class ExportToTapeWnd : public Window::WindowEventClient {
 public:
  class ExportView;
  enum State { kWaiting = 1, kExport = 2, kCancelled = 3 };

  static std::unique_ptr<ExportToTapeWnd> Create(const UString& title, double rate, bool dropFrame,
                                                 const VideoConfigPtr& config, HWND parent);
  ~ExportToTapeWnd() override;

  // The status line shows the localised text; "Export" works only while
  // there is none.
  void SetStatusText(const UString& text);
  int GetState() const;
  void SetState(int state);
  uint32_t GetInPoint() const;
  void SetInPoint(uint32_t frame);
  void SetCurrentFrame(uint32_t frame);
  int32_t GetExportMode() const;
  void SetExportMode(int32_t mode);

  void CloseRequested(Window* window) override;

  Window* GetWindow() const { return fWindow.get(); }
  ExportView* GetView() const { return fView.get(); }

 private:
  ExportToTapeWnd(const UString& title, double rate, bool dropFrame, const VideoConfigPtr& config, HWND parent);
  void EndModal();

  std::unique_ptr<Window> fWindow;
  std::unique_ptr<ExportView> fView;
  UString fTitle;
  HWND fParent;
};

class ExportToTapeWnd::ExportView : public View, public ViewList {
 public:
  static constexpr float kWidth = 271;
  static constexpr float kHeight = 251;

  ExportView(double rate, bool dropFrame, const VideoConfigPtr& config);
  ~ExportView() override;
  void Build(View& parent);

  bool SupportsFeature(int feature) override;
  void Draw(DrawingContext& context) override;
  bool KeyDown(const UString& text, int modifiers, char keyCode) override;

  int GetState() const { return fState; }
  void SetState(int state);
  bool IsPCI() const { return fPCI; }

  EditTimecodeView* fTimecode = nullptr;
  ExportModeMenu* fModeMenu = nullptr;
  ExportStatusStr* fStatus = nullptr;
  ExportCancelBtn* fExportButton = nullptr;
  ExportCancelBtn* fCancelButton = nullptr;

 private:
  int fState = 0;
  double fRate;
  bool fDropFrame;
  VideoConfigPtr fConfig;
  bool fPCI;
};

// "Export" sets its owner's state to 2, the other button to 3.
class ExportCancelBtn : public View {
 public:
  ExportCancelBtn(ExportToTapeWnd::ExportView& owner, float x, float y, bool isExport);
  ~ExportCancelBtn() override;
  void MouseDown(const Point& local, int modifiers, bool doubleClick) override;
  void MouseDragged(const Point& pointOrDelta, int modifiers) override;
  void MouseUp(int modifiers) override;

  const UString& GetText() const { return fText; }
  void SetText(const UString& text);
  bool IsPressed() const { return fPressed; }

 protected:
  void SetPressed(bool pressed);

 private:
  ExportToTapeWnd::ExportView& fOwner;
  UString fText;
  bool fIsExport;
  bool fPressed = false;
};

class FireWireExportCancelBtn : public ExportCancelBtn {
 public:
  FireWireExportCancelBtn(ExportToTapeWnd::ExportView& owner, float x, float y, bool isExport);
  void Draw(DrawingContext& context) override;
};

class PCIExportCancelBtn : public ExportCancelBtn {
 public:
  PCIExportCancelBtn(ExportToTapeWnd::ExportView& owner, float x, float y, bool isExport);
  void Draw(DrawingContext& context) override;
};

}  // namespace Orvanta
