// The console's main dialog: a tab control whose first tab is the General
// page and whose further tabs are the ready interfaces, all shown through
// one shared device page. For its whole life it is a driver client of kind
// 3 and holds a configuration change open; a 250 ms timer follows the
// driver's events, and the footer shows the driver's version.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "clientapi/fw/ConfigChangeScope.h"
#include "clientapi/fw/DriverListener.h"
#include "consoles/audio-console/DeviceTab.h"
#include "consoles/audio-console/DeviceTabHost.h"
#include "consoles/audio-console/GeneralPage.h"
#include "platform/mfc/afxwin.h"

namespace audioconsole {

class CzfwacnslDlg : public CDialog, public DeviceTabHost {
 public:
  static constexpr UINT kTemplate = 102;
  static constexpr int kTabs = 1035;
  static constexpr int kVersion = 1018;
  static constexpr UINT kIcon = 128;
  static constexpr UINT kTickMs = 250;
  static constexpr DWORD kRebuildWaitMs = 1000;
  // The dialog's caption, also what a second start looks for.
  static constexpr const char16_t* kCaption = u"ZARN Audio";

  static void RegisterTemplate();

  // Registers with the driver and opens the configuration change: a driver
  // error there is raised (the listener's box was shown).
  CzfwacnslDlg();
  ~CzfwacnslDlg() override;

  INT_PTR DoModal() override;
  void RebuildTabs(int index);
  void SelectPage(int index);
  void ShowDriverVersion(const char16_t* text) override;
  void OnOK() override;
  void OnSelChangeTab();

  int CurrentTab() const { return currentTab; }
  int Result() const { return result; }
  const std::vector<int32_t>& TabDevices() const { return tabDevices; }
  CTabCtrl& Tabs() { return tabs; }
  GeneralPage& General() { return *generalPage; }
  DeviceTab& Device() { return *deviceTab; }
  const std::u16string& VersionText() const { return versionText; }
  UINT_PTR Timer() const { return timer; }

 protected:
  BOOL OnInitDialog() override;
  void DoDataExchange(CDataExchange* dx) override;
  void OnCancel() override {}
  void OnTimer(UINT_PTR id) override;
  BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) override;
  // The window layer draws no icons, so a minimised dialog paints nothing
  // of its own; dragging it shows its icon.
  HICON OnQueryDragIcon() override { return icon; }

 private:
  // Shows an error of a user action in its box.
  static void ShowError();
  void PlacePage(CDialog& page);

  zarnfw::DriverListener listener;
  zarnfw::ConfigChangeScope configChange;
  uint32_t token;
  std::unique_ptr<GeneralPage> generalPage;
  std::unique_ptr<DeviceTab> deviceTab;
  int currentTab = 255;
  int result = 4;
  UINT_PTR timer = 0;
  std::vector<int32_t> tabDevices;
  CTabCtrl tabs;
  std::u16string versionText;
  HICON icon = nullptr;
};

}  // namespace audioconsole
