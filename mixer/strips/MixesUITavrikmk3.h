// The MIXES area of the effects-mixer console: the shown mix (kActiveBus)
// as one column per input strip, then the mix's master column, over a
// scroll bar. The console gives it a strip count of widths: one goes to
// the master, the rest to columns. The first input shown is the inputs
// area's ("ConsoleWindowFirstInput" of the device), held to 0 .. the last
// full window when read and at every refresh. UI thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "framework/app/RequestHandler.h"
#include "framework/core/UString.h"
#include "framework/ui/View.h"
#include "mixer/controls/views/ScrollBars.h"
#include "mixer/model/values/UIControl.h"

class Device;
class MixMasterUITavrikmk3;
class MixUITavrikmk3;
class Value;

class MixesUITavrikmk3 : public Orvanta::View,
                         public Orvanta::RequestHandler,
                         public ScrollBarClientOld,
                         public UIControl {
 public:
  static constexpr int kColumns = 32;

  MixesUITavrikmk3(Orvanta::RequestHandler* next, Device* device, int stripCount);
  ~MixesUITavrikmk3() override;

  void SetStripCount(int count);
  void Refresh();
  // The console sets it to reveal a parameter, then refreshes.
  void SetFirstInput(int first) { fFirstInput = first < 0 ? 0 : first; }
  int FirstInput() const { return fFirstInput; }
  uint32_t ActiveBus() const { return fActiveBus; }
  int ShownColumns() const { return fShown; }

  void ScrollBarValueChanged(ScrollBarBaseOld* bar, uint32_t value) override;
  void PositionChanged(Value* value, float position) override;

  MixUITavrikmk3& Column(int i) { return *fColumns[static_cast<size_t>(i)]; }
  MixMasterUITavrikmk3& Master() { return *fMaster; }
  ScrollBarOld& ScrollBar() { return *fScrollBar; }

  Device* fDevice;
  UString fDeviceUID;
  int fStripCount;
  int fColumnCount;

 private:
  uint32_t TotalInputs();

  std::vector<std::unique_ptr<MixUITavrikmk3>> fColumns;
  std::unique_ptr<MixMasterUITavrikmk3> fMaster;
  std::unique_ptr<ScrollBarOld> fScrollBar;
  Value* fActiveBusValue = nullptr;
  uint32_t fActiveBus = 0;
  int fFirstInput = 0;
  int fShown = 0;
};
