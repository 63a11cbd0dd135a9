// The rules of the two editing modes: bank mode switches a whole bank at
// once, routing mode gives every channel (or pair) its input check box and
// its output control; channels pair as c, c + 1 for even c; and the two
// clock rules of the Trosk models.
#include <cstdio>

#include "consoles/pci-console/ConsoleResources.h"
#include "consoles/pci-console/SLConsole.h"
#include "consoles/pci-console/SLConsoleSupport.h"

using namespace pci_console;

void SLConsole::OutputInfo(uint32_t k, bool* active, int32_t* source) {
  uint32_t a = 0, s = 0;
  Checked(zarn::GetOutputInfo, k, &a, &s);
  *active = a != 0;
  // The driver keeps the source as a byte: -1 (from the computer) is 0xFF,
  // -2 (none) 0xFE, an input channel its number.
  *source = static_cast<int8_t>(s & 0xFF);
}

void SLConsole::InputInfo(uint32_t k, bool* active, bool* enabled) {
  uint32_t a = 0, e = 0;
  Checked(zarn::GetInputInfo, k, &a, &e, static_cast<void*>(nullptr), 0u);
  *active = a != 0;
  *enabled = e != 0;
}

std::string SLConsole::ChannelLabel(uint32_t k) {
  char16_t name[64] = {};
  Checked(zarn::GetOutputChannelName, k, name, 64u);
  const uint32_t index = Checked(zarn::GetChannelIndexInBank, k);
  char text[160];
  std::snprintf(text, sizeof text, "%s %ld", Narrow(name).c_str(), static_cast<long>(index + 1));
  return text;
}

std::string SLConsole::PairLabel(uint32_t k) {
  const uint32_t index = Checked(zarn::GetChannelIndexInBank, k);
  char tail[16];
  std::snprintf(tail, sizeof tail, "-%ld", static_cast<long>(index + 2));
  return ChannelLabel(k) + tail;
}

bool SLConsole::IsPairFromComputer(uint32_t k) {
  bool a = false, b = false;
  int32_t sa = 0, sb = 0;
  OutputInfo(k, &a, &sa);
  OutputInfo(k + 1, &b, &sb);
  return a && b && sa == -1 && sb == -1;
}

void SLConsole::BuildSourceList() {
  BuildStoredPairList();
  fSourceItems.SetCount(0);
  AddItem(fSourceItems, -1, ConsoleString(7).c_str());
  AddItem(fSourceItems, -2, ConsoleString(8).c_str());
  const uint32_t inputs = Checked(zarn::GetInputChannelCount);
  for (uint32_t i = 0; i < inputs; ++i) {
    if (!fMonoRouting && i % 2 != 0) continue;
    bool active = false, enabled = false;
    InputInfo(i, &active, &enabled);
    if (!active) continue;
    // Channel labels come from the output channel names, also for inputs.
    ComboItem item{};
    SetItemText(&item, "%s", (fMonoRouting ? ChannelLabel(i) : PairLabel(i)).c_str());
    item.id = static_cast<int32_t>(i);
    fSourceItems.Append(&item);
  }
}

int32_t SLConsole::CheckOutputPair(uint32_t k, int32_t v) {
  if (fMonoRouting || k % 2 != 0) return v;
  bool active = false;
  int32_t partner = 0;
  OutputInfo(k + 1, &active, &partner);
  if (v == -1) {
    if (partner != -1) TraceAssert(__LINE__);
    return -1;
  }
  const int32_t expected = v == -2 ? -2 : v + 1;
  return partner == expected ? v : -200;
}

void SLConsole::RefreshSourceCombos() {
  if (fShownSlot < 0) return;
  SLScopedFlag updating(this);
  BuildStoredPairList();
  ShowStoredPair();
  for (int ch = 0; ch < 24; ++ch) {
    int32_t combo = 0;
    if (!FindControl(kSourceCombo, ch, &combo)) continue;
    const uint32_t k = static_cast<uint32_t>(fShownSlot * 24 + ch);
    bool active = false;
    int32_t source = 0;
    OutputInfo(k, &active, &source);
    FillCombo(fSourceItems, combo, CheckOutputPair(k, source));
    fAdapter->RedrawControl(combo);
  }
}

void SLConsole::OnChannelControl(int32_t kind, int32_t index, int32_t value) {
  const uint32_t k = static_cast<uint32_t>(fShownSlot * 24 + index);
  switch (kind) {
    case kInputCheck: {
      const bool on = value != 0;
      {
        SLConfigChangeScope scope(this);
        Checked(zarn::SetInputEnabled, k, static_cast<uint32_t>(on), scope.Token());
        FollowInputPair(k, index, on);
      }
      UpdateStatusLine();
      break;
    }
    case kOutputCheck:
    case kSourceCombo: {
      const int32_t v = kind == kOutputCheck ? (value != 0 ? -1 : -2) : ItemIdAt(fSourceItems, value);
      if (v == -200) return;
      {
        SLConfigChangeScope scope(this);
        Checked(zarn::SetOutputEnabled, k, static_cast<uint32_t>(v), scope.Token());
        FollowOutputPair(k, index, v);
        BuildStoredPairList();
        ShowStoredPair();
      }
      UpdateStatusLine();
      break;
    }
    case kFormatCombo:
      ApplyBankFormat(index, value - 1);
      UpdateStatusLine();
      break;
    default:
      break;
  }
}

void SLConsole::FollowInputPair(uint32_t k, int ch, bool on) {
  SLScopedFlag updating(this);
  const int d = k % 2 != 0 ? -1 : 1;
  const uint32_t partner = static_cast<uint32_t>(static_cast<int64_t>(k) + d);
  bool active = false, enabled = false;
  InputInfo(partner, &active, &enabled);
  if (!active) TraceAssert(__LINE__);
  if (enabled == on) return;
  SLConfigChangeScope scope(this);
  Checked(zarn::SetInputEnabled, partner, static_cast<uint32_t>(on), scope.Token());
  int32_t check = 0;
  if (FindControl(kInputCheck, ch + d, &check)) fAdapter->SetCheck(check, on);
}

void SLConsole::FollowOutputPair(uint32_t k, int ch, int32_t v) {
  const int d = k % 2 != 0 ? -1 : 1;
  const uint32_t partner = static_cast<uint32_t>(static_cast<int64_t>(k) + d);
  bool active = false;
  int32_t p = 0;
  OutputInfo(partner, &active, &p);
  if (!active) TraceAssert(__LINE__);
  bool change = false;
  if (v == -1 && p != -1) {
    p = -1;
    change = true;
  } else if ((v != -1 && p == -1) || !fMonoRouting) {
    if (v == -2) {
      p = -2;
    } else {
      const int32_t inputs = static_cast<int32_t>(Checked(zarn::GetInputChannelCount));
      int32_t next = v + d;
      if (next >= inputs) next = 0;
      if (next < 0) next = inputs - 1;
      bool inActive = false, inEnabled = false;
      InputInfo(static_cast<uint32_t>(next), &inActive, &inEnabled);
      p = inActive ? next : v;
    }
    change = true;
  }
  if (!change) return;
  SLConfigChangeScope scope(this);
  Checked(zarn::SetOutputEnabled, partner, static_cast<uint32_t>(p), scope.Token());
  int32_t combo = 0;
  if (FindControl(kSourceCombo, ch + d, &combo)) {
    SLScopedFlag updating(this);
    int selected = -200;
    for (int32_t i = 0; i < fSourceItems.Count(); ++i)
      if (fSourceItems.Item<ComboItem>(i).id == p) selected = i + 1;
    fAdapter->SelectComboItem(combo, selected);
  }
}

void SLConsole::GetBankState(int slot, int bank, bool* enabled, bool* uniform) {
  *uniform = true;
  *enabled = false;
  if (!Checked(zarn::IsInterfacePresent, static_cast<uint32_t>(slot))) return;
  const uint64_t id = InterfaceIdOf(slot);
  uint32_t offset = 0;
  for (int i = 0; i < bank; ++i) offset += Checked(zarn::GetBankChannelCount, id, static_cast<uint32_t>(i));
  const uint32_t n = Checked(zarn::GetBankChannelCount, id, static_cast<uint32_t>(bank));
  for (uint32_t j = 0; j < n; ++j) {
    const uint32_t k = static_cast<uint32_t>(slot) * 24 + offset + j;
    bool outActive = false;
    int32_t source = 0;
    OutputInfo(k, &outActive, &source);
    if (outActive) {
      if (source >= 0) *uniform = false;
      else if (j > 0 && (source == -1) != *enabled) *uniform = false;
      if (source == -1) *enabled = true;
    }
    bool inActive = false, inEnabled = false;
    InputInfo(k, &inActive, &inEnabled);
    if (inActive) {
      if (inEnabled != *enabled) *uniform = false;
      if (inEnabled) *enabled = true;
    }
  }
}

bool SLConsole::AllBanksUniform() {
  const uint32_t n = Checked(zarn::GetInterfaceCount);
  for (uint32_t i = 0; i < n; ++i) {
    if (!Checked(zarn::IsInterfacePresent, i)) continue;
    const uint32_t banks = Checked(zarn::GetBankCount, InterfaceIdOf(static_cast<int>(i)));
    for (uint32_t j = 0; j < banks; ++j) {
      bool enabled = false, uniform = true;
      GetBankState(static_cast<int>(i), static_cast<int>(j), &enabled, &uniform);
      if (!uniform) return false;
    }
  }
  return true;
}

bool SLConsole::IsTrosk(uint64_t id) {
  const uint32_t model = Checked(zarn::GetInterfaceModelNumber, id);
  return model == kTroskCode || model == kTroskmk3Code;
}

void SLConsole::SetBankEnabled(int slot, int bank, bool on, uint32_t token) {
  if (!Checked(zarn::IsInterfacePresent, static_cast<uint32_t>(slot))) return;
  const uint64_t id = InterfaceIdOf(slot);
  if (!on && IsTrosk(id)) Checked(zarn::SetBankFormat, id, static_cast<uint32_t>(bank), 0u);
  uint32_t offset = 0;
  for (int i = 0; i < bank; ++i) offset += Checked(zarn::GetBankChannelCount, id, static_cast<uint32_t>(i));
  const uint32_t n = Checked(zarn::GetBankChannelCount, id, static_cast<uint32_t>(bank));
  for (uint32_t j = 0; j < n; ++j) {
    const uint32_t k = static_cast<uint32_t>(slot) * 24 + offset + j;
    Checked(zarn::SetOutputEnabled, k, static_cast<uint32_t>(on ? -1 : -2), token);
    Checked(zarn::SetInputEnabled, k, static_cast<uint32_t>(on), token);
  }
}

void SLConsole::EnableRouting(bool on) {
  RECT r{};
  fAdapter->GetControlRect(kRoutingCheck, &r);
  const int shift = fMetrics.RoutingCheckShift;
  if (on) {
    r.top -= shift;
    r.bottom -= shift;
  } else {
    {
      SLConfigChangeScope scope(this);
      const uint32_t n = Checked(zarn::GetInterfaceCount);
      for (uint32_t i = 0; i < n; ++i) {
        if (!Checked(zarn::IsInterfacePresent, i)) continue;
        const uint32_t banks = Checked(zarn::GetBankCount, InterfaceIdOf(static_cast<int>(i)));
        for (uint32_t j = 0; j < banks; ++j) {
          bool enabled = false, uniform = true;
          GetBankState(static_cast<int>(i), static_cast<int>(j), &enabled, &uniform);
          if (!uniform) SetBankEnabled(static_cast<int>(i), static_cast<int>(j), enabled, scope.Token());
        }
      }
    }
    r.top += shift;
    r.bottom += shift;
  }
  if (fRoutingSupported) fAdapter->SetControlRect(kRoutingCheck, r);
  fRoutingEnabled = on;
  fMonoRouting = false;
  {
    SLScopedFlag updating(this);
    fAdapter->SetCheck(kMonoCheck, 0);
    fAdapter->SetCheck(kRoutingCheck, on);
    fAdapter->ShowControl(kMonoCheck, on && fRoutingSupported);
  }
  Relayout();
  SelectInterface(fShownSlot);
  UpdateStatusLine();
}

void SLConsole::SetMonoRouting(bool on) {
  if (on == fMonoRouting) return;
  if (fShownSlot < 0) {
    fMonoRouting = on;
    return;
  }
  SLScopedFlag updating(this);
  const uint32_t banks = Checked(zarn::GetBankCount, InterfaceIdOf(fShownSlot));
  for (uint32_t b = 0; b < banks; ++b) DestroyBankRows(static_cast<int>(b));
  fMonoRouting = on;
  BuildSourceList();
  for (uint32_t b = 0; b < banks; ++b) CreateBankRows(static_cast<int>(b), BankX(static_cast<int>(b)));
  Relayout();
}

uint32_t SLConsole::FormatCount(uint64_t id, int bank) {
  uint32_t n = 0;
  for (;; ++n) {
    char16_t name[64] = {};
    if (!Checked(zarn::GetBankName, id, static_cast<uint32_t>(bank), n, name, 64u)) break;
  }
  return n;
}

void SLConsole::ApplyBankFormat(int bank, int format) {
  if (fShownSlot < 0) return;
  SLScopedFlag updating(this);
  const uint64_t id = InterfaceIdOf(fShownSlot);
  DestroyBankRows(bank);
  CheckClockAfterFormat(id, fShownSlot, bank, format);
  {
    SLConfigChangeScope scope(this);
    if (format >= 0 && static_cast<uint32_t>(format) < FormatCount(id, bank)) {
      Checked(zarn::SetBankFormat, id, static_cast<uint32_t>(bank), static_cast<uint32_t>(format));
      if (!fRoutingEnabled) SetBankEnabled(fShownSlot, bank, true, scope.Token());
      Checked(zarn::ReloadInterfaces);
    } else {
      // "Disable", which only bank mode offers.
      if (fRoutingEnabled) TraceAssert(__LINE__);
      SetBankEnabled(fShownSlot, bank, false, scope.Token());
    }
  }
  BuildSourceList();
  RefreshSourceCombos();
  CreateBankRows(bank, BankX(bank));
  const uint32_t banks = Checked(zarn::GetBankCount, id);
  for (uint32_t b = 0; b < banks; ++b)
    if (static_cast<int>(b) != bank) RefreshBankFormat(static_cast<int>(b));
}

void SLConsole::RefreshBankFormat(int bank) {
  if (fShownSlot < 0) return;
  SLScopedFlag updating(this);
  const uint64_t id = InterfaceIdOf(fShownSlot);
  const int f = static_cast<int>(Checked(zarn::GetBankFormat, id, static_cast<uint32_t>(bank)));
  int32_t combo = 0;
  if (!FindControl(kFormatCombo, bank, &combo)) return;
  const int s = fAdapter->GetComboSelection(combo);
  const bool onDisable = !fRoutingEnabled && s == static_cast<int>(FormatCount(id, bank)) + 1;
  if (s == f + 1 || onDisable) return;
  fAdapter->SelectComboItem(combo, f + 1);
  DestroyBankRows(bank);
  CreateBankRows(bank, BankX(bank));
}

void SLConsole::CheckOpticalClock(uint64_t id, int slot, int k) {
  if (!IsTrosk(id) || k < 1 || k > 3) return;
  const int b = k - 1;  // sources 1-3: the optical inputs of banks A-C
  if (Checked(zarn::GetBankFormat, id, static_cast<uint32_t>(b)) == 0) return;
  if (slot == fShownSlot) {
    SLScopedFlag updating(this);
    ApplyBankFormat(b, 0);
    int32_t combo = 0;
    if (FindControl(kFormatCombo, b, &combo)) fAdapter->SelectComboItem(combo, 1);
  } else {
    Checked(zarn::SetBankFormat, id, static_cast<uint32_t>(b), 0u);
    Checked(zarn::ReloadInterfaces);
    BuildSourceList();
    RefreshSourceCombos();
  }
  ShowDriverMessage(5000);
}

void SLConsole::CheckClockAfterFormat(uint64_t id, int, int bank, int format) {
  if (!IsTrosk(id)) return;
  if (Checked(zarn::GetInterfaceSyncBank, id) != static_cast<uint32_t>(bank + 1) || format == 0) return;
  {
    SLScopedFlag updating(this);
    ApplyClockItem(0);
    FillCombo(fClockItems, kClockCombo, 0);
  }
  ShowDriverMessage(5001);
}
