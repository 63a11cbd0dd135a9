// The tuner's note readout in segment-display style: a large note letter,
// a sharp sign and an octave digit, each over a dim unlit copy of itself.
// A transparent overlay over the whole 490 x 150 tuner view. UI thread only.
#pragma once

#include <cstdint>
#include <memory>

#include "framework/ui/View.h"

class IconPane;

namespace SegmentDisplay {

inline constexpr int32_t kUnlitLetter = 7;
inline constexpr int32_t kSearchingSymbol = 8;
inline constexpr int32_t kLitSharp = 2, kUnlitSharp = 3;
inline constexpr int32_t kUnlitDigit = 9;

class Pane : public Orvanta::View {
 public:
  Pane();
  ~Pane() override;

  // note 0..11 from C; octaves outside 0..8 keep the digit shown.
  void SetNote(int32_t note, int32_t octave);
  // The searching look: only the lit letter, showing the searching symbol.
  void ShowSearching();
  // Hides the lit letter, sharp and digit.
  void HideLit();

  std::unique_ptr<IconPane> fLetter, fSharp, fOctave;
  std::unique_ptr<IconPane> fUnlitLetter, fUnlitSharp, fUnlitOctave;
  bool showing = false;
};

}  // namespace SegmentDisplay
