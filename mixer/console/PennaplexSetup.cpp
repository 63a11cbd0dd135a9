#include "mixer/console/PennaplexSetup.h"

#include <cstring>

#include "framework/app/CommandRecord.h"
#include "framework/items/LocalizedString.h"
#include "framework/ui/DrawingContext.h"
#include "framework/ui/Path.h"
#include "framework/ui/Window.h"
#include "mixer/analysis/views/ScopeTextView.h"
#include "mixer/console/SetupMenus.h"
#include "mixer/console/USBHostRouting.h"
#include "mixer/console/WindowManagerClient.h"
#include "mixer/controls/views/ControlValues.h"
#include "mixer/model/device/Device.h"
#include "mixer/model/device/FirmwareVersion.h"
#include "mixer/model/params/ParamID.h"
#include "mixer/model/values/Value.h"
#include "mixer/pages/RoundedOutlines.h"
#include "mixer/pages/UIImageNames.h"

using Orvanta::Point;
using Orvanta::Rect;

namespace {

constexpr int kTBCheckBoxImage = 128;
constexpr int kStripImage = 86;
constexpr uint32_t kBufferMultiplier = 6;
constexpr uint32_t kDriverBuild = 32;
const Orvanta::Color kOutline{0.55f, 0.545f, 0.545f, 1};

ButtonImageRects CheckBoxRects() {
  ButtonImageRects rects;
  for (int i : {0, 1, 8, 9}) rects.r[i] = Rect{0, 0, 10, 10};
  for (int s = 0; s < 6; ++s) rects.r[s + 2] = Rect{s % 2 ? 10.0f : 0.0f, 0, 10, 10};
  return rects;
}

// The 32-bit pattern a Value holds in its float.
uint32_t StoredBits(Value& value) {
  const float v = value.GetValue();
  uint32_t bits = 0;
  std::memcpy(&bits, &v, sizeof bits);
  return bits;
}

UString Decimal(uint32_t n) {
  std::u16string text;
  for (char c : std::to_string(n)) text += static_cast<char16_t>(c);
  return UString(text.c_str());
}

}  // namespace

TBOutputEnableCheckBox::TBOutputEnableCheckBox()
    : GeneralButtonController(GetUIImage(kTBCheckBoxImage), 10, 10, CheckBoxRects()) {}

// ------------------------------------------------------------ the shared window

USBSetupWindow::USBSetupWindow(Orvanta::RequestHandler* next, Device* device, Orvanta::Window* window,
                               WindowManagerClient* windowManager, DeviceControllerClient* controller)
    : fDevice(device), fWindowManager(windowManager), fController(controller), fStrip(GetUIImage(kStripImage)) {
  SetNextHandler(next);
  if (window) window->GetRootView().AddSubView(*this, 0, 0);
  SetVisible(true);
  SetFrameSize(400, 300);
}

USBSetupWindow::~USBSetupWindow() {
  DetachDevice();
  RemoveFromSuperView();
}

std::unique_ptr<ScopeTextView> USBSetupWindow::Label(const char* key, float x, float y) {
  auto label = std::make_unique<ScopeTextView>();
  AddSubView(*label, x, y);
  label->SetText(key ? Orvanta::GetLocalizedString(key) : UString());
  label->FitToText();
  label->SetVisible(true);
  return label;
}

void USBSetupWindow::AddChannel(const char* labelKey, std::unique_ptr<SetupMenu> sourceMenu, int32_t initialSource,
                                float y) {
  Channel channel;
  channel.label = Label(labelKey, 30, y + 3);
  channel.source = initialSource;
  channel.sourceMenu = std::move(sourceMenu);
  channel.sourceMenu->SetFrameSize(120, 21);
  channel.sourceMenu->fItemListener = this;
  channel.sourceMenu->SetCurrentCode(initialSource);
  AddSubView(*channel.sourceMenu, 110, y);
  channel.sourceMenu->SetVisible(true);
  channel.tapMenu = std::make_unique<USBPrePostEffectsRoutingMenu>();
  channel.tapMenu->SetFrameSize(120, 21);
  channel.tapMenu->fItemListener = this;
  channel.tapMenu->SetCurrentCode(channel.tap);
  AddSubView(*channel.tapMenu, 250, y);
  channel.tapMenu->SetVisible(true);
  fChannels.push_back(std::move(channel));
}

void USBSetupWindow::BuildCommon(float bufferLabelY, float bufferMenuY) {
  const char* captions[3] = {"Firmware:", "Serial:", "Driver:"};
  for (int i = 0; i < 3; ++i) {
    fCaptions[i] = Label(captions[i], 20, 210.0f + 15 * i);
    fValueLabels[i] = Label(nullptr, 100, 210.0f + 15 * i);
  }
  fBufferLabel = Label("HostBufferMultiplier", 255, bufferLabelY);
  fBufferMenu = std::make_unique<HostBufferMultiplierMenu>();
  fBufferMenu->SetFrameSize(120, 21);
  fBufferMenu->fItemListener = this;
  fBufferMenu->SetCurrentCode(1);
  AddSubView(*fBufferMenu, 250, bufferMenuY);
  fBufferMenu->SetVisible(true);
}

void USBSetupWindow::Listen(Value*& slot, Value* value) {
  if (slot) slot->RemoveListener(this);
  slot = value;
  if (slot) slot->AddListener(this);
}

void USBSetupWindow::ShowDecoded(Channel& channel) {
  if (!channel.value) return;
  Decode(static_cast<int32_t>(PositionIndex(CurrentPosition(*channel.value))), &channel.source, &channel.tap);
  channel.sourceMenu->SetCurrentCode(channel.source);
  channel.tapMenu->SetVisible(!IsMixSource(channel.source));
  channel.tapMenu->SetCurrentCode(channel.tap);
}

void USBSetupWindow::AttachDevice() {
  DetachDevice();
  if (!fDevice) return;
  for (size_t n = 0; n < fChannels.size(); ++n) {
    Channel& channel = fChannels[n];
    Listen(channel.value, fDevice->GetValue(kHostInputProperty, static_cast<uint32_t>(n), kHostInput, kHostInputAssign));
    ShowDecoded(channel);
  }
  FirmwareVersion version;
  fValueLabels[0]->SetText(fDevice->GetFirmwareVersion(version) ? version.ToString() : UString());
  fValueLabels[0]->FitToText();
  fValueLabels[1]->SetText(fDevice->GetSerialText());
  fValueLabels[1]->FitToText();
  UString driver;
  if (Value* v = fDevice->GetDeviceValue(kDriverVersion)) driver = Device::VersionToString(StoredBits(*v)) + UString(u"   ");
  if (Value* v = fDevice->GetDeviceValue(kDriverBuild)) driver += Decimal(StoredBits(*v));
  fValueLabels[2]->SetText(driver);
  fValueLabels[2]->FitToText();
  Listen(fBufferValue, fDevice->GetDeviceValue(kBufferMultiplier));
  if (fBufferValue) fBufferMenu->SetCurrentCode(static_cast<int32_t>(PositionIndex(CurrentPosition(*fBufferValue))));
  fBufferLabel->SetVisible(fBufferValue != nullptr);
  fBufferMenu->SetVisible(fBufferValue != nullptr);
  AttachMore();
  Invalidate();
}

void USBSetupWindow::DetachDevice() {
  for (Channel& channel : fChannels) Listen(channel.value, nullptr);
  Listen(fBufferValue, nullptr);
  DetachMore();
  Invalidate();
}

bool USBSetupWindow::CanHandle(const Orvanta::CommandRecord& command) {
  return command.menuID == 2 && command.item == 2;
}

bool USBSetupWindow::HandleCommand(const Orvanta::CommandRecord& command) {
  if (!CanHandle(command)) return false;
  if (fWindowManager) fWindowManager->WindowClosedNotification(this);
  return true;
}

void USBSetupWindow::PositionChanged(Value* value, float position) {
  if (!value) return;
  for (Channel& channel : fChannels)
    if (channel.value == value) {
      ShowDecoded(channel);
      return;
    }
  if (value == fBufferValue) {
    fBufferMenu->SetCurrentCode(static_cast<int32_t>(PositionIndex(position)));
    return;
  }
  PositionChangedMore(value, position);
}

void USBSetupWindow::WriteChoice(Value* value, int32_t code) {
  if (!value) return;
  value->SetFromControl(static_cast<float>(code), 0, nullptr);
  value->CommitEdit();
}

void USBSetupWindow::WriteRouting(Channel& channel) {
  if (!channel.value) return;
  channel.value->SetFromControl(static_cast<float>(Encode(channel.source, channel.tap)), 0, AsSender(this));
  channel.value->CommitEdit();
}

void USBSetupWindow::MenuItemSelected(Orvanta::DynamicMenu* menu, int, ULONG_PTR userData) {
  const int32_t code = static_cast<int32_t>(static_cast<uint32_t>(userData));
  for (Channel& channel : fChannels) {
    if (menu == static_cast<Orvanta::DynamicMenu*>(channel.sourceMenu.get())) {
      channel.source = code;
      channel.tapMenu->SetVisible(!IsMixSource(code));
      const bool allowed = PreEffectsAllowed(code);
      channel.tapMenu->SetPreEffectsHidden(!allowed);
      // The tap follows the menu: what is written is what the menus show.
      if (!allowed && channel.tap == usb_routing::kPreEffects) channel.tap = usb_routing::kPostEQ;
      channel.tapMenu->SetCurrentCode(channel.tap);
      WriteRouting(channel);
      return;
    }
    if (menu == static_cast<Orvanta::DynamicMenu*>(channel.tapMenu.get())) {
      channel.tap = code;
      WriteRouting(channel);
      return;
    }
  }
  if (menu == static_cast<Orvanta::DynamicMenu*>(fBufferMenu.get())) {
    WriteChoice(fBufferValue, code);
    return;
  }
  MenuItemSelectedMore(menu, code);
}

void USBSetupWindow::Draw(Orvanta::DrawingContext& context) {
  context.FillRect(GetBounds(), Orvanta::Color{0.85f, 0.85f, 0.85f, 1});
  if (fStrip) context.DrawImage(*fStrip, Point{16, 273});
  if (fRoutingOutline) context.StrokePath(*fRoutingOutline, kOutline, 1);
  if (fBufferValue && fBufferOutline) context.StrokePath(*fBufferOutline, kOutline, 1);
  DrawMore(context);
}

// ------------------------------------------------------------ the first model

PennaplexISetup::PennaplexISetup(Orvanta::RequestHandler* next, Device* device, Orvanta::Window* window,
                                 WindowManagerClient* windowManager, DeviceControllerClient* controller)
    : USBSetupWindow(next, device, window, windowManager, controller) {
  fTitle = Label("USBRoutingToHost", 35, 20);
  const char* labels[4] = {"USBInput1", "USBInput2", "USBInput3", "USBInput4"};
  for (int n = 0; n < 4; ++n)
    AddChannel(labels[n], std::make_unique<USBRoutingMenuPXI>(), 2 + n, 57.0f + 30 * n);
  for (int side = 0; side < 2; ++side) {
    fScopeSets[side].fClient = this;
    for (int n = 0; n < 4; ++n) {
      fScopeBoxes[side][n] = std::make_unique<TBOutputEnableCheckBox>();
      AddSubView(*fScopeBoxes[side][n], side ? 85.0f : 70.0f, 61.0f + 30 * n);
      fScopeBoxes[side][n]->SetVisible(true);
      fScopeSets[side].Add(fScopeBoxes[side][n].get());
    }
  }
  fScopeLabel = Label("Scope", 60, 40);
  fScopeLabel->SetAlignment(2);
  fScopeLabel->SetFrame(Rect{60, 40, 45, 15});
  fScopeLabel->ComputeTextOrigin();
  BuildCommon(205, 225);
  fRoutingOutline = RoundedRectPath(Rect{18, 26, 364, 155}, 8, fTitle->GetFrame());
  fBufferOutline = RoundedRectPath(Rect{238, 211, 144, 48}, 8, fBufferLabel->GetFrame());
}

PennaplexISetup::~PennaplexISetup() { DetachDevice(); }

int32_t PennaplexISetup::Encode(int32_t source, int32_t tap) { return usb_routing::EncodeHostRoutingPXI(source, tap); }
void PennaplexISetup::Decode(int32_t code, int32_t* source, int32_t* tap) {
  usb_routing::DecodeHostRoutingPXI(code, source, tap);
}
bool PennaplexISetup::IsMixSource(int32_t source) { return usb_routing::IsMixSourcePXI(source); }
bool PennaplexISetup::PreEffectsAllowed(int32_t source) { return usb_routing::SetPreEffectsAllowedPXI(source); }

TBOutputEnableCheckBox* PennaplexISetup::ScopeCheckBoxForValue(bool right, float position) {
  for (int n = 0; n < 4; ++n)
    if (position == static_cast<float>(n)) return fScopeBoxes[right ? 1 : 0][n].get();
  return nullptr;
}

void PennaplexISetup::AttachMore() {
  Listen(fScopeValues[0], fDevice->GetDeviceValue(kScopeLHostInID));
  Listen(fScopeValues[1], fDevice->GetDeviceValue(kScopeRHostInID));
  for (int side = 0; side < 2; ++side)
    if (fScopeValues[side])
      if (TBOutputEnableCheckBox* box = ScopeCheckBoxForValue(side == 1, CurrentPosition(*fScopeValues[side])))
        fScopeSets[side].Select(box);
}

void PennaplexISetup::DetachMore() {
  Listen(fScopeValues[0], nullptr);
  Listen(fScopeValues[1], nullptr);
}

bool PennaplexISetup::PositionChangedMore(Value* value, float) {
  for (int side = 0; side < 2; ++side)
    if (value == fScopeValues[side]) {
      if (TBOutputEnableCheckBox* box = ScopeCheckBoxForValue(side == 1, CurrentPosition(*value)))
        fScopeSets[side].Select(box);
      return true;
    }
  return false;
}

bool PennaplexISetup::SelectionChanged(RadioSet* set, ButtonView* button, int32_t, int) {
  for (int side = 0; side < 2; ++side) {
    if (set != &fScopeSets[side]) continue;
    for (int n = 0; n < 4; ++n)
      if (button == fScopeBoxes[side][n].get()) WriteChoice(fScopeValues[side], n);
  }
  return true;
}

// ------------------------------------------------------------ the second model

PennaplexIISetup::PennaplexIISetup(Orvanta::RequestHandler* next, Device* device, Orvanta::Window* window,
                                   WindowManagerClient* windowManager, DeviceControllerClient* controller)
    : USBSetupWindow(next, device, window, windowManager, controller) {
  fTitle = Label("Scope / Return Channel Selection", 35, 20);
  AddChannel("Return 1", std::make_unique<USBRoutingMenuPXII>(), 8, 47);
  AddChannel("Return 2", std::make_unique<USBRoutingMenuPXII>(), 9, 77);
  BuildCommon(130, 155);
  fRateLabel = Label("Sample Rate", 35, 130);
  fRateMenu = std::make_unique<SampleRateMenu>();
  fRateMenu->SetFrameSize(120, 21);
  fRateMenu->fItemListener = this;
  fRateMenu->SetCurrentCode(48000);
  AddSubView(*fRateMenu, 30, 155);
  fRateMenu->SetVisible(true);
  fRoutingOutline = RoundedRectPath(Rect{18, 26, 364, 85}, 8, fTitle->GetFrame());
  fBufferOutline = RoundedRectPath(Rect{238, 136, 144, 53}, 8, fBufferLabel->GetFrame());
  fRateOutline = RoundedRectPath(Rect{18, 136, 144, 53}, 8, fRateLabel->GetFrame());
}

PennaplexIISetup::~PennaplexIISetup() { DetachDevice(); }

int32_t PennaplexIISetup::Encode(int32_t source, int32_t tap) { return usb_routing::EncodeHostRoutingPXII(source, tap); }
void PennaplexIISetup::Decode(int32_t code, int32_t* source, int32_t* tap) {
  usb_routing::DecodeHostRoutingPXII(code, source, tap);
}
bool PennaplexIISetup::IsMixSource(int32_t source) { return usb_routing::IsMixSourcePXII(source); }
bool PennaplexIISetup::PreEffectsAllowed(int32_t source) { return usb_routing::SetPreEffectsAllowedPXII(source); }

void PennaplexIISetup::AttachMore() {
  Listen(fRateValue, fDevice->GetDeviceValue(kSampleRate));
  if (fRateValue) fRateMenu->SetCurrentCode(static_cast<int32_t>(PositionIndex(CurrentPosition(*fRateValue))));
  fRateLabel->SetVisible(fRateValue != nullptr);
  fRateMenu->SetVisible(fRateValue != nullptr);
}

void PennaplexIISetup::DetachMore() { Listen(fRateValue, nullptr); }

bool PennaplexIISetup::PositionChangedMore(Value* value, float position) {
  if (value != fRateValue) return false;
  // A rate change from the interface shows in the menu at once.
  fRateMenu->SetCurrentCode(static_cast<int32_t>(PositionIndex(position)));
  return true;
}

bool PennaplexIISetup::MenuItemSelectedMore(Orvanta::DynamicMenu* menu, int32_t code) {
  if (menu != static_cast<Orvanta::DynamicMenu*>(fRateMenu.get())) return false;
  WriteChoice(fRateValue, code);
  return true;
}

void PennaplexIISetup::DrawMore(Orvanta::DrawingContext& context) {
  if (fRateValue && fRateOutline) context.StrokePath(*fRateOutline, kOutline, 1);
}
