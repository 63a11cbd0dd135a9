#include "mixer/console/ConsoleUIPennaplex.h"

#include "mixer/controls/views/PopupMenus.h"
#include "mixer/controls/views/SoloLight.h"
#include "mixer/model/device/Device.h"
#include "mixer/pages/ModalFader.h"
#include "mixer/pages/UIImageNames.h"
#include "mixer/pages/popups/CommunicationErrorPopup.h"
#include "mixer/pages/popups/ConfigurationPopups.h"
#include "mixer/pages/siggen/SigGenPageUI.h"
#include "mixer/pages/talkback/TalkbackPanels.h"

using Orvanta::Point;

namespace {
constexpr int kRightNoTalkbackImage = 17;
constexpr int kRightBlankImage = 15;
constexpr float kOutputsShift = 50;
}  // namespace

ConsoleUIPennaplex::ConsoleUIPennaplex(Orvanta::RequestHandler* next, Device* device, Orvanta::View* root,
                                       WindowManagerClient* windowManager, DeviceControllerClient* controller,
                                       int stripCount)
    : ConsoleUITavrikmk3(next, device, root, windowManager, controller, stripCount) {
  fTalkbackOrigin = Point{288, 7};
}

void ConsoleUIPennaplex::ChooseRightBackground() {
  fRightBackground = GetUIImage(fHasOutputPanel ? kRightNoTalkbackImage : kRightBlankImage);
}

std::unique_ptr<MixSelectMenu> ConsoleUIPennaplex::MakeMixSelector() {
  return std::make_unique<MixSelectMenuOneToMany>(fDevice);
}

uint32_t ConsoleUIPennaplex::MeterPageType() const { return fDevice && fDevice->DeviceType() == 23 ? 23 : 17; }

// The signal generator sits behind the last tab.
void ConsoleUIPennaplex::CreateLastPage(float origin) {
  fSigGenPage = std::make_unique<SigGenPageUI>(fDevice, this);
  fSigGenPage->SetFrameOrigin(origin, 0);
  fSigGenPage->SetVisible(fPage == kPageReverb);
}

void ConsoleUIPennaplex::CreateMonitorAndSoloLight() {
  fSoloLight = std::make_unique<SoloLightFX>();
  AddSubView(*fSoloLight, 17, 44);
  fSoloLight->SetVisible(true);
}

void ConsoleUIPennaplex::CreateTalkback() {
  if (fDevice && fDevice->DeviceType() == 23) {
    fTalkbackOrigin = Point{285, 7};
    fTalkback = std::make_unique<TalkbackUIPennaplexII>(fDevice);
  } else {
    fTalkbackOrigin = Point{288, 7};
    fTalkback = std::make_unique<TalkbackUIPennaplex>(fDevice);
  }
  AddSubView(*fTalkback, PageOrigin() + fTalkbackOrigin.x, fTalkbackOrigin.y);
  fTalkback->SetVisible(true);
}

void ConsoleUIPennaplex::CreatePopups() {
  ConsoleUITavrikmk3::CreatePopups();
  fLoadDefaults = std::make_unique<LoadDefaultsPopup>(this, this);
  fCommunicationError = std::make_unique<CommunicationErrorPopup>(this, this);
}

void ConsoleUIPennaplex::DeviceChanged() {
  ConsoleUITavrikmk3::DeviceChanged();
  if (!fDevice || !fCommunicationError) return;
  const int32_t state = fCommunicationError->GetFadeState();
  if (state != kPopupShown && state != kPopupFadingIn) return;
  // The popup has no button: nothing but the interface coming back ends it.
  if (!fDevice->IsReady() || IsFirmwareMissing(*fDevice)) return;
  PopupClosed(fCommunicationError.get(), true);
}

Point ConsoleUIPennaplex::EQBandButtonsOrigin() {
  if (fArea == kAreaOutputs) return Point{0, 148 + kOutputsShift};
  return ConsoleUITavrikmk3::EQBandButtonsOrigin();
}

Point ConsoleUIPennaplex::EQBandBackdropOrigin() {
  if (fArea == kAreaOutputs) return Point{20, 148 + kOutputsShift};
  return ConsoleUITavrikmk3::EQBandBackdropOrigin();
}
