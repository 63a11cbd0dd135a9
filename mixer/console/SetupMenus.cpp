#include "mixer/console/SetupMenus.h"

#include <cmath>

#include "framework/items/LocalizedString.h"
#include "framework/ui/DrawingContext.h"
#include "mixer/pages/RoundedOutlines.h"
#include "mixer/pages/UIImageNames.h"

using Orvanta::Rect;

namespace {
constexpr int kMenuLongImage = 76;
constexpr int32_t kSeparator = INT32_MIN;

UString Localized(const char* key) { return Orvanta::GetLocalizedString(key); }
}  // namespace

SetupMenu::SetupMenu() : ConsolePopupMenu(82, 21) {
  fImage = GetUIImage(kMenuLongImage);
  SetFont(1, 10, Orvanta::Color{0, 0, 0, 1});
}

void SetupMenu::Rebuild() {
  RemoveAllItems();
  int checked = 0;
  auto append = [&](int32_t code, const Entry& entry) {
    const int index = AppendItem(entry.name, static_cast<ULONG_PTR>(static_cast<uint32_t>(code)));
    if (code == fCurrentCode) checked = index;
  };
  if (!fOrder.empty()) {
    for (int32_t code : fOrder) {
      if (code == kSeparator) {
        AppendSeparator();
        continue;
      }
      append(code, fEntries.at(code));
    }
  } else {
    for (const auto& [code, entry] : fEntries)
      if (entry.hidden == 0) append(code, entry);
  }
  SetCheckedItem(checked);
}

void SetupMenu::MouseDown(const Orvanta::Point&, int, bool) {
  Rebuild();
  if (fShown && ItemCount() > 1) PopUpHere();
}

void SetupMenu::MenuItemSelected(Orvanta::DynamicMenu*, int index, ULONG_PTR userData) {
  fCurrentCode = static_cast<int32_t>(static_cast<uint32_t>(userData));
  Invalidate();
  if (fItemListener) fItemListener->MenuItemSelected(this, index, userData);
}

UString SetupMenu::CurrentName() const {
  auto it = fEntries.find(fCurrentCode);
  return it == fEntries.end() ? UString() : it->second.name;
}

void SetupMenu::Draw(Orvanta::DrawingContext& context) {
  if (!IsEnabled()) context.SetAlpha(0.6f);
  if (!fShown) return;
  if (fImage) DrawMenuBackground(context, *this, *fImage);
  const Rect text{4, 3, 103, 13};
  context.SetFont(1, 10, Orvanta::Color{0, 0, 0, 1});
  if (text.width > 0 && text.height > 0) context.DrawText(CurrentName(), 2, text);
}

USBRoutingMenuPXI::USBRoutingMenuPXI() {
  const struct {
    int32_t code;
    const char* key;
  } entries[] = {{2, "MicIn"},       {3, "GuitarIn"},    {4, "LineIn1"},     {5, "LineIn2"},     {kSeparator, ""},
                 {14, "Mix1L"},      {15, "Mix1R"},      {16, "Mix2L"},      {17, "Mix2R"},      {18, "Mix3L"},
                 {19, "Mix3R"},      {20, "Mix4L"},      {21, "Mix4R"},      {22, "Mix5L"},      {23, "Mix5R"},
                 {kSeparator, ""},   {30, "MainOut1"},   {31, "MainOut2"},   {32, "LineOut1"},   {33, "LineOut2"},
                 {34, "PhonesOut1"}, {35, "PhonesOut2"}, {kSeparator, ""},   {256, "FocusL"},    {257, "FocusR"}};
  for (const auto& e : entries) {
    fOrder.push_back(e.code);
    if (e.code != kSeparator) Add(e.code, Localized(e.key));
  }
}

USBRoutingMenuPXII::USBRoutingMenuPXII() {
  const struct {
    int32_t code;
    const char* key;
  } entries[] = {{8, "MicIn"},       {9, "GuitarIn"},    {10, "LineIn1"},  {11, "LineIn2"},    {kSeparator, ""},
                 {20, "Mix1L"},      {21, "Mix1R"},      {22, "Mix2L"},    {23, "Mix2R"},      {24, "Mix3L"},
                 {25, "Mix3R"},      {26, "Mix4L"},      {27, "Mix4R"},    {kSeparator, ""},   {40, "MainOut1"},
                 {41, "MainOut2"},   {42, "LineOut1"},   {43, "LineOut2"}, {44, "PhonesOut1"}, {45, "PhonesOut2"},
                 {kSeparator, ""},   {256, "FocusL"},    {257, "FocusR"}};
  for (const auto& e : entries) {
    fOrder.push_back(e.code);
    if (e.code != kSeparator) Add(e.code, Localized(e.key));
  }
}

USBPrePostEffectsRoutingMenu::USBPrePostEffectsRoutingMenu() {
  Add(0, Localized("PreEffects"));
  Add(1, Localized("PostEQ"));
  Add(2, Localized("PostCompressor"));
}

void USBPrePostEffectsRoutingMenu::SetPreEffectsHidden(bool hidden) {
  fEntries[0].hidden = hidden ? 1 : 0;
  if (hidden && fCurrentCode == 0) fCurrentCode = 1;
  Rebuild();
  Invalidate();
}

HostBufferMultiplierMenu::HostBufferMultiplierMenu() {
  Add(1, Localized("HostBufferMultiplier1"));
  Add(2, Localized("HostBufferMultiplier2"));
  Add(4, Localized("HostBufferMultiplier4"));
  Add(8, Localized("HostBufferMultiplier8"));
  Add(14, Localized("HostBufferMultiplier14"));
}

SampleRateMenu::SampleRateMenu() {
  for (int32_t rate : {44100, 48000, 88200, 96000}) {
    std::u16string text;
    for (char c : std::to_string(rate)) text += static_cast<char16_t>(c);
    Add(rate, UString(text.c_str()));
  }
}
