// The firmware update page of the first USB interface: a window of its own
// (500 x 300) that offers the update with the current and the file's
// version, runs it with a progress bar and tells the user what to do next.
// While the update runs the window's system menu cannot close it, both
// buttons ignore clicks, and device removal and quit wait for the update
// (FirmwareUpdateHold). A failed update says so, keeps the interface
// connected and offers the update again.
//
// States: 0 offered, 1 updating, 2 done, 3 failed. UI thread only.
#pragma once

#include <memory>

#include "framework/app/RequestHandler.h"
#include "framework/ui/View.h"
#include "framework/ui/Window.h"
#include "mixer/console/ConsoleWindow.h"
#include "mixer/controls/views/ButtonView.h"
#include "mixer/model/device/Device.h"
#include "mixer/pages/popups/PopupWindow.h"

class CreateNewPopup;
class DeletePopup;
class DeviceControllerClient;
class ModalFader;
class OSButtonPopupCancelGray;
class OSButtonPopupOKGray;
class ProgressBar;
class SaveToPopup;
class WindowManagerClient;

class ConsoleUIPennaplexFirmwareUpdater : public Orvanta::RequestHandler,
                                          public ConsoleWindow,
                                          public Orvanta::View,
                                          public PopupWindowClient,
                                          public OSButtonClient,
                                          public Device::FirmwareUpdateProgressListener {
 public:
  enum State : int { kOffered = 0, kUpdating = 1, kDone = 2, kFailed = 3 };
  static constexpr int kTextCount = 17;
  // The page's texts by number.
  static const char* TextKey(int number);

  ConsoleUIPennaplexFirmwareUpdater(Orvanta::RequestHandler* next, DeviceControllerClient* controller,
                                    WindowManagerClient* windowManager,
                                    Orvanta::Window::WindowEventClient* windowEvents);
  ~ConsoleUIPennaplexFirmwareUpdater() override;

  // ConsoleWindow.
  void Open() override;
  void Close() override;
  Orvanta::Window* GetWindow() override { return fWindow.get(); }
  Orvanta::RequestHandler* GetRequestHandler() override { return this; }
  Orvanta::View* GetContentView() override { return this; }
  void ShowPopup(int kind, void* data) override;
  bool IsModalActive() override;

  // RequestHandler: the close command, refused while the update runs.
  bool CanHandle(const Orvanta::CommandRecord& command) override;
  bool HandleCommand(const Orvanta::CommandRecord& command) override;

  void PopupClosed(PopupWindow* popup, bool cancelled) override;
  void ButtonClicked(OSButton* button, int modifiers) override;
  void Progress(bool failed, float fraction) override;

  bool SupportsFeature(int feature) override { return feature == 0 || feature == 2; }
  void Draw(Orvanta::DrawingContext& context) override;

  int GetState() const { return fState; }
  // The lines drawn in the current state: text and size.
  struct Line {
    UString text;
    int size;
    float y;
  };
  std::vector<Line> Lines();

  OSButtonPopupOKGray& OK() { return *fOK; }
  OSButtonPopupCancelGray& Cancel() { return *fCancel; }
  ProgressBar& Bar() { return *fProgress; }
  Device* GetDevice() const { return fDevice; }

 private:
  void SetCloseEnabled(bool enabled);
  UString VersionText(bool file);

  int fState = kOffered;
  DeviceControllerClient* fController;
  Device* fDevice = nullptr;
  WindowManagerClient* fWindowManager;
  Orvanta::Window::WindowEventClient* fWindowEvents;
  std::unique_ptr<Orvanta::Window> fWindow;
  std::unique_ptr<ModalFader> fModalFader;
  std::unique_ptr<CreateNewPopup> fCreateNew;
  std::unique_ptr<SaveToPopup> fSaveTo;
  std::unique_ptr<DeletePopup> fDelete;
  std::unique_ptr<OSButtonPopupOKGray> fOK;
  std::unique_ptr<OSButtonPopupCancelGray> fCancel;
  std::unique_ptr<ProgressBar> fProgress;
  bool fProgressFailed = false;
};
