#include "consoles/audio-console/OptionMenus.h"

#include <functional>
#include <string>

#include "clientapi/fw/InterfaceOperations.h"

namespace audioconsole {

namespace {

constexpr uint32_t kLongName = 255;
constexpr uint32_t kShortName = 32;

std::u16string Decimal(uint32_t value) {
  const std::string digits = std::to_string(value);
  return std::u16string(digits.begin(), digits.end());
}

// A name buffer of `capacity` characters, ended in any case.
struct NameBuffer {
  explicit NameBuffer(uint32_t capacity) : fCapacity(capacity) {}
  WCHAR* Data() {
    fText[0] = 0;
    return fText;
  }
  uint32_t Capacity() const { return fCapacity; }
  std::u16string Text() {
    fText[fCapacity < 256 ? fCapacity : 255] = 0;
    return std::u16string(fText);
  }
  WCHAR fText[257] = {};
  uint32_t fCapacity;
};

}  // namespace

// ---------------------------------------------------------------- the listed menus

namespace {

// One entry name of a listed menu: non-zero while entry `index` exists.
using NameCall = std::function<uint32_t(StatusBlock*, uint32_t index, WCHAR* text, uint32_t capacity)>;

// The common fill: label, current position, the entries until a name call
// answers 0, the entry at the current position selected.
void ListedFill(CStatic* label, CComboBox* combo, const char16_t* text, uint32_t capacity,
                const std::function<uint32_t(StatusBlock*)>& current, const NameCall& name) {
  combo->ResetContent();
  label->SetWindowText(text);
  PageCall read(__LINE__);
  const uint32_t now = current(read.Status());
  read.Check();
  for (uint32_t i = 0;; ++i) {
    NameBuffer buffer(capacity);
    PageCall call(__LINE__);
    const uint32_t found = name(call.Status(), i, buffer.Data(), buffer.Capacity());
    call.Check();
    if (found == 0) break;
    combo->AddString(buffer.Text());
    if (i == now) combo->SetCurSel(static_cast<int>(i));
  }
  ShowControl(combo);
  ShowControl(label);
}

}  // namespace

void OpticalSourceMenu::Fill(uint32_t deviceLow, uint32_t deviceHigh, uint32_t* token, CStatic* label,
                             CComboBox* combo, uint32_t controlId) {
  ZarnMenu::Fill(deviceLow, deviceHigh, token, label, combo, controlId);
  ListedFill(label, combo, u"Optical Input:", kLongName,
             [&](StatusBlock* s) { return zarnfw::GetOpticalSource(s, fDevice); },
             [&](StatusBlock* s, uint32_t i, WCHAR* t, uint32_t n) {
               return zarnfw::GetOpticalSourceName(s, fDevice, i, t, n);
             });
}

bool OpticalSourceMenu::Apply(uint32_t controlId) {
  if (controlId != fControlId) return false;
  const int position = Selection();
  if (position < 0) return true;
  PageCall call(__LINE__);
  zarnfw::SetOpticalSource(call.Status(), fDevice, static_cast<uint32_t>(position), fToken ? *fToken : 0);
  call.Check();
  return true;
}

void OpticalDestMenu::Fill(uint32_t deviceLow, uint32_t deviceHigh, uint32_t* token, CStatic* label,
                           CComboBox* combo, uint32_t controlId) {
  ZarnMenu::Fill(deviceLow, deviceHigh, token, label, combo, controlId);
  ListedFill(label, combo, u"Optical Output:", kLongName,
             [&](StatusBlock* s) { return zarnfw::GetOpticalDest(s, fDevice); },
             [&](StatusBlock* s, uint32_t i, WCHAR* t, uint32_t n) {
               return zarnfw::GetOpticalDestName(s, fDevice, i, t, n);
             });
}

bool OpticalDestMenu::Apply(uint32_t controlId) {
  if (controlId != fControlId) return false;
  const int position = Selection();
  if (position < 0) return true;
  PageCall call(__LINE__);
  zarnfw::SetOpticalDest(call.Status(), fDevice, static_cast<uint32_t>(position), fToken ? *fToken : 0);
  call.Check();
  return true;
}

void MainsOutsVolumeAssignMenu::Fill(uint32_t deviceLow, uint32_t deviceHigh, uint32_t* token, CStatic* label,
                                     CComboBox* combo, uint32_t controlId) {
  ZarnMenu::Fill(deviceLow, deviceHigh, token, label, combo, controlId);
  combo->ResetContent();
  label->SetWindowText(u"Main Out Volume");
  PageCall call(__LINE__);
  const uint32_t current = zarnfw::GetMainsOutsVolumeAssign(call.Status(), fDevice);
  call.Check();
  for (const char16_t* text : {u"Main Out", u"5.1 Analog 1-6", u"7.1 Analog 1-8", u"SPDIF"}) combo->AddString(text);
  combo->SetCurSel(static_cast<int>(current));
  ShowRow();
}

bool MainsOutsVolumeAssignMenu::Apply(uint32_t controlId) {
  if (controlId != fControlId) return false;
  const int position = Selection();
  if (position < 0) return true;
  PageCall call(__LINE__);
  zarnfw::SetMainsOutsVolumeAssign(call.Status(), fDevice, static_cast<uint32_t>(position));
  call.Check();
  return true;
}

void PhonesAssignMenu::Fill(uint32_t deviceLow, uint32_t deviceHigh, uint32_t* token, CStatic* label,
                            CComboBox* combo, uint32_t controlId) {
  ZarnMenu::Fill(deviceLow, deviceHigh, token, label, combo, controlId);
  combo->ResetContent();
  label->SetWindowText(u"Phones Assignment:");
  PageCall read(__LINE__);
  const uint32_t current = zarnfw::GetPhonesAssign(read.Status(), fDevice);
  read.Check();
  for (uint32_t i = 0;; ++i) {
    NameBuffer buffer(kShortName);
    PageCall call(__LINE__);
    const uint32_t value = zarnfw::GetPhonesAssignName(call.Status(), fDevice, i, buffer.Data(), buffer.Capacity());
    call.Check();
    if (value == 0) break;
    const int count = AddItem(buffer.Text(), value);
    if (value == current) combo->SetCurSel(count - 1);
  }
  ShowRow();
}

bool PhonesAssignMenu::Apply(uint32_t controlId) {
  if (controlId != fControlId) return false;
  const int position = Selection();
  if (position < 0 || static_cast<size_t>(position) >= fValues.size()) return true;
  PageCall call(__LINE__);
  zarnfw::SetPhonesAssign(call.Status(), fDevice, ValueAt(static_cast<uint32_t>(position)));
  call.Check();
  return true;
}

#define AUDIOCONSOLE_SIMPLE_MENU(Name, Label, Get, GetName, Set)                                               \
  void Name::Fill(uint32_t deviceLow, uint32_t deviceHigh, uint32_t* token, CStatic* label, CComboBox* combo,  \
                  uint32_t controlId) {                                                                        \
    ZarnMenu::Fill(deviceLow, deviceHigh, token, label, combo, controlId);                                     \
    ListedFill(label, combo, Label, kShortName, [&](StatusBlock* s) { return Get; },                    \
               [&](StatusBlock* s, uint32_t i, WCHAR* t, uint32_t n) { return GetName; });                     \
  }                                                                                                            \
  bool Name::Apply(uint32_t controlId) {                                                                       \
    if (controlId != fControlId) return false;                                                                 \
    const int position = Selection();                                                                          \
    if (position < 0) return true;                                                                             \
    PageCall call(__LINE__);                                                                                   \
    StatusBlock* s = call.Status();                                                                            \
    const uint32_t p = static_cast<uint32_t>(position);                                                        \
    Set;                                                                                                       \
    call.Check();                                                                                              \
    return true;                                                                                               \
  }

AUDIOCONSOLE_SIMPLE_MENU(SRCMenu, u"Sample Rate Convert:", zarnfw::GetSRCMode(s, fDevice, 0),
                         zarnfw::GetSRCModeName(s, fDevice, t, n, i), zarnfw::SetSRCMode(s, fDevice, p, 0))
AUDIOCONSOLE_SIMPLE_MENU(PMetersMenu, u"Programmable Meters:", zarnfw::GetPMeters(s, fDevice),
                         zarnfw::GetPMetersName(s, fDevice, t, n, i), zarnfw::SetPMeters(s, fDevice, p))
AUDIOCONSOLE_SIMPLE_MENU(AddAudioDelayMenu, u"Additional Audio Delay:", zarnfw::GetAddAudioDelay(s, fDevice),
                         zarnfw::GetAddAudioDelayName(s, fDevice, t, n, i), zarnfw::SetAddAudioDelay(s, fDevice, p))
AUDIOCONSOLE_SIMPLE_MENU(WordOutMenu, u"Word Out:", zarnfw::GetWordOut(s, fDevice),
                         zarnfw::GetWordOutName(s, fDevice, t, n, i), zarnfw::SetWordOut(s, fDevice, p))

#undef AUDIOCONSOLE_SIMPLE_MENU

// ---------------------------------------------------------------- options

void NthOptionMenu::Fill(uint32_t deviceLow, uint32_t deviceHigh, uint32_t* token, CStatic* label,
                         CComboBox* combo, uint32_t controlId) {
  ZarnMenu::Fill(deviceLow, deviceHigh, token, label, combo, controlId);
  combo->ResetContent();
  {
    NameBuffer name(kLongName);
    PageCall call(__LINE__);
    zarnfw::GetNthOptionName(call.Status(), fDevice, option, name.Data(), name.Capacity());
    call.Check();
    label->SetWindowText(name.Text());
  }
  ShowRow();
  combo->ResetContent();
  for (uint32_t choice = 0;; ++choice) {
    NameBuffer name(kLongName);
    PageCall call(__LINE__);
    const uint32_t found =
        zarnfw::GetNthOptionChoiceName(call.Status(), fDevice, option, choice, name.Data(), name.Capacity());
    call.Check();
    if (found == 0) break;
    combo->AddString(name.Text());
  }
  PageCall call(__LINE__);
  const uint32_t current = zarnfw::GetNthOption(call.Status(), fDevice, option);
  combo->SetCurSel(static_cast<int>(current));
  call.Check();
}

bool NthOptionMenu::Apply(uint32_t controlId) {
  if (controlId != fControlId) return false;
  if (option >= 6) return true;
  const int position = Selection();
  if (position < 0) return true;
  PageCall call(__LINE__);
  zarnfw::SetNthOption(call.Status(), fDevice, option, static_cast<uint32_t>(position));
  call.Check();
  return true;
}

// ---------------------------------------------------------------- banks

void BankMenu::SetBank(uint32_t newBank, uint8_t newIsOutput) {
  bank = newBank;
  isOutput = newIsOutput;
}

void BankMenu::FillBank(const char16_t* labelText) {
  fCombo->ResetContent();
  if (labelText) fLabel->SetWindowText(labelText);
  PageCall read(__LINE__);
  const uint32_t current = zarnfw::GetBankMode(read.Status(), fDevice, bank, isOutput);
  read.Check();
  for (uint32_t i = 0;; ++i) {
    NameBuffer name(kLongName);
    PageCall call(__LINE__);
    const uint32_t found =
        zarnfw::GetBankModeName(call.Status(), fDevice, bank, isOutput, name.Data(), name.Capacity(), i);
    call.Check();
    if (found == 0) break;
    fCombo->AddString(name.Text());
    if (i == current) fCombo->SetCurSel(static_cast<int>(i));
  }
  ShowRow();
}

void BankMenu::Fill(uint32_t deviceLow, uint32_t deviceHigh, uint32_t* token, CStatic* label, CComboBox* combo,
                    uint32_t controlId) {
  ZarnMenu::Fill(deviceLow, deviceHigh, token, label, combo, controlId);
  static const char16_t* const kLabels[4][2] = {{u"Analog Input:", u"Analog Output:"},
                                                {u"AES/EBU Input:", u"AES/EBU Output:"},
                                                {u"ADAT Input:", u"ADAT Output:"},
                                                {u"SDI Input:", u"SDI/HDMI Output:"}};
  FillBank(bank < 4 ? kLabels[bank][isOutput ? 1 : 0] : nullptr);
}

void BankMenuTavrikmk3::Fill(uint32_t deviceLow, uint32_t deviceHigh, uint32_t* token, CStatic* label,
                             CComboBox* combo, uint32_t controlId) {
  ZarnMenu::Fill(deviceLow, deviceHigh, token, label, combo, controlId);
  const char16_t* text = nullptr;
  if (bank == 1) text = isOutput ? u"Optical Output A:" : u"Optical Input A:";
  if (bank == 2) text = isOutput ? u"Optical Output B:" : u"Optical Input B:";
  FillBank(text);
}

bool BankMenu::Apply(uint32_t controlId) {
  if (controlId != fControlId) return false;
  const int position = Selection();
  if (position < 0) return true;
  PageCall call(__LINE__);
  zarnfw::SetBankMode(call.Status(), fDevice, bank, isOutput, static_cast<uint32_t>(position));
  call.Check();
  return true;
}

// ---------------------------------------------------------------- items

void GenericItemMenu::FillItem(uint32_t deviceLow, uint32_t deviceHigh, uint32_t* token, CStatic* label,
                               CComboBox* combo, uint32_t controlId, uint32_t newItem) {
  item = newItem;
  ZarnMenu::Fill(deviceLow, deviceHigh, token, label, combo, controlId);
  combo->ResetContent();
  PageCall read(__LINE__);
  const uint32_t current = zarnfw::GetGenericItem(read.Status(), fDevice, item);
  read.Check();
  constexpr uint32_t kEnd = 10, kEntry = 11;
  for (uint32_t index = 0;; ++index) {
    NameBuffer name(kShortName);
    uint32_t value = 0;
    PageCall call(__LINE__);
    const uint32_t answer =
        zarnfw::GetGenericItemName(call.Status(), fDevice, item, index, name.Data(), name.Capacity(), &value);
    call.Check();
    if (answer == kEnd) break;
    if (answer != kEntry) continue;  // not available in the interface's present state
    const int count = AddItem(name.Text(), value);
    if (value == current) combo->SetCurSel(count - 1);
  }
  ShowRow();
}

bool GenericItemMenu::Apply(uint32_t controlId) {
  if (controlId != fControlId) return false;
  const int position = Selection();
  if (position < 0 || static_cast<size_t>(position) >= fValues.size()) return true;
  PageCall call(__LINE__);
  zarnfw::SetGenericItem(call.Status(), fDevice, item, ValueAt(static_cast<uint32_t>(position)));
  call.Check();
  return true;
}

// ---------------------------------------------------------------- monitor input

std::vector<uint32_t> MonitorInputMenu::CollectMonitorInputs() {
  std::vector<uint32_t> codes;
  PageCall count(__LINE__);
  const uint32_t n = zarnfw::GetInputChannelCount(count.Status());
  count.Check();
  for (uint32_t index = 0; index < n; ++index) {
    PageCall code(__LINE__);
    const uint32_t channel = zarnfw::GetInputChannelCode(code.Status(), index);
    code.Check();
    uint32_t id[2] = {0, 0};
    PageCall owner(__LINE__);
    zarnfw::GetInputChannelDeviceId(owner.Status(), id, sizeof id, channel);
    owner.Check();
    if (id[0] != static_cast<uint32_t>(fDevice)) continue;
    PageCall can(__LINE__);
    const uint32_t monitorable = zarnfw::CanMonitorInput(can.Status(), channel);
    can.Check();
    if (monitorable) codes.push_back(channel);
  }
  return codes;
}

void MonitorInputMenu::Fill(uint32_t deviceLow, uint32_t deviceHigh, uint32_t* token, CStatic* label,
                            CComboBox* combo, uint32_t controlId) {
  ZarnMenu::Fill(deviceLow, deviceHigh, token, label, combo, controlId);
  combo->ResetContent();
  label->SetWindowText(u"Monitor Input:");
  const std::vector<uint32_t> codes = CollectMonitorInputs();
  uint32_t left = 0, right = 0, on = 0;
  {
    PageCall call(__LINE__);
    zarnfw::GetMonitorInput(call.Status(), fDevice, &left, &right, &on);
    call.Check();
  }
  combo->ResetContent();
  combo->AddString(u"None");
  if (on == 0) combo->SetCurSel(0);
  // Where a channel stands in its group and the name of its bank.
  auto describe = [&](uint32_t code, uint32_t* position, std::u16string* name) {
    PageCall partner(__LINE__);
    *position = zarnfw::GetChannelPairPartner(partner.Status(), 1, code);
    partner.Check();
    NameBuffer text(kLongName);
    PageCall call(__LINE__);
    zarnfw::GetInputChannelName(call.Status(), code, text.Data(), text.Capacity());
    call.Check();
    *name = text.Text();
  };
  const size_t pairs = codes.size() / 2;
  for (size_t k = 0; k < pairs; ++k) {
    uint32_t position = 0;
    std::u16string name;
    describe(codes[2 * k], &position, &name);
    std::u16string entry = name + u" " + Decimal(position + 1) + u"-" + Decimal(position + 2);
    if (entry.size() > kLongName) entry.resize(kLongName);
    combo->AddString(entry);
    if (on && left == codes[2 * k] && right == codes[2 * k] + 1) combo->SetCurSel(combo->GetCount() - 1);
  }
  for (uint32_t code : codes) {
    uint32_t position = 0;
    std::u16string name;
    describe(code, &position, &name);
    std::u16string entry = name + u" " + Decimal(position + 1);
    if (entry.size() > kLongName) entry.resize(kLongName);
    combo->AddString(entry);
    if (on && left == code && right == code) combo->SetCurSel(combo->GetCount() - 1);
  }
  ShowRow();
}

bool MonitorInputMenu::Apply(uint32_t controlId) {
  if (controlId != fControlId) return false;
  const int entry = Selection();
  if (entry < 0) return true;
  if (entry == 0) {
    uint32_t left = 0, right = 0, on = 0;
    PageCall read(__LINE__);
    zarnfw::GetMonitorInput(read.Status(), fDevice, &left, &right, &on);
    read.Check();
    PageCall call(__LINE__);
    zarnfw::SetMonitorInput(call.Status(), fDevice, left, right, 0);
    call.Check();
    return true;
  }
  const std::vector<uint32_t> codes = CollectMonitorInputs();
  const size_t pairs = codes.size() / 2;
  const size_t at = static_cast<size_t>(entry);
  uint32_t left = 0, right = 0;
  if (at > pairs) {
    // The inputs may have changed since the fill: an entry past them does
    // nothing.
    if (at - pairs - 1 >= codes.size()) return true;
    left = right = codes[at - pairs - 1];
  } else {
    left = codes[2 * (at - 1)];
    right = codes[2 * (at - 1) + 1];
  }
  PageCall call(__LINE__);
  zarnfw::SetMonitorInput(call.Status(), fDevice, left, right, 1);
  call.Check();
  return true;
}

// ---------------------------------------------------------------- slave clocks

void SlaveClockAssignMenu::Fill(uint32_t deviceLow, uint32_t deviceHigh, uint32_t* token, CStatic* label,
                                CComboBox* combo, uint32_t controlId) {
  ZarnMenu::Fill(deviceLow, deviceHigh, token, label, combo, controlId);
  combo->ResetContent();
  {
    NameBuffer name(kLongName);
    PageCall call(__LINE__);
    zarnfw::GetDeviceInfoString(call.Status(), fDevice, 0, name.Data(), name.Capacity());
    call.Check();
    label->SetWindowText(name.Text() + u" Clock Source:");
  }
  PageCall masterCall(__LINE__);
  const uint32_t master = zarnfw::GetClockSource(masterCall.Status());
  masterCall.Check();
  AddItem(u"Master Clock Source", master);
  combo->SetCurSel(0);
  PageCall currentCall(__LINE__);
  const uint32_t current = zarnfw::GetDeviceClockSource(currentCall.Status(), fDevice);
  currentCall.Check();
  for (uint32_t i = 0;; ++i) {
    PageCall codeCall(__LINE__);
    const uint32_t code = zarnfw::GetClockSourceAtIndex(codeCall.Status(), i);
    codeCall.Check();
    if (code == 0) break;
    uint64_t owner = 0;
    PageCall ownerCall(__LINE__);
    zarnfw::GetClockSourceDeviceId(ownerCall.Status(), code, &owner, sizeof owner);
    ownerCall.Check();
    if (static_cast<uint32_t>(owner) != static_cast<uint32_t>(fDevice)) continue;
    PageCall alwaysCall(__LINE__);
    const uint32_t always = zarnfw::IsClockSourceAlwaysAvailable(alwaysCall.Status(), code);
    alwaysCall.Check();
    if (always) continue;
    NameBuffer name(kLongName);
    PageCall nameCall(__LINE__);
    zarnfw::GetClockSourceName(nameCall.Status(), code, name.Data(), name.Capacity());
    nameCall.Check();
    const std::u16string text = name.Text();
    // The 9-pin sync of the ADAT port is no clock an interface can follow
    // alone.
    if (text.find(u"ADAT 9-Pin") != std::u16string::npos) continue;
    const int count = AddItem(text, code);
    if (code == current) combo->SetCurSel(count - 1);
  }
  ShowRow();
}

bool SlaveClockAssignMenu::Apply(uint32_t controlId) {
  if (controlId != fControlId) return false;
  if (fDevice == 0) return true;
  const int position = Selection();
  if (position < 0 || static_cast<size_t>(position) >= fValues.size()) return true;
  PageCall call(__LINE__);
  zarnfw::SetDeviceClockSource(call.Status(), fDevice, ValueAt(static_cast<uint32_t>(position)));
  call.Check();
  return true;
}

}  // namespace audioconsole
