#include "mixer/controls/views/PopupMenus.h"

#include <algorithm>
#include <cmath>

#include "framework/items/LocalizedString.h"
#include "framework/ui/DrawingContext.h"
#include "framework/ui/PngImage.h"
#include "mixer/Source/Device/ChannelStripMap.h"
#include "mixer/model/device/Device.h"
#include "mixer/model/params/ParamID.h"
#include "mixer/model/values/Value.h"
#include "mixer/pages/UIImageNames.h"
#include "platform/ui/menus.h"

using Orvanta::DrawingContext;
using Orvanta::Point;
using Orvanta::Rect;

namespace {

constexpr int kMenuTriangle = 78;

int Truncated(float v) { return static_cast<int>(v); }

UString Localized(const char* key) { return Orvanta::GetLocalizedString(key); }

}  // namespace

// ---------------------------------------------------------------------------
// ConsolePopupMenu

ConsolePopupMenu::ConsolePopupMenu(float width, float height) {
  SetFrameSize(width, height);
  SetCheckMarksDisabled(false);
}

bool ConsolePopupMenu::SupportsFeature(int feature) { return feature == Orvanta::kFeatureMouseDown; }

int ConsolePopupMenu::ItemCount() const { return GetHandle().GetItemCount(); }

void ConsolePopupMenu::GreyItem(int index) {
  if (index >= 1) EnableMenuItem(GetHandle().GetNativeMenu(), static_cast<UINT>(index - 1), MF_BYPOSITION | MF_GRAYED);
}

bool ConsolePopupMenu::IsItemGreyed(int index) const {
  if (index < 1) return false;
  UINT state = GetMenuState(GetHandle().GetNativeMenu(), static_cast<UINT>(index - 1), MF_BYPOSITION);
  return state != static_cast<UINT>(-1) && (state & MF_GRAYED) != 0;
}

void ConsolePopupMenu::PopUpHere() {
  Point at = ConvertToScreen(Point{0, 0});
  PopUp(static_cast<float>(Truncated(at.x)), static_cast<float>(Truncated(at.y)));
}

void ConsolePopupMenu::PopUpWhenTwoItems() {
  if (fActive && ItemCount() >= 2) PopUpHere();
}

void ConsolePopupMenu::DimWhenDisabled(DrawingContext& context) {
  if (!IsEnabled() && context.GetAlpha() != 0.6f) context.SetAlpha(0.6f);
  context.SetFont(1, fFontSize, fTextColour);
}

void ConsolePopupMenu::DrawLabel(DrawingContext& context, const UString& text, const Rect& rect, int alignment) {
  context.SetFont(1, fFontSize, fTextColour);
  if (rect.width > 0 && rect.height > 0) context.DrawText(text, alignment, rect);
}

// ---------------------------------------------------------------------------
// SimpleMenu

SimpleMenu::SimpleMenu() : ConsolePopupMenu(82, 21) { fImage = GetUIImage(ui_image::kMenuLong); }

void SimpleMenu::SetMenuItemList(const std::vector<MenuItemRecord>& items) { fItems = items; }

void SimpleMenu::SetSelectionByName(const UString& name) {
  if (auto found = FindItemByName(name)) {
    fSelectedTag = found->fTag;
    Invalidate();
  }
}

void SimpleMenu::SelectFirstItem(int) {
  fSelectedTag = fItems.empty() ? -1 : fItems.front().fTag;
  Invalidate();
}

bool SimpleMenu::GetSelectedItem(MenuItemRecord& out) const {
  if (fSelectedTag == -1) return false;
  auto found = FindItemByTag(fSelectedTag);
  if (!found) return false;
  out = *found;
  return true;
}

std::optional<MenuItemRecord> SimpleMenu::FindItem(const UString& key) const {
  for (const MenuItemRecord& r : fItems)
    if (r.fKey == key) return r;
  return std::nullopt;
}

std::optional<MenuItemRecord> SimpleMenu::FindItemByName(const UString& text) const {
  for (const MenuItemRecord& r : fItems)
    if (r.fText == text) return r;
  return std::nullopt;
}

std::optional<MenuItemRecord> SimpleMenu::FindItemByTag(int32_t tag) const {
  for (const MenuItemRecord& r : fItems)
    if (r.fTag == tag) return r;
  return std::nullopt;
}

std::optional<MenuItemRecord> SimpleMenu::FindMatchingItem(const MenuItemRecord& record) const {
  for (const MenuItemRecord& r : fItems)
    if (r == record) return r;
  return std::nullopt;
}

void SimpleMenu::RebuildMenu() {
  RemoveAllItems();
  for (const MenuItemRecord& r : fItems) {
    switch (r.fKind) {
      case MenuItemRecord::kSelectable:
      case MenuItemRecord::kCommand:
      case MenuItemRecord::kDisabled: {
        int index = AppendItem(r.fText, static_cast<ULONG_PTR>(static_cast<uint32_t>(r.fTag)));
        if (r.fTag == fSelectedTag) SetCheckedItem(index);
        if (r.fKind == MenuItemRecord::kDisabled) GreyItem(index);
        break;
      }
      case MenuItemRecord::kSeparator:
        AppendSeparator();
        break;
      default:
        break;
    }
  }
}

void SimpleMenu::MouseDown(const Point&, int, bool) {
  RebuildMenu();
  PopUpWhenTwoItems();
}

void SimpleMenu::MenuItemSelected(Orvanta::DynamicMenu*, int, ULONG_PTR tag) {
  auto found = FindItemByTag(static_cast<int32_t>(static_cast<uint32_t>(tag)));
  if (!found) return;
  if (found->fKind == MenuItemRecord::kSelectable) {
    fSelectedTag = found->fTag;
    Invalidate();
  }
  if (fClient) fClient->ItemChosen(this, *found);
}

void SimpleMenu::Draw(DrawingContext& context) {
  DimWhenDisabled(context);
  MenuItemRecord selected;
  UString text = GetSelectedItem(selected) ? selected.fText : UString();
  const float w = GetFrameSize().width;
  if (fImage) {
    // The field's left 5 pixels, its right 15, the middle repeated in
    // pieces of at most 60 pixels.
    const float imageWidth = 82;
    {
      DrawingContext::WithSavedState s(context);
      context.ClipToRect(Rect{0, 0, std::min(5.0f, w), 21});
      context.DrawImage(*fImage, Point{0, 0});
    }
    for (float x = 5; x < w - 15; x += 60) {
      DrawingContext::WithSavedState s(context);
      context.ClipToRect(Rect{x, 0, std::min(60.0f, w - 15 - x), 21});
      context.DrawImage(*fImage, Point{x - 5, 0});
    }
    DrawingContext::WithSavedState s(context);
    context.ClipToRect(Rect{w - 15, 0, 15, 21});
    context.DrawImage(*fImage, Point{w - imageWidth, 0});
  }
  const Rect textRect{4, 3, w - 18 - 4, 13};
  if (textRect.width <= 0 || textRect.height <= 0) return;
  const float alpha = context.GetAlpha();
  const struct {
    Rect clip;
    float alpha;
  } passes[] = {{textRect, alpha}, {Rect{w - 18, 3, 1, 13}, 0.5f}, {Rect{w - 17, 3, 1, 13}, 0.25f}};
  for (const auto& pass : passes) {
    DrawingContext::WithSavedState s(context);
    context.ClipToRect(pass.clip);
    context.SetAlpha(pass.alpha);
    context.SetFont(1, fFontSize, fTextColour);
    context.DrawText(text, 2, textRect);
  }
}

// ---------------------------------------------------------------------------
// MixSelectMenu

MixSelectMenu::MixSelectMenu(Device* device) : ConsolePopupMenu(16, 21), fDevice(device) {
  fImage = GetUIImage(kMenuTriangle);
}

void MixSelectMenu::RebuildMenu() {
  RemoveAllItems();
  if (!fDevice) return;
  const uint32_t n = fDevice->MixCount();
  Value* active = fDevice->GetDeviceValue(kActiveBus);
  const int current = active ? Truncated(active->GetPositionFromHardware()) : 0;
  for (uint32_t i = 0; i < n; ++i) {
    const uint32_t mix = fDevice->BusToMix(i);
    Value* name = fDevice->GetBusValue(mix, 0, kBusName);
    if (!name) continue;
    UString text = name->GetText();
    Value* assign = fDevice->GetBusValue(mix, 0, kBusAssign);
    Value* output = fDevice->GetBusValue(mix, 0, kBusOutputName);
    if (assign && Truncated(assign->GetPositionFromHardware()) != 255 && output)
      text = text + UString(u" - ") + output->GetText();
    int index = AppendItem(text, mix);
    if (static_cast<int>(mix) == current) SetCheckedItem(index);
  }
}

void MixSelectMenu::MouseDown(const Point&, int, bool) {
  RebuildMenu();
  PopUpWhenTwoItems();
}

void MixSelectMenu::MenuItemSelected(Orvanta::DynamicMenu* menu, int, ULONG_PTR tag) {
  if (menu != this || !fDevice) return;
  if (tag >= fDevice->MixCount()) return;
  if (Value* active = fDevice->GetDeviceValue(kActiveBus)) {
    active->SetFromControl(static_cast<float>(tag), 0, nullptr);
    active->CommitEdit();
  }
  if (fOwner) fOwner->ShowArea(1);
  Invalidate();
}

void MixSelectMenu::Draw(DrawingContext& context) {
  DimWhenDisabled(context);
  if (fActive && fTriangle && fImage) context.DrawImage(*fImage, Point{0, 7});
}

// ---------------------------------------------------------------------------
// The USB family's menus

namespace {

UString OutputStripNameOfChannel(Device* device, uint32_t channel) {
  UString name;
  ChannelStripMap::OutputStripName(device, device->OutputStripOfChannel(channel), 2, 0, name);
  return name;
}

bool IsSeparatorSource(const OutputSourceMenuItem& source) { return source.fText == UString(u"__SEPARATOR__"); }

}  // namespace

void MixSelectMenuOneToMany::RebuildMenu() {
  RemoveAllItems();
  if (!fDevice) return;
  std::vector<OutputSourceMenuItem> sources;
  fDevice->GetMixSelectMenuItems(sources);
  const uint32_t n = fDevice->MixCount();
  Value* active = fDevice->GetDeviceValue(kActiveBus);
  const int current = active ? Truncated(active->GetPositionFromHardware()) : 0;
  for (uint32_t i = 0; i < n; ++i) {
    const uint32_t mix = fDevice->BusToMix(i);
    Value* name = fDevice->GetBusValue(mix, 0, kBusName);
    if (!name) continue;
    UString text = name->GetText();
    bool first = true;
    for (const OutputSourceMenuItem& source : sources) {
      if (source.fGroup != 1 || source.fPosition != static_cast<int32_t>(mix) || IsSeparatorSource(source)) continue;
      for (uint32_t channel : source.fOutputs) {
        text += UString(first ? u" - " : u", ");
        text += OutputStripNameOfChannel(fDevice, channel);
        first = false;
      }
    }
    int index = AppendItem(text, mix);
    if (static_cast<int>(mix) == current) SetCheckedItem(index);
  }
}

void MixAssignMenuOneToMany::SetOutput(uint32_t output) {
  Unbind();
  fOutput = output;
  fValue = fDevice ? fDevice->GetOutputValue(output, 0, kOutputBusAssign) : nullptr;
  if (fValue) fValue->AddListener(this);
  Invalidate();
}

void MixAssignMenuOneToMany::RebuildMenu() {
  RemoveAllItems();
  if (!fDevice) return;
  std::vector<OutputSourceMenuItem> sources;
  fDevice->GetMixAssignMenuItems(sources, fDevice->DeviceType());
  for (const OutputSourceMenuItem& source : sources) {
    if (IsSeparatorSource(source)) {
      AppendSeparator();
      continue;
    }
    UString text = source.fText;
    bool marked = false;
    bool first = true;
    for (uint32_t channel : source.fOutputs) {
      if (source.fFlag) {
        text += UString(first ? u" - " : u", ");
        text += OutputStripNameOfChannel(fDevice, channel);
        first = false;
      }
      if (channel == fOutput) marked = true;
    }
    int index = AppendItem(text, static_cast<ULONG_PTR>(static_cast<uint32_t>(source.fSource)));
    if (marked) SetCheckedItem(index);
  }
}

void MixAssignMenuOneToMany::MenuItemSelected(Orvanta::DynamicMenu* menu, int, ULONG_PTR tag) {
  if (menu != this || !fDevice) return;
  if (Value* assign = fDevice->GetOutputValue(fOutput, 0, kOutputBusAssign)) {
    assign->SetFromControl(static_cast<float>(tag), 0, nullptr);
    assign->CommitEdit();
  }
  Invalidate();
}

UString MixAssignMenuOneToMany::SourceLabel() {
  UString label;
  if (!fDevice) return label;
  std::vector<OutputSourceMenuItem> sources;
  fDevice->GetMixAssignMenuItems(sources, fDevice->DeviceType());
  for (const OutputSourceMenuItem& source : sources)
    if (std::find(source.fOutputs.begin(), source.fOutputs.end(), fOutput) != source.fOutputs.end())
      label = source.fText;
  return label;
}

void MixAssignMenuOneToMany::Draw(DrawingContext& context) {
  DimWhenDisabled(context);
  if (!fActive) return;
  if (fImage) context.DrawImage(*fImage, Point{0, 0});
  DrawLabel(context, SourceLabel(), Rect{4, 3, 65, 13}, 2);
}

// ---------------------------------------------------------------------------
// MixAssignMenu

MixAssignMenu::MixAssignMenu(Device* device) : ConsolePopupMenu(82, 21), fDevice(device) {
  fImage = GetUIImage(ui_image::kMenuLong);
}

MixAssignMenu::~MixAssignMenu() { Unbind(); }

void MixAssignMenu::SetMix(uint32_t mix) {
  Unbind();
  fMix = mix;
  fValue = fDevice ? fDevice->GetBusValue(mix, 0, kBusAssign) : nullptr;
  if (fValue) fValue->AddListener(this);
  Invalidate();
}

void MixAssignMenu::Unbind() {
  if (fValue) fValue->RemoveListener(this);
  fValue = nullptr;
}

void MixAssignMenu::PositionChanged(Value*, float) { Invalidate(); }

void MixAssignMenu::RebuildMenu() {
  RemoveAllItems();
  if (!fDevice) return;
  const uint32_t strips = fDevice->OutputStripCount();
  const uint32_t mixes = fDevice->MixCount();
  Value* bound = fDevice->GetBusValue(fMix, 0, kBusAssign);
  const int current = bound ? Truncated(bound->GetPositionFromHardware()) : 255;
  int none = AppendItem(Localized("None"), 255);
  if (current == 255) SetCheckedItem(none);
  AppendSeparator();
  for (uint32_t s = 0; s < strips; ++s) {
    Value* name = fDevice->GetOutputStripValue(s, 0, kOutputName, 0);
    Value* assignID = fDevice->GetOutputStripValue(s, 0, kOutputAssignID, 0);
    if (!name || !assignID) continue;
    UString text = name->GetText();
    const int id = Truncated(assignID->GetPositionFromHardware());
    bool marked = false;
    for (uint32_t m = 0; m < mixes; ++m) {
      Value* assign = fDevice->GetBusValue(m, 0, kBusAssign);
      if (!assign || Truncated(assign->GetPositionFromHardware()) != id) continue;
      if (m == fMix) marked = true;
      if (Value* mixName = fDevice->GetBusValue(m, 0, kBusName)) {
        text = text + UString(u" - ") + mixName->GetText();
        break;
      }
    }
    int index = AppendItem(text, static_cast<ULONG_PTR>(static_cast<uint32_t>(id)));
    if (marked) SetCheckedItem(index);
  }
}

void MixAssignMenu::MouseDown(const Point&, int, bool) {
  RebuildMenu();
  PopUpWhenTwoItems();
}

void MixAssignMenu::MenuItemSelected(Orvanta::DynamicMenu* menu, int, ULONG_PTR tag) {
  if (menu != this || !fDevice) return;
  if (Value* assign = fDevice->GetBusValue(fMix, 0, kBusAssign)) {
    assign->SetFromControl(static_cast<float>(tag), 0, nullptr);
    assign->CommitEdit();
  }
  Invalidate();
}

UString MixAssignMenu::Label() {
  UString label = Localized("None");
  if (!fDevice) return label;
  Value* assign = fDevice->GetBusValue(fMix, 0, kBusAssign);
  Value* output = fDevice->GetBusValue(fMix, 0, kBusOutputName);
  if (assign && Truncated(assign->GetPositionFromHardware()) != 255 && output) label = output->GetText();
  return label;
}

void MixAssignMenu::Draw(DrawingContext& context) {
  DimWhenDisabled(context);
  if (!fActive) return;
  if (fImage) context.DrawImage(*fImage, Point{0, 0});
  DrawLabel(context, Label(), Rect{4, 3, 65, 13}, 2);
}

// ---------------------------------------------------------------------------
// MonitorMenu

MonitorMenu::MonitorMenu() : ConsolePopupMenu(59, 21) {
  fImage = GetUIImage(ui_image::kMenuShort);
  fLayouts = {{UString(u"MainOuts"), true, 1, 1}, {UString(u"Stereo"), true, 2, 1}, {UString(u"Quad"), true, 3, 1},
              {UString(u"5.1"), false, 4, 1},     {UString(u"7.1"), false, 6, 1},    {UString(u"Line"), true, 7, 1},
              {UString(u"Phones"), true, 8, 1}};
}

MonitorMenu::~MonitorMenu() { DetachDevice(); }

void MonitorMenu::AttachDevice(Device* device) {
  DetachDevice();
  fDevice = device;
  if (!fDevice) return;
  const uint32_t outputs = fDevice->OutputChannelCount();
  // The menu has 16 pair slots: a larger device binds nothing, and the pair
  // count never exceeds the slots, so a later choice stays inside them.
  RemoveAllItems();
  fCurrent = 0;
  std::fill(std::begin(fFlags), std::end(fFlags), 0);
  fInert = outputs > 33;
  if (fInert) {
    fPairs = 0;
    Invalidate();
    return;
  }
  fPairs = std::min(outputs / 2, kPairSlots);
  for (uint32_t i = 0; i < fPairs; ++i) {
    fValues[i] = fDevice->GetOutputValue(2 * i, 13, kMasterFaderEnable);
    if (fValues[i]) {
      fValues[i]->AddListener(this);
      fFlags[i] = fValues[i]->GetPositionFromHardware() != 0;
    }
  }
  Recompute();
  RebuildMenu();
  Invalidate();
}

void MonitorMenu::DetachDevice() {
  for (Value*& slot : fValues) {
    if (slot) slot->RemoveListener(this);
    slot = nullptr;
  }
}

int32_t MonitorMenu::EntryState(Layout& entry) {
  if (!fDevice) return 1;
  int32_t state = 3;
  if (!fDevice->HasMonitorConfiguration(entry.fCode)) {
    state = 0;
  } else {
    for (uint32_t i = 0; i < fPairs; ++i) {
      const uint32_t strip = fDevice->OutputStripOfChannel(2 * i);
      const bool included = fDevice->IsMonitorConfigurationOutput(entry.fCode, 2 * i);
      if (included && strip == Device::kNone) {
        state = 1;
        break;
      }
      if (included != (fFlags[i] != 0) && strip != Device::kNone) {
        state = 2;
        break;
      }
    }
  }
  entry.fState = state;
  return state;
}

void MonitorMenu::Recompute() {
  fCurrent = 0;
  for (Layout& entry : fLayouts)
    if (EntryState(entry) == 3) fCurrent = entry.fCode;
}

void MonitorMenu::RebuildMenu() {
  RemoveAllItems();
  for (const Layout& entry : fLayouts) {
    if (entry.fState == 0) continue;
    int index = AppendItem(entry.fKey ? Orvanta::GetLocalizedString(entry.fText) : entry.fText,
                           static_cast<ULONG_PTR>(entry.fCode));
    if (entry.fState == 1) GreyItem(index);
    if (entry.fState == 3 && entry.fCode == fCurrent) SetCheckedItem(index);
  }
}

void MonitorMenu::PositionChanged(Value* value, float) {
  if (!fDevice || fInert) return;
  if (std::find(std::begin(fValues), std::end(fValues), value) == std::end(fValues) || !value) return;
  for (uint32_t i = 0; i < fPairs; ++i)
    if (fValues[i]) fFlags[i] = fValues[i]->GetPositionFromHardware() != 0;
  Recompute();
  RebuildMenu();
  Invalidate();
}

void MonitorMenu::MenuItemSelected(Orvanta::DynamicMenu* menu, int, ULONG_PTR tag) {
  if (!fDevice || fInert) return;
  if (menu == this) {
    if (tag < 1 || tag > 8) {
      fCurrent = 0;
      Invalidate();
      return;
    }
    fCurrent = static_cast<int32_t>(tag);
    for (uint32_t i = 0; i < fPairs; ++i) {
      if (!fValues[i]) continue;
      const bool on = fDevice->IsMonitorConfigurationOutput(static_cast<int>(tag), 2 * i);
      fValues[i]->SetFromControl(on ? 1.0f : 0.0f, 0, static_cast<UIControl*>(this));
      fValues[i]->CommitEdit();
      fFlags[i] = on;
    }
  }
  Recompute();
  RebuildMenu();
  Invalidate();
}

void MonitorMenu::MouseDown(const Point&, int, bool) { PopUpWhenTwoItems(); }

UString MonitorMenu::Label() const {
  for (const Layout& entry : fLayouts)
    if (entry.fState == 3 && entry.fCode == fCurrent)
      return entry.fKey ? Orvanta::GetLocalizedString(entry.fText) : entry.fText;
  return Localized("Custom");
}

void MonitorMenu::Draw(DrawingContext& context) {
  DimWhenDisabled(context);
  if (fImage) context.DrawImage(*fImage, Point{0, 0});
  DrawLabel(context, Label(), Rect{4, 3, 40, 13}, 2);
}

// ---------------------------------------------------------------------------
// ConfigListMenu

ConfigListMenu::ConfigListMenu() : ConsolePopupMenu(311, 21) {
  fFontSize = 12;
  fTextColour = Orvanta::Color{1, 1, 1, 1};
}

size_t ConfigListMenu::SetConfigurations(const std::vector<ConfigurationEntry>& list) {
  RemoveAllItems();
  fEntries.clear();
  fSelected = -1;
  for (size_t i = 0; i < list.size(); ++i) {
    if (list[i].IsSeparator()) {
      AppendSeparator();
      continue;
    }
    fEntries[static_cast<int32_t>(i)] = list[i];
    AppendItem(list[i].fName, static_cast<ULONG_PTR>(i));
  }
  Invalidate();
  return list.size();
}

void ConfigListMenu::SelectConfiguration(const ConfigurationEntry& entry) {
  for (const auto& [key, e] : fEntries) {
    if (e != entry) continue;
    fSelected = key;
    SetCheckedItem(FindItemByUserData(static_cast<ULONG_PTR>(key)));
  }
  Invalidate();
}

Orvanta::UniqueID ConfigListMenu::Step(int direction) {
  for (int distance : {1, 2}) {
    auto found = fEntries.find(fSelected + direction * distance);
    if (found == fEntries.end()) continue;
    fSelected = found->first;
    Invalidate();
    return found->second.fID;
  }
  return Orvanta::UniqueID();
}

Orvanta::UniqueID ConfigListMenu::SelectNext() { return Step(1); }
Orvanta::UniqueID ConfigListMenu::SelectPrevious() { return Step(-1); }

void ConfigListMenu::MenuItemSelected(Orvanta::DynamicMenu*, int, ULONG_PTR tag) {
  auto found = fEntries.find(static_cast<int32_t>(tag));
  if (found != fEntries.end()) {
    fSelected = found->first;
    if (fListener) fListener->ConfigurationChosen(this, found->second.fID);
  }
  Invalidate();
}

void ConfigListMenu::MouseDown(const Point&, int, bool) { PopUpHere(); }

UString ConfigListMenu::Label() const {
  if (fEntries.empty()) return Localized("NoConfigurationsFound");
  if (fSelected == -1) return Localized("SelectAConfiguration");
  auto found = fEntries.find(fSelected);
  return found == fEntries.end() ? UString() : found->second.fName;
}

void ConfigListMenu::Draw(DrawingContext& context) { DrawLabel(context, Label(), Rect{3, 0, 280, 21}, 1); }

// ---------------------------------------------------------------------------
// HardwarePresetNamesMenu

HardwarePresetNamesMenu::HardwarePresetNamesMenu() : ConsolePopupMenu(311, 21) {
  fFontSize = 12;
  fTextColour = Orvanta::Color{1, 1, 1, 1};
}

size_t HardwarePresetNamesMenu::SetPresetNames(const std::vector<UString>& names) {
  RemoveAllItems();
  fSelected = 0;
  fNames = names;
  for (size_t i = 0; i < names.size(); ++i) AppendItem(names[i], static_cast<ULONG_PTR>(i));
  if (!names.empty()) SetCheckedItem(1);
  Invalidate();
  return names.size();
}

int32_t HardwarePresetNamesMenu::SelectNext() {
  if (fSelected + 1 >= 0 && static_cast<size_t>(fSelected + 1) < fNames.size()) {
    ++fSelected;
    Invalidate();
  }
  return fSelected;
}

int32_t HardwarePresetNamesMenu::SelectPrevious() {
  if (fSelected - 1 >= 0 && static_cast<size_t>(fSelected - 1) < fNames.size()) {
    --fSelected;
    Invalidate();
  }
  return fSelected;
}

void HardwarePresetNamesMenu::MenuItemSelected(Orvanta::DynamicMenu*, int, ULONG_PTR tag) {
  fSelected = static_cast<int32_t>(tag);
  Invalidate();
  if (fListener) fListener->PresetChosen(this, fSelected);
}

void HardwarePresetNamesMenu::MouseDown(const Point&, int, bool) { PopUpHere(); }

UString HardwarePresetNamesMenu::Label() const {
  if (fNames.empty()) return Localized("NoConfigurationsFound");
  if (static_cast<uint32_t>(fSelected) >= fNames.size()) return Localized("SelectAConfiguration");
  return fNames[static_cast<size_t>(fSelected)];
}

void HardwarePresetNamesMenu::Draw(DrawingContext& context) { DrawLabel(context, Label(), Rect{3, 0, 280, 21}, 1); }

// ---------------------------------------------------------------------------
// EarlyReflectionsMenu

EarlyReflectionsMenu::EarlyReflectionsMenu() : ConsolePopupMenu(82, 21) {
  fImage = GetUIImage(ui_image::kMenuLong);
  const char* keys[5] = {"ROOM A", "ROOM B", "ROOM C", "ROOM D", "ROOM E"};
  for (int i = 0; i < 5; ++i) fRooms[i] = Localized(keys[i]);
}

EarlyReflectionsMenu::~EarlyReflectionsMenu() { SetValue(nullptr); }

void EarlyReflectionsMenu::SetValue(Value* value) {
  if (fValue) fValue->RemoveListener(this);
  fValue = value;
  if (fValue) fValue->AddListener(this);
  Invalidate();
}

void EarlyReflectionsMenu::PositionChanged(Value*, float position) {
  fRoom = static_cast<int32_t>(std::clamp(position, 0.0f, 4.0f));
  Invalidate();
}

void EarlyReflectionsMenu::RebuildMenu() {
  RemoveAllItems();
  for (int i = 0; i < 5; ++i) {
    int index = AppendItem(fRooms[i], static_cast<ULONG_PTR>(i));
    if (i == fRoom) SetCheckedItem(index);
  }
}

void EarlyReflectionsMenu::MouseDown(const Point&, int, bool) {
  RebuildMenu();
  PopUpWhenTwoItems();
}

void EarlyReflectionsMenu::MenuItemSelected(Orvanta::DynamicMenu* menu, int, ULONG_PTR tag) {
  if (!fValue || menu != this) return;
  fValue->SetFromControl(static_cast<float>(tag), 0, nullptr);
  Invalidate();
}

UString EarlyReflectionsMenu::Label() {
  fRoom = std::clamp(fRoom, 0, 4);
  return fRooms[fRoom];
}

void EarlyReflectionsMenu::Draw(DrawingContext& context) {
  DimWhenDisabled(context);
  UString label = Label();
  if (!fActive) return;
  if (fImage) context.DrawImage(*fImage, Point{0, 0});
  DrawLabel(context, label, Rect{4, 3, 65, 13}, 2);
}

// ---------------------------------------------------------------------------
// TBLBInputMenu

TBLBInputMenu::TBLBInputMenu(int32_t which) : ConsolePopupMenu(59, 21), fWhich(which) {
  fImage = GetUIImage(ui_image::kMenuShort);
  fLabel = Localized("Disabled");
}

TBLBInputMenu::~TBLBInputMenu() { DetachDevice(); }

void TBLBInputMenu::AttachDevice(Device* device) {
  DetachDevice();
  fDevice = device;
  if (fDevice) fValue = fDevice->GetDeviceValue(fWhich == 0 ? kTalkbackInput : kListenbackInput);
  if (fValue) fValue->AddListener(this);
  RebuildMenu();
  Invalidate();
}

void TBLBInputMenu::DetachDevice() {
  if (fValue) fValue->RemoveListener(this);
  fValue = nullptr;
}

void TBLBInputMenu::PositionChanged(Value* value, float) {
  if (value != fValue) return;
  RebuildMenu();
  Invalidate();
}

void TBLBInputMenu::RebuildMenu() {
  RemoveAllItems();
  if (!fDevice) return;
  const uint32_t n = fDevice->InputChannelCount();
  const int current = fValue ? Truncated(fValue->GetPositionFromHardware()) : static_cast<int>(kDisabledInput);
  fLabel = Localized("Disabled");
  int disabled = AppendItem(fLabel, kDisabledInput);
  if (current == static_cast<int>(kDisabledInput)) SetCheckedItem(disabled);
  AppendSeparator();
  for (uint32_t ch = 0; ch < n; ++ch) {
    if (fDevice->InputStripOfChannel(ch) == Device::kNone) continue;
    Value* longName = fDevice->GetInputValue(ch, 0, 8);
    if (!longName) continue;
    UString text;
    if (Value* prefix = fDevice->GetInputValue(ch, 0, 14)) {
      UString p = prefix->GetText();
      if (!p.IsEmpty()) text = p + UString(u": ");
    }
    text = text + longName->GetText();
    int index = AppendItem(text, ch);
    if (static_cast<int>(ch) == current) {
      SetCheckedItem(index);
      fLabel = text;
      if (Value* shortName = fDevice->GetInputValue(ch, 0, 10)) fLabel = shortName->GetText();
    }
  }
}

void TBLBInputMenu::MouseDown(const Point&, int, bool) { PopUpWhenTwoItems(); }

void TBLBInputMenu::MenuItemSelected(Orvanta::DynamicMenu* menu, int, ULONG_PTR tag) {
  if (menu != this) return;
  if (fValue) {
    fValue->SetFromControl(static_cast<float>(tag), 0, nullptr);
    fValue->CommitEdit();
  }
  RebuildMenu();
  Invalidate();
}

void TBLBInputMenu::Draw(DrawingContext& context) {
  DimWhenDisabled(context);
  if (!fActive) return;
  if (fImage) context.DrawImage(*fImage, Point{0, 0});
  DrawLabel(context, fLabel, Rect{4, 3, 40, 13}, 2);
}
