// The Sync page: the interface's synchronisation status as lamps and the
// measured timebase, and the sync options, flags, levels, rates and
// offsets of its SMPTE engine, each change sent at once. The controls a
// model lacks stay hidden; every value is read again whenever the engine
// reports a new sync status.
#pragma once

#include <cstdint>

#include "midiconsole/console/ComboMenu.h"
#include "midiconsole/console/Label.h"
#include "midiconsole/console/NumericEditBox.h"
#include "midiconsole/console/Slider.h"
#include "midiconsole/console/StatusView.h"
#include "midiconsole/console/ThreeStateButton.h"
#include "midiconsole/model/SMPTEEngineProvider.h"

class MidiInterfaceProvider;

namespace Orvanta {

class SyncView : public View, public SMPTEEngineProvider::Listener, public SimpleMessageListener {
 public:
  enum Lamp { kOutputPhaseLock, kInputFramePhaseLock, kQuarterFramePhase, kTimecodeDetect, kFramelocked,
              kWordClockStable, kLampCount };
  enum Check { kFrameLock, kGenerateWhenStopped, kAutoDetectRate, kAdatDetection, kAlwaysSendAdat, kSuperclock,
               kLockWordClock, kCheckCount };
  enum Offset { kHours, kMinutes, kSeconds, kFrames, kOffsetCount };

  ~SyncView() override;
  void SetInterface(MidiInterfaceProvider* interface);
  void Refresh();

  StatusView& LampView(int lamp) { return fLamps[lamp]; }
  CheckBox& CheckView(int check) { return fChecks[check]; }
  CheckBox& Sign() { return fSign; }
  Slider& LTCSlider() { return fLTC; }
  Slider& StillFrameSlider() { return fStillFrame; }
  ComboMenu<unsigned long>& FreewheelMenu() { return fFreewheel; }
  ComboMenu<unsigned long>& SampleRateMenu() { return fSampleRate; }
  NumericEditBox& MMCIDBox() { return fMMCID; }
  NumericEditBox& AdatHoursBox() { return fAdatHours; }
  NumericEditBox& OffsetBox(int field) { return fOffset[field]; }
  Label& TimebaseLabel() { return fTimebase; }
  Label& OffsetLabel() { return fOffsetLabel; }
  Label& AdatChainLabel() { return fAdatChainLabel; }

  // SMPTEEngineProvider::Listener
  void SyncStatusChanged() override;
  // SimpleMessageListener
  void MessageReceived(const void* sender, uint32_t message) override;
  // View
  void Draw(DrawingContext& context) override;

 private:
  void SendCheck(int check);
  void SendOffset();
  bool Shows(int check) const;

  SMPTEEngineProvider* fEngine = nullptr;
  uint32_t fModel = 0;
  bool fHasSampleRate = false;
  StatusView fLamps[kLampCount];
  CheckBox fChecks[kCheckCount];
  CheckBox fSign;
  ComboMenu<unsigned long> fFreewheel;
  ComboMenu<unsigned long> fSampleRate;
  Label fTimebase, fFreewheelLabel, fSampleRateLabel, fMMCIDLabel, fAdatChainLabel, fHoursLabel, fOffsetLabel;
  Slider fLTC;
  Slider fStillFrame;
  NumericEditBox fMMCID;
  NumericEditBox fAdatHours;
  NumericEditBox fOffset[kOffsetCount];
  bool fRefreshed = false;
};

}  // namespace Orvanta
