#include "mixer/console/ConsoleUILegacy.h"

#include <algorithm>

#include "framework/app/CommandRecord.h"
#include "framework/items/LocalizedString.h"
#include "framework/ui/DrawingContext.h"
#include "mixer/app/DeviceControllerClient.h"
#include "mixer/console/InputsUILegacy.h"
#include "mixer/console/LCDLegacy.h"
#include "mixer/console/LegacyScopeSelect.h"
#include "mixer/console/TalkbackDialog.h"
#include "mixer/console/TalkbackUILegacy.h"
#include "mixer/console/WindowManagerClient.h"
#include "mixer/controls/views/PopupMenus.h"
#include "mixer/controls/views/SoloLight.h"
#include "mixer/model/device/Device.h"
#include "mixer/model/params/ParamID.h"
#include "mixer/pages/DSPMonitor.h"
#include "mixer/pages/ModalFader.h"
#include "mixer/pages/PageModelSeam.h"
#include "mixer/pages/UIImageNames.h"
#include "mixer/pages/popups/ConfigurationPopups.h"
#include "mixer/pages/popups/PopupOverFader.h"
#include "mixer/strips/StripPreferences.h"

using Orvanta::Point;
using Orvanta::Rect;

namespace {

constexpr int kLeftImage = 10;
constexpr int kRightLKImage = 14;
constexpr int kRightLegacyImage = 16;
constexpr int kRightPCIImage = 18;
constexpr int kTileImage = 22;
constexpr int kGrowBoxImage = 58;
constexpr int kMixMasterEntry = 23;
constexpr Rect kDSPBar{132, 172, 65, 7};

bool HasFeature(Device* d, int n) { return d && page_model::HasFeature(*d, n); }

bool HitsInclusive(const Rect& r, const Point& p) {
  return p.x >= r.x && p.x <= r.x + r.width && p.y >= r.y && p.y <= r.y + r.height;
}

}  // namespace

ConsoleUILegacy::ConsoleUILegacy(Orvanta::RequestHandler* next, Device* device, Orvanta::View* root,
                                 WindowManagerClient* windowManager, DeviceControllerClient* controller,
                                 int stripCount)
    : fStripCount(stripCount),
      fPreferredStripCount(stripCount),
      fDevice(device),
      fWindowManager(windowManager),
      fController(controller),
      fLeftBackground(GetUIImage(kLeftImage)),
      fTile(GetUIImage(kTileImage)),
      fGrowBox(GetUIImage(kGrowBoxImage)) {
  SetNextHandler(next);
  // 1.
  if (root) root->AddSubView(*this, 0, 0);
  SetVisible(true);
  SetFrameSize(static_cast<float>(ContentWidth()), kConsoleLegacyHeight);
  const float l = PanelOrigin();
  // 2.
  fHasCardDSP1 = HasFeature(fDevice, 13);
  fHasCardDSP2 = HasFeature(fDevice, 14);
  const bool card = fHasCardDSP1 && fHasCardDSP2;
  if (card) {
    fDSPIndicator = std::make_unique<SLDSPResourceIndicator>();
    AddSubView(*fDSPIndicator, l + kDSPBar.x, kDSPBar.y);
    fDSPIndicator->SetFrameSize(kDSPBar.width, kDSPBar.height);
    fDSPIndicator->SetVisible(true);
    fLCD = std::make_unique<LCDLegacyPCI>();
    AddSubView(*fLCD, l + 11, 9);
  } else {
    fLCD = std::make_unique<LCDLegacy>();
    AddSubView(*fLCD, l + 11, 33);
  }
  fLCD->SetVisible(true);
  // 3.
  fInputs = std::make_unique<InputsUILegacy>(next, fDevice, this, fLCD.get(), fStripCount);
  fInputs->SetVisible(true);
  // 4.
  fSoloLight = std::make_unique<SoloLightLegacy>();
  AddSubView(*fSoloLight, l + 195, 157);
  fTalkback = std::make_unique<TalkbackUILegacy>(fLCD.get());
  AddSubView(*fTalkback, l + 104, 199);
  fMixSelector = std::make_unique<MixSelectMenu>(fDevice);
  fMixSelector->fTriangle = 0;
  AddSubView(*fMixSelector, l + 219, 341);
  for (Orvanta::View* v : std::initializer_list<Orvanta::View*>{fSoloLight.get(), fTalkback.get(), fMixSelector.get()})
    v->SetVisible(true);
  // 5.
  fModalFader = std::make_unique<ModalFader>(this, 0.7f);
  fCreateNew = std::make_unique<CreateNewPopup>(this, this);
  fSaveTo = std::make_unique<SaveToPopup>(this, this);
  fDelete = std::make_unique<DeletePopup>(this, this);
  fLoadPreset = std::make_unique<LoadHardwarePresetPopup>(this, this);
  fSavePreset = std::make_unique<SaveHardwarePresetPopup>(this, this);
  fTalkbackDialog = std::make_unique<TalkbackDialog>(this, this);
  // 6.
  fMixMasterClient = std::make_unique<LCDMixMasterClient>(fLCD.get());
  RegisterHoverRect();
  // 7.
  if (HasFeature(fDevice, 5) && !HasFeature(fDevice, 6)) {
    fScopeSelect = std::make_unique<LegacyScopeSelect>(fDevice, fController, fLCD.get());
    AddSubView(*fScopeSelect, l + 104, 372);
    fScopeSelect->SetVisible(true);
  }
  // 8.
  if (card) fRightBackground = GetUIImage(kRightPCIImage);
  else if (!HasFeature(fDevice, 5) || HasFeature(fDevice, 6)) fRightBackground = GetUIImage(kRightLegacyImage);
  else fRightBackground = GetUIImage(kRightLKImage);
}

ConsoleUILegacy::~ConsoleUILegacy() {
  if (fDevice) WriteStripPreference(fDevice->GetUID(), UString(u"ConsoleWindowWidth"), fPreferredStripCount);
  fScopeSelect.reset();
  if (fMixMasterClient) fMixMasterClient->DetachValues();
  fMixMasterClient.reset();
  if (fTalkbackDialog) fTalkbackDialog->Bind(nullptr);
  fTalkbackDialog.reset();
  fSavePreset.reset();
  fLoadPreset.reset();
  fDelete.reset();
  fSaveTo.reset();
  fCreateNew.reset();
  fModalFader.reset();
  fMixSelector.reset();
  fTalkback.reset();
  if (fSoloLight) fSoloLight->DetachValues();
  fSoloLight.reset();
  fInputs.reset();
  if (fLCD) fLCD->DetachDevice();
  fDSPIndicator.reset();
  fLCD.reset();
}

Rect ConsoleUILegacy::MixMasterHoverRect() const { return Rect{PanelOrigin() + 104, 333, 146, 35}; }

void ConsoleUILegacy::RegisterHoverRect() {
  if (fMixMasterClient) fMixMasterClient->SetFlyoverEntry(MixMasterHoverRect(), kMixMasterEntry, 0, 0, 0);
}

// ------------------------------------------------------------ the device

int ConsoleUILegacy::StripLimit() {
  int n = 2;
  if (fDevice && fDevice->GetCoreDevice()) n = static_cast<int>(std::min<uint32_t>(fDevice->InputStripCount(), 32));
  return std::clamp(n, kConsoleMinStripsLegacy, kConsoleMaxStrips);
}

void ConsoleUILegacy::DeviceChanged() {
  // 1.
  if (std::min(fPreferredStripCount, StripLimit()) != fStripCount) SetStripCount(fPreferredStripCount);
  // 2.
  if (fInputs) {
    fInputs->AttachActiveBus();
    fInputs->UnbindAll();
    fInputs->Refresh();
  }
  // 3.
  if (fSoloLight) {
    fSoloLight->DetachValues();
    fSoloLight->Invalidate();
    fSoloLight->AttachDevice(fDevice);
    fSoloLight->SetValues();
    fSoloLight->Invalidate();
  }
  // 4.
  if (fTalkback) {
    fTalkback->DetachValues();
    fTalkback->SetDevice(fDevice);
    fTalkback->AttachValues();
  }
  if (fTalkbackDialog) fTalkbackDialog->Bind(fDevice);
  // 5.
  if (fLCD) {
    fLCD->DetachDevice();
    fLCD->SetDevice(fDevice);
  }
  // 6.
  if (fMixMasterClient) {
    fMixMasterClient->SetDevice(fDevice);
    RegisterHoverRect();
  }
  // 7.
  if (fDSPIndicator && fDevice) fDSPIndicator->Attach(fDevice->GetDeviceValue(kDSPResourcePercent));
  // 8.
  if (fScopeSelect) fScopeSelect->Rebind(fDevice);
}

// ------------------------------------------------------------ strip counts

void ConsoleUILegacy::SetStripCount(int count) {
  const int n = count <= 1 ? 2 : std::min(count, StripLimit());
  ApplyStripCount(n, false);
}

void ConsoleUILegacy::WindowResized(int width) {
  int a = width >= 442 ? width - kConsoleLegacyExtraWidth : 164;
  a = std::min(a, StripLimit() * 82);
  ApplyStripCount(a / 82, true);
}

void ConsoleUILegacy::ApplyStripCount(int n, bool fromUser) {
  if (n == fStripCount) return;
  fStripCount = n;
  if (fromUser) fPreferredStripCount = n;
  SetFrameSize(static_cast<float>(ContentWidth()), kConsoleLegacyHeight);
  Layout();
  Invalidate();
  if (fWindowManager) fWindowManager->ConsoleWidthChanged(this, ContentWidth());
}

void ConsoleUILegacy::Layout() {
  const float l = PanelOrigin();
  if (fInputs) fInputs->SetStripCount(fStripCount);
  if (fLCD) fLCD->SetFrameOrigin(l + 11, fDSPIndicator ? 9 : 33);
  if (fSoloLight) fSoloLight->SetFrameOrigin(l + 195, 157);
  if (fTalkback) fTalkback->SetFrameOrigin(l + 104, 199);
  if (fMixSelector) fMixSelector->SetFrameOrigin(l + 219, 341);
  if (fDSPIndicator) fDSPIndicator->SetFrameOrigin(l + kDSPBar.x, kDSPBar.y);
  if (fScopeSelect) fScopeSelect->SetFrameOrigin(l + 104, 372);
  if (fModalFader && fModalFader->IsFaded()) {
    fModalFader->SetFrameSize(GetFrameSize());
    PopupWindowFader* popups[] = {fCreateNew.get(), fSaveTo.get(), fDelete.get(), fLoadPreset.get(),
                                  fSavePreset.get(), fTalkbackDialog.get()};
    for (PopupWindowFader* popup : popups)
      if (popup && popup->GetFadeState() != kPopupHidden) {
        popup->Recentre();
        break;
      }
  }
  RegisterHoverRect();
}

// ------------------------------------------------------------ parameters and popups

void ConsoleUILegacy::RevealParameter(ParamID id) {
  if (!fDevice || !fInputs || KindOfParamID(id) != kBusInputProperty) return;
  const uint32_t strip = fDevice->InputStripOfChannel(SectionOfParamID(id));
  if (strip == Device::kNone) return;
  const int s = static_cast<int>(strip);
  const int first = fInputs->FirstInput();
  const int shown = std::max(1, std::min(fStripCount, static_cast<int>(fDevice->InputStripCount())));
  int moved = first;
  if (s < first) moved = s;
  else if (s > first + shown - 1) moved = s - shown + 1;
  if (moved == first) return;
  fInputs->SetFirstInput(moved);
  fInputs->UnbindAll();
  fInputs->Refresh();
}

bool ConsoleUILegacy::IsModalActive() { return fModalFader && fModalFader->IsFaded(); }

void ConsoleUILegacy::ShowPopup(int kind, void* data) {
  auto* controller = data ? static_cast<DeviceControllerClient*>(data) : fController;
  if (!fModalFader) return;
  switch (kind) {
    case kPopupCreateNew:
      ShowPopupOverFader(fModalFader.get(), fCreateNew.get(), controller);
      break;
    case kPopupSaveTo:
      ShowPopupOverFader(fModalFader.get(), fSaveTo.get(), controller);
      break;
    case kPopupDelete:
      ShowPopupOverFader(fModalFader.get(), fDelete.get(), controller);
      break;
    case kPopupLoadHardwarePreset:
      ShowPopupOverFader(fModalFader.get(), fLoadPreset.get(), controller);
      break;
    case kPopupSaveHardwarePreset:
      ShowPopupOverFader(fModalFader.get(), fSavePreset.get(), controller);
      break;
    default: break;
  }
}

void ConsoleUILegacy::PopupClosed(PopupWindow* popup, bool) {
  ClosePopupOverFader(fModalFader.get(), popup,
                      {fCreateNew.get(), fSaveTo.get(), fDelete.get(), fLoadPreset.get(), fSavePreset.get(),
                       fTalkbackDialog.get()});
}

bool ConsoleUILegacy::CanHandle(const Orvanta::CommandRecord& command) {
  return command.menuID == 8 && command.item == 1 && fModalFader && !fModalFader->IsFaded();
}

bool ConsoleUILegacy::HandleCommand(const Orvanta::CommandRecord& command) {
  if (!CanHandle(command)) return false;
  fModalFader->Show();
  if (fTalkbackDialog) {
    fTalkbackDialog->Show();
    fTalkbackDialog->SetFocus(true);
  }
  return true;
}

// ------------------------------------------------------------ the mouse

bool ConsoleUILegacy::SupportsFeature(int feature) {
  return feature == Orvanta::kFeatureMouseDown || feature == Orvanta::kFeatureHover;
}

void ConsoleUILegacy::MouseHover(bool left, const Point& local, int) {
  if (!fMixMasterClient) return;
  // Only the mix-master area is the contents' own; elsewhere is leaving it.
  fMixMasterClient->Hover(left || !HitsInclusive(MixMasterHoverRect(), local), local);
}

void ConsoleUILegacy::MouseDown(const Point& local, int, bool) {
  const Rect grow{static_cast<float>(ContentWidth() - 15), 458, 15, 15};
  if (HitsInclusive(grow, local)) fResizing = true;
}

void ConsoleUILegacy::MouseDragged(const Point& point, int) {
  if (fResizing) WindowResized(static_cast<int>(std::max(point.x, 0.0f)));
}

void ConsoleUILegacy::MouseUp(int) { fResizing = false; }

void ConsoleUILegacy::Draw(Orvanta::DrawingContext& context) {
  const float l = PanelOrigin();
  if (fLeftBackground) context.DrawImage(*fLeftBackground, Point{0, 0});
  if (fTile) {
    Orvanta::DrawingContext::WithSavedState saved(context);
    context.ClipToRect(Rect{100, 0, l - 100, kConsoleLegacyHeight});
    for (float x = 100; x < l; x += 100) context.DrawImage(*fTile, Point{x, 0});
  }
  if (fRightBackground) context.DrawImage(*fRightBackground, Point{l, 0});
  if (fGrowBox) context.DrawImage(*fGrowBox, Point{static_cast<float>(ContentWidth() - 15), 458});
  context.SetFont(1, 12, Orvanta::Color{0, 0, 0, 1});
  context.DrawText(Orvanta::GetLocalizedString("MIX"), 2, Rect{l + 108, 346, 30, 9});
  if (fDSPIndicator) {
    context.SetFont(1, 10, Orvanta::Color{0, 0, 0, 1});
    context.DrawText(Orvanta::GetLocalizedString("DSP"), 1, Rect{l + kDSPBar.x - 23, kDSPBar.y, 23, kDSPBar.height});
  }
}
