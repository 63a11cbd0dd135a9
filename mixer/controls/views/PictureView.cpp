#include "mixer/controls/views/PictureView.h"

#include "framework/ui/DrawingContext.h"
#include "framework/ui/PngImage.h"

PictureView::PictureView(Orvanta::PngImage* picture)
    : PictureView(picture, picture ? picture->GetBounds() : Orvanta::Rect{}) {}

PictureView::PictureView(Orvanta::PngImage* picture, const Orvanta::Rect& cell) : fPicture(picture), fCell(cell) {
  SetFrameSize(cell.width, cell.height);
}

bool PictureView::SupportsFeature(int feature) { return feature == Orvanta::kFeatureNewBuffer; }

void PictureView::Draw(Orvanta::DrawingContext& context) {
  if (fPicture) context.DrawImage(*fPicture, Orvanta::Point{-fCell.x, -fCell.y});
}
