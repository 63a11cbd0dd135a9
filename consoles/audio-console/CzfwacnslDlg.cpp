#include "consoles/audio-console/CzfwacnslDlg.h"

#include <cstdio>
#include <mutex>

#include "clientapi/fw/DriverMessages.h"
#include "clientapi/fw/FWCnslException.h"
#include "clientapi/fw/InterfaceOperations.h"
#include "platform/ui/gdi.h"
#include "platform/ui/icons.h"
#include "platform/ui/messages.h"
#include "platform/ui/qt/commctrl.h"
#include "platform/ui/qt/surfaces.h"
#include "platform/win32/clock.h"

namespace audioconsole {

namespace {

constexpr const char* kSource = "zfwacnslDlg";
constexpr UINT_PTR kTimerId = 0x7A46;

// The driver's events the tick acts on.
constexpr uint32_t kDeviceRemoved = 8;
constexpr uint32_t kDeviceAdded = 16;
constexpr uint32_t kSettingsChanged = 32;
constexpr uint32_t kDeviceEvents = 256 | 512;

}  // namespace

void CzfwacnslDlg::RegisterTemplate() {
  static std::once_flag once;
  std::call_once(once, [] {
    platform::mfc::RegisterDialogTemplate(DialogTemplate{
        kTemplate,
        kCaption,
        DS_SETFONT | DS_MODALFRAME | DS_CENTER | WS_POPUP | WS_CAPTION,
        225,
        322,
        u"MS Sans Serif",
        8,
        {{IDOK, WC_BUTTONW, u"OK", BS_DEFPUSHBUTTON | WS_TABSTOP, 164, 302, 50, 14},
         {kVersion, WC_STATICW, u"Version", SS_LEFT, 11, 300, 148, 17},
         {kTabs, WC_TABCONTROLW, u"", WS_TABSTOP, 10, 6, 206, 291}}});
  });
}

CzfwacnslDlg::CzfwacnslDlg()
    : CDialog(kTemplate), listener(3), configChange(), token(configChange.Count()) {
  RegisterTemplate();
  generalPage = std::make_unique<GeneralPage>(this, &listener, &token, &tabs);
  deviceTab = std::make_unique<DeviceTab>(this, &listener, &token, &tabs);
  icon = LoadIconW(nullptr, MAKEINTRESOURCEW(kIcon));
}

CzfwacnslDlg::~CzfwacnslDlg() {
  if (timer && m_hWnd) KillTimer(timer);
  timer = 0;
  // The pages go first; the configuration change and the listener (the
  // process's last one unregisters the client) after them, as members.
  deviceTab.reset();
  generalPage.reset();
}

void CzfwacnslDlg::DoDataExchange(CDataExchange* dx) {
  DDX_Control(dx, kTabs, tabs);
  if (!dx->m_bSaveAndValidate) {
    if (HWND version = GetDlgItem(kVersion)) SetWindowTextW(version, versionText.c_str());
  }
}

INT_PTR CzfwacnslDlg::DoModal() {
  const INT_PTR answer = CDialog::DoModal();
  return answer == -1 ? 5 : result;
}

void CzfwacnslDlg::ShowError() {
  try {
    throw;
  } catch (const zarnfw::FWCnslError& error) {
    error.Show();
  } catch (const zarnfw::FWCnslException& exception) {
    zarnfw::ShowDriverException(exception);
  } catch (...) {
    zarnfw::FWCnslError{kSource, static_cast<uint32_t>(__LINE__), 0}.Show();
  }
}

BOOL CzfwacnslDlg::OnInitDialog() {
  try {
    CDialog::OnInitDialog();
    SetIcon(icon, TRUE);
    SetIcon(icon, FALSE);
    if (!generalPage->Create(GeneralPage::kTemplate, &tabs) || !deviceTab->Create(DeviceTab::kTemplate, &tabs))
      throw zarnfw::FWCnslError{kSource, static_cast<uint32_t>(__LINE__), 0};
    RebuildTabs(0);
    timer = SetTimer(kTimerId, kTickMs);
  } catch (...) {
    ShowError();
    result = -1;
    EndDialog(IDCANCEL);
  }
  return TRUE;
}

void CzfwacnslDlg::PlacePage(CDialog& page) {
  ::SetWindowPos(page.GetSafeHwnd(), nullptr, 1, 30, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  page.ShowWindow(SW_HIDE);
  page.EnableWindow(TRUE);
}

void CzfwacnslDlg::RebuildTabs(int index) {
  tabs.DeleteAllItems();
  // The driver settles its device list after an arrival or removal.
  Sleep(kRebuildWaitMs);
  tabs.InsertItem(0, u"General", reinterpret_cast<LPARAM>(generalPage.get()));
  PlacePage(*generalPage);
  tabDevices.clear();
  for (int32_t n = 0;; ++n) {
    zarnfw::FWCnslException idCall(kSource, __LINE__);
    uint64_t device = 0;
    zarnfw::GetDeviceIdAtIndex(idCall.Status(), &device, sizeof device, static_cast<uint32_t>(n));
    zarnfw::ThrowIfDriverError(idCall);
    if (device == 0) break;
    zarnfw::FWCnslException readyCall(kSource, __LINE__);
    const uint32_t ready = zarnfw::DeviceExistsAndReady(readyCall.Status(), device);
    zarnfw::ThrowIfDriverError(readyCall);
    if (!ready) continue;
    tabDevices.push_back(n);
    WCHAR name[256] = {};
    zarnfw::FWCnslException nameCall(kSource, __LINE__);
    zarnfw::GetDeviceInfoString(nameCall.Status(), device, 0, name, 255);
    zarnfw::ThrowIfDriverError(nameCall);
    tabs.InsertItem(static_cast<int>(tabDevices.size()), name, reinterpret_cast<LPARAM>(deviceTab.get()));
    PlacePage(*deviceTab);
  }
  tabs.SetCurSel(index);
  SelectPage(index);
  UpdateData(FALSE);
}

void CzfwacnslDlg::SelectPage(int index) {
  ::InvalidateRect(m_hWnd, nullptr, TRUE);
  if (index < 0 || index > static_cast<int>(tabDevices.size())) index = 0;
  if (index > 0) {
    zarnfw::FWCnslException idCall(kSource, __LINE__);
    uint64_t device = 0;
    zarnfw::GetDeviceIdAtIndex(idCall.Status(), &device, sizeof device,
                               static_cast<uint32_t>(tabDevices[static_cast<size_t>(index - 1)]));
    zarnfw::ThrowIfDriverError(idCall);
    generalPage->active = false;
    deviceTab->SetDevice(static_cast<uint32_t>(device), 0);
    deviceTab->active = 1;
    deviceTab->ShowWindow(SW_SHOW);
    generalPage->ShowWindow(SW_HIDE);
    deviceTab->RefreshIfActive();
  } else {
    ShowDriverVersion(nullptr);
    generalPage->active = true;
    generalPage->Refresh();
    deviceTab->active = 0;
    generalPage->ShowWindow(SW_SHOW);
    deviceTab->ShowWindow(SW_HIDE);
  }
  ::SetFocus(index > 0 ? deviceTab->GetSafeHwnd() : generalPage->GetSafeHwnd());
  tabs.ShowWindow(SW_SHOW);
  currentTab = index;
  tabs.SetCurSel(index);
}

void CzfwacnslDlg::ShowDriverVersion(const char16_t* text) {
  if (text) {
    versionText = text;
  } else {
    WCHAR version[256] = {};
    zarnfw::FWCnslException call(kSource, __LINE__);
    zarnfw::GetDriverVersion(call.Status(), version, 255);
    zarnfw::ThrowIfDriverError(call);
    versionText = u"Driver: " + std::u16string(version);
  }
  if (HWND footer = GetDlgItem(kVersion)) SetWindowTextW(footer, versionText.c_str());
}

void CzfwacnslDlg::OnSelChangeTab() {
  UpdateData(TRUE);
  const int selection = tabs.GetCurSel();
  if (selection != currentTab) SelectPage(selection);
}

BOOL CzfwacnslDlg::OnNotify(WPARAM, LPARAM lParam, LRESULT*) {
  const auto* header = reinterpret_cast<const NMHDR*>(lParam);
  if (!header || header->idFrom != static_cast<UINT_PTR>(kTabs) || header->code != static_cast<UINT>(TCN_SELCHANGE))
    return FALSE;
  try {
    OnSelChangeTab();
  } catch (...) {
    ShowError();
  }
  return TRUE;
}

void CzfwacnslDlg::OnTimer(UINT_PTR id) {
  if (id != kTimerId || id != timer) return;
  try {
    // Pending first, then the bits: an event that lands between the two
    // leaves its bits for this tick and its flag for the next.
    if (!listener.TakeEventFlag()) return;
    uint32_t bits = listener.TakeEventBits();
    if (bits & (kDeviceRemoved | kDeviceAdded)) {
      RebuildTabs(tabs.GetCurSel());
      bits &= ~(kDeviceRemoved | kDeviceAdded);
    }
    if (bits & (kSettingsChanged | kDeviceEvents)) {
      if (tabs.GetCurSel() != 0)
        deviceTab->RefreshIfActive();
      else
        generalPage->Refresh();
    }
  } catch (...) {
    ShowError();
    OnOK();
  }
}

void CzfwacnslDlg::OnOK() {
  if (timer) KillTimer(timer);
  timer = 0;
  result = 0;
  // A failed save is told; the dialog still closes, its settings already
  // being the driver's.
  try {
    zarnfw::FWCnslException call(kSource, __LINE__);
    zarnfw::SaveDriverPrefs(call.Status());
    zarnfw::ThrowIfDriverError(call);
  } catch (...) {
    ShowError();
  }
  EndDialog(IDOK);
}

}  // namespace audioconsole
