// ChannelStripUI: a channel strip of the effects-mixer consoles as the
// channel-strip scroll area drives it. The area keeps up to 32 strip views
// and shows any strip number in any of them: SetStrip binds the view to a
// strip, Unbind releases every Value it listens to, and the console's EQ
// band choice, EQ scale and strip height reach every strip alike.
//
// The strip is a view in the area, a link in the chain of command (its
// parent is the next handler; it handles nothing itself) and a UIControl
// of one Value of its own (the effects-availability Value). UI thread only.
#pragma once

#include <cstdint>

#include "framework/app/RequestHandler.h"
#include "framework/ui/View.h"
#include "mixer/model/values/UIControl.h"

class ConsoleUI;

class ChannelStripUI : public Orvanta::View, public UIControl, public Orvanta::RequestHandler {
 public:
  explicit ChannelStripUI(Orvanta::RequestHandler* next) { SetNextHandler(next); }

  // Binds the view to a strip number.
  virtual void SetStrip(uint32_t strip) = 0;
  // Detaches every control from its Values.
  virtual void Unbind() = 0;
  // The console's EQ band entry 0-6 and the modifier bits of the click.
  virtual void SelectEQBand(int entry, int modifiers) = 0;
  // The EQ graph's scale index for the EQ thumbnail.
  virtual void SetEQScale(int index) = 0;
  // The console contents that own the strip.
  virtual void SetConsole(ConsoleUI* console) = 0;
  // Full (82 x 348) or compact (82 x 64) height; the caller binds again.
  virtual void SetCompact(bool compact) = 0;

  void TextChanged(Value*, const UString&) override {}
  int ValueChanged(Value* value, float position, int) override {
    PositionChanged(value, position);
    return 0;
  }
  bool IsActive() override { return true; }
};

// The strip geometry the areas lay out.
inline constexpr float kStripWidth = 82;
inline constexpr float kStripHeight = 348;
inline constexpr float kCompactStripHeight = 64;

// The EQ thumbnail band of an EQ band radio entry: entries 0 to 5 give 1, 5,
// 2, 3, 4, 0; any other entry -1.
inline int EQThumbnailBandOfEntry(int entry) {
  static constexpr int kBands[6] = {1, 5, 2, 3, 4, 0};
  return entry >= 0 && entry < 6 ? kBands[entry] : -1;
}
// The band radio entry that shows the dynamics thumbnail.
inline constexpr int kDynamicsEntry = 6;

// How an I/O id in kFirstIDWInactiveEffects dims a strip's EQ and DYNAMICS:
// inputs are 0-255, outputs 0xFF00 plus the output channel; the DSP runs
// effects on the channels below the first inactive one of the same side.
inline float InputEffectsOpacity(uint32_t firstInactive, uint32_t firstChannel) {
  if ((firstInactive & 0xFF00) == 0xFF00) return 1.0f;
  return firstChannel < (firstInactive & 0xFF) ? 1.0f : 0.6f;
}
inline float OutputEffectsOpacity(uint32_t firstInactive, uint32_t firstChannel) {
  if ((firstInactive & 0xFF00) != 0xFF00) return 0.6f;
  return firstChannel < (firstInactive & 0xFF) ? 1.0f : 0.6f;
}
