#include "videoconsole/audio/AvidAudioMenus.h"

#include <cmath>

#include <string>
#include <vector>

#include "framework/items/LocalizedString.h"
#include "framework/ui/DrawingContext.h"
#include "platform/ui/menus.h"
#include "video/lib/firewire/FireWireVideoConfig.h"
#include "videoconsole/controls/ConsoleText.h"

namespace Orvanta {

namespace {
// The library's write modes as the bank state uses them.
constexpr int kStoreOnly = VideoConfig::kStoreOnly;
constexpr int kWriteNow = VideoConfig::kWriteAlways;

UString Number(int n) { return UString(std::to_string(n).c_str(), 0); }
}  // namespace

UString BankName(uint32_t type, bool input) {
  switch (type) {
    case kBankAnalog: return GetLocalizedString("Bank-Analog");
    case kBankAESEBU: return GetLocalizedString("Bank-AES/EBU");
    case kBankADAT: return GetLocalizedString("Bank-ADAT");
    case kBankSDI: return GetLocalizedString(input ? "Bank-SDI" : "Bank-SDI/HDMI");
    default: return UString(u"Unknown");
  }
}

// ---- AudioBankState ----

AudioBankState::AudioBankState(FireWireVideoConfig* config) : fConfig(config) {
  if (fConfig && fConfig->GetAudioBankMode() != 0) Load();
}

void AudioBankState::Load() {
  for (bool input : {false, true})
    for (int bank : {1, 2}) Entry(bank, input) = static_cast<uint32_t>(fConfig->GetAudioBankSource(bank, input));
}

uint32_t& AudioBankState::Entry(int bank, bool input) {
  if (input) return bank == 2 ? fInput2 : fInput1;
  return bank == 2 ? fOutput2 : fOutput1;
}

void AudioBankState::Apply(uint32_t mode) {
  if (!fConfig) return;
  for (bool input : {false, true})
    for (int bank : {1, 2}) fConfig->SetAudioBankSource(bank, input, Entry(bank, input), kStoreOnly);
  fConfig->SetAudioBankMode(mode, kWriteNow);
}

// ---- BankMenu ----

BankMenu::BankMenu(View& parent, float x, float y, const UString& label, AudioBankState& state, int bank, bool input)
    : PagePopupMenuView(parent, x, y, label, kSkinWidth), fState(state), fBank(bank), fInput(input) {
  BeginListening(state.GetConfig());
  for (uint32_t type : {kBankAnalog, kBankSDI, kBankAESEBU, kBankADAT}) AppendItem(BankName(type, input), type);
  if (bank == 2) AppendItem(GetLocalizedString("None"), kBankNone);
  SizeToFit();
  Refresh();
  SetVisible(true);
}

void BankMenu::Refresh() {
  FireWireVideoConfig* config = fState.GetConfig();
  const bool two = config && config->GetAudioBankLayout() == 2;
  uint32_t current = fState.Entry(fBank, fInput);
  if (fBank == 2) {
    // Bank 2 cannot take the type bank 1 carries.
    const uint32_t other = fState.Entry(1, fInput);
    for (uint32_t type : {kBankAnalog, kBankSDI, kBankAESEBU, kBankADAT})
      if (const int index = FindItemByUserData(type))
        EnableMenuItem(GetHandle().GetNativeMenu(), static_cast<UINT>(index - 1),
                       MF_BYPOSITION | (type == other ? MF_GRAYED : MF_ENABLED));
    Invalidate();
    SetEnabled(two);
    if (!two) current = kBankNone;
  }
  if (const int index = FindItemByUserData(current))
    SetCheckedItem(index);
  else
    ClearCheckedItem();
  Invalidate();
}

void BankMenu::MenuItemSelected(DynamicMenu* menu, int, ULONG_PTR userData) {
  if (menu != this) return;
  const auto type = static_cast<uint32_t>(userData);
  uint32_t& other = fState.Entry(fBank == 1 ? 2 : 1, fInput);
  if (other == type) other = kBankNone;
  fState.Entry(fBank, fInput) = type;
  fState.Apply(0x2000);
  Invalidate();
}

// ---- PhonesMenu ----

PhonesMenu::PhonesMenu(View& parent, float x, float y, const UString& label, AudioBankState& state,
                       Quiven4AudioAPI* api)
    : PagePopupMenuView(parent, x, y, label, kSkinWidth), fState(state), fAPI(api) {
  BeginListening(state.GetConfig());
  if (fAPI) fAPI->AddListener(this);
  Refresh();
  SetVisible(true);
}

void PhonesMenu::Refresh() {
  FireWireVideoConfig* config = fState.GetConfig();
  if (config && config->GetAudioBankMode() == kFrozenMode) return;
  RemoveAllItems();
  for (int bank : {1, 2}) {
    const uint32_t type = fState.Entry(bank, false);
    if (type == kBankNone) continue;
    const UString name = BankName(type, false);
    const int first = bank == 1 ? 1 : 9;
    for (int pair = 0; pair < 4; ++pair) {
      const int n = first + 2 * pair;
      AppendItem(Number(n) + UString(u" - ") + Number(n + 1) + UString(u" (") + name + UString(u")"),
                 4 * type + static_cast<uint32_t>(pair) + 1);
    }
  }
  SizeToFit();
  if (fAPI) {
    if (const int index = FindItemByUserData(fAPI->GetPhonesAssign()))
      SetCheckedItem(index);
    else
      ClearCheckedItem();
  }
  Invalidate();
}

void PhonesMenu::MouseDown(const Point& local, int modifiers, bool doubleClick) {
  FireWireVideoConfig* config = fState.GetConfig();
  if (config && config->GetAudioBankMode() == kFrozenMode) return;
  PagePopupMenuView::MouseDown(local, modifiers, doubleClick);
}

void PhonesMenu::MenuItemSelected(DynamicMenu* menu, int, ULONG_PTR userData) {
  if (menu != this) return;
  if (fAPI) fAPI->SetPhonesAssign(static_cast<uint32_t>(userData));
  Invalidate();
}

// ---- OptionMenu ----

OptionMenu::OptionMenu(View& parent, float x, float y, const UString& label, FireWireVideoConfig* config,
                       uint32_t option, Quiven4AudioAPI* api)
    : PagePopupMenuView(parent, x, y, label, kSkinWidth), fOption(option), fAPI(api) {
  BeginListening(config);
  if (fAPI) fAPI->AddListener(this);
  Refresh();
  SetVisible(true);
}

void OptionMenu::Refresh() {
  if (!fAPI) return;
  std::vector<UString> names;
  UString name;
  while (names.size() < kMaxItems && fAPI->GetOptionItemName(fOption, static_cast<uint32_t>(names.size()), name))
    names.push_back(name);
  const ULONG_PTR wanted = static_cast<ULONG_PTR>(fAPI->GetOptionValue(fOption)) + 1;
  bool same = GetItemCount() == static_cast<int>(names.size());
  for (int i = 0; same && i < GetItemCount(); ++i) same = GetItemText(i + 1) == names[static_cast<size_t>(i)];
  if (!same) {
    RemoveAllItems();
    for (size_t i = 0; i < names.size(); ++i) AppendItem(names[i], i + 1);
    SizeToFit();
  }
  const int checked = GetCheckedItem();
  if (checked == 0 || GetHandle().GetItemUserData(checked) != wanted) {
    if (const int index = FindItemByUserData(wanted))
      SetCheckedItem(index);
    else
      ClearCheckedItem();
    Invalidate();
  }
}

void OptionMenu::MenuItemSelected(DynamicMenu* menu, int, ULONG_PTR userData) {
  if (menu != this) return;
  if (fAPI && userData != 0) fAPI->SetOptionValue(fOption, static_cast<uint32_t>(userData - 1));
  Invalidate();
}

// ---- LabelView ----

avid::LabelView::LabelView(View& parent, float x, float y, const UString& text) : fText(text) {
  parent.AddSubView(*this, x, y);
  SetFrameSize(std::ceil(MeasureConsoleText(fText, 1, 14)), 20);  // whole pixels hold the whole text
  SetVisible(true);
}

void avid::LabelView::Draw(DrawingContext& context) {
  // The context scales the colour by its own alpha.
  context.SetFont(1, 14, Color{0, 0, 0, 0.85f});
  context.DrawText(fText, 1, Rect{0, 0, GetFrameSize().width, GetFrameSize().height});
}

}  // namespace Orvanta
