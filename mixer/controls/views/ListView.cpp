#include "mixer/controls/views/ListView.h"

#include <algorithm>

#include "framework/ui/DrawingContext.h"

using Orvanta::Color;
using Orvanta::Rect;
using Orvanta::Size;

namespace {

uint32_t TruncatedPositive(float v) { return v > 0 ? static_cast<uint32_t>(v) : 0u; }

}  // namespace

void ListView::Item::SetCellSize(const Size& size) { SetFrameSize(size); }

ListView::ListView() = default;

ListView::~ListView() {
  for (auto& column : fColumns)
    for (Cell& cell : column)
      if (cell.fItem) cell.fItem->RemoveFromSuperView();
}

void ListView::SetCell(uint32_t row, std::shared_ptr<Item> item, const Rect& insets) {
  if (!item) return;
  if (fColumns.empty()) {
    fColumns.emplace_back();
    fColumnWidths.push_back(0);
  }
  auto& column = fColumns[0];
  if (column.size() < row + 1) column.resize(row + 1);
  if (fRowHeights.size() < row + 1) fRowHeights.resize(row + 1, 0);
  Cell& cell = column[row];
  if (cell.fItem && cell.fItem != item) cell.fItem->RemoveFromSuperView();
  cell.fItem = std::move(item);
  cell.fInsets = insets;
  AddSubView(*cell.fItem, 0, 0);
}

void ListView::ComputeColumnWidths() {
  for (size_t c = 0; c < fColumns.size() && c < fColumnWidths.size(); ++c) {
    float widest = 0;
    for (const Cell& cell : fColumns[c])
      if (cell.fItem) widest = std::max(widest, cell.fItem->PreferredSize().width + cell.Left() + cell.Right());
    fColumnWidths[c] = TruncatedPositive(widest);
  }
}

void ListView::ComputeRowHeights() {
  for (size_t r = 0; r < fRowHeights.size(); ++r) {
    // The last column that has the row decides; heights are not maximised.
    for (const auto& column : fColumns) {
      if (r >= column.size()) continue;
      const Cell& cell = column[r];
      fRowHeights[r] = cell.fItem ? TruncatedPositive(cell.fItem->PreferredSize().height + cell.Top() + cell.Bottom()) : 0;
    }
  }
  if (!fRowHeights.empty()) fDefaultRowHeight = fRowHeights[0];
}

void ListView::Layout() {
  float x = 0;
  float right = 0, bottom = 0;
  for (size_t c = 0; c < fColumns.size(); ++c) {
    const float width = c < fColumnWidths.size() ? static_cast<float>(fColumnWidths[c]) : 0;
    float y = 0;
    for (size_t r = 0; r < fColumns[c].size() && r < fRowHeights.size(); ++r) {
      const float height = static_cast<float>(fRowHeights[r]);
      const Cell& cell = fColumns[c][r];
      if (cell.fItem) {
        cell.fItem->SetFrameOrigin(x + cell.Left(), y + cell.Top());
        cell.fItem->SetCellSize(Size{width - cell.Left() - cell.Right(), height - cell.Top() - cell.Bottom()});
        cell.fItem->SetVisible(true);
        right = x + width;
        bottom = y + height;
      }
      y += height;
    }
    x += width;
  }
  SetFrameSize(right, bottom);
  if (fScroller) {
    fScroller->ContentSizeChanged(this, right, bottom);
    if (ScrollBar* bar = fScroller->VerticalBar()) {
      bar->fPage = ScrollView::kBarPage;
      bar->fMaximum = ScrollView::kBarMaximum;
    }
  }
  Invalidate();
}

Size ListView::PreferredSize() {
  uint64_t w = 0, h = 0;
  for (uint32_t v : fColumnWidths) w += v;
  for (uint32_t v : fRowHeights) h += v;
  return Size{static_cast<float>(w), static_cast<float>(h)};
}

void ListView::SetSize(const Size& size) {
  SetFrameSize(size);
  StretchLastColumn();
}

void ListView::SetViewport(const Rect& visible) {
  fVisible = visible;
  StretchLastColumn();
}

void ListView::StretchLastColumn() {
  if (fColumns.empty()) return;
  float x = 0;
  for (size_t c = 0; c + 1 < fColumns.size() && c < fColumnWidths.size(); ++c) x += static_cast<float>(fColumnWidths[c]);
  const float visibleRight = fVisible.x + fVisible.width;
  if (visibleRight <= x) return;
  const auto& column = fColumns.back();
  for (size_t r = 0; r < column.size(); ++r) {
    const Cell& cell = column[r];
    if (!cell.fItem) continue;
    const float height = r < fRowHeights.size() ? static_cast<float>(fRowHeights[r]) : static_cast<float>(fDefaultRowHeight);
    cell.fItem->SetCellSize(Size{visibleRight - x - cell.Left() - cell.Right(), height - cell.Top() - cell.Bottom()});
  }
}

void ListView::Draw(Orvanta::DrawingContext& context) {
  const Rect bounds = GetBounds();
  context.FillRect(bounds, Color{0, 0, 0, 1});
  const float visibleBottom = fVisible.y + fVisible.height;
  float x = 0;
  for (size_t c = 0; c < fColumns.size(); ++c) {
    const float width = c < fColumnWidths.size() ? static_cast<float>(fColumnWidths[c]) : 0;
    float y = 0;
    for (size_t r = 0; y < visibleBottom; ++r) {
      const float height = static_cast<float>(r < fRowHeights.size() ? fRowHeights[r] : fDefaultRowHeight);
      if (height <= 0) break;  // rows of no height would never reach the bottom
      if (c == 1) {
        const float span = bounds.x + bounds.width - x;
        context.FillRect(Rect{x, y, span, height}, Color{0.145f, 0.145f, 0.145f, 1});
        context.FillRect(Rect{x, y + height - 1, span, 1}, Color{0.231f, 0.231f, 0.231f, 1});
      } else {
        context.FillRect(Rect{x, y, width, height},
                         (r % 2) ? Color{0.251f, 0.251f, 0.251f, 1} : Color{0.2f, 0.2f, 0.2f, 1});
      }
      y += height;
    }
    x += width;
  }
}
