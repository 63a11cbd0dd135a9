#include "videoconsole/app/FirmwareUpdateWindow.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "framework/items/LocalizedString.h"
#include "framework/items/WarningMessage.h"
#include "framework/ui/DrawingContext.h"
#include "framework/ui/TextLayout.h"
#include "framework/ui/Window.h"
#include "platform/ui/menus.h"
#include "platform/ui/messagebox.h"
#include "platform/ui/messages.h"
#include "platform/ui/window.h"
#include "video/lib/VideoDeviceObjects.h"
#include "videoconsole/controls/ConsoleImages.h"
#include "videoconsole/controls/ConsoleText.h"

namespace Orvanta {

static_assert(FirmwareUpdateWindow::kConfirmStyle == (MB_OKCANCEL | MB_ICONWARNING | MB_DEFBUTTON2));

namespace {
const Color kWhite{1, 1, 1, 1};
const Color kGrey{0.8f, 0.8f, 0.8f, 1};
const UString kStar(u"*");
const UString kHash(u"#");

UString Text(const char* key) { return GetLocalizedString(key); }
}  // namespace

// ------------------------------------------------------------ the button

FirmwareUpdateWindow::FirmwareUpdateButton::FirmwareUpdateButton(FirmwareUpdateWindow& owner) : fOwner(owner) {
  PngImageWin* image = GetConsoleImage(kButtonOff);
  SetFrameSize(ImageWidth(image), ImageHeight(image));
}

void FirmwareUpdateWindow::FirmwareUpdateButton::Draw(DrawingContext& context) {
  DrawConsoleImage(context, GetConsoleImage(fPressed ? kButtonOn : kButtonOff), Point{0, 0});
  context.SetFont(0, 12, fPressed ? Color{0.33f, 0.66f, 1, 1} : kWhite);
  context.DrawText(Text("Update Firmware Button"), 2, GetBounds());
}

void FirmwareUpdateWindow::FirmwareUpdateButton::MouseDown(const Point&, int, bool) {
  fPressed = true;
  Invalidate();
}

void FirmwareUpdateWindow::FirmwareUpdateButton::MouseDragged(const Point& local, int) {
  const bool pressed = GetBounds().Contains(local);
  if (pressed == fPressed) return;
  fPressed = pressed;
  Invalidate();
}

void FirmwareUpdateWindow::FirmwareUpdateButton::MouseUp(int) {
  const bool pressed = fPressed;
  fPressed = false;
  Invalidate();
  if (pressed) fOwner.ConfirmUpdate();
}

// ------------------------------------------------------------ progress and estimate

FirmwareUpdateWindow::ProgressBar::ProgressBar() { SetFrameSize(300, 20); }

void FirmwareUpdateWindow::ProgressBar::Draw(DrawingContext& context) {
  if (fFraction != 1) {
    context.FillRect(Rect{0, 0, static_cast<float>(300 * fFraction), 20}, Color{0.33f, 0.68f, 0.84f, 1});
    context.FrameRect(Rect{0, 0, 300, 20}, kGrey, 2);
    return;
  }
  context.SetFont(0, 16, kWhite);
  context.DrawText(UString(u"Done"), 2, GetBounds());
}

FirmwareUpdateWindow::TimeEstimate::TimeEstimate() { SetFrameSize(300, 20); }

void FirmwareUpdateWindow::TimeEstimate::Draw(DrawingContext& context) {
  context.SetFont(1, 14, kGrey);
  context.DrawText(fText, 1, GetBounds());
}

void FirmwareUpdateWindow::TimeEstimate::SetSecondsRemaining(double seconds) {
  const double rounded = std::ceil(seconds / 5) * 5;
  if (rounded == fShown) return;
  std::string text = "Time remaining: ";
  if (rounded > 70) {
    text += "less than two minutes";
  } else if (rounded > 45) {
    text += "about one minute";
  } else {
    char number[32];
    std::snprintf(number, sizeof number, "%g", rounded);
    text += number;
    text += " seconds";
  }
  fText = UString(text.c_str(), 0);
  fShown = rounded;
  Invalidate();
}

// ------------------------------------------------------------ the panel

int FirmwareUpdateWindow::PointSizeOf(const UString& text) {
  const std::string bytes = text.ToUTF8();
  const int size = std::atoi(bytes.c_str());
  return size < 10 || size > 20 ? 16 : size;
}

FirmwareUpdateWindow::FirmwareUpdateWindow(Window& window, const ConsoleVideoService& service)
    : fWindow(window),
      fService(service),
      fUpdater(service.CreateFirmwareUpdater()),
      fButton(new FirmwareUpdateButton(*this)),
      fProgress(new ProgressBar),
      fEstimate(new TimeEstimate),
      fMessage(TextLayout::Create()) {
  window.GetRootView().AddSubView(*this, 0, 0);
  SetFrameSize(400, 200);
  SetVisible(true);
  AddSubView(*fButton, 150, 120);
  AddSubView(*fProgress, 50, 100);
  AddSubView(*fEstimate, 50, 125);
  Add(fButton);
  Add(fProgress);
  Add(fEstimate);
  fButton->SetVisible(false);
  fProgress->SetVisible(false);
  fEstimate->SetVisible(false);

  UString message;
  bool responding = false;
  try {
    responding = fUpdater && fUpdater->IsDevicePresent();
    if (responding) {
      int version = 0, year = 0, month = 0, day = 0;
      if (fUpdater->GetImageVersion(version, year, month, day)) {
        const auto word = [](int value) { return static_cast<uint32_t>(value); };
        message = ReplaceAll(Text("Update Firmware Message"), kHash,
                             FormatFirmwareVersion(word(version), word(year), word(month), word(day)));
        fNewVersion = FormatVersion(word(version));
        fUpdatingText = ReplaceAll(Text("Updating Firmware Message"), kHash, fNewVersion);
        fButton->SetVisible(true);
      } else {
        message = Text("Update Firmware No File");
      }
      fBootloaderLine = Text("Bootloader");
      fBootloaderLine += UString(u": ");
      fBootloaderLine += FormatVersion(fUpdater->GetBootloaderVersion());
    }
  } catch (unsigned long) {
    // The card stopped answering between the status request and the
    // version read: it is offline, and nothing can start.
    responding = false;
    fButton->SetVisible(false);
    fBootloaderLine = UString();
  }
  if (!responding) message = Text(fService.hotSwappable ? "PCIDeviceOfflineEjectable" : "PCIDeviceOffline");
  message = ReplaceAll(message, kStar, fService.name);

  fPointSize = PointSizeOf(Text("Firmware Update Point Size"));
  fMessageText = message;
  if (fMessage) {
    fMessage->SetFont(0, fPointSize);
    fMessage->SetColor(kWhite);
    fMessage->SetWidth(350);
    fMessage->SetWraps(true);
    fMessage->SetAlignment(2);
    fMessage->SetText(message);
  }
}

FirmwareUpdateWindow::~FirmwareUpdateWindow() {
  Stop();
  // The worker runs Update in the updater: it ends before the updater
  // goes (the window may be deleted while an update runs, when the card
  // re-enumerates on its own).
  fWorker.reset();
  fUpdater.reset();
  DeleteAll();
}

UString FirmwareUpdateWindow::GetMessage() const { return fMessageText; }

void FirmwareUpdateWindow::SetMessage(const UString& text) {
  if (text == fMessageText) return;
  fMessageText = text;
  if (fMessage) fMessage->SetText(text);
  Invalidate();
}

void FirmwareUpdateWindow::Draw(DrawingContext& context) {
  context.FillRect(GetBounds(), Color{0.3f, 0.3f, 0.3f, 1});
  context.SetFont(1, 12, kGrey);
  context.DrawText(fBootloaderLine, 3, Rect{100, 175, 285, 10});
  if (fMessage) context.DrawTextLayout(fMessage.get(), Point{25, 25});
}

void FirmwareUpdateWindow::Run() { fUpdater->Update(); }

void FirmwareUpdateWindow::ConfirmUpdate() {
  if (!fUpdater || fWorker) return;
  const UString text = ReplaceFirst(Text("FirmwareUpdate-Confirm"), kStar, fService.name);
  if (ShowWarningMessage(text, Text("Update Firmware Dialog"), kConfirmStyle) == kButtonOK) StartUpdate();
}

void FirmwareUpdateWindow::EnableClose(bool enable) {
  if (HWND native = fWindow.GetNativeWindow())
    EnableMenuItem(GetSystemMenu(native, FALSE), SC_CLOSE, enable ? MF_ENABLED : (MF_GRAYED | MF_DISABLED));
}

void FirmwareUpdateWindow::StartUpdate() {
  if (!fUpdater || fWorker) return;
  SetMessage(fUpdatingText);
  fButton->SetVisible(false);
  if (fProgress->fFraction != 0) {
    fProgress->fFraction = 0;
    fProgress->Invalidate();
  }
  fProgress->SetVisible(true);
  fEstimate->SetSecondsRemaining(120);
  fEstimate->SetVisible(true);
  fWorker = std::make_unique<Thread>(this);
  SetInterval(kTickSeconds);
  Start();
  EnableClose(false);
  fMayClose = false;
}

UString FirmwareUpdateWindow::ResultText(const char* key) const {
  UString text = Text(key);
  text += UString(u"\n\n");
  text += Text(fService.hotSwappable ? "To use ejectable" : "To use restart");
  return ReplaceAll(ReplaceAll(text, kStar, fService.name), kHash, fNewVersion);
}

void FirmwareUpdateWindow::TimerFired() {
  if (!fUpdater) return;
  Invalidate();
  const double fraction = fUpdater->GetProgress();
  if (fraction != fProgress->fFraction) {
    fProgress->fFraction = fraction;
    fProgress->Invalidate();
  }
  fEstimate->SetSecondsRemaining(fUpdater->GetTimeEstimate());
  const uint32_t state = fUpdater->GetState();
  if (state >= kFinished) {
    fProgress->SetVisible(false);
    fEstimate->SetVisible(false);
    // Update has returned or is about to: the join is short.
    fWorker.reset();
    Stop();
    EnableClose(true);
    fMayClose = true;
  }
  auto phase = [this](const char* key) {
    UString text = fUpdatingText;
    text += UString(u"\n\n");
    text += Text(key);
    return text;
  };
  switch (state) {
    case kComparing: SetMessage(phase("Comparing")); break;
    case kWriting: SetMessage(phase("Writing")); break;
    case kVerifying:
    case kVerifyingAgain: SetMessage(phase("Verifying")); break;
    case kFinished: SetMessage(ResultText("Finished Updating Firmware")); break;
    case kAlreadyCurrent: SetMessage(ResultText("Firmware Already Updated")); break;
    case kOffline: SetMessage(Text("Offline Updating Firmware")); break;
    case kVerifyFailed:
      SetMessage(Text("Firmware Verify Failed"));
      fButton->SetVisible(true);
      break;
    case kError: SetMessage(Text("Error Updating Firmware")); break;
    default: break;
  }
}

}  // namespace Orvanta
