// The transport area's large time-code counter: hours, minutes, seconds and
// frames as two-digit fields over a ground that marks drop-frame or
// non-drop-frame time code. Each edit of a field is told to the page
// (MessageReceived (the counter, 0)), which reads the time with GetTime.
#pragma once

#include "framework/ui/View.h"
#include "midiconsole/console/BigNum.h"
#include "midiconsole/console/SimpleMessageProvider.h"
#include "midiconsole/model/SyncCount.h"

namespace Orvanta {

class SMPTEView : public View, public BigNumListener, public SimpleMessageProvider {
 public:
  // Attaches the counter to the parent at (x, y) in the size of
  // "counternondrop", with its four fields, and shows it.
  void Setup(View& parent, float x, float y);
  // Masks, not clamps: hours & 0x1F, minutes & 0x3F, seconds & 0x3F,
  // frames & 0x1F.
  void SetTime(SYNCCOUNT time);
  SYNCCOUNT GetTime() const;
  void SetDropFrame(bool drop) { fDropFrame = drop; }
  bool IsDropFrame() const { return fDropFrame; }
  BigNum& Field(int index) { return *fFields[index]; }

  void Draw(DrawingContext& context) override;
  void MoveFocus(BigNum* counter, bool forward) override;
  void ValueChanged() override;

 private:
  BigNum fHours, fMinutes, fSeconds, fFrames;
  BigNum* fFields[4] = {&fHours, &fMinutes, &fSeconds, &fFrames};
  bool fDropFrame = false;
};

}  // namespace Orvanta
