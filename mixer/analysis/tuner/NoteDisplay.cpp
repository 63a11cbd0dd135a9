#include "mixer/analysis/tuner/NoteDisplay.h"

#include "mixer/analysis/tuner/TunerResources.h"
#include "mixer/controls/PitchFunctions.h"
#include "mixer/controls/panes/IconPanes.h"

namespace SegmentDisplay {
namespace {

const Orvanta::Rect kLetterRect{213, 44, 58, 80};
const Orvanta::Rect kSharpRect{267, 43, 21, 42};
const Orvanta::Rect kOctaveRect{265, 89, 25, 33};

std::unique_ptr<IconPane> Place(Orvanta::View& parent, int32_t set, int32_t icon, const Orvanta::Rect& rect) {
  auto pane = std::make_unique<IconPane>(GetTunerIconSet(set), icon);
  parent.AddSubView(*pane, rect.x, rect.y);
  pane->SetFrame(rect);
  pane->SetVisible(true);
  return pane;
}

}  // namespace

Pane::Pane() {
  SetFrame(Orvanta::Rect{0, 0, 490, 150});
  fUnlitLetter = Place(*this, 3, kUnlitLetter, kLetterRect);
  fUnlitSharp = Place(*this, 4, kUnlitSharp, kSharpRect);
  fUnlitOctave = Place(*this, 5, kUnlitDigit, kOctaveRect);
  fLetter = Place(*this, 3, kUnlitLetter, kLetterRect);
  fSharp = Place(*this, 4, kLitSharp, kSharpRect);
  fOctave = Place(*this, 5, kUnlitDigit, kOctaveRect);
  HideLit();
}

Pane::~Pane() = default;

void Pane::SetNote(int32_t note, int32_t octave) {
  if (octave >= 0 && octave <= 8) {
    fOctave->SetIcon(GetTunerIconSet(5), octave);
    fOctave->SetVisible(true);
  }
  fLetter->SetIcon(GetTunerIconSet(3), NoteLetterIndex(note));
  fLetter->SetVisible(true);
  const bool sharp = note == 1 || note == 3 || note == 6 || note == 8 || note == 10;
  fSharp->SetVisible(sharp);
  showing = true;
}

void Pane::ShowSearching() {
  fOctave->SetVisible(false);
  fSharp->SetVisible(false);
  fLetter->SetIcon(GetTunerIconSet(3), kSearchingSymbol);
  fLetter->SetVisible(true);
  showing = true;
}

void Pane::HideLit() {
  fLetter->SetVisible(false);
  fSharp->SetVisible(false);
  fOctave->SetVisible(false);
  showing = false;
}

}  // namespace SegmentDisplay
