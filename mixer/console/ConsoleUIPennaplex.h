// The console contents of the USB interfaces (types 17 and 23): the
// effects-mixer contents with the signal generator on the fifth page tab
// ("SIGGEN") instead of the reverb, no DSP monitor (the solo light takes
// its place), the USB talkback panels, the one-to-many mix selector, the
// load-defaults and communication-error popups, and the EQ band buttons of
// the outputs area 50 px lower. UI thread only.
#pragma once

#include "mixer/console/ConsoleUITavrikmk3.h"

class ConsoleUIPennaplex : public ConsoleUITavrikmk3 {
 public:
  ConsoleUIPennaplex(Orvanta::RequestHandler* next, Device* device, Orvanta::View* root,
                     WindowManagerClient* windowManager, DeviceControllerClient* controller, int stripCount);

  // Rebinds as the effects-mixer contents do; an open communication-error
  // popup closes once the interface answers again with its firmware.
  void DeviceChanged() override;
  Orvanta::Point EQBandButtonsOrigin() override;
  Orvanta::Point EQBandBackdropOrigin() override;

 protected:
  void ChooseRightBackground() override;
  std::unique_ptr<MixSelectMenu> MakeMixSelector() override;
  uint32_t MeterPageType() const override;
  void CreateLastPage(float origin) override;
  void CreateMonitorAndSoloLight() override;
  void CreateTalkback() override;
  void CreatePopups() override;
  const char* LastPageTabKey() const override { return "SIGGEN"; }
};
