// The transport area at the top of every device window: the transport
// keys, the large counter, eight locate points, the sync-source,
// frame-format and record-mode menus and the firmware version line. It
// drives the interface's transport and SMPTE engine, shows what they report
// and asks the interface for its global parameters once a second. On the
// models without MMC it keeps only stop and play, and its counter sets the
// generator's start time.
#pragma once

#include <cstdint>

#include "framework/app/Timer.h"
#include "framework/core/UString.h"
#include "framework/ui/View.h"
#include "midiconsole/console/ComboMenu.h"
#include "midiconsole/console/SMPTEView.h"
#include "midiconsole/console/SimpleMessageProvider.h"
#include "midiconsole/console/ThreeStateButton.h"
#include "midiconsole/console/TwoStateButton.h"
#include "midiconsole/model/SMPTEEngineProvider.h"
#include "midiconsole/model/TransportProvider.h"

class MidiInterfaceProvider;

namespace Orvanta {

class TransportPg : public View,
                    public Timer,
                    public TransportProvider::Listener,
                    public SMPTEEngineProvider::Listener,
                    public SimpleMessageListener {
 public:
  static constexpr double kGlobalsSeconds = 1.0;

  TransportPg() = default;
  ~TransportPg() override;

  // Builds the page for the interface; an empty group reads no locate
  // points.
  void SetInterface(MidiInterfaceProvider* interface, const UString& preferenceGroup);
  // "Locate0" .. "Locate7" in the group, each hours << 24 | minutes << 16 |
  // seconds << 8 | frames.
  void StoreLocatePoints(const UString& preferenceGroup);
  // Lights play (1), play and record (2), play and pause (3), none else.
  void TransportStateChanged(int state);

  TransportProvider* GetTransport() const { return fTransport; }
  SMPTEEngineProvider* GetEngine() const { return fEngine; }
  bool HasMMC() const { return fHasMMC; }
  SYNCCOUNT GetLocatePoint(int index) const { return fLocatePoints[index]; }
  const UString& GetVersionText() const { return fVersionText; }

  SMPTEView& Counter() { return fCounter; }
  TwoStateButton& Rewind() { return fRewind; }
  TwoStateButton& StopButton() { return fStop; }
  ThreeStateButton& Play() { return fPlay; }
  ThreeStateButton& Pause() { return fPause; }
  ThreeStateButton& RecordButton() { return fRecord; }
  TwoStateButton& Locate(int index) { return fLocate[index]; }
  ComboMenu<unsigned long>& SyncSourceMenu() { return fSyncSource; }
  ComboMenu<unsigned long>& FrameFormatMenu() { return fFrameFormat; }
  ComboMenu<unsigned long>& RecordModeMenu() { return fRecordMode; }

  // TransportProvider::Listener
  void RecordModeChanged(RecordMode mode) override;
  void TimecodeChanged(SYNCCOUNT time) override;
  void RegisterChanged(uint8_t index, SYNCCOUNT time) override;
  void VersionsChanged(uint32_t version, uint32_t netVersion) override;
  // SMPTEEngineProvider::Listener
  void FrameFormatChanged(uint8_t format) override;
  void StartTimeChanged(SYNCCOUNT time) override;
  void SyncSourceChanged(uint8_t source) override;
  void TimecodeReceived(SYNCCOUNT time) override;

  void MessageReceived(const void* sender, uint32_t message) override;
  void TimerFired() override;
  void Draw(DrawingContext& context) override;

 private:
  void FillFrameFormats(bool withFilmRate);
  void Unbind();
  // Whether the counter also sets the generator's start time.
  bool CounterSetsStartTime();

  MidiInterfaceProvider* fInterface = nullptr;
  TransportProvider* fTransport = nullptr;
  SMPTEEngineProvider* fEngine = nullptr;
  bool fHasMMC = false;
  bool fFullPanel = false;
  UString fVersionText;
  TwoStateButton fRewind, fStop;
  ThreeStateButton fPlay, fPause, fRecord;
  SMPTEView fCounter;
  TwoStateButton fLocate[8];
  ComboMenu<unsigned long> fSyncSource, fFrameFormat, fRecordMode;
  SYNCCOUNT fLocatePoints[8] = {};
};

}  // namespace Orvanta
