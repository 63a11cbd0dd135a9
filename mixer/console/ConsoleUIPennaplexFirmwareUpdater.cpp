#include "mixer/console/ConsoleUIPennaplexFirmwareUpdater.h"

#include <cmath>

#include "framework/app/Application.h"
#include "framework/app/CommandRecord.h"
#include "framework/items/LocalizedString.h"
#include "framework/ui/DrawingContext.h"
#include "mixer/app/DeviceControllerClient.h"
#include "mixer/console/FirmwareUpdateHold.h"
#include "mixer/console/WindowManagerClient.h"
#include "mixer/controls/views/RadioButtons.h"
#include "mixer/model/device/FirmwareVersion.h"
#include "mixer/pages/ModalFader.h"
#include "mixer/pages/popups/ConfigurationPopups.h"
#include "mixer/pages/popups/PopupOverFader.h"
#include "mixer/strips/StripPreferences.h"
#include "platform/ui/menus.h"
#include "platform/ui/messages.h"
#include "platform/ui/window.h"

using Orvanta::Point;
using Orvanta::Rect;

namespace {

const char* const kTexts[ConsoleUIPennaplexFirmwareUpdater::kTextCount] = {
    "AFirmwareUpdateIsAvailable",
    "YourPennaplexFirmwareVersionIs",
    "TheVersionOfTheAvailableFirmwareIs",
    "SaveYourConfiguration1",
    "SaveYourConfiguration2",
    "DoNotUnplugPennaplex",
    "IfYouAreUsingALaptop",
    "WhenTheUpdateIsComplete1",
    "WhenTheUpdateIsComplete2",
    "ClickOKToBegin",
    "TheFirmwareUpdateIsInProgress",
    "YourPreviousFirmwareVersionWas",
    "YourNewFirmwareVersionWillBe",
    "TheFirmwareUpdateIsComplete",
    "YourPreviousFirmwareVersionWas",
    "YourNewFirmwareVersionIs",
    "DisconnectYourPennaplex",
};

UString Text(int number) { return Orvanta::GetLocalizedString(kTexts[number]); }

}  // namespace

const char* ConsoleUIPennaplexFirmwareUpdater::TextKey(int number) {
  return number >= 0 && number < kTextCount ? kTexts[number] : "";
}

ConsoleUIPennaplexFirmwareUpdater::ConsoleUIPennaplexFirmwareUpdater(Orvanta::RequestHandler* next,
                                                                     DeviceControllerClient* controller,
                                                                     WindowManagerClient* windowManager,
                                                                     Orvanta::Window::WindowEventClient* windowEvents)
    : fController(controller), fWindowManager(windowManager), fWindowEvents(windowEvents) {
  if (next != this) SetNextHandler(next);
  fDevice = fController ? fController->GetDevice() : nullptr;
  SetFrameSize(500, 300);
  fModalFader = std::make_unique<ModalFader>(this, 0.7f);
  fCreateNew = std::make_unique<CreateNewPopup>(this, this);
  fSaveTo = std::make_unique<SaveToPopup>(this, this);
  fDelete = std::make_unique<DeletePopup>(this, this);
  fOK = std::make_unique<OSButtonPopupOKGray>();
  fOK->SetClient(this);
  AddSubView(*fOK, 100, 250);
  fOK->SetVisible(true);
  fCancel = std::make_unique<OSButtonPopupCancelGray>();
  fCancel->SetClient(this);
  AddSubView(*fCancel, 0, 250);
  fCancel->SetVisible(true);
  fProgress = std::make_unique<ProgressBar>();
  fProgress->SetFrameSize(440, 12);
  AddSubView(*fProgress, 150, 230);
  fProgress->SetVisible(true);
}

ConsoleUIPennaplexFirmwareUpdater::~ConsoleUIPennaplexFirmwareUpdater() {
  fProgress.reset();
  fCancel.reset();
  fOK.reset();
  fDelete.reset();
  fSaveTo.reset();
  fCreateNew.reset();
  fModalFader.reset();
  Close();
}

void ConsoleUIPennaplexFirmwareUpdater::Open() {
  if (fWindow) return;
  UString title = fDevice ? fDevice->GetName() : UString();
  title = title + UString(u" - ") + Orvanta::GetLocalizedString("FirmwareUpdater");
  fWindow = std::make_unique<Orvanta::Window>(fWindowEvents, title, 500, 300, 4, nullptr);
  if (fDevice) {
    const int32_t missing = INT32_MIN;
    const int32_t top = ReadStripPreference(fDevice->GetUID(), UString(u"TunerWindowTop"), missing);
    const int32_t left = ReadStripPreference(fDevice->GetUID(), UString(u"TunerWindowLeft"), missing);
    if (top != missing && left != missing)
      fWindow->EnsureOnScreen(Point{static_cast<float>(left), static_cast<float>(top)});
  }
  fWindow->GetRootView().AddSubView(*this, 0, 0);
  SetFrameSize(500, 300);
  const Rect bounds = GetBounds();
  const Rect bar = fProgress->GetFrame();
  const float x = bounds.x + std::floor((bounds.width - bar.width) * 0.5f + 1);
  fProgress->SetFrameOrigin(x, bounds.y + bar.y);
  const Rect ok = fOK->GetFrame();
  fOK->SetFrameOrigin(x + bar.width + 4 - ok.width, ok.y);
  const Rect cancel = fCancel->GetFrame();
  fCancel->SetFrameOrigin(fOK->GetFrame().x - 20 - cancel.width, cancel.y);
  SetVisible(true);
  Invalidate();
  fWindow->Show();
  SetCloseEnabled(fState != kUpdating && fState != kDone);
}

void ConsoleUIPennaplexFirmwareUpdater::Close() {
  if (!fWindow) return;
  RemoveFromSuperView();
  fWindow.reset();
}

void ConsoleUIPennaplexFirmwareUpdater::SetCloseEnabled(bool enabled) {
  if (!fWindow || !fWindow->GetNativeWindow()) return;
  if (HMENU menu = GetSystemMenu(fWindow->GetNativeWindow(), FALSE))
    EnableMenuItem(menu, SC_CLOSE, MF_BYCOMMAND | (enabled ? MF_ENABLED : MF_GRAYED));
}

void ConsoleUIPennaplexFirmwareUpdater::ShowPopup(int kind, void* data) {
  auto* controller = data ? static_cast<DeviceControllerClient*>(data) : fController;
  if (!fModalFader || IsModalActive()) return;
  switch (kind) {
    case 0: ShowPopupOverFader(fModalFader.get(), fCreateNew.get(), controller); break;
    case 1: ShowPopupOverFader(fModalFader.get(), fSaveTo.get(), controller); break;
    case 2: ShowPopupOverFader(fModalFader.get(), fDelete.get(), controller); break;
    default: break;
  }
}

bool ConsoleUIPennaplexFirmwareUpdater::IsModalActive() {
  return fState == kUpdating || fState == kDone || (fModalFader && fModalFader->IsFaded());
}

bool ConsoleUIPennaplexFirmwareUpdater::CanHandle(const Orvanta::CommandRecord& command) {
  return command.menuID == 2 && command.item == 2 && fState != kUpdating;
}

bool ConsoleUIPennaplexFirmwareUpdater::HandleCommand(const Orvanta::CommandRecord& command) {
  if (!CanHandle(command)) return false;
  if (fWindowManager) fWindowManager->WindowClosedNotification(this);
  return true;
}

void ConsoleUIPennaplexFirmwareUpdater::PopupClosed(PopupWindow* popup, bool) {
  ClosePopupOverFader(fModalFader.get(), popup, {fCreateNew.get(), fSaveTo.get(), fDelete.get()});
}

void ConsoleUIPennaplexFirmwareUpdater::ButtonClicked(OSButton* button, int) {
  if (fState == kUpdating || fState == kDone) return;  // the buttons are off
  if (button == fOK.get()) {
    if (!fDevice) return;
    SetCloseEnabled(false);
    fState = kUpdating;
    fProgressFailed = false;
    fProgress->fProgress = 0;
    fOK->SetEnabled(0);
    fCancel->SetEnabled(0);
    Invalidate();
    bool ok = false;
    {
      // Removal and quit wait for the update.
      FirmwareUpdateHold hold;
      ok = fDevice->UpdateFirmware(this);
      ok = ok && !fProgressFailed;
      fState = ok ? kDone : kFailed;
      if (!ok) {
        // The interface still runs its old firmware: it stays connected and
        // the update may be tried again.
        SetCloseEnabled(true);
        fOK->SetEnabled(1);
        fCancel->SetEnabled(1);
      }
      Invalidate();
    }
  } else if (button == fCancel.get()) {
    if (fController && fWindowManager) fWindowManager->EndExclusiveWindow();
  }
}

void ConsoleUIPennaplexFirmwareUpdater::Progress(bool failed, float fraction) {
  if (failed) fProgressFailed = true;
  if (std::isfinite(fraction)) fProgress->fProgress = std::fmin(1.0f, std::fmax(0.0f, fraction));
  fProgress->Invalidate();
  if (Orvanta::Application* app = Orvanta::Application::GetApplication()) app->RunFor(0);
}

UString ConsoleUIPennaplexFirmwareUpdater::VersionText(bool file) {
  FirmwareVersion version;
  if (!fDevice) return UString();
  const bool known = file ? fDevice->GetFirmwareFileVersion(version) : fDevice->GetFirmwareVersion(version);
  return known ? version.ToString() : UString();
}

std::vector<ConsoleUIPennaplexFirmwareUpdater::Line> ConsoleUIPennaplexFirmwareUpdater::Lines() {
  std::vector<Line> lines;
  float y = 20;
  auto add = [&](float step, UString text, int size) {
    y += step;
    lines.push_back(Line{std::move(text), size, y});
  };
  const UString current = UString(u" ") + VersionText(false);
  const UString file = UString(u" ") + VersionText(true);
  switch (fState) {
    case kOffered:
      add(0, Text(0), 12);
      add(28, Text(1) + current, 11);
      add(14, Text(2) + file, 11);
      add(28, Text(3), 11);
      add(14, Text(4), 11);
      add(28, Text(5), 11);
      add(14, Text(6), 11);
      add(14, Text(7), 11);
      add(14, Text(8), 11);
      add(28, Text(9), 12);
      break;
    case kUpdating:
      add(0, Text(10), 12);
      add(28, Text(11) + current, 11);
      add(14, Text(12) + file, 11);
      add(28, Text(5), 11);
      add(14, Text(6), 11);
      add(14, Text(7), 11);
      add(14, Text(8), 11);
      break;
    case kDone:
      add(0, Text(13), 12);
      add(28, Text(14) + current, 11);
      add(14, Text(15) + file, 11);
      add(28, Text(16), 12);
      break;
    case kFailed:
      add(0, Orvanta::GetLocalizedString("TheFirmwareUpdateFailed"), 12);
      add(28, Text(1) + current, 11);
      add(14, Text(2) + file, 11);
      add(28, Orvanta::GetLocalizedString("DoNotDisconnectAfterFailure"), 11);
      add(28, Text(9), 12);
      break;
    default: break;
  }
  return lines;
}

void ConsoleUIPennaplexFirmwareUpdater::Draw(Orvanta::DrawingContext& context) {
  context.FillRect(GetBounds(), Orvanta::Color{0.85f, 0.85f, 0.85f, 1});
  for (const Line& line : Lines()) {
    context.SetFont(1, line.size, Orvanta::Color{0, 0, 0, 1});
    context.DrawText(line.text, 1, Rect{30, line.y, 500, 12});
  }
}
