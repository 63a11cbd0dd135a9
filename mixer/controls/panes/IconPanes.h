// Small drawing pieces of the tuner's and the graphs' panes: a PNG cut into
// a grid of equal icons (CGIconSet) and the process-wide registry of such
// sets by number (IconSet), a view showing one icon (IconPane), a view
// filled with one colour (BlockPane), a rounded corner on a path, and the
// graph panes' rubber band. UI thread only.
#pragma once

#include <cstdint>
#include <memory>

#include "framework/ui/Geometry.h"
#include "framework/ui/View.h"

namespace Orvanta {
class DrawingContext;
class Path;
class PngImage;
}  // namespace Orvanta

class CGIconSet {
 public:
  // Icon i sits in column i mod columns, row i div columns; columns and
  // rows are at least 1.
  CGIconSet(Orvanta::PngImage* image, int32_t columns, int32_t count);

  // Draws icon index scaled to fill the rectangle; nothing of its
  // neighbours shows. Nothing for an index outside the set or an empty image.
  void Draw(Orvanta::DrawingContext& context, int32_t index, const Orvanta::Rect& rect) const;

  Orvanta::PngImage* fImage;
  float fImageWidth;
  float fImageHeight;
  float fCellWidth;
  float fCellHeight;
  int32_t fColumns;
  int32_t fRows;
  int32_t fCount;
};

namespace IconSet {
// A one-icon set of the whole image; a number registered already keeps its
// first set.
void Add(int32_t number, Orvanta::PngImage* image);
void AddGrid(int32_t number, Orvanta::PngImage* image, int32_t columns, int32_t count);
// Empty when nothing is registered under the number.
std::shared_ptr<CGIconSet> Find(int32_t number);
}  // namespace IconSet

class IconPane : public Orvanta::View {
 public:
  IconPane(std::shared_ptr<CGIconSet> set, int32_t index);
  // Invalidates only when the set or the index changed.
  void SetIcon(std::shared_ptr<CGIconSet> set, int32_t index);
  bool SupportsFeature(int feature) override;
  void Draw(Orvanta::DrawingContext& context) override;

  std::shared_ptr<CGIconSet> fSet;
  int32_t fIndex;
  float fAlpha = 1.0f;
};

class BlockPane : public Orvanta::View {
 public:
  explicit BlockPane(const Orvanta::Color& colour) : fColour(colour) {}
  bool SupportsFeature(int feature) override;
  void Draw(Orvanta::DrawingContext& context) override;
  Orvanta::Color fColour;
};

// Rounds the axis-aligned corner (x1, y1) between the path's current point
// and (x2, y2) by a quarter circle of the radius; the current point moves
// to the arc's end. A diagonal next point adds nothing.
void RoundPathCorner(Orvanta::Path& path, float x1, float y1, float x2, float y2, float radius);

// The graph panes' rubber band: white at 0.1 filled, outlined at 0.5.
void DrawSelectionRect(Orvanta::DrawingContext& context, const Orvanta::Rect& rect);

// True for 0x100 without Shift, Alt or Ctrl.
bool IsToggleSelectModifier(int modifiers);
