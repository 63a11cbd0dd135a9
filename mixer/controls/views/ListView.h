// A grid of item views shown inside a ScrollView: columns of rows, each cell
// an item with insets. It measures the items, sizes columns and rows to fit
// them, places the items, stretches the last column to the visible width and
// paints alternating row bands behind them. It has no selection and takes
// no input; its items handle their own. UI thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "mixer/controls/views/ScrollView.h"

class ListView : public ScrollView::Scrollable {
 public:
  class Item : public Orvanta::View {
   public:
    // The default takes the size as the frame size.
    virtual void SetCellSize(const Orvanta::Size& size);
    virtual Orvanta::Size PreferredSize() = 0;
  };

  struct Cell {
    std::shared_ptr<Item> fItem;
    // Four margins: left min(x, x + width), right max(x, x + width), top and
    // bottom alike along y.
    Orvanta::Rect fInsets;
    float Left() const { return std::min(fInsets.x, fInsets.x + fInsets.width); }
    float Right() const { return std::max(fInsets.x, fInsets.x + fInsets.width); }
    float Top() const { return std::min(fInsets.y, fInsets.y + fInsets.height); }
    float Bottom() const { return std::max(fInsets.y, fInsets.y + fInsets.height); }
  };

  ListView();
  ~ListView() override;

  void SetCell(uint32_t row, std::shared_ptr<Item> item, const Orvanta::Rect& insets);
  void ComputeColumnWidths();
  void ComputeRowHeights();
  void Layout();

  void SetScroller(ScrollView* scroller) { fScroller = scroller; }
  Orvanta::Size PreferredSize();
  void SetSize(const Orvanta::Size& size);
  void SetViewport(const Orvanta::Rect& visible);
  void StretchLastColumn();

  // The scroll view's calls.
  void SetScrollView(ScrollView* scrollView) override { SetScroller(scrollView); }
  Orvanta::Size GetContentSize() override { return PreferredSize(); }
  void SetContentSize(const Orvanta::Size& size) override { SetSize(size); }
  void SetVisibleRect(float x, float y, float width, float height) override {
    SetViewport(Orvanta::Rect{x, y, width, height});
  }

  void Draw(Orvanta::DrawingContext& context) override;

  std::vector<std::vector<Cell>> fColumns;
  Orvanta::Rect fVisible;
  ScrollView* fScroller = nullptr;
  std::vector<uint32_t> fColumnWidths;
  std::vector<uint32_t> fRowHeights;
  uint32_t fDefaultRowHeight = 10;
};
