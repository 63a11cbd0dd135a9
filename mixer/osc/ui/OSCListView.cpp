#include "mixer/osc/ui/OSCListView.h"

#include <algorithm>

#include "framework/ui/DrawingContext.h"
#include "framework/ui/Path.h"
#include "mixer/controls/views/TextViews.h"
#include "mixer/osc/ui/OSCButtons.h"
#include "mixer/osc/ui/OSCConfigUI.h"

using Orvanta::Color;
using Orvanta::Point;
using Orvanta::Rect;

OSCClientRow::OSCClientRow() = default;

OSCClientRow::~OSCClientRow() {
  // Each control leaves the group's view tree with its destruction, in the
  // order the group made them backwards.
  minusButton.reset();
  linkButton.reset();
  syncButton.reset();
  layoutMenu.reset();
  endpointMenu.reset();
}

OSCListItem::OSCListItem(SimpleMenu::Client* menuClient, ButtonView::Client* buttonClient,
                         RadioSet::Client* radioClient)
    : menuClient(menuClient), buttonClient(buttonClient), radioClient(radioClient) {
  for (auto* text : {&titleText, &portText}) {
    *text = std::make_unique<TextView>();
    (*text)->SetFontSize(12);
    (*text)->SetTextColour(Color{0, 0, 0, 1});
    (*text)->SetFrameSize(240, 16);
  }
  AddSubView(*titleText, 30, 30);
  titleText->SetVisible(true);
  AddSubView(*portText, 30, 60);
  portText->SetVisible(true);
  plusButton = std::make_unique<OSCPlusButton>();
  AddSubView(*plusButton, 500, 25);
  plusButton->SetVisible(true);
  plusButton->SetClient(buttonClient);
  linkSet = std::make_unique<RadioSet>();
  linkSet->fAllowNone = 1;
  linkSet->fClient = radioClient;
  SetFrameSize(kWidth, kMinHeight);
}

OSCListItem::~OSCListItem() {
  DeleteRows();
  linkSet.reset();
  plusButton.reset();
  portText.reset();
  titleText.reset();
  RemoveFromSuperView();
}

void OSCListItem::DeleteRows() {
  linkSet->fMembers.clear();
  rows.clear();
}

void OSCListItem::SetRowCount(uint32_t n) {
  DeleteRows();
  for (uint32_t i = 0; i < n; ++i) {
    const float y = kRowTop + kRowPitch * static_cast<float>(i);
    auto row = std::make_unique<OSCClientRow>();
    row->endpointMenu = std::make_unique<SimpleMenu>();
    row->layoutMenu = std::make_unique<SimpleMenu>();
    row->syncButton = std::make_unique<OSCSyncButton>();
    row->linkButton = std::make_unique<OSCLinkButton>();
    row->minusButton = std::make_unique<OSCMinusButton>();
    AddSubView(*row->linkButton, kLinkX, y);
    row->endpointMenu->SetFrameSize(175, 21);
    AddSubView(*row->endpointMenu, kEndpointX, y);
    row->layoutMenu->SetFrameSize(100, 21);
    AddSubView(*row->layoutMenu, kLayoutX, y);
    AddSubView(*row->minusButton, kMinusX, y);
    AddSubView(*row->syncButton, kSyncX, y);
    for (SimpleMenu* menu : {row->endpointMenu.get(), row->layoutMenu.get()}) {
      menu->fFontSize = 12;
      menu->SetClient(menuClient);
      menu->SetVisible(true);
    }
    linkSet->Add(row->linkButton.get());
    row->minusButton->SetClient(buttonClient);
    row->syncButton->SetClient(buttonClient);
    row->linkButton->SetVisible(true);
    row->minusButton->SetVisible(true);
    row->syncButton->SetVisible(true);
    rows.push_back(std::move(row));
  }
  plusButton->SetFrameOrigin(kMinusX, kRowTop + kRowPitch * static_cast<float>(n));
  const Rect plus = plusButton->GetFrame();
  SetFrameSize(kWidth, std::max(kMinHeight, plus.y + plus.height + 30));
}

void OSCListView::Draw(Orvanta::DrawingContext& context) {
  const Rect bounds = GetBounds();
  // The stripes reach the bottom of the view or of its visible part.
  const float bottom = std::max(bounds.y + bounds.height, fVisible.y + fVisible.height);
  const float right = std::max(bounds.x + bounds.width, fVisible.x + fVisible.width);
  float y = bounds.y;
  for (size_t i = 0; y < bottom; ++i) {
    const float height =
        static_cast<float>(i < fRowHeights.size() && fRowHeights[i] > 0 ? fRowHeights[i] : fDefaultRowHeight);
    if (height <= 0) break;
    context.FillRect(Rect{0, y, right, height},
                     (i % 2) ? Color{0.75f, 0.75f, 1.0f, 0.5f} : Color{0.85f, 0.85f, 1.0f, 0.5f});
    y += height;
  }
  if (!owner) return;
  const Color guide{1, 1, 1, 0.5f};
  float linkPoint = bounds.y, syncPoint = bounds.y;
  for (OSCListItem* group : owner->Groups()) {
    const float top = group->GetFrame().y;
    for (const auto& row : group->rows) {
      const Rect link = row->linkButton->GetFrame();
      const Rect sync = row->syncButton->GetFrame();
      Orvanta::Path path;
      path.MoveTo(Point{kLinkGuideX, linkPoint});
      path.LineTo(Point{kLinkGuideX, top + link.y});
      path.MoveTo(Point{kSyncGuideX, syncPoint});
      path.LineTo(Point{kSyncGuideX, top + sync.y});
      context.StrokePath(path, guide, 1);
      linkPoint = top + link.y + link.height;
      syncPoint = top + sync.y + sync.height;
    }
  }
}
