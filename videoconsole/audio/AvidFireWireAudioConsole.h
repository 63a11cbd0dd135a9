// The panel of the Quiven4's "Audio Setup for Avid" window: the input and
// output bank types of the video device, the phones pair and the audio
// driver's options. It closes when the device leaves Avid mode and goes
// with the device.
#pragma once

#include <memory>

#include "framework/ui/View.h"
#include "video/lib/VideoConfig.h"
#include "videoconsole/app/Console.h"
#include "videoconsole/audio/AvidAudioMenus.h"
#include "videoconsole/audio/Quiven4AudioAPIWin.h"
#include "videoconsole/controls/ViewList.h"

namespace Orvanta {

class AvidFireWireAudioConsole : public Console, public VideoConfig::Listener, public View, public ViewList {
 public:
  // `config` is a configuration of the library's (GetLibraryConfig) of a
  // FireWire device.
  AvidFireWireAudioConsole(View& root, ConsoleVideoConfigPtr config);
  ~AvidFireWireAudioConsole() override;

  bool IsDeviceGone() override { return fDeviceGone; }
  ConsoleVideoConfigPtr GetVideoConfig() override { return fConfig; }
  bool CanClose() override { return true; }
  bool WantsClose() override { return fWantsClose; }
  void SelectPage(int) override {}

  void StatusChanged(unsigned long status) override;
  void ConfigChanged() override {}

  void Draw(DrawingContext& context) override;

  Quiven4AudioAPI* GetAPI() const { return fAPI.get(); }
  AudioBankState& GetBankState() { return fBanks; }

 private:
  ConsoleVideoConfigPtr fConfig;
  FireWireVideoConfig* fFireWire;
  AudioBankState fBanks;
  std::unique_ptr<Quiven4AudioAPIWin> fAPI;
  bool fDeviceGone = false;
  bool fWantsClose = false;
};

}  // namespace Orvanta
