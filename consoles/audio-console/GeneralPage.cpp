#include "consoles/audio-console/GeneralPage.h"

#include <mutex>
#include <string>

#include "clientapi/fw/DriverMessages.h"
#include "clientapi/fw/InterfaceOperations.h"
#include "consoles/audio-console/KeySelector.h"
#include "consoles/audio-console/ThemedBackground.h"
#include "platform/ui/gdi.h"
#include "platform/mfc/versionhelpers.h"
#include "platform/ui/qt/surfaces.h"

namespace audioconsole {

namespace {

std::u16string Decimal(uint32_t value) {
  const std::string digits = std::to_string(value);
  return std::u16string(digits.begin(), digits.end());
}

bool WindowsMajorAtLeast(DWORD major) {
  OSVERSIONINFOEXW info{};
  info.dwOSVersionInfoSize = sizeof info;
  info.dwMajorVersion = major;
  const ULONGLONG mask = VerSetConditionMask(0, VER_MAJORVERSION, VER_GREATER_EQUAL);
  return VerifyVersionInfoW(&info, VER_MAJORVERSION, mask) != FALSE;
}

// Moves a control by dy pixels within its parent, keeping its size, without
// repainting.
void MoveWindowBy(HWND control, HWND parent, int dy) {
  RECT r{};
  GetWindowRect(control, &r);
  POINT at{r.left, r.top};
  ScreenToClient(parent, &at);
  MoveWindow(control, at.x, at.y + dy, r.right - r.left, r.bottom - r.top, FALSE);
}

}  // namespace

void GeneralPage::RegisterTemplate() {
  static std::once_flag once;
  std::call_once(once, [] {
    platform::mfc::RegisterDialogTemplate(DialogTemplate{
        kTemplate,
        u"",
        DS_SETFONT | WS_CHILD,
        196,
        251,
        u"MS Sans Serif",
        8,
        {{-1, WC_STATICW, u"Sample Rate:", SS_LEFT, 8, 9, 58, 8},
         {kSampleRate, WC_COMBOBOXW, u"", CBS_DROPDOWNLIST | WS_TABSTOP, 92, 5, 100, 88},
         {-1, WC_STATICW, u"Samples Per Buffer:", SS_LEFT, 8, 29, 69, 8},
         {kBufferSize, WC_COMBOBOXW, u"", CBS_DROPDOWNLIST | WS_TABSTOP, 92, 25, 100, 146},
         {-1, WC_STATICW, u"Master Clock Source:", SS_LEFT, 8, 49, 79, 8},
         {kMasterClock, WC_COMBOBOXW, u"", CBS_DROPDOWNLIST | WS_TABSTOP, 92, 45, 100, 81},
         {1056, WC_STATICW, u"item 4", SS_LEFT, 8, 67, 82, 8},
         {1057, WC_STATICW, u"item 5", SS_LEFT, 8, 85, 82, 8},
         {1058, WC_STATICW, u"item 6", SS_LEFT, 8, 104, 82, 8},
         {1053, WC_COMBOBOXW, u"", CBS_DROPDOWNLIST | WS_TABSTOP, 91, 64, 100, 88},
         {1054, WC_COMBOBOXW, u"", CBS_DROPDOWNLIST | WS_TABSTOP, 91, 83, 100, 88},
         {1055, WC_COMBOBOXW, u"", CBS_DROPDOWNLIST | WS_TABSTOP, 91, 101, 100, 88},
         {kStereoPairs, WC_BUTTONW, u"Use Stereo Pairs for Windows Audio.", BS_AUTOCHECKBOX | BS_MULTILINE | WS_TABSTOP,
          7, 69, 183, 18},
         {kWaveRT, WC_BUTTONW, u"Use WaveRT for Windows Audio", BS_AUTOCHECKBOX | BS_MULTILINE | WS_TABSTOP, 7, 95,
          184, 17},
         {kEnablePedal, WC_BUTTONW, u"Enable Pedal", BS_AUTOCHECKBOX | WS_TABSTOP, 7, 125, 58, 10},
         {kPedalDownLabel, WC_STATICW, u"Pedal Down:", SS_LEFT, 15, 144, 42, 8},
         {kSetPedalDown, WC_BUTTONW, u"Set", WS_TABSTOP, 61, 141, 50, 14},
         {kPedalDownText, WC_STATICW, u"None", SS_LEFT, 113, 144, 77, 20},
         {kPedalUpLabel, WC_STATICW, u"Pedal Up:", SS_LEFT, 15, 172, 32, 8},
         {kSetPedalUp, WC_BUTTONW, u"Set", WS_TABSTOP, 61, 168, 50, 14},
         {kPedalUpText, WC_STATICW, u"None", SS_LEFT, 113, 171, 77, 17}}});
  });
}

GeneralPage::GeneralPage(DeviceTabHost* owner, zarnfw::DriverListener*, uint32_t* changeToken, CWnd* parent)
    : CDialog(kTemplate, parent), host(owner), token(changeToken) {
  RegisterTemplate();
}

GeneralPage::~GeneralPage() {
  if (brush) DeleteObject(brush);
}

HBRUSH GeneralPage::OnCtlColor(HDC dc, HWND control, UINT kind) {
  // The page's own background keeps its face: a copy of the page painted
  // back onto itself changes nothing, and before its first paint the page
  // has no pixels of its own to copy.
  if (kind != CTLCOLOR_LISTBOX && kind != CTLCOLOR_DLG && control != m_hWnd && IsAppThemedCached())
    return MakeBackgroundBrush(m_hWnd, control, &brush);
  return CDialog::OnCtlColor(dc, control, kind);
}

void GeneralPage::DoDataExchange(CDataExchange* dx) {
  for (int r = 0; r < kSlaveRows; ++r) {
    DDX_Control(dx, kFirstSlaveCombo + r, slaveCombos[r]);
    DDX_Control(dx, kFirstSlaveLabel + r, slaveLabels[r]);
  }
  DDX_CBString(dx, kSampleRate, sampleRateText);
  DDX_CBString(dx, kMasterClock, clockText);
  DDX_CBString(dx, kBufferSize, bufferText);
  DDX_Check(dx, kStereoPairs, stereoPairs);
  DDX_Check(dx, kWaveRT, waveRT);
}

BOOL GeneralPage::OnInitDialog() {
  CDialog::OnInitDialog();
  // A driver error ends the initialisation quietly: the page shows what it
  // has read so far.
  try {
    FillSampleRates();
    FillClockSources();
    FillBufferSizes();
    ::EnableWindow(GetDlgItem(kStereoPairs), TRUE);
    PageCall flagsCall(__LINE__);
    const uint32_t flags = zarnfw::GetWaveFlags(flagsCall.Status());
    flagsCall.Check();
    stereoPairs = (flags & 2) ? BST_CHECKED : BST_UNCHECKED;
    if (flags & 8) ::EnableWindow(GetDlgItem(kStereoPairs), FALSE);
    UpdateData(FALSE);
    if (WindowsMajorAtLeast(6)) {
      ::EnableWindow(GetDlgItem(kWaveRT), TRUE);
      PageCall again(__LINE__);
      const uint32_t second = zarnfw::GetWaveFlags(again.Status());
      again.Check();
      waveRT = (second & 4) ? BST_CHECKED : BST_UNCHECKED;
    } else {
      ::EnableWindow(GetDlgItem(kWaveRT), FALSE);
      waveRT = BST_UNCHECKED;
    }
    UpdateData(FALSE);
    PageCall pedalCall(__LINE__);
    const uint32_t pedal = zarnfw::GetPedalEnabled(pedalCall.Status());
    pedalCall.Check();
    CheckDlgButton(kEnablePedal, pedal ? BST_CHECKED : BST_UNCHECKED);
    UpdateData(FALSE);
    OnEnablePedal();
    PageCall anyCall(__LINE__);
    const uint32_t any = zarnfw::AnyDeviceHasPedal(anyCall.Status());
    anyCall.Check();
    ShowPedalControls(any != 0);
  } catch (const zarnfw::FWCnslException&) {
  }
  return TRUE;
}

void GeneralPage::Refresh() {
  if (!active) return;
  FillSampleRates();
  FillClockSources();
  FillBufferSizes();
  PageCall anyCall(__LINE__);
  const uint32_t any = zarnfw::AnyDeviceHasPedal(anyCall.Status());
  anyCall.Check();
  ShowPedalControls(any != 0);
  PageCall save(__LINE__);
  zarnfw::SaveDriverPrefs(save.Status());
  save.Check();
}

void GeneralPage::FillSampleRates() {
  CComboBox combo;
  combo.m_hWnd = GetDlgItem(kSampleRate);
  combo.ResetContent();
  PageCall currentCall(__LINE__);
  const uint32_t current = zarnfw::GetSampleRate(currentCall.Status());
  currentCall.Check();
  for (uint32_t i = 0;; ++i) {
    PageCall call(__LINE__);
    const uint32_t rate = zarnfw::GetSampleRateAtIndex(call.Status(), i);
    call.Check();
    if (rate == 0) break;
    combo.AddString(Decimal(rate));
    if (rate == current) combo.SetCurSel(static_cast<int>(i));
  }
  UpdateData(TRUE);
}

void GeneralPage::FillBufferSizes() {
  CComboBox combo;
  combo.m_hWnd = GetDlgItem(kBufferSize);
  combo.ResetContent();
  PageCall currentCall(__LINE__);
  const uint32_t current = zarnfw::GetBufferSize(currentCall.Status());
  currentCall.Check();
  for (uint32_t i = 0;; ++i) {
    PageCall call(__LINE__);
    const uint32_t size = zarnfw::GetBufferSizeAtIndex(call.Status(), i);
    call.Check();
    if (size == 0) break;
    combo.AddString(Decimal(size * 16));
    if (size == current) combo.SetCurSel(static_cast<int>(i));
  }
  UpdateData(TRUE);
}

void GeneralPage::FillClockSources() {
  CComboBox combo;
  combo.m_hWnd = GetDlgItem(kMasterClock);
  combo.ResetContent();
  PageCall currentCall(__LINE__);
  const uint32_t current = zarnfw::GetClockSource(currentCall.Status());
  currentCall.Check();
  for (uint32_t i = 0;; ++i) {
    PageCall call(__LINE__);
    const uint32_t code = zarnfw::GetClockSourceAtIndex(call.Status(), i);
    call.Check();
    if (code == 0) break;
    WCHAR name[256] = {};
    PageCall nameCall(__LINE__);
    zarnfw::GetClockSourceName(nameCall.Status(), code, name, 255);
    nameCall.Check();
    combo.AddString(std::u16string(name));
    if (code == current) combo.SetCurSel(static_cast<int>(i));
  }
  BuildSlaveClockRows();
  UpdateData(TRUE);
}

void GeneralPage::BuildSlaveClockRows() {
  for (int r = 0; r < kSlaveRows; ++r) {
    HideControl(&slaveCombos[r]);
    HideControl(&slaveLabels[r]);
  }
  ShiftLowerControls(0);
  PageCall masterCall(__LINE__);
  const uint32_t master = zarnfw::GetClockSource(masterCall.Status());
  masterCall.Check();
  WCHAR name[256] = {};
  PageCall nameCall(__LINE__);
  zarnfw::GetClockSourceName(nameCall.Status(), master, name, 255);
  nameCall.Check();
  // A master clock named without its interface: one interface, no slaves.
  if (std::u16string(name).find(u':') == std::u16string::npos) return;
  uint64_t masterDevice = 0;
  PageCall ownerCall(__LINE__);
  zarnfw::GetClockSourceDeviceId(ownerCall.Status(), master, &masterDevice, sizeof masterDevice);
  ownerCall.Check();
  int rows = 0;
  for (uint32_t i = 0; rows < kSlaveRows; ++i) {
    uint64_t device = 0;
    PageCall idCall(__LINE__);
    zarnfw::GetDeviceIdAtIndex(idCall.Status(), &device, sizeof device, i);
    idCall.Check();
    if (device == 0) break;
    if (static_cast<uint32_t>(device) == static_cast<uint32_t>(masterDevice)) continue;
    PageCall readyCall(__LINE__);
    const uint32_t ready = zarnfw::DeviceExistsAndReady(readyCall.Status(), device);
    readyCall.Check();
    if (!ready) continue;
    menus[rows].Fill(static_cast<uint32_t>(device), static_cast<uint32_t>(device >> 32), token, &slaveLabels[rows],
                     &slaveCombos[rows], static_cast<uint32_t>(kFirstSlaveCombo + rows));
    ++rows;
  }
  ShiftLowerControls(20 * rows);
}

void GeneralPage::ShiftLowerControls(int offset) {
  for (int id : kLowerControls)
    if (HWND control = GetDlgItem(id)) MoveWindowBy(control, m_hWnd, offset - shift);
  shift = offset;
}

void GeneralPage::ShowPedalControls(bool show) {
  for (int id : {kEnablePedal, kPedalDownLabel, kSetPedalDown, kPedalDownText, kPedalUpLabel, kSetPedalUp,
                 kPedalUpText})
    ::ShowWindow(GetDlgItem(id), show ? SW_SHOWNORMAL : SW_HIDE);
}

void GeneralPage::OnEnablePedal() {
  const bool on = IsDlgButtonChecked(kEnablePedal) == BST_CHECKED;
  PageCall call(__LINE__);
  zarnfw::SetPedalEnabled(call.Status(), on ? 1 : 0);
  call.Check();
  for (int id : {kSetPedalDown, kPedalDownLabel, kSetPedalUp, kPedalUpLabel}) ::EnableWindow(GetDlgItem(id), on);
  if (on) {
    for (uint32_t up : {1u, 0u}) {
      uint32_t keyLParam = 0, packedKey = 0;
      PageCall keyCall(__LINE__);
      zarnfw::GetPedalKey(keyCall.Status(), up, &keyLParam, &packedKey);
      keyCall.Check();
      SetDlgItemTextW(m_hWnd, up ? kPedalUpText : kPedalDownText, PedalKeyText(keyLParam, packedKey & 0xFF).c_str());
    }
  } else {
    SetDlgItemTextW(m_hWnd, kPedalUpText, u"");
    SetDlgItemTextW(m_hWnd, kPedalDownText, u"");
  }
  UpdateData(FALSE);
}

void GeneralPage::OnSetPedalKey(uint32_t up) {
  const int textId = up ? kPedalUpText : kPedalDownText;
  WCHAR current[256] = {};
  GetDlgItemTextW(m_hWnd, textId, current, 256);
  KeySelector selector(this);
  if (selector.Run(up ? 0 : 1, std::u16string(current)) != IDOK) return;
  std::u16string text;
  uint32_t keyLParam = 0, packedKey = 0;
  selector.GetResult(&text, &keyLParam, &packedKey);
  SetDlgItemTextW(m_hWnd, textId, std::u16string(60, u' ').c_str());
  SetDlgItemTextW(m_hWnd, textId, text.c_str());
  PageCall call(__LINE__);
  zarnfw::SetPedalKey(call.Status(), up, keyLParam, packedKey);
  call.Check();
  UpdateData(FALSE);
}

BOOL GeneralPage::OnCommand(WPARAM wParam, LPARAM lParam) {
  const int id = LOWORD(wParam), code = HIWORD(wParam);
  const bool selection = code == CBN_SELCHANGE &&
                         (id == kSampleRate || id == kBufferSize || id == kMasterClock ||
                          (id >= kFirstSlaveCombo && id < kFirstSlaveCombo + kSlaveRows));
  const bool click = code == BN_CLICKED && (id == kStereoPairs || id == kWaveRT || id == kEnablePedal ||
                                            id == kSetPedalUp || id == kSetPedalDown);
  if (!selection && !click) return CDialog::OnCommand(wParam, lParam);
  // A window message has no caller to hand a driver error to.
  try {
    Handle(id, code);
  } catch (const zarnfw::FWCnslException& e) {
    zarnfw::ShowDriverException(e);
  }
  return TRUE;
}

void GeneralPage::Handle(int id, int) {
  if (id != kSetPedalUp && id != kSetPedalDown && !(id >= kFirstSlaveCombo && id < kFirstSlaveCombo + kSlaveRows))
    UpdateData(TRUE);
  const auto selected = [&](int control) {
    return static_cast<uint32_t>(SendMessageW(GetDlgItem(control), CB_GETCURSEL, 0, 0));
  };
  switch (id) {
    case kSampleRate: {
      PageCall rateCall(__LINE__);
      const uint32_t rate = zarnfw::GetSampleRateAtIndex(rateCall.Status(), selected(kSampleRate));
      rateCall.Check();
      PageCall call(__LINE__);
      zarnfw::SetSampleRate(call.Status(), rate, token ? *token : 0);
      call.Check();
      return;
    }
    case kBufferSize: {
      PageCall sizeCall(__LINE__);
      const uint32_t size = zarnfw::GetBufferSizeAtIndex(sizeCall.Status(), selected(kBufferSize));
      sizeCall.Check();
      PageCall call(__LINE__);
      zarnfw::SetBufferSize(call.Status(), size, token ? *token : 0);
      call.Check();
      return;
    }
    case kMasterClock: {
      PageCall codeCall(__LINE__);
      const uint32_t code = zarnfw::GetClockSourceAtIndex(codeCall.Status(), selected(kMasterClock));
      codeCall.Check();
      PageCall call(__LINE__);
      zarnfw::SetClockSource(call.Status(), code);
      call.Check();
      BuildSlaveClockRows();
      return;
    }
    case kStereoPairs:
    case kWaveRT: {
      const uint32_t bit = id == kStereoPairs ? 2 : 4;
      const bool checked = IsDlgButtonChecked(id) == BST_CHECKED;
      PageCall call(__LINE__);
      zarnfw::SetWaveFlags(call.Status(), checked ? bit : 0, checked ? 0 : bit);
      call.Check();
      return;
    }
    case kEnablePedal: OnEnablePedal(); return;
    case kSetPedalUp: OnSetPedalKey(1); return;
    case kSetPedalDown: OnSetPedalKey(0); return;
    default:
      for (SlaveClockAssignMenu& menu : menus)
        if (menu.Apply(static_cast<uint32_t>(id))) return;
      return;
  }
}

// Enter on the page closes the console as its OK button does.
void GeneralPage::OnOK() {
  if (host) host->OnOK();
}

// Escape is ignored.
void GeneralPage::OnCancel() {}

}  // namespace audioconsole
