#include "consoles/audio-console/ZarnMenu.h"

#include "platform/ui/qt/surfaces.h"

namespace audioconsole {

namespace {

// The control's own show state: the page is refreshed also while it is
// being shown (or hidden), when no control of it counts as visible yet.
bool ShownItself(CWnd* control) {
  return (GetWindowLongPtrW(control->GetSafeHwnd(), GWL_STYLE) & WS_VISIBLE) != 0;
}

}  // namespace

void ShowControl(CWnd* control) {
  if (ShownItself(control)) return;
  control->EnableWindow(TRUE);
  control->ShowWindow(SW_SHOWNORMAL);
}

void HideControl(CWnd* control) {
  if (!ShownItself(control)) return;
  control->EnableWindow(FALSE);
  control->ShowWindow(SW_HIDE);
}

void ZarnMenu::Fill(uint32_t deviceLow, uint32_t deviceHigh, uint32_t* token, CStatic* label, CComboBox* combo,
                    uint32_t controlId) {
  fDevice = (static_cast<uint64_t>(deviceHigh) << 32) | deviceLow;
  fToken = token;
  fLabel = label;
  fCombo = combo;
  fControlId = controlId;
  fValues.clear();
}

bool ZarnMenu::Apply(uint32_t) { return false; }

int ZarnMenu::AddItem(const std::u16string& text, uint32_t value) {
  fCombo->AddString(text);
  fValues.push_back(value);
  return fCombo->GetCount();
}

uint32_t ZarnMenu::ValueAt(uint32_t position) const {
  const uint32_t at = position & 0xFFFF;
  return at < fValues.size() ? fValues[at] : 0;
}

int ZarnMenu::Selection() const {
  const int selection = fCombo->GetCurSel();
  return selection >= 0 && selection < fCombo->GetCount() ? selection : -1;
}

void ZarnMenu::SetLabel(const std::u16string& text) { fLabel->SetWindowText(text); }

void ZarnMenu::ShowRow() {
  ShowControl(fCombo);
  ShowControl(fLabel);
}

}  // namespace audioconsole
