// One external machine's strip in the MMC panel: its kind and MMC ID, the
// record-ready keys of its tracks, the two interface-wide options, the
// record sub-mode of 9-pin decks and its time offset with its sign.
#pragma once

#include <cstdint>

#include "framework/ui/View.h"
#include "midiconsole/console/ComboMenu.h"
#include "midiconsole/console/Label.h"
#include "midiconsole/console/NumericEditBox.h"
#include "midiconsole/console/SimpleMessageProvider.h"
#include "midiconsole/console/ThreeStateButton.h"
#include "midiconsole/model/SyncCount.h"

class TransportProvider;

namespace Orvanta {

class MMCDevicePg : public View, public SimpleMessageListener {
 public:
  enum Kind : uint8_t { kAdat = 0, kTascam = 1, kSony9Pin = 2 };
  // The frames byte's mark of a negative offset; the frame is the low bits.
  static constexpr uint8_t kNegativeOffset = 0x40;

  MMCDevicePg() = default;
  ~MMCDevicePg() override;

  void Setup(TransportProvider* transport, uint8_t device);
  // The offset's fields and sign; a focused box keeps what is typed.
  void ShowOffset(SYNCCOUNT time);
  void SetTrackOn(uint8_t track, bool on);
  void ShowOptions();

  uint8_t GetDevice() const { return fDevice; }
  uint8_t GetKind() const { return fKind; }
  Label& Title() { return fTitle; }
  ThreeStateButton& Track(int track) { return fTracks[track]; }
  ThreeStateButton& Sign() { return fSign; }
  CheckBox& WaitBox() { return fWait; }
  CheckBox& NoSendBox() { return fNoSend; }
  ComboMenu<unsigned long>& SubModeMenu() { return fSubMode; }
  NumericEditBox& OffsetBox(int index) { return *fOffsetBoxes[index]; }

  void MessageReceived(const void* sender, uint32_t message) override;
  void Draw(DrawingContext& context) override;

 private:
  void SendOffset();

  TransportProvider* fTransport = nullptr;
  uint8_t fDevice = 0;
  uint8_t fKind = kAdat;
  const char* fIcon = nullptr;
  Label fTitle;
  ThreeStateButton fTracks[8];
  ComboMenu<unsigned long> fSubMode;
  CheckBox fWait, fNoSend;
  ThreeStateButton fSign;
  NumericEditBox fHours, fMinutes, fSeconds, fFrames;
  NumericEditBox* fOffsetBoxes[4] = {&fHours, &fMinutes, &fSeconds, &fFrames};
};

}  // namespace Orvanta
