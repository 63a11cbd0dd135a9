#include "mixer/controls/panes/IconPanes.h"

#include <cmath>
#include <map>

#include "framework/ui/DrawingContext.h"
#include "framework/ui/Path.h"
#include "framework/ui/PngImage.h"

namespace {

constexpr float kPi = 3.14159265358979f;

std::map<int32_t, std::shared_ptr<CGIconSet>>& Registry() {
  static auto* registry = new std::map<int32_t, std::shared_ptr<CGIconSet>>;
  return *registry;
}

}  // namespace

CGIconSet::CGIconSet(Orvanta::PngImage* image, int32_t columns, int32_t count)
    : fImage(image),
      fImageWidth(image ? image->GetWidth() : 0.0f),
      fImageHeight(image ? image->GetHeight() : 0.0f),
      fColumns(columns < 1 ? 1 : columns),
      fCount(count < 1 ? 1 : count) {
  fRows = (fCount + fColumns - 1) / fColumns;
  fCellWidth = fImageWidth / static_cast<float>(fColumns);
  fCellHeight = fImageHeight / static_cast<float>(fRows);
}

void CGIconSet::Draw(Orvanta::DrawingContext& context, int32_t index, const Orvanta::Rect& rect) const {
  if (!fImage || index < 0 || index >= fCount || !(fCellWidth > 0.0f) || !(fCellHeight > 0.0f)) return;
  const int32_t column = index % fColumns;
  const int32_t row = index / fColumns;
  Orvanta::DrawingContext::WithSavedState saved(context);
  context.ClipToRect(rect);
  const float sx = rect.width / fCellWidth;
  const float sy = rect.height / fCellHeight;
  context.DrawImageInRect(*fImage, Orvanta::Rect{rect.x - static_cast<float>(column) * sx * fCellWidth,
                                                 rect.y - static_cast<float>(row) * sy * fCellHeight,
                                                 fImageWidth * sx, fImageHeight * sy});
}

namespace IconSet {

void Add(int32_t number, Orvanta::PngImage* image) { AddGrid(number, image, 1, 1); }

void AddGrid(int32_t number, Orvanta::PngImage* image, int32_t columns, int32_t count) {
  auto& registry = Registry();
  if (registry.count(number)) return;
  registry[number] = std::make_shared<CGIconSet>(image, columns, count);
}

std::shared_ptr<CGIconSet> Find(int32_t number) {
  auto& registry = Registry();
  auto it = registry.find(number);
  return it == registry.end() ? nullptr : it->second;
}

}  // namespace IconSet

IconPane::IconPane(std::shared_ptr<CGIconSet> set, int32_t index) : fSet(std::move(set)), fIndex(index) {}

void IconPane::SetIcon(std::shared_ptr<CGIconSet> set, int32_t index) {
  if (set == fSet && index == fIndex) return;
  fSet = std::move(set);
  fIndex = index;
  Invalidate();
}

bool IconPane::SupportsFeature(int feature) { return feature == Orvanta::kFeatureNewBuffer; }

void IconPane::Draw(Orvanta::DrawingContext& context) {
  if (!fSet) return;
  if (context.GetAlpha() != fAlpha) context.SetAlpha(fAlpha);
  fSet->Draw(context, fIndex, Orvanta::Rect{0, 0, fSet->fCellWidth, fSet->fCellHeight});
}

bool BlockPane::SupportsFeature(int feature) { return feature == Orvanta::kFeatureNewBuffer; }

void BlockPane::Draw(Orvanta::DrawingContext& context) { context.FillRect(GetBounds(), fColour); }

void RoundPathCorner(Orvanta::Path& path, float x1, float y1, float x2, float y2, float radius) {
  const Orvanta::Point p = path.GetCurrentPoint();
  float inX = 0, inY = 0;    // unit direction of the incoming line (toward the corner)
  float outX = 0, outY = 0;  // unit direction of the outgoing line
  if (y2 == y1 && x2 != x1) {
    outX = x2 > x1 ? 1.0f : -1.0f;
    // Incoming vertical: from below when the current point is lower.
    if (p.y > y1)
      inY = -1.0f;
    else if (p.y < y1)
      inY = 1.0f;
    else
      inY = outX < 0 ? -1.0f : 1.0f;  // a left turn on screen
  } else if (x2 == x1 && y2 != y1) {
    outY = y2 > y1 ? 1.0f : -1.0f;
    if (p.x > x1)
      inX = -1.0f;
    else if (p.x < x1)
      inX = 1.0f;
    else
      inX = outY < 0 ? 1.0f : -1.0f;
  } else {
    return;
  }
  // The centre lies r back along the incoming line and r along the outgoing one.
  const Orvanta::Point centre{x1 - inX * radius + outX * radius, y1 - inY * radius + outY * radius};
  const Orvanta::Point start{x1 - inX * radius, y1 - inY * radius};
  const Orvanta::Point end{x1 + outX * radius, y1 + outY * radius};
  const float a0 = std::atan2(start.y - centre.y, start.x - centre.x);
  float a1 = std::atan2(end.y - centre.y, end.x - centre.x);
  // The shorter way round: a quarter turn.
  while (a1 - a0 > kPi) a1 -= 2 * kPi;
  while (a1 - a0 < -kPi) a1 += 2 * kPi;
  path.ArcTo(centre, radius, a0, a1);
}

void DrawSelectionRect(Orvanta::DrawingContext& context, const Orvanta::Rect& rect) {
  context.FillRect(rect, Orvanta::Color{1, 1, 1, 0.1f});
  const Orvanta::Rect r = rect.Normalized();
  Orvanta::Path outline;
  outline.MoveTo(Orvanta::Point{r.x, r.y});
  outline.LineTo(Orvanta::Point{r.x + r.width, r.y});
  outline.LineTo(Orvanta::Point{r.x + r.width, r.y + r.height});
  outline.LineTo(Orvanta::Point{r.x, r.y + r.height});
  outline.LineTo(Orvanta::Point{r.x, r.y});
  context.StrokePath(outline, Orvanta::Color{1, 1, 1, 0.5f}, 0.5f);
}

bool IsToggleSelectModifier(int modifiers) { return (modifiers & 0x100) && !(modifiers & (0x200 | 0x800 | 0x1000)); }
