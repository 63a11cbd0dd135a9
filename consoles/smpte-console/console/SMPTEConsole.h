// The timecode console itself: the root of the window's control tree, the
// owner of every control and the card driver's client. It shows the
// timecode reader (source, freewheel, lamps, time) and generator
// (destination, level, stripe and regenerate, time), the card's clock
// source and the frame rate, and turns each user action into driver calls.
// Times and lamps follow the driver every 100 ms; a driver event refreshes
// everything at the next idle step.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "clientapi/sl/SLHost.h"
#include "consoles/smpte-console/ConsolePrefs.h"
#include "consoles/smpte-console/Control.h"
#include "consoles/smpte-console/ControlClients.h"
#include "consoles/smpte-console/PopupBtn.h"
#include "consoles/smpte-console/SmpteBtn.h"
#include "consoles/smpte-console/SmpteDisplay.h"
#include "consoles/smpte-console/SmpteLevelKnob.h"
#include "consoles/smpte-console/StatusLED.h"

namespace smpte_console {

class ConsoleClient;

// Sixtieths of a second in steps of 6 every 100 ms: the console's time base.
uint32_t TickCount();

class SMPTEConsole : public zarn::SLHost,
                     public Control,
                     public ConsolePrefs,
                     public PopupClient,
                     public PushBtnClient,
                     public KnobClient {
 public:
  static constexpr WORD kBackgroundWithLevel = 10042;
  static constexpr WORD kBackground = 10043;
  static constexpr uint32_t kInfinite = 0xFFFFFFFFu;

  struct ClockEntry {
    std::string text;  // at most 63 characters
    uint32_t code;
  };

  // Signs in with the driver (a driver error propagates) and makes the
  // controls.
  explicit SMPTEConsole(ConsoleClient* client);
  // Saves the window's place, then signs out.
  ~SMPTEConsole() override;

  void Init();
  void Draw(GraphicContext& context) override;
  // The idle step.
  void Idle() override;
  // On the driver's notification thread: only marks a refresh.
  void OnDriverNotification(uint32_t code, uint32_t value) override;
  virtual void OnTimecode(const uint8_t* record);

  void PopupClicked(PopupBtn* button) override;
  void ButtonChanged(bool on, PushBtn* button, UINT modifiers) override;
  void KnobChanged(int value, UINT modifiers) override;

  void RefreshAll();
  void UpdateDisplays();
  void BuildClockList();
  int64_t CurrentClockCode();
  void SelectClockEntry(size_t k);

  // What the window and the tests look at.
  bool IsReady() const { return fReady.load(); }
  bool RefreshRequested() const { return fRefreshRequested.load(); }
  bool LevelShown() const { return fLevelShown; }
  uint64_t SamplePosition() const { return fSamplePosition; }
  int AddressIndex() const { return fAddressIndex; }
  int ClockIndex() const { return fClockIndex; }
  int FrameRateIndex() const { return fFrameRateIndex; }
  const std::vector<ClockEntry>& ClockList() const { return fClockList; }
  uint32_t IdleSteps() const { return fIdleSteps; }

  PopupBtn fSource{this, this};
  PopupBtn fAddress{this, this};
  PopupBtn fClock{this, this};
  PopupBtn fClockAddress{this, this};
  PopupBtn fDestination{this, this};
  PopupBtn fFrameRate{this, this};
  StatusLED fReaderTach{this, 0};
  StatusLED fClockLamp{this, 54};
  StatusLED fAddressLamp{this, 108};
  StatusLED fFreewheelLamp{this, 162};
  StatusLED fGeneratorTach{this, 0};
  SmpteBtn fStripe{this, this};
  SmpteBtn fRegenerate{this, this};
  SmpteBtn fThirdMode{this, this};
  SmpteBtn fStopFreewheel{this, this};
  SmpteDisplay fReaderDisplay{this};
  SmpteDisplay fGeneratorDisplay{this};
  SmpteLevelKnob fLevel{this, this};

 private:
  void RefreshSourceLabel();
  void RefreshAddressLabel();
  void RefreshClockLabel();
  void RefreshClockAddressLabel();
  void ChooseFrameRate();
  void AddClockEntry(const char* device, const char* clock, const char* reference, uint32_t code);

  ConsoleClient* fClient;
  // Both read on the driver's notification thread.
  std::atomic<bool> fReady{false};
  std::atomic<bool> fRefreshRequested{false};
  bool fLevelShown = false;
  int fAddressIndex = 0;
  int fClockIndex = 0;
  int fFrameRateIndex = 0;
  uint32_t fLastIdle = 0;
  uint64_t fSamplePosition = 0;
  std::vector<ClockEntry> fClockList;
  uint32_t fIdleSteps = 0;
};

}  // namespace smpte_console
