// The first tab of the console: the driver-wide settings (sample rate,
// samples per buffer, master clock and the clock of up to three further
// interfaces), the two Windows-audio options and the foot pedal with its
// keys. Every setting is read from and written to the driver at once.
#pragma once

#include <cstdint>
#include <string>

#include "consoles/audio-console/DeviceTabHost.h"
#include "consoles/audio-console/OptionMenus.h"
#include "platform/mfc/afxwin.h"

namespace zarnfw {
class DriverListener;
}

namespace audioconsole {

class GeneralPage : public CDialog {
 public:
  static constexpr UINT kTemplate = 106;
  enum : int {
    kSampleRate = 1010,
    kBufferSize = 1006,
    kMasterClock = 1005,
    kFirstSlaveCombo = 1053,
    kFirstSlaveLabel = 1056,
    kStereoPairs = 1019,
    kWaveRT = 1021,
    kEnablePedal = 1022,
    kPedalDownLabel = 1027,
    kSetPedalDown = 1025,
    kPedalDownText = 1033,
    kPedalUpLabel = 1026,
    kSetPedalUp = 1024,
    kPedalUpText = 1034,
  };
  static constexpr int kSlaveRows = 3;
  // The controls below the slave clock rows, moved down by 20 pixels a row.
  static constexpr int kLowerControls[9] = {1026, 1027, 1025, 1024, 1021, 1019, 1022, 1034, 1033};

  static void RegisterTemplate();

  GeneralPage(DeviceTabHost* host, zarnfw::DriverListener* listener, uint32_t* token, CWnd* parent);
  ~GeneralPage() override;

  void Refresh();
  int Shift() const { return shift; }

  bool active = false;

 protected:
  BOOL OnInitDialog() override;
  void DoDataExchange(CDataExchange* dx) override;
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
  void OnOK() override;
  void OnCancel() override;
  // Under the visual styles every control but a list paints on a copy of
  // the page's pixels behind it.
  HBRUSH OnCtlColor(HDC dc, HWND control, UINT kind) override;

 private:
  void FillSampleRates();
  void FillBufferSizes();
  void FillClockSources();
  void BuildSlaveClockRows();
  void ShiftLowerControls(int offset);
  void ShowPedalControls(bool show);
  void OnEnablePedal();
  void OnSetPedalKey(uint32_t up);
  void Handle(int id, int code);

  DeviceTabHost* host;
  uint32_t* token;
  SlaveClockAssignMenu menus[kSlaveRows];
  CComboBox slaveCombos[kSlaveRows];
  CStatic slaveLabels[kSlaveRows];
  std::u16string sampleRateText, clockText, bufferText;
  int stereoPairs = 0;
  int waveRT = 0;
  HBRUSH brush = nullptr;
  int shift = 0;
};

}  // namespace audioconsole
