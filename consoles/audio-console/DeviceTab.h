// The page shown under every interface tab of the console: one object for
// the whole console, loaded with the selected interface's device id. A
// refresh rebuilds its rows for the interface's model at the current
// sample rate from the option menus (or tells why an interface the driver
// does not use shows none) and writes the interface's information line into
// the host's footer.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "consoles/audio-console/DeviceTabHost.h"
#include "consoles/audio-console/OptionMenus.h"
#include "platform/mfc/afxwin.h"

namespace zarnfw {
class DriverListener;
}

namespace audioconsole {

class DeviceTab : public CDialog {
 public:
  static constexpr UINT kTemplate = 133;
  static constexpr int kRows = 13;
  static constexpr int kOptionMenus = 6;
  static constexpr int kFirstCombo = 1100;
  static constexpr int kFirstLabel = 1200;
  static constexpr int kRateNotice = 1041;
  static constexpr int kSyncCheck = 1042;

  // The page's dialog resource (template 133), registered once.
  static void RegisterTemplate();
  // Test support: the bus-bandwidth message counts as not yet shown.
  static void ForgetBandwidthMessage();

  DeviceTab(DeviceTabHost* host, zarnfw::DriverListener* listener, uint32_t* token, CWnd* parent);
  ~DeviceTab() override;

  void SetDevice(uint32_t deviceLow, uint32_t deviceHigh);
  uint64_t Device() const { return device; }
  void Refresh();
  void RefreshIfActive();

  // Row handlers; a driver error is shown with the driver error box and the
  // page stays as it is.
  void OnSelChangeRow(uint32_t id);
  void OnSyncClicked();

  const std::vector<ZarnMenu*>& Menus() const { return menus; }
  CComboBox& Combo(int row) { return combos[row]; }
  CStatic& Label(int row) { return labels[row]; }
  CStatic& RateNotice() { return rateNotice; }
  CButton& SyncCheck() { return syncCheck; }

  uint32_t active = 0;

 protected:
  BOOL OnInitDialog() override;
  void DoDataExchange(CDataExchange* dx) override;
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
  void OnOK() override;
  void OnCancel() override;
  void OnShowWindow(BOOL show, UINT status) override;
  // Under the visual styles every control but a list paints on a copy of
  // the page's pixels behind it.
  HBRUSH OnCtlColor(HDC dc, HWND control, UINT kind) override;

 private:
  void BuildRows();
  void BuildQuivenRows(int& rows, uint32_t rate);
  void BuildTavrikmk3Rows(int& rows, uint32_t rate);
  void BuildVuvuzara3Rows(int& rows, uint32_t rate);
  void BuildZudovaDu3Rows(int& rows, uint32_t rate);
  void BuildPlenn16Rows(int& rows, uint32_t rate);
  // Fills `menu` for the next row and lists it; nothing once the page's
  // rows are used up.
  void AddRow(ZarnMenu& menu, int& rows);
  void AddBankRow(BankMenu& menu, uint32_t bank, uint8_t isOutput, int& rows);
  void AddItemRow(GenericItemMenu& menu, uint32_t item, const char16_t* label, int& rows);
  std::u16string InformationText();

  std::vector<ZarnMenu*> menus;
  HBRUSH brush = nullptr;
  CButton syncCheck;
  CStatic rateNotice;
  CComboBox combos[kRows];
  CStatic labels[kRows];
  OpticalSourceMenu opticalSource;
  OpticalDestMenu opticalDest;
  MainsOutsVolumeAssignMenu mainsOutsVolume;
  PhonesAssignMenu phonesAssign;
  MonitorInputMenu monitorInput;
  NthOptionMenu options[kOptionMenus];
  BankMenu banks[8];
  SRCMenu src;
  PMetersMenu pMeters;
  WordOutMenu wordOut;
  AddAudioDelayMenu addAudioDelay;
  BankMenuTavrikmk3 opticalBanks[4];
  GenericItemMenu genericItems[4];
  uint32_t model = 0;
  uint64_t device = 0;
  DeviceTabHost* host;
  uint32_t* token;
};

}  // namespace audioconsole
