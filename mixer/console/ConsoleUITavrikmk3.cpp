#include "mixer/console/ConsoleUITavrikmk3.h"

#include <algorithm>

#include "framework/app/CommandRecord.h"
#include "framework/items/LocalizedString.h"
#include "framework/ui/DrawingContext.h"
#include "mixer/console/EQBandRadioButtons.h"
#include "mixer/console/WindowManagerClient.h"
#include "mixer/controls/views/ControlValues.h"
#include "mixer/controls/views/MeterDisplay.h"
#include "mixer/controls/views/PanView.h"
#include "mixer/controls/views/SoloLight.h"
#include "mixer/model/device/Device.h"
#include "mixer/model/params/ParamID.h"
#include "mixer/model/values/Value.h"
#include "mixer/pages/DSPMonitor.h"
#include "mixer/pages/ModalFader.h"
#include "mixer/pages/PageModelSeam.h"
#include "mixer/pages/UIImageNames.h"
#include "mixer/pages/channel/ChannelPageUI.h"
#include "mixer/analysis/live/VCEQAnalysisController.h"
#include "mixer/app/DeviceControllerClient.h"
#include "mixer/pages/dynamics/DynamicsPageUI.h"
#include "mixer/pages/eq/EQPageUI.h"
#include "mixer/pages/meters/MeterPageUI.h"
#include "mixer/pages/popups/CommunicationErrorPopup.h"
#include "mixer/pages/popups/ConfigurationPopups.h"
#include "mixer/pages/popups/PopupOverFader.h"
#include "mixer/pages/reverb/ReverbPageUI.h"
#include "mixer/pages/siggen/SigGenPageUI.h"
#include "mixer/pages/talkback/TalkbackPanels.h"
#include "mixer/strips/ChannelStripScrollUIFX.h"
#include "mixer/strips/MixesUITavrikmk3.h"
#include "mixer/strips/StripPreferences.h"

using Orvanta::Point;
using Orvanta::Rect;

namespace {

enum Image : int {
  kEQBandBackdropImage = 6,
  kEQBandTileImage = 8,
  kLeftImage = 9,
  kRightImage = 13,
  kRightBlankImage = 15,
  kTileImage = 21,
  kAreaTabsImage = 35,
  kPageTabsImage = 45,
  kGrowBoxImage = 58,
};

constexpr Rect kAreaTabs[3] = {{17, 76, 77, 23}, {95, 76, 77, 23}, {173, 76, 78, 23}};
constexpr Rect kAreaCaptions[3] = {{18, 80, 73, 14}, {98, 80, 71, 14}, {177, 80, 71, 14}};
constexpr const char* kAreaKeys[3] = {"INPUTS", "MIXES", "OUTPUTS"};
// Page tabs and captions, x from the page origin.
constexpr Rect kPageTabs[5] = {{15, 119, 57, 17}, {73, 119, 34, 17}, {108, 119, 58, 17}, {167, 119, 48, 17},
                               {216, 119, 51, 17}};
constexpr Rect kPageCaptions[5] = {{18, 123, 51, 8}, {77, 123, 27, 8}, {113, 123, 51, 8}, {171, 123, 41, 8},
                                   {220, 123, 44, 8}};

const UString kSection[] = {UString(u"ConsoleWindowWidth"), UString(u"ShowChannelTab"), UString(u"ShowPage"),
                            UString(u"ActiveInID"),         UString(u"ActiveIOID"),     UString(u"ActiveIOIDIsOutput"),
                            UString(u"BandSelection")};
enum Key { kWidthKey, kAreaKey, kPageKey, kActiveInKey, kActiveIOKey, kIsOutputKey, kBandKey };

// Inclusive at both edges.
bool HitsInclusive(const Rect& r, const Point& p) {
  return p.x >= r.x && p.x <= r.x + r.width && p.y >= r.y && p.y <= r.y + r.height;
}

bool ReadPreference(const UString& uid, Key key, int32_t* value) {
  const int32_t missing = INT32_MIN;
  const int32_t v = ReadStripPreference(uid, kSection[key], missing);
  if (v == missing) return false;
  *value = v;
  return true;
}

template <class V>
V* Show(V* view, bool visible) {
  if (view) view->SetVisible(visible);
  return view;
}

}  // namespace

// The EQ page in its slot: bound to the active strip of its side.
class EQPageSlot : public ConsolePageSlot {
 public:
  EQPageSlot(Device* device, Orvanta::View* parent, EQPageConsoleClient* client, VCEQAnalysisControllerClient* analysis)
      : fPage(device, parent, client, analysis) {}
  Orvanta::View& PageView() override { return fPage; }
  void Attach(uint32_t strip, bool output) override { fPage.SetStrip(strip, output); }
  void Detach() override { fPage.Unbind(); }
  EQPageUI fPage;
};

// The reverb page in its slot: the device's reverb, whatever the channel.
class ReverbPageSlot : public ConsolePageSlot {
 public:
  ReverbPageSlot(Device* device, Orvanta::View* parent) : fPage(device, parent) {}
  Orvanta::View& PageView() override { return fPage; }
  void Attach(uint32_t, bool) override { fPage.BindValues(); }
  void Detach() override { fPage.UnbindValues(); }
  ReverbPageUI fPage;
};

std::unique_ptr<ConsolePageSlot> MakeEQPage(Device* device, Orvanta::View* parent, EQPageConsoleClient* client,
                                            DeviceControllerClient* controller) {
  VCEQAnalysisController* analysis = controller ? controller->GetAnalysisController() : nullptr;
  return std::make_unique<EQPageSlot>(device, parent, client, analysis);
}

std::unique_ptr<ConsolePageSlot> MakeReverbPage(Device* device, Orvanta::View* parent) {
  return std::make_unique<ReverbPageSlot>(device, parent);
}

ConsoleUITavrikmk3::ConsoleUITavrikmk3(Orvanta::RequestHandler* next, Device* device, Orvanta::View* root,
                                       WindowManagerClient* windowManager, DeviceControllerClient* controller,
                                       int stripCount)
    : fStripCount(stripCount),
      fPreferredStripCount(stripCount),
      fDevice(device),
      fWindowManager(windowManager),
      fController(controller),
      fEQBandBackdrop(GetUIImage(kEQBandBackdropImage)),
      fEQBandTile(GetUIImage(kEQBandTileImage)),
      fLeftBackground(GetUIImage(kLeftImage)),
      fBackgroundTile(GetUIImage(kTileImage)),
      fAreaTabs(GetUIImage(kAreaTabsImage)),
      fPageTabs(GetUIImage(kPageTabsImage)),
      fGrowBox(GetUIImage(kGrowBoxImage)) {
  SetNextHandler(next);
  // 1.
  if (root) root->AddSubView(*this, 0, 0);
  SetVisible(true);
  SetFrameSize(static_cast<float>(ContentWidth()), kConsoleFXHeight);
  if (!fDevice) return;
  // 2, 3. What the device has and what the user left.
  fHasOutputPanel = page_model::HasFeature(*fDevice, 7);
  const UString uid = fDevice->GetUID();
  int32_t v = 0;
  if (ReadPreference(uid, kAreaKey, &v)) fArea = static_cast<uint32_t>(v) > 2 ? 2 : v;
  if (ReadPreference(uid, kPageKey, &v)) fPage = static_cast<uint32_t>(v) > 4 ? 4 : v;
  if (ReadPreference(uid, kActiveInKey, &v)) fActiveInput = v;
  if (ReadPreference(uid, kActiveIOKey, &v)) fActiveChannel = v;
  if (ReadPreference(uid, kIsOutputKey, &v)) fActiveIsOutput = v != 0;
  // 4, 5. Held to the device's channels (unsigned, so a negative one is large).
  auto clamp = [](int value, uint32_t first, uint32_t count) {
    uint32_t u = static_cast<uint32_t>(value);
    if (u < first) u = first;
    if (count > 0 && u > count - 1) u = count - 1;
    if (count == 0) u = 0;
    return static_cast<int>(u & 0xFFFF);
  };
  fActiveInput = clamp(fActiveInput, fDevice->InputStripChannel(0), fDevice->InputChannelCount());
  if (fActiveIsOutput)
    fActiveChannel = clamp(fActiveChannel, fDevice->OutputStripChannel(0), fDevice->OutputChannelCount());
  else
    fActiveChannel = fActiveInput;
  // 6.
  fActiveIOIDValue = fDevice->GetDeviceValue(kActiveIOID);
  if (fActiveIOIDValue) {
    fActiveIOIDValue->AddListener(this);
    StoreActiveIOID();
  }
  fFirstInactiveValue = fDevice->GetDeviceValue(kFirstIDWInactiveEffects);
  if (fFirstInactiveValue) fFirstInactiveValue->AddListener(this);
}

ConsoleUITavrikmk3::~ConsoleUITavrikmk3() {
  if (fDevice) {
    const UString uid = fDevice->GetUID();
    WriteStripPreference(uid, kSection[kWidthKey], fPreferredStripCount);
    WriteStripPreference(uid, kSection[kAreaKey], fArea);
    WriteStripPreference(uid, kSection[kPageKey], fPage);
    WriteStripPreference(uid, kSection[kActiveInKey], fActiveInput);
    WriteStripPreference(uid, kSection[kActiveIOKey], fActiveChannel);
    WriteStripPreference(uid, kSection[kIsOutputKey], fActiveIsOutput ? 1 : 0);
    WriteStripPreference(uid, kSection[kBandKey], fBandSelection);
  }
  for (Value** slot : {&fActiveIOIDValue, &fFirstInactiveValue}) {
    if (*slot) (*slot)->RemoveListener(this);
    *slot = nullptr;
  }
  ReleaseEffectEnables();
  // The analysis controller's second client is cleared by the EQ page that
  // set it (the EQ page slot).
  fOverlay.reset();
  fCommunicationError.reset();
  fLoadDefaults.reset();
  fSavePreset.reset();
  fLoadPreset.reset();
  fDelete.reset();
  fSaveTo.reset();
  fCreateNew.reset();
  fModalFader.reset();
  if (fOutputMeter) fOutputMeter->DetachLevels();
  fOutputMeter.reset();
  if (fTalkback) fTalkback->DetachValues();
  fTalkback.reset();
  if (fSoloLight) fSoloLight->DetachValues();
  fSoloLight.reset();
  if (fDSPMonitor) fDSPMonitor->Attach(nullptr);
  fDSPMonitor.reset();
  fBandButtons.reset();
  if (fSigGenPage) fSigGenPage->Unbind();
  fSigGenPage.reset();
  if (fReverbPage) fReverbPage->Detach();
  fReverbPage.reset();
  if (fMeterPage) fMeterPage->Unbind();
  fMeterPage.reset();
  if (fDynamicsPage) fDynamicsPage->DetachAll();
  fDynamicsPage.reset();
  if (fEQPage) fEQPage->Detach();
  fEQPage.reset();
  if (fChannelPage) fChannelPage->DetachAll();
  fChannelPage.reset();
  fOutputArea.reset();
  fMixSelect.reset();
  fMixArea.reset();
  fInputArea.reset();
}

// ------------------------------------------------------------ building

void ConsoleUITavrikmk3::ChooseRightBackground() {
  fRightBackground = GetUIImage(fHasOutputPanel ? kRightImage : kRightBlankImage);
}

void ConsoleUITavrikmk3::CreateStripAreas() {
  fInputArea = std::make_unique<ChannelStripScrollUIFX>(this, fDevice, fStripCount, false);
  AddSubView(*fInputArea, 24, 107);
  fInputArea->SetVisible(fArea == kAreaInputs);
  fInputArea->SetConsole(this);
  fMixArea = std::make_unique<MixesUITavrikmk3>(this, fDevice, fStripCount);
  AddSubView(*fMixArea, 24, 107);
  fMixArea->SetVisible(fArea == kAreaMixes);
  CreateMixSelector();
  fOutputArea = std::make_unique<ChannelStripScrollUIFX>(this, fDevice, fStripCount, true);
  AddSubView(*fOutputArea, 24, 107);
  fOutputArea->SetVisible(fArea == kAreaOutputs);
  fOutputArea->SetConsole(this);
}

std::unique_ptr<MixSelectMenu> ConsoleUITavrikmk3::MakeMixSelector() { return std::make_unique<MixSelectMenu>(fDevice); }

uint32_t ConsoleUITavrikmk3::MeterPageType() const { return fDevice ? fDevice->DeviceType() : 12; }

void ConsoleUITavrikmk3::CreateMixSelector() {
  fMixSelect = MakeMixSelector();
  fMixSelect->fOwner = this;
  AddSubView(*fMixSelect, 155, 77);
  fMixSelect->SetVisible(true);
}

void ConsoleUITavrikmk3::CreatePages() {
  const float p = PageOrigin();
  fChannelPage = std::make_unique<ChannelPageUI>(fDevice, this);
  fChannelPage->SetFrameOrigin(p, 0);
  fChannelPage->SetVisible(fPage == kPageChannel);
  fEQPage = MakeEQPage(fDevice, this, this, fController);
  fEQPage->PageView().SetFrameOrigin(p, 0);
  fEQPage->PageView().SetVisible(fPage == kPageEQ);
  fDynamicsPage = std::make_unique<DynamicsPageUI>(fDevice, this);
  fDynamicsPage->SetFrameOrigin(p, 0);
  fDynamicsPage->SetVisible(fPage == kPageDynamics);
  fMeterPage = MeterPageUI::Create(MeterPageType(), fDevice, this);
  fMeterPage->SetFrameOrigin(p, 0);
  fMeterPage->SetVisible(fPage == kPageMeters);
  CreateLastPage(p);
}

void ConsoleUITavrikmk3::CreateLastPage(float origin) {
  if (fDevice && page_model::HasFeature(*fDevice, 4)) {
    fReverbPage = MakeReverbPage(fDevice, this);
    fReverbPage->PageView().SetFrameOrigin(origin, 0);
    fReverbPage->PageView().SetVisible(fPage == kPageReverb);
  }
}

void ConsoleUITavrikmk3::CreateBandButtons() {
  fBandButtons = std::make_unique<EQBandRadioButtons>();
  const Point origin = EQBandButtonsOrigin();
  AddSubView(*fBandButtons, PageOrigin() + origin.x, origin.y);
  fBandButtons->fClient = this;
  ShowBandButtons();
}

void ConsoleUITavrikmk3::CreateMonitorAndSoloLight() {
  fDSPMonitor = std::make_unique<DSPMonitor>();
  AddSubView(*fDSPMonitor, 17, 44);
  fDSPMonitor->SetVisible(true);
  fSoloLight = std::make_unique<SoloLightFX>();
  AddSubView(*fSoloLight, 175, 44);
  fSoloLight->SetVisible(true);
}

void ConsoleUITavrikmk3::CreateTalkback() {
  if (fDevice && fDevice->DeviceType() == 22) {
    fTalkbackOrigin = Point{285, 7};
    fTalkback = std::make_unique<TalkbackUIPlenn16>(fDevice);
  } else {
    fTalkback = std::make_unique<TalkbackUImk3>(fDevice);
  }
  AddSubView(*fTalkback, PageOrigin() + fTalkbackOrigin.x, fTalkbackOrigin.y);
  fTalkback->SetVisible(true);
}

void ConsoleUITavrikmk3::CreatePopups() {
  fModalFader = std::make_unique<ModalFader>(this, 0.7f);
  fCreateNew = std::make_unique<CreateNewPopup>(this, this);
  fSaveTo = std::make_unique<SaveToPopup>(this, this);
  fDelete = std::make_unique<DeletePopup>(this, this);
  fLoadPreset = std::make_unique<LoadHardwarePresetPopup>(this, this);
  fSavePreset = std::make_unique<SaveHardwarePresetPopup>(this, this);
}

void ConsoleUITavrikmk3::BuildContents() {
  if (fInputArea) return;  // built once
  ChooseRightBackground();
  CreateStripAreas();
  CreatePages();
  CreateBandButtons();
  CreateMonitorAndSoloLight();
  CreateTalkback();
  if (fHasOutputPanel) {
    fOutputMeter = std::make_unique<OutputLevelMeter>(fDevice);
    AddSubView(*fOutputMeter, 297 + PageOrigin(), 297);
    fOutputMeter->SetVisible(true);
  }
  CreatePopups();
  fOverlay = std::make_unique<LCDGlareOverlay>();
  AddSubView(*fOverlay, 21 + PageOrigin(), 10);
  fOverlay->SetVisible(true);
  ApplyStoredBandSelection();
  RefreshActiveChannel();
}

void ConsoleUITavrikmk3::ApplyStoredBandSelection() {
  int32_t band = 0;
  if (fDevice) ReadPreference(fDevice->GetUID(), kBandKey, &band);
  band = std::clamp(band, 0, 6);
  RadioButtonChosen(nullptr, band, 0);
  if (fBandButtons) {
    fBandButtons->fSelected = band;
    fBandButtons->Invalidate();
  }
}

void ConsoleUITavrikmk3::AttachEQPage(std::unique_ptr<ConsolePageSlot> page) {
  if (fEQPage) fEQPage->Detach();
  fEQPage = std::move(page);
  if (!fEQPage) return;
  fEQPage->PageView().SetFrameOrigin(PageOrigin(), 0);
  fEQPage->PageView().SetVisible(fPage == kPageEQ);
  RefreshActiveChannel();
}

void ConsoleUITavrikmk3::AttachReverbPage(std::unique_ptr<ConsolePageSlot> page) {
  if (fReverbPage) fReverbPage->Detach();
  fReverbPage = std::move(page);
  if (!fReverbPage) return;
  fReverbPage->PageView().SetFrameOrigin(PageOrigin(), 0);
  fReverbPage->PageView().SetVisible(fPage == kPageReverb);
  RefreshActiveChannel();
}

// ------------------------------------------------------------ the device

void ConsoleUITavrikmk3::DeviceChanged() {
  if (!fDevice) return;
  const int n = std::min(fPreferredStripCount, MaxStrips());
  if (n != fStripCount) SetStripCount(n);
  if (fInputArea) fInputArea->Rebind();
  if (fMixArea) fMixArea->Refresh();
  if (fOutputArea) fOutputArea->Rebind();
  RefreshActiveChannel();
  if (fDSPMonitor) {
    fDSPMonitor->Attach(fDevice->GetDeviceValue(kDSPResourcePercent));
    fDSPMonitor->Invalidate();
  }
  if (fSoloLight) {
    fSoloLight->DetachValues();
    fSoloLight->AttachDevice(fDevice);
    fSoloLight->SetValues();
    fSoloLight->Invalidate();
  }
  if (fTalkback) {
    fTalkback->DetachValues();
    fTalkback->AttachValues();
  }
  if (fOutputMeter) {
    fOutputMeter->DetachLevels();
    fOutputMeter->ResetLevels();
    fOutputMeter->Rebuild();
  }
  ReleaseEffectEnables();
  FetchEffectEnables();
}

void ConsoleUITavrikmk3::ReleaseEffectEnables() {
  for (auto* table : {fInputEQEnable, fInputDynamicsEnable, fOutputEQEnable, fOutputDynamicsEnable})
    for (int c = 0; c < kEffectChannels; ++c) {
      if (table[c] && table[c]->GetEffectsClient() == this) table[c]->SetEffectsClient(nullptr);
      table[c] = nullptr;
    }
}

void ConsoleUITavrikmk3::FetchEffectEnables() {
  auto fetch = [](Value* v) { return dynamic_cast<ValuePreemptiveSimpleEffectsEnable*>(v); };
  for (uint32_t c = 0; c < kEffectChannels; ++c) {
    fInputEQEnable[c] = fetch(fDevice->GetInputValue(c, kEQ, kEQEnable));
    fInputDynamicsEnable[c] = fetch(fDevice->GetInputValue(c, kDynamics, kDynamicsEnable));
    fOutputEQEnable[c] = fetch(fDevice->GetOutputValue(c, kEQ, kEQEnable));
    fOutputDynamicsEnable[c] = fetch(fDevice->GetOutputValue(c, kDynamics, kDynamicsEnable));
    for (auto* v : {fInputEQEnable[c], fInputDynamicsEnable[c], fOutputEQEnable[c], fOutputDynamicsEnable[c]})
      if (v) v->SetEffectsClient(this);
  }
}

// ------------------------------------------------------------ strip counts

int ConsoleUITavrikmk3::MaxStrips() {
  int n = 3;
  if (fDevice) {
    if (fArea == kAreaInputs) n = fCompactStrips ? 32 : static_cast<int>(std::min<uint32_t>(fDevice->InputStripCount(), 32));
    else if (fArea == kAreaOutputs)
      n = fCompactStrips ? 32 : static_cast<int>(std::min<uint32_t>(fDevice->OutputStripCount(), 32));
    else n = static_cast<int>(std::min<uint32_t>(fDevice->MixInputStripCount(), 31)) + 1;
  }
  return std::clamp(n, kConsoleMinStrips, kConsoleMaxStrips);
}

void ConsoleUITavrikmk3::SetStripCount(int count) {
  const int n = count <= 2 ? 3 : std::min(count, MaxStrips());
  ApplyStripCount(n, false);
}

void ConsoleUITavrikmk3::WindowResized(int width) {
  int a = width >= 640 ? width - 394 : 246;
  a = std::min(a, MaxStrips() * 82);
  ApplyStripCount(a / 82, true);
}

void ConsoleUITavrikmk3::ApplyStripCount(int n, bool fromUser) {
  if (n == fStripCount) return;
  fStripCount = n;
  if (fromUser) fPreferredStripCount = n;
  SetFrameSize(static_cast<float>(ContentWidth()), kConsoleFXHeight);
  Layout();
  Invalidate();
  if (fWindowManager) fWindowManager->ConsoleWidthChanged(this, ContentWidth());
}

void ConsoleUITavrikmk3::Layout() {
  const float p = PageOrigin();
  if (fInputArea) fInputArea->SetVisibleCount(fStripCount);
  if (fMixArea) fMixArea->SetStripCount(fStripCount);
  if (fOutputArea) fOutputArea->SetVisibleCount(fStripCount);
  if (fChannelPage) fChannelPage->SetFrameOrigin(p, 0);
  if (fEQPage) fEQPage->PageView().SetFrameOrigin(p, 0);
  if (fDynamicsPage) fDynamicsPage->SetFrameOrigin(p, 0);
  if (fMeterPage) fMeterPage->SetFrameOrigin(p, 0);
  if (fReverbPage) fReverbPage->PageView().SetFrameOrigin(p, 0);
  if (fSigGenPage) fSigGenPage->SetFrameOrigin(p, 0);
  ShowBandButtons();
  if (fTalkback) fTalkback->SetFrameOrigin(p + fTalkbackOrigin.x, fTalkbackOrigin.y);
  if (fOutputMeter) fOutputMeter->SetFrameOrigin(297 + p, 297);
  if (fOverlay) fOverlay->SetFrameOrigin(21 + p, 10);
  if (fModalFader && fModalFader->IsFaded()) {
    fModalFader->SetFrameSize(GetFrameSize());
    PopupWindowFader* popups[] = {fCreateNew.get(), fSaveTo.get(), fDelete.get(), fLoadPreset.get(),
                                  fSavePreset.get(), fLoadDefaults.get(), fCommunicationError.get()};
    for (PopupWindowFader* popup : popups)
      if (popup && popup->GetFadeState() != kPopupHidden) {
        popup->Recentre();
        break;
      }
  }
}

void ConsoleUITavrikmk3::ShowBandButtons() {
  if (!fBandButtons) return;
  const Point origin = EQBandButtonsOrigin();
  fBandButtons->SetFrameOrigin(PageOrigin() + origin.x, origin.y);
  fBandButtons->SetVisible((fArea == kAreaInputs || fArea == kAreaOutputs) && !fCompactStrips);
}

Point ConsoleUITavrikmk3::EQBandButtonsOrigin() {
  if (fArea == kAreaInputs) return Point{0, 259};
  if (fArea == kAreaOutputs) return Point{0, 148};
  return Point{0, 0};
}

Point ConsoleUITavrikmk3::EQBandBackdropOrigin() {
  if (fArea == kAreaInputs) return Point{20, 259};
  if (fArea == kAreaOutputs) return Point{20, 148};
  return Point{0, 0};
}

// ------------------------------------------------------------ areas and pages

void ConsoleUITavrikmk3::ShowArea(int area) {
  if (area < 0 || area > 2 || area == fArea) return;
  fArea = area;
  const int n = std::min(fPreferredStripCount, MaxStrips());
  if (n != fStripCount) SetStripCount(n);
  ShowBandButtons();
  Show(fInputArea.get(), fArea == kAreaInputs);
  Show(fMixArea.get(), fArea == kAreaMixes);
  Show(fOutputArea.get(), fArea == kAreaOutputs);
  Invalidate();
}

void ConsoleUITavrikmk3::ShowPage(int page) {
  if (page < 0 || page > 4 || page == fPage) return;
  fPage = page;
  Show(fChannelPage.get(), fPage == kPageChannel);
  if (fEQPage) fEQPage->PageView().SetVisible(fPage == kPageEQ);
  Show(fDynamicsPage.get(), fPage == kPageDynamics);
  Show(fMeterPage.get(), fPage == kPageMeters);
  if (fReverbPage) fReverbPage->PageView().SetVisible(fPage == kPageReverb);
  Show(fSigGenPage.get(), fPage == kPageReverb);
  Invalidate();
  UpdateEffectsOverlay();
}

void ConsoleUITavrikmk3::RevealParameter(ParamID id) {
  if (!fDevice) return;
  const uint32_t kind = KindOfParamID(id);
  const uint32_t channel = ChannelOfParamID(id);
  const uint32_t section = SectionOfParamID(id);
  if (kind == kInputProperty && section == 0) {
    const uint32_t strip = fDevice->InputStripOfChannel(channel);
    if (fInputArea && strip != Device::kNone) fInputArea->Reveal(static_cast<int>(strip));
    ShowArea(kAreaInputs);
  } else if (kind == kBusInputProperty) {
    const uint32_t strip = fDevice->InputStripOfChannel(section);
    if (fMixArea && strip != Device::kNone) {
      const int first = fMixArea->FirstInput();
      const int shown = std::max(1, fMixArea->ShownColumns());
      const int s = static_cast<int>(strip);
      if (s < first) fMixArea->SetFirstInput(s);
      else if (s > first + shown - 1) fMixArea->SetFirstInput(s - shown + 1);
      fMixArea->Refresh();
    }
    ShowArea(kAreaMixes);
  } else if (kind == kOutputProperty && section == 0) {
    const uint32_t strip = fDevice->OutputStripOfChannel(channel);
    if (fOutputArea && strip != Device::kNone) fOutputArea->Reveal(static_cast<int>(strip));
    ShowArea(kAreaOutputs);
  }
}

void ConsoleUITavrikmk3::EffectSwitchedOn(ParamID id) {
  const uint32_t kind = KindOfParamID(id);
  const uint32_t section = SectionOfParamID(id);
  if ((kind != kInputProperty && kind != kOutputProperty) || ParameterOfParamID(id) != 1) return;
  if (section != kEQ && section != kDynamics) return;
  const uint32_t channel = ChannelOfParamID(id) & 0xFF;
  if (fActiveIOIDValue) {
    const float io = static_cast<float>(kind == kOutputProperty ? 0xFF00 + channel : channel);
    fActiveIOIDValue->SetFromControl(io, 0, nullptr);
    fActiveIOIDValue->CommitEdit();
  }
  ShowPage(section == kEQ ? kPageEQ : kPageDynamics);
}

int ConsoleUITavrikmk3::EffectsEnabled(ParamID id) {
  EffectSwitchedOn(id);
  return 0;
}

// ------------------------------------------------------------ the active channel

void ConsoleUITavrikmk3::StoreActiveIOID() {
  if (!fActiveIOIDValue) return;
  const float io = static_cast<float>((fActiveIsOutput ? 0xFF00 : 0) + (fActiveChannel & 0xFF));
  fActiveIOIDValue->SetFromControl(io, 0, AsSender(this));
}

void ConsoleUITavrikmk3::PositionChanged(Value* value, float position) {
  if (!value) return;
  if (value == fActiveIOIDValue) {
    const uint32_t c = PositionIndex(position) & 0xFFFF;
    fActiveChannel = static_cast<int>(c & 0xFF);
    fActiveIsOutput = c > 0xFEFF;
    if (!fActiveIsOutput) fActiveInput = fActiveChannel;
    RefreshActiveChannel();
  } else if (value == fFirstInactiveValue) {
    UpdateEffectsOverlay();
  }
}

void ConsoleUITavrikmk3::RefreshActiveChannel() {
  if (!fDevice || !fDevice->GetCoreDevice()) return;
  if (fDevice->InputStripChannel(0) == Device::kNone) return;  // no strip 0: nothing at all
  bool fallback = false;
  uint32_t r = fDevice->InputStripOfChannel(static_cast<uint32_t>(fActiveInput));
  if (r == Device::kNone) {
    // The input the console remembered has no strip now: strip 0's.
    r = 0;
    fActiveInput = static_cast<int>(fDevice->InputStripChannel(0));
    if (!fActiveIsOutput) {
      fActiveChannel = fActiveInput;
      fallback = true;
    }
  }
  uint32_t s = r;
  if (fActiveIsOutput) {
    s = fDevice->OutputStripOfChannel(static_cast<uint32_t>(fActiveChannel));
    if (s == Device::kNone) {
      s = 0;
      const uint32_t first = fDevice->OutputStripChannel(0);
      if (first != Device::kNone) {
        fActiveChannel = static_cast<int>(first);
        fallback = true;
      }
    }
  }
  if (fallback) StoreActiveIOID();
  if (fChannelPage) {
    fChannelPage->DetachAll();
    fChannelPage->SetChannel(r);
  }
  if (fEQPage) {
    fEQPage->Detach();
    fEQPage->fStrip = s;
    fEQPage->fOutput = fActiveIsOutput;
    fEQPage->Attach(s, fActiveIsOutput);
  }
  if (fDynamicsPage) {
    fDynamicsPage->DetachAll();
    fDynamicsPage->SetChannel(s, fActiveIsOutput);
  }
  if (fMeterPage) {
    fMeterPage->Unbind();
    fMeterPage->Bind(s, fActiveIsOutput);
  }
  if (fReverbPage) {
    fReverbPage->Detach();
    fReverbPage->fStrip = s;
    fReverbPage->fOutput = fActiveIsOutput;
    fReverbPage->Attach(s, fActiveIsOutput);
  }
  if (fSigGenPage) {
    fSigGenPage->Unbind();
    fSigGenPage->Bind();
  }
  UpdateEffectsOverlay();
}

int ConsoleUITavrikmk3::EffectsOverlayState() {
  if (!fDevice) return 0;
  const float rate = [&] {
    Value* v = fDevice->GetDeviceValue(kSampleRate);
    return v ? CurrentPosition(*v) : 0.0f;
  }();
  if (fPage == kPageChannel || fPage == kPageMeters) return 0;
  const int type = fDevice->DeviceType();
  if (rate > 96000.0f && (type == 12 || type == 13 || type == 18 || type == 20 || type == 24)) return 4;
  if (fPage == kPageEQ || fPage == kPageDynamics) {
    if (!fFirstInactiveValue) return 0;
    const uint32_t f = PositionIndex(CurrentPosition(*fFirstInactiveValue)) & 0xFFFF;
    const bool fIsOutput = f > 0xFEFF;
    const uint32_t limit = f & 0xFF;
    bool inactive = false;
    if (fActiveIsOutput && !fIsOutput) inactive = true;
    else if (fActiveIsOutput && fIsOutput) inactive = static_cast<uint32_t>(fActiveChannel) >= limit;
    else if (!fActiveIsOutput && !fIsOutput) inactive = static_cast<uint32_t>(fActiveInput) >= limit;
    if (!inactive) return 0;
    if (type == 14 || type == 16) return 2;
    if (type == 23) return 3;
    return 1;
  }
  if (fPage == kPageReverb && rate > 48000.0f && page_model::HasFeature(*fDevice, 4)) return 5;
  return 0;
}

void ConsoleUITavrikmk3::UpdateEffectsOverlay() {
  if (!fOverlay) return;
  fOverlay->fMessageMode = EffectsOverlayState();
  fOverlay->Invalidate();
}

// ------------------------------------------------------------ the console's clients

void ConsoleUITavrikmk3::RadioButtonChosen(RadioButtons*, int32_t index, int modifiers) {
  if (index < 0 || index > 6) return;
  fBandSelection = index;
  if (fInputArea) fInputArea->SelectEQBand(index, modifiers);
  if (fOutputArea) fOutputArea->SelectEQBand(index, modifiers);
  if (fDevice) WriteStripPreference(fDevice->GetUID(), kSection[kBandKey], index);
}

void ConsoleUITavrikmk3::SetEQScale(int index) {
  if (fInputArea) fInputArea->SetEQScale(index);
  if (fOutputArea) fOutputArea->SetEQScale(index);
}

void ConsoleUITavrikmk3::SetCompactStrips(bool compact) {
  if (compact == fCompactStrips) return;
  fCompactStrips = compact;
  const int n = std::min(fPreferredStripCount, MaxStrips());
  if (n != fStripCount) SetStripCount(n);
  if (compact) ShowArea(fActiveIsOutput ? kAreaOutputs : kAreaInputs);
  if (fInputArea) fInputArea->SetCompact(compact);
  if (fOutputArea) fOutputArea->SetCompact(compact);
  ShowBandButtons();
  if (fEQPage) {
    fEQPage->Detach();
    fEQPage->Attach(static_cast<uint32_t>(std::max(0, fActiveChannel)), fActiveIsOutput);
  }
  Invalidate();
}

bool ConsoleUITavrikmk3::IsModalActive() { return fModalFader && fModalFader->IsFaded(); }

void ConsoleUITavrikmk3::OpenPopup(Orvanta::View* popup, void*) {
  if (!fModalFader || !popup) return;
  fModalFader->Show();
}

void ConsoleUITavrikmk3::ShowPopup(int kind, void* data) {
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
    case kPopupLoadHardwarePreset: ShowLoadHardwarePresetPopup(controller); break;
    case kPopupSaveHardwarePreset: ShowSaveHardwarePresetPopup(controller); break;
    case kPopupLoadDefaults:
      ShowPopupOverFader(fModalFader.get(), fLoadDefaults.get(), controller);
      break;
    case kPopupCommunicationError:
      ShowPopupOverFader(fModalFader.get(), fCommunicationError.get(), controller);
      break;
    default: break;
  }
}

void ConsoleUITavrikmk3::ShowLoadHardwarePresetPopup(void* data) {
  ShowPopupOverFader(fModalFader.get(), fLoadPreset.get(), static_cast<DeviceControllerClient*>(data));
}

void ConsoleUITavrikmk3::ShowSaveHardwarePresetPopup(void* data) {
  ShowPopupOverFader(fModalFader.get(), fSavePreset.get(), static_cast<DeviceControllerClient*>(data));
}

void ConsoleUITavrikmk3::PopupClosed(PopupWindow* popup, bool) {
  ClosePopupOverFader(fModalFader.get(), popup,
                      {fCreateNew.get(), fSaveTo.get(), fDelete.get(), fLoadPreset.get(), fSavePreset.get(),
                       fLoadDefaults.get(), fCommunicationError.get()});
}

// ------------------------------------------------------------ commands and the mouse

bool ConsoleUITavrikmk3::CanHandle(const Orvanta::CommandRecord& command) {
  return command.menuID == 2 && command.item == 2;
}

bool ConsoleUITavrikmk3::HandleCommand(const Orvanta::CommandRecord& command) {
  if (!CanHandle(command)) return false;
  if (fWindowManager) fWindowManager->WindowClosedNotification(this);
  return true;
}

int ConsoleUITavrikmk3::AreaTabAt(const Point& p) const {
  for (int i = 0; i < 3; ++i)
    if (HitsInclusive(kAreaTabs[i], p)) return i;
  return -1;
}

int ConsoleUITavrikmk3::PageTabAt(const Point& p) const {
  const float origin = PageOrigin();
  for (int i = 0; i < 5; ++i) {
    Rect r = kPageTabs[i];
    r.x += origin;
    if (HitsInclusive(r, p)) return i;
  }
  return -1;
}

void ConsoleUITavrikmk3::MouseDown(const Point& local, int, bool) {
  const Rect grow{static_cast<float>(ContentWidth() - 15), 484, 15, 15};
  if (HitsInclusive(grow, local)) {
    fResizing = true;
    return;
  }
  const int area = AreaTabAt(local);
  if (area >= 0) {
    ShowArea(area);
    return;
  }
  const int page = PageTabAt(local);
  if (page >= 0) ShowPage(page);
}

void ConsoleUITavrikmk3::MouseDragged(const Point& point, int) {
  if (fResizing) WindowResized(static_cast<int>(std::max(point.x, 0.0f)));
}

void ConsoleUITavrikmk3::MouseUp(int) { fResizing = false; }

// ------------------------------------------------------------ drawing

void ConsoleUITavrikmk3::Draw(Orvanta::DrawingContext& context) {
  DrawBackground(context);
  DrawAreaTabs(context);
  DrawPageTabs(context);
}

void ConsoleUITavrikmk3::DrawBackground(Orvanta::DrawingContext& context) {
  const float p = PageOrigin();
  if (fLeftBackground) context.DrawImage(*fLeftBackground, Point{0, 0});
  if (fBackgroundTile)
    for (float x = 263; x < p; x += 80) context.DrawImage(*fBackgroundTile, Point{x, 0});
  if (fRightBackground) context.DrawImage(*fRightBackground, Point{p, 0});
  if (fCompactStrips && fArea != kAreaMixes) {
    DrawCompactBackground(context);
  } else if (fArea == kAreaInputs || fArea == kAreaOutputs) {
    const Point origin = EQBandBackdropOrigin();
    if (fEQBandBackdrop) context.DrawImage(*fEQBandBackdrop, origin);
    if (fEQBandTile) {
      Orvanta::DrawingContext::WithSavedState saved(context);
      context.ClipToRect(Rect{origin.x, origin.y, p + 15 - origin.x, 98});
      for (float x = 263; x < p + 15; x += 80) context.DrawImage(*fEQBandTile, Point{x, origin.y});
    }
  }
  if (fGrowBox) context.DrawImage(*fGrowBox, Point{static_cast<float>(ContentWidth() - 15), 484});
  if (fHasOutputPanel) {
    context.SetFont(1, 9, Orvanta::Color{0, 0, 0, 1});
    context.DrawText(Orvanta::GetLocalizedString("OUTPUTS"), 2, Rect{297 + p, 469, 47, 9});
  }
}

void ConsoleUITavrikmk3::DrawTabCaptions(Orvanta::DrawingContext& context, const char* const keys[],
                                         const Rect rects[], int count, int size) {
  context.SetFont(1, size, Orvanta::Color{0, 0, 0, 1});
  for (int i = 0; i < count; ++i)
    if (rects[i].width > 0 && rects[i].height > 0) context.DrawText(Orvanta::GetLocalizedString(keys[i]), 2, rects[i]);
}

void ConsoleUITavrikmk3::DrawAreaTabs(Orvanta::DrawingContext& context) {
  Orvanta::DrawingContext::WithSavedState saved(context);
  context.ClipToRect(Rect{17, 76, 234, 23});
  if (fAreaTabs) context.DrawImage(*fAreaTabs, Point{17, 76 - 23.0f * fArea});
  DrawTabCaptions(context, kAreaKeys, kAreaCaptions, 3, 12);
}

void ConsoleUITavrikmk3::DrawPageTabs(Orvanta::DrawingContext& context) {
  const float p = PageOrigin();
  Orvanta::DrawingContext::WithSavedState saved(context);
  context.ClipToRect(Rect{15 + p, 119, 252, 17});
  if (fPageTabs) context.DrawImage(*fPageTabs, Point{15 + p, 119 - 17.0f * fPage});
  const char* keys[5] = {"CHANNELTAB", "EQTAB", "DYNAMICSTAB", "METERTAB", LastPageTabKey()};
  Rect rects[5];
  for (int i = 0; i < 5; ++i) {
    rects[i] = kPageCaptions[i];
    rects[i].x += p;
  }
  DrawTabCaptions(context, keys, rects, 5, 10);
}
