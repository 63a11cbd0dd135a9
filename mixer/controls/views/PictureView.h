// A view that shows one console picture (or one cell of a strip) at its
// origin: backgrounds, fader slots, wells and glares that pages lay out
// behind or over their controls.
#pragma once

#include "framework/ui/View.h"

namespace Orvanta {
class PngImage;
}

class PictureView : public Orvanta::View {
 public:
  // Sized to the picture; `cell` picks the part of a strip shown (the view
  // is then the cell's size).
  explicit PictureView(Orvanta::PngImage* picture);
  PictureView(Orvanta::PngImage* picture, const Orvanta::Rect& cell);
  // Pictures do not take clicks: the controls under or over them do.
  bool SupportsFeature(int feature) override;
  void Draw(Orvanta::DrawingContext& context) override;

  Orvanta::PngImage* fPicture;
  Orvanta::Rect fCell;
};
