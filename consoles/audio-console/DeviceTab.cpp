#include "consoles/audio-console/DeviceTab.h"

#include <atomic>
#include <cstdio>
#include <mutex>
#include <string>

#include "clientapi/fw/DriverMessages.h"
#include "clientapi/fw/InterfaceOperations.h"
#include "consoles/audio-console/ThemedBackground.h"
#include "platform/ui/gdi.h"
#include "platform/ui/messagebox.h"

namespace audioconsole {

namespace {

// The bus-bandwidth message is shown once per process.
std::atomic<bool> gBandwidthMessageShown{false};

constexpr char16_t kBandwidthMessage[] =
    u"1394 bandwidth not available. If you are running Windows XP SP2 install the hotfix located at: "
    u"https://support.microsoft.com/kb/885222";

std::u16string Wide(const std::string& text) { return std::u16string(text.begin(), text.end()); }

}  // namespace

void DeviceTab::RegisterTemplate() {
  static std::once_flag once;
  std::call_once(once, [] {
    DialogTemplate t{kTemplate, u"", DS_SETFONT | WS_CHILD | WS_DISABLED, 200, 267, u"MS Sans Serif", 8, {}};
    for (int r = 0; r < kRows; ++r)
      t.items.push_back({kFirstCombo + r, WC_COMBOBOXW, u"", CBS_DROPDOWNLIST | WS_TABSTOP, 92,
                         static_cast<short>(5 + 19 * r), 100, static_cast<short>(r == 2 ? 173 : 88)});
    // The label texts are placeholders: each row build names its rows.
    static const char16_t* const kItemNames[kRows] = {u"item 0", u"item 1", u"item 2",  u"item 3", u"item 4",
                                                      u"item 5", u"item 6", u"item 7",  u"item 8", u"item 9",
                                                      u"item 10", u"item 11", u"item 12"};
    for (int r = 0; r < kRows; ++r) {
      const short y = r <= 10 ? static_cast<short>(8 + 19 * r) : (r == 11 ? 218 : 237);
      t.items.push_back({kFirstLabel + r, WC_STATICW, kItemNames[r], SS_LEFT, 7, y, 82, 8});
    }
    t.items.push_back(
        {kRateNotice, WC_STATICW, u"This device does not support the current sample rate", SS_CENTER, 7, 21, 186, 8});
    t.items.push_back(
        {kSyncCheck, WC_BUTTONW, u"Sync Quorla audio with video output", BS_AUTOCHECKBOX | WS_TABSTOP, 7, 256, 186, 11});
    platform::mfc::RegisterDialogTemplate(t);
  });
}

void DeviceTab::ForgetBandwidthMessage() { gBandwidthMessageShown = false; }

DeviceTab::DeviceTab(DeviceTabHost* owner, zarnfw::DriverListener*, uint32_t* changeToken, CWnd* parent)
    : CDialog(kTemplate, parent), host(owner), token(changeToken) {
  RegisterTemplate();
}

DeviceTab::~DeviceTab() {
  if (brush) DeleteObject(brush);
}

HBRUSH DeviceTab::OnCtlColor(HDC dc, HWND control, UINT kind) {
  // The page's own background keeps its face: a copy of the page painted
  // back onto itself changes nothing, and before its first paint the page
  // has no pixels of its own to copy.
  if (kind != CTLCOLOR_LISTBOX && kind != CTLCOLOR_DLG && control != m_hWnd && IsAppThemedCached())
    return MakeBackgroundBrush(m_hWnd, control, &brush);
  return CDialog::OnCtlColor(dc, control, kind);
}

void DeviceTab::SetDevice(uint32_t deviceLow, uint32_t deviceHigh) {
  device = (static_cast<uint64_t>(deviceHigh) << 32) | deviceLow;
}

BOOL DeviceTab::OnInitDialog() {
  CDialog::OnInitDialog();
  return FALSE;
}

void DeviceTab::DoDataExchange(CDataExchange* dx) {
  DDX_Control(dx, kRateNotice, rateNotice);
  DDX_Control(dx, kSyncCheck, syncCheck);
  for (int r = 0; r < kRows; ++r) {
    DDX_Control(dx, kFirstLabel + r, labels[r]);
    DDX_Control(dx, kFirstCombo + r, combos[r]);
  }
}

BOOL DeviceTab::OnCommand(WPARAM wParam, LPARAM lParam) {
  const int id = LOWORD(wParam);
  const int code = HIWORD(wParam);
  if (code == CBN_SELCHANGE && id >= kFirstCombo && id < kFirstCombo + kRows) {
    OnSelChangeRow(static_cast<uint32_t>(id));
    return TRUE;
  }
  if (code == BN_CLICKED && id == kSyncCheck) {
    OnSyncClicked();
    return TRUE;
  }
  return CDialog::OnCommand(wParam, lParam);
}

// Enter on the page closes the console as its OK button does.
void DeviceTab::OnOK() {
  if (host) host->OnOK();
}

// Escape is ignored.
void DeviceTab::OnCancel() {}

void DeviceTab::OnShowWindow(BOOL show, UINT) {
  if (!show) return;
  // A window message has no caller to hand a driver error to: it is shown
  // here and the page stays as it is.
  try {
    Refresh();
  } catch (const zarnfw::FWCnslException& e) {
    zarnfw::ShowDriverException(e);
  }
}

void DeviceTab::RefreshIfActive() {
  if (active) Refresh();
}

void DeviceTab::OnSelChangeRow(uint32_t id) {
  if (static_cast<uint32_t>(device) == 0) return;
  try {
    for (ZarnMenu* menu : menus)
      if (menu->Apply(id)) break;
  } catch (const zarnfw::FWCnslException& e) {
    zarnfw::ShowDriverException(e);
  }
}

void DeviceTab::OnSyncClicked() {
  if (static_cast<uint32_t>(device) == 0) return;
  try {
    PageCall call(__LINE__);
    zarnfw::SetSyncAudioToVideo(call.Status(), device, syncCheck.GetCheck() == BST_CHECKED ? 1 : 0);
    call.Check();
  } catch (const zarnfw::FWCnslException& e) {
    zarnfw::ShowDriverException(e);
  }
}

void DeviceTab::Refresh() {
  if (static_cast<uint32_t>(device) == 0) return;
  uint32_t inUse = 0;
  {
    PageCall call(__LINE__);
    model = zarnfw::GetDeviceModel(call.Status(), device);
    call.Check();
    PageCall connected(__LINE__);
    inUse = zarnfw::IsDeviceConnected(connected.Status(), device);
    connected.Check();
  }
  for (int r = 0; r < kRows; ++r) {
    HideControl(&combos[r]);
    HideControl(&labels[r]);
  }
  HideControl(&rateNotice);
  HideControl(&syncCheck);
  if (inUse) {
    BuildRows();
  } else {
    menus.clear();
    PageCall rateCall(__LINE__);
    const uint32_t rate = zarnfw::GetSampleRate(rateCall.Status());
    rateCall.Check();
    PageCall supports(__LINE__);
    const uint32_t supported = zarnfw::DeviceSupportsSampleRate(supports.Status(), device, rate);
    supports.Check();
    if (supported == 0) {
      rateNotice.SetWindowText(u"This device does not support the current sample rate");
      ShowControl(&rateNotice);
    }
  }
  const std::u16string text = InformationText();
  if (host) host->ShowDriverVersion(text.c_str());
}

std::u16string DeviceTab::InformationText() {
  std::u16string text;
  PageCall rateCall(__LINE__);
  const uint32_t rate = zarnfw::GetSampleRate(rateCall.Status());
  rateCall.Check();
  if (rate > 48000) {
    PageCall stateCall(__LINE__);
    const uint32_t flags = zarnfw::GetDeviceRateState(stateCall.Status(), device);
    stateCall.Check();
    if (flags != 0) {
      static const struct {
        uint32_t bit;
        const char16_t* name;
      } kBanks[] = {{17, u"A In"}, {19, u"A Out"}, {21, u"B In"}, {23, u"B Out"}};
      int set = 0;
      for (const auto& b : kBanks) set += (flags >> b.bit) & 1;
      text += set < 2 ? u"Type I ADAT Bank:  " : u"Type I ADAT Banks:  ";
      bool first = true;
      for (const auto& b : kBanks) {
        if (!((flags >> b.bit) & 1)) continue;
        if (!first) text += u", ";
        text += b.name;
        first = false;
      }
      text += u"\n";
    }
  }
  WCHAR buffer[256] = {};
  {
    PageCall call(__LINE__);
    zarnfw::GetDeviceInfoString(call.Status(), device, 1, buffer, 255);
    call.Check();
    buffer[255] = 0;
    text += u"firmware: ";
    text += buffer;
  }
  {
    buffer[0] = 0;
    PageCall call(__LINE__);
    zarnfw::GetDeviceInfoString(call.Status(), device, 2, buffer, 255);
    call.Check();
    buffer[255] = 0;
    const std::u16string boot(buffer);
    if (boot != u"v0") text += u", boot: " + boot;
  }
  if (model == 22) {
    uint64_t serial = 0;
    PageCall countCall(__LINE__);
    const uint32_t n = zarnfw::GetInputChannelCount(countCall.Status());
    countCall.Check();
    for (uint32_t index = 0; index < n; ++index) {
      PageCall codeCall(__LINE__);
      const uint32_t code = zarnfw::GetInputChannelCode(codeCall.Status(), index);
      codeCall.Check();
      uint32_t id[2] = {0, 0};
      PageCall idCall(__LINE__);
      zarnfw::GetInputChannelDeviceId(idCall.Status(), id, sizeof id, code);
      idCall.Check();
      if (id[0] != static_cast<uint32_t>(device)) continue;
      PageCall uniqueCall(__LINE__);
      zarnfw::GetDeviceUniqueId(uniqueCall.Status(), code, &serial);
      uniqueCall.Check();
      break;
    }
    char digits[16];
    std::snprintf(digits, sizeof digits, "%08u", static_cast<unsigned>(static_cast<uint32_t>(serial)));
    text += u"\nsn: PL16" + Wide(digits);
  }
  PageCall readyCall(__LINE__);
  const uint32_t ready = zarnfw::IsDeviceTransportReady(readyCall.Status(), device);
  readyCall.Check();
  if (ready == 0 && !gBandwidthMessageShown.exchange(true))
    MessageBoxW(m_hWnd, kBandwidthMessage, u"1394 Error", MB_OK | MB_ICONERROR);
  return text;
}

}  // namespace audioconsole
