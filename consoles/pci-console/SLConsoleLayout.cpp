// The lower half of the main dialog, built at run time for the interface
// slot that is shown: per bank a label and a format combo, and in routing
// mode a row of controls per channel or pair; and the registry that maps
// every dynamic control id back to what it stands for.
#include <cstdio>
#include <cstring>

#include "consoles/pci-console/ConsoleResources.h"
#include "consoles/pci-console/SLConsole.h"
#include "consoles/pci-console/SLConsoleSupport.h"

using namespace pci_console;

namespace {

constexpr int kIdsCarried = 65535;  // the largest id a dialog notification carries

}  // namespace

// The few lengths given in pixels were measured with the 8-point dialog
// font (6 x 13 pixel base units); they grow with the dialog's font like the
// metrics do, so the labels keep clear of the controls beside them.
int SLConsole::ScaleX(int pixels) const { return pixels * fMetrics.PanelWidth / (376 * 6 / 4); }
int SLConsole::ScaleY(int pixels) const { return pixels * fMetrics.TextHeight / 13; }

std::string SLConsole::BankText(int bank) {
  std::string text = ConsoleString(6) + "  ";
  text.back() = static_cast<char>('A' + bank);
  return text;
}

int32_t SLConsole::NextControlId() {
  if (fNextControlId < kIdsCarried) return ++fNextControlId;
  // Past the last id a notification can carry, the ids freed by destroyed
  // controls come back, lowest first; those up to 100 stay the template's.
  for (int32_t id = 101; id <= kIdsCarried; ++id) {
    bool used = false;
    for (int32_t i = 0; i < fControls.Count() && !used; ++i) used = fControls.Item<ControlRecord>(i).id == id;
    if (!used) return id;
  }
  return kIdsCarried;
}

void SLConsole::RegisterControl(int32_t id, int32_t kind, int32_t index) {
  const ControlRecord record{id, kind, index};
  fControls.Append(&record);
}

bool SLConsole::LookupControl(int32_t id, int32_t* kind, int32_t* index) {
  for (int32_t i = fControls.Count() - 1; i >= 0; --i) {
    const ControlRecord& r = fControls.Item<ControlRecord>(i);
    if (r.id == id) {
      *kind = r.kind;
      *index = r.index;
      return true;
    }
  }
  TraceAssert(__LINE__);
  return false;
}

bool SLConsole::FindControl(int32_t kind, int32_t index, int32_t* id) const {
  for (int32_t i = fControls.Count() - 1; i >= 0; --i) {
    const ControlRecord& r = fControls.Item<ControlRecord>(i);
    if (r.kind == kind && r.index == index) {
      *id = r.id;
      return true;
    }
  }
  return false;
}

int32_t SLConsole::ControlOf(int32_t kind, int32_t index) const {
  int32_t id = 0;
  return FindControl(kind, index, &id) ? id : 0;
}

void SLConsole::DestroyControlAt(int32_t position) {
  fAdapter->DestroyControl(fControls.Item<ControlRecord>(position).id);
  fControls.RemoveAt(position);
}

void SLConsole::DestroyAllControls() {
  SLScopedFlag updating(this);
  for (int32_t i = fControls.Count() - 1; i >= 0; --i) fAdapter->DestroyControl(fControls.Item<ControlRecord>(i).id);
  fControls.SetCount(0);
}

int SLConsole::LayoutOffset(int state) {
  switch (state) {
    case 0: return 0;
    case 1: return fMetrics.RoutingExtraHeight;
    case 2: return fMetrics.RoutingExtraHeight + fMetrics.MonoExtraHeight;
    default: TraceAssert(__LINE__); return 0;
  }
}

void SLConsole::Relayout() {
  const int state = !fRoutingEnabled ? 0 : fMonoRouting ? 2 : 1;
  const int delta = LayoutOffset(state) - LayoutOffset(fLayoutState);
  fLayoutState = static_cast<uint8_t>(state);
  if (delta == 0) return;
  for (int id : {kLoadButton, kSaveButton, kRefreshButton, kOptionsButton, kStatusLine, kLowerSeparator, kWaveRtCheck})
    fAdapter->MoveControlBy(id, 0, delta);
  RECT r{};
  fAdapter->GetPanelRect(&r);
  fAdapter->ResizePanel(r.right - r.left, r.bottom + delta - r.top);
}

void SLConsole::SelectInterface(int32_t slot) {
  SLScopedFlag updating(this);
  DestroyAllControls();
  fShownSlot = slot;
  std::snprintf(fLinkLabelText, sizeof fLinkLabelText, "Strandlok: %d", slot + 1);
  fAdapter->DestroyControl(kLinkLabel);
  fAdapter->CreateLabel(kLinkLabel, RECT{ScaleX(255), ScaleY(100), ScaleX(320), ScaleY(120)}, 1, fLinkLabelText);
  std::snprintf(fLinkText, sizeof fLinkText, "%s", fLinkLabelText);
  if (slot < 0) {
    fMonoRouting = false;
    Relayout();
    fAdapter->SetCheck(kMonoCheck, 0);
    return;
  }
  const uint64_t id = InterfaceIdOf(slot);
  if (id == 0) return;
  const int banks = static_cast<int>(Checked(zarn::GetBankCount, id));
  for (int bank = 0; bank < banks; ++bank) CreateBankHeader(bank);
}

bool SLConsole::GetBankChannelRange(int bank, int* first, int* last) {
  *first = 0;
  *last = -1;
  if (fShownSlot < 0) return false;
  const uint64_t id = InterfaceIdOf(fShownSlot);
  const int banks = static_cast<int>(Checked(zarn::GetBankCount, id));
  for (int i = 0; i < banks && i <= bank; ++i) {
    const int n = static_cast<int>(Checked(zarn::GetBankChannelCount, id, static_cast<uint32_t>(i)));
    if (i < bank) {
      *first += n;
      continue;
    }
    // A bank's usable channels are taken to be its first `count` ones.
    int count = 0;
    for (int j = *first; j < *first + n; ++j)
      if (Checked(zarn::IsBankOutputFormatSupported, id, static_cast<uint32_t>(j)) ||
          Checked(zarn::IsBankInputFormatSupported, id, static_cast<uint32_t>(j)))
        ++count;
    *last = *first + count - 1;
  }
  return true;
}

void SLConsole::ComputeColumns(GrowableArray* columns) {
  columns->SetCount(0);
  int total = 0;
  if (fShownSlot >= 0) {
    const int banks = static_cast<int>(Checked(zarn::GetBankCount, InterfaceIdOf(fShownSlot)));
    for (int bank = 0; bank < banks; ++bank) {
      int first = 0, last = -1;
      GetBankChannelRange(bank, &first, &last);
      const int count = last - first + 1;
      const int n = count / 8 + (count % 8 != 0 ? 1 : 0);
      const ColumnSlot slot{total, n};
      columns->Append(&slot);
      total += n;
    }
  }
  fColumnWidth = total > 0 ? fMetrics.PanelWidth / total : fMetrics.PanelWidth;
}

int SLConsole::BankX(int bank) {
  GrowableArray columns(sizeof(ColumnSlot));
  ComputeColumns(&columns);
  return bank < columns.Count() ? columns.Item<ColumnSlot>(bank).firstColumn * fColumnWidth : 0;
}

void SLConsole::Label(int32_t kind, int32_t index, const RECT& rect, bool right, const char* text) {
  const int32_t id = NextControlId();
  fAdapter->CreateLabel(id, rect, right, text);
  RegisterControl(id, kind, index);
}

void SLConsole::CreateBankHeader(int bank) {
  SLScopedFlag updating(this);
  const int x = BankX(bank);
  const SLMetrics& m = fMetrics;
  const std::string label = BankText(bank) + ":";
  Label(kBankLabel, bank, RECT{x + m.BankLabelLeft, m.BankLabelTop, x + m.BankLabelWidth - m.Gap, m.BankLabelTop + m.TextHeight},
        true, label.c_str());
  const int32_t combo = NextControlId();
  fAdapter->CreateComboBox(combo, RECT{x + m.BankLabelWidth, m.FormatComboTop, x + fColumnWidth - 2,
                                       m.FormatComboTop + m.ComboHeight});
  RegisterControl(combo, kFormatCombo, bank);
  fAdapter->ClearComboBox(combo);
  const uint64_t id = InterfaceIdOf(fShownSlot);
  for (uint32_t n = 0;; ++n) {
    char16_t name[64] = {};
    if (!Checked(zarn::GetBankName, id, static_cast<uint32_t>(bank), n, name, 64u)) break;
    ComboItem item{};
    SetItemText(&item, "%s", Narrow(name).c_str());
    fAdapter->AddComboItem(combo, item.text);
  }
  const int f = static_cast<int>(Checked(zarn::GetBankFormat, id, static_cast<uint32_t>(bank)));
  if (fRoutingEnabled) {
    fAdapter->SelectComboItem(combo, f + 1);
  } else {
    const int disable = fAdapter->AddComboItem(combo, ConsoleString(14).c_str()) + 1;
    bool enabled = false, uniform = true;
    GetBankState(fShownSlot, bank, &enabled, &uniform);
    fAdapter->SelectComboItem(combo, enabled ? f + 1 : disable);
  }
  CreateBankRows(bank, x);
}

void SLConsole::CreateBankRows(int bank, int x) {
  int first = 0, last = -1;
  GetBankChannelRange(bank, &first, &last);
  for (int ch = first; ch <= last; ++ch) CreateChannelRow(x, ch, ch - first);
}

void SLConsole::CreateChannelRow(int x, int ch, int c) {
  if (!fRoutingEnabled) return;
  SLScopedFlag updating(this);
  const SLMetrics& m = fMetrics;
  const int xc = x + (c / 8) * fColumnWidth;
  const int r = c % 8;
  const bool source = fRoutingSupported;
  if (r == 0) {
    const int left1 = xc + (source ? m.HeaderLeft : ScaleX(44));
    const int left3 =
        source ? xc + m.BankLabelWidth + (fColumnWidth - m.BankLabelWidth) / 2 - m.HeaderWidth / 2 : xc + ScaleX(80);
    const int top = m.HeaderTop, second = m.HeaderTop + m.TextHeight;
    Label(kRowLabel, ch, RECT{left1, top, left1 + m.HeaderWidth, top + m.TextHeight}, false, ConsoleString(9).c_str());
    Label(kRowLabel, ch, RECT{left1, second, left1 + m.HeaderWidth, second + m.TextHeight}, false,
          ConsoleString(10).c_str());
    Label(kRowLabel, ch, RECT{left3, top, left3 + m.HeaderWidth, top + m.TextHeight}, false,
          ConsoleString(source ? 11 : 9).c_str());
    Label(kRowLabel, ch, RECT{left3, second, left3 + m.HeaderWidth, second + m.TextHeight}, false,
          ConsoleString(source ? 12 : 11).c_str());
  }
  const uint32_t k = static_cast<uint32_t>(fShownSlot * 24 + ch);
  bool outActive = false, inActive = false, inEnabled = false;
  int32_t shown = -2;
  OutputInfo(k, &outActive, &shown);
  if (outActive) shown = CheckOutputPair(k, shown);
  InputInfo(k, &inActive, &inEnabled);
  if (!(inActive || outActive) || !(fMonoRouting || c % 2 == 0)) return;
  const int t = m.FirstRowTop + m.RowPitch * (fMonoRouting ? r : r / 2);
  char text[32];
  if (fMonoRouting) std::snprintf(text, sizeof text, "%ld", static_cast<long>(c + 1));
  else std::snprintf(text, sizeof text, "%ld-%ld", static_cast<long>(c + 1), static_cast<long>(c + 2));
  const int labelTop = t + m.RowLabelTopOffset;
  Label(kRowLabel, ch, RECT{xc + m.RowLabelLeft, labelTop, xc + m.RowLabelWidth - m.Gap, labelTop + m.TextHeight}, true,
        text);
  const int checkTop = t + m.CheckTopOffset;
  if (inActive) {
    const int32_t id = NextControlId();
    const int left = xc + (source ? m.RowLabelWidth : ScaleX(52));
    fAdapter->CreateCheckBox(id, RECT{left, checkTop, left + m.CheckWidth, checkTop + m.CheckHeight});
    RegisterControl(id, kInputCheck, ch);
    fAdapter->SetCheck(id, inEnabled);
  }
  if (outActive) {
    const int32_t id = NextControlId();
    if (source) {
      fAdapter->CreateComboBox(id, RECT{xc + m.BankLabelWidth, t, xc + fColumnWidth - 2, t + m.ComboHeight});
      RegisterControl(id, kSourceCombo, ch);
      FillCombo(fSourceItems, id, shown);
    } else {
      const int left = xc + ScaleX(90);
      fAdapter->CreateCheckBox(id, RECT{left, checkTop, left + m.CheckWidth, checkTop + m.CheckHeight});
      RegisterControl(id, kOutputCheck, ch);
      fAdapter->SetCheck(id, shown == -1);
    }
  }
}

void SLConsole::DestroyBankRows(int bank) {
  if (fShownSlot < 0) return;
  SLScopedFlag updating(this);
  int first = 0, last = -1;
  GetBankChannelRange(bank, &first, &last);
  for (int32_t i = fControls.Count() - 1; i >= 0; --i) {
    const ControlRecord r = fControls.Item<ControlRecord>(i);
    const bool row = r.kind == kSourceCombo || r.kind == kInputCheck || r.kind == kOutputCheck || r.kind == kRowLabel;
    if (row && r.index >= first && r.index <= last) DestroyControlAt(i);
  }
}

void SLConsole::UpdateLinkLabel(int32_t slot) {
  char text[64];
  std::snprintf(text, sizeof text, "Strandlok: %d", slot + 1);
  if (std::strcmp(text, fLinkText) == 0) return;
  std::snprintf(fLinkText, sizeof fLinkText, "%s", text);
  RECT r{};
  fAdapter->GetControlRect(kLinkLabel, &r);
  fAdapter->DestroyControl(kLinkLabel);
  fAdapter->CreateLabel(kLinkLabel, r, 0, fLinkText);
}
