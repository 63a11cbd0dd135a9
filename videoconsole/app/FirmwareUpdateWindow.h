// The panel of a PCI card that runs its firmware updater instead of its
// firmware: which firmware the card holds and which the driver package
// offers, a confirmation, the update on a worker thread through the
// library's updater with its progress and time estimate, and the result.
// While the update runs the window cannot close; the worker ends before
// the updater it runs in goes.
#pragma once

#include <cstdint>
#include <memory>

#include "framework/app/Thread.h"
#include "framework/app/Timer.h"
#include "framework/core/UString.h"
#include "framework/ui/View.h"
#include "videoconsole/app/Console.h"
#include "videoconsole/controls/ViewList.h"

class FirmwareUpdater;

namespace Orvanta {

class TextLayout;
class Window;

class FirmwareUpdateWindow : public Console, public View, public ViewList, public Thread::RunHandler, public Timer {
 public:
  static constexpr double kTickSeconds = 0.1;
  // The updater's states: the steps of a running update, then the final
  // ones from kFinished on.
  enum UpdateState : uint32_t {
    kComparing = 1,
    kWriting = 2,
    kVerifying = 3,
    kVerifyingAgain = 4,
    kFinished = 5,
    kAlreadyCurrent = 6,
    kOffline = 7,
    kVerifyFailed = 8,
    kError = 9,
  };
  // The confirmation's flags: OK and Cancel, the warning icon, Cancel the
  // default button.
  static constexpr unsigned kConfirmStyle = 0x131;

  class FirmwareUpdateButton : public View {
   public:
    explicit FirmwareUpdateButton(FirmwareUpdateWindow& owner);
    void Draw(DrawingContext& context) override;
    void MouseDown(const Point& local, int modifiers, bool doubleClick) override;
    void MouseDragged(const Point& local, int modifiers) override;
    void MouseUp(int modifiers) override;

   private:
    FirmwareUpdateWindow& fOwner;
    bool fPressed = false;
  };

  class ProgressBar : public View {
   public:
    ProgressBar();
    void Draw(DrawingContext& context) override;
    double fFraction = 0;
  };

  class TimeEstimate : public View {
   public:
    TimeEstimate();
    void Draw(DrawingContext& context) override;
    // Rounded up to 5 s; the text changes only with the rounded value.
    void SetSecondsRemaining(double seconds);
    double GetShownSeconds() const { return fShown; }
    const UString& GetText() const { return fText; }

   private:
    double fShown = 0;
    UString fText;
  };

  FirmwareUpdateWindow(Window& window, const ConsoleVideoService& service);
  ~FirmwareUpdateWindow() override;

  // Console
  bool IsDeviceGone() override { return false; }
  ConsoleVideoConfigPtr GetVideoConfig() override { return nullptr; }
  bool CanClose() override { return fMayClose; }

  void Draw(DrawingContext& context) override;
  // The worker thread's body.
  void Run() override;
  // The tick of a running update.
  void TimerFired() override;

  // Asks for confirmation, then starts.
  void ConfirmUpdate();
  void StartUpdate();

  // The size of the message's text: the point-size text read as a whole
  // number, 16 unless from 10 to 20.
  static int PointSizeOf(const UString& text);

  UString GetMessage() const;
  const UString& GetBootloaderLine() const { return fBootloaderLine; }
  const UString& GetNewVersionText() const { return fNewVersion; }
  int GetMessagePointSize() const { return fPointSize; }
  bool IsUpdating() const { return fWorker != nullptr; }
  FirmwareUpdateButton& GetButton() const { return *fButton; }
  ProgressBar& GetProgressBar() const { return *fProgress; }
  TimeEstimate& GetTimeEstimate() const { return *fEstimate; }

 private:
  void SetMessage(const UString& text);
  // The text of a finished update: what happened and how to use it.
  UString ResultText(const char* key) const;
  void EnableClose(bool enable);

  Window& fWindow;
  ConsoleVideoService fService;
  std::unique_ptr<FirmwareUpdater> fUpdater;
  FirmwareUpdateButton* fButton;
  ProgressBar* fProgress;
  TimeEstimate* fEstimate;
  UString fBootloaderLine;
  UString fUpdatingText;
  UString fNewVersion;
  std::unique_ptr<TextLayout> fMessage;
  UString fMessageText;
  int fPointSize = 16;
  // Declared after the updater: it is joined before the updater goes.
  std::unique_ptr<Thread> fWorker;
  bool fMayClose = true;
};

}  // namespace Orvanta
