#include "mixer/console/LegacyScopeSelect.h"

#include "framework/items/LocalizedString.h"
#include "framework/ui/DrawingContext.h"
#include "framework/ui/Path.h"
#include "mixer/analysis/views/ScopeTextView.h"
#include "mixer/app/DeviceControllerClient.h"
#include "mixer/console/LCDLegacy.h"
#include "mixer/controls/views/ControlValues.h"
#include "mixer/model/device/Device.h"
#include "mixer/model/params/ParamID.h"
#include "mixer/model/values/Value.h"
#include "mixer/pages/RoundedOutlines.h"
#include "mixer/pages/UIImageNames.h"

using Orvanta::Point;
using Orvanta::Rect;

namespace {

constexpr uint32_t kHostInputName = 2;

Value* HostInputName(Device& device, uint32_t channel) {
  return device.GetValue(kHostInputProperty, channel, 0, kHostInputName);
}

}  // namespace

// ------------------------------------------------------------ one menu

InputSelectMenuLegacy::InputSelectMenuLegacy() : ConsolePopupMenu(120, 21) {
  fImage = GetUIImage(ui_image::kMenuLong);
  SetFont(1, 10, Orvanta::Color{0, 0, 0, 1});
}

InputSelectMenuLegacy::~InputSelectMenuLegacy() { DetachValues(); }

void InputSelectMenuLegacy::DetachValues() {
  for (Value** v : {&fName, &fSelection}) {
    if (*v) (*v)->RemoveListener(this);
    *v = nullptr;
  }
}

void InputSelectMenuLegacy::SetDevice(Device* device, bool isLeft) {
  DetachValues();
  fDevice = device;
  fIsLeft = isLeft;
  if (!fDevice) return;
  fSelection = fDevice->GetDeviceValue(isLeft ? kScopeLHostInID : kScopeRHostInID);
  if (!fSelection) return;
  fSelection->AddListener(this);
  fSelected = PositionIndex(CurrentPosition(*fSelection));
  UpdateNameValue();
  Invalidate();
}

void InputSelectMenuLegacy::UpdateNameValue() {
  if (fName) fName->RemoveListener(this);
  fName = nullptr;
  if (!fDevice || !fSelection) return;
  const uint32_t i = PositionIndex(CurrentPosition(*fSelection));
  if (i < fDevice->HostInputCount()) {
    fName = HostInputName(*fDevice, i);
    if (fName) fName->AddListener(this);
  }
}

void InputSelectMenuLegacy::Rebuild() {
  RemoveAllItems();
  if (fDevice) {
    const uint32_t n = fDevice->HostInputCount();
    for (uint32_t i = 0; i < n; ++i) {
      Value* name = HostInputName(*fDevice, i);
      if (!name) continue;
      const int index = AppendItem(name->GetText(), i);
      if (i == fSelected) SetCheckedItem(index);
    }
  }
  Invalidate();
}

void InputSelectMenuLegacy::MouseDown(const Point&, int, bool) {
  Rebuild();
  if (fShown && ItemCount() > 1) PopUpHere();
}

void InputSelectMenuLegacy::MenuItemSelected(Orvanta::DynamicMenu* menu, int, ULONG_PTR channel) {
  if (menu != this) return;
  fSelected = static_cast<uint32_t>(channel);
  Invalidate();
  if (fDevice && fSelected < fDevice->HostInputCount() && fListener) fListener->InputSelected(this, fSelected);
}

void InputSelectMenuLegacy::TextChanged(Value* value, const UString&) {
  if (value && value == fName) Invalidate();
}

void InputSelectMenuLegacy::PositionChanged(Value* value, float position) {
  if (!value || value != fSelection) return;
  fSelected = PositionIndex(position);
  UpdateNameValue();
  Invalidate();
}

UString InputSelectMenuLegacy::ShownName() { return fName ? fName->GetText() : UString(); }

void InputSelectMenuLegacy::Draw(Orvanta::DrawingContext& context) {
  DimWhenDisabled(context);
  if (!fShown) return;
  if (fImage) DrawMenuBackground(context, *this, *fImage);
  DrawLabel(context, ShownName(), fTextRect, 2);
}

// ------------------------------------------------------------ the panel

LegacyScopeSelect::LegacyScopeSelect(Device* device, DeviceControllerClient* controller, LCDLegacy* lcd)
    : fDevice(device), fController(controller) {
  // 1, 2.
  SetFrameSize(147, 70);
  auto label = [this](std::unique_ptr<ScopeTextView>& slot, const char* key, float x, float y) {
    slot = std::make_unique<ScopeTextView>();
    slot->SetTextAndFit(Orvanta::GetLocalizedString(key));
    AddSubView(*slot, x, y);
    slot->SetVisible(true);
  };
  label(fTitle, "ScopeChannelSelection", 15, 0);
  label(fLeftLabel, "Left", 10, 20);
  label(fRightLabel, "Right", 10, 45);
  // 3.
  auto menu = [this](std::unique_ptr<InputSelectMenuLegacy>& slot, float y) {
    slot = std::make_unique<InputSelectMenuLegacy>();
    AddSubView(*slot, 40, y);
    slot->SetFrameSize(100, 21);
    slot->fTextRect = Rect{4, 3, 100 - 13 - 4, 13};
    slot->fListener = this;
    slot->SetVisible(true);
  };
  menu(fLeft, 17);
  menu(fRight, 42);
  // 4.
  if (fController)
    if (StreamListener* listener = fController->GetStreamListener()) listener->SetSelector(this);
  // 5.
  fOutline = RoundedRectPath(Rect{0, 6, 146, 63}, 8, fTitle->GetFrame());
  // 6.
  fClient = std::make_unique<LCDClient>(lcd);
  fClient->SetTitle(Orvanta::GetLocalizedString("ScopeChannelSelection"), UString());
  fClient->SetFlyoverEntry(fLeft->GetFrame(), 37, 0, 0, 0);
  fClient->SetFlyoverEntry(fRight->GetFrame(), 38, 0, 0, 0);
  fClient->SetFlyoverEntry(GetBounds(), 0, 0, 0, 0);
}

LegacyScopeSelect::~LegacyScopeSelect() {
  if (fController)
    if (StreamListener* listener = fController->GetStreamListener()) listener->SetSelector(nullptr);
  DetachValues();
  fClient.reset();
}

void LegacyScopeSelect::DetachValues() {
  fLeft->DetachValues();
  fRight->DetachValues();
}

void LegacyScopeSelect::Rebind(Device* device) {
  fDevice = device;
  DetachValues();
  fLeft->SetDevice(device, true);
  fRight->SetDevice(device, false);
}

void LegacyScopeSelect::InputSelected(InputSelectMenuLegacy* menu, uint32_t channel) {
  StreamListener* listener = fController ? fController->GetStreamListener() : nullptr;
  if (!listener) return;
  const auto& channels = listener->ChannelList();
  if (channel >= channels.size()) return;
  if (menu == fLeft.get()) listener->SetLeftSource(channels[channel], true);
  else if (menu == fRight.get()) listener->SetRightSource(channels[channel], true);
}

bool LegacyScopeSelect::SupportsFeature(int feature) {
  return feature == Orvanta::kFeatureHover || feature == Orvanta::kFeatureNewBuffer;
}

void LegacyScopeSelect::Draw(Orvanta::DrawingContext& context) {
  context.FillRect(fTitle->GetFrame(), Orvanta::Color{0.85f, 0.85f, 0.85f, 1});
  // The panel's frame, in the grey of the setup windows' group frames.
  if (fOutline) context.StrokePath(*fOutline, Orvanta::Color{0.55f, 0.545f, 0.545f, 1}, 1);
}

void LegacyScopeSelect::MouseHover(bool left, const Point& local, int) { fClient->Hover(left, local); }
