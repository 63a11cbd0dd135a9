#include "mixer/analysis/window/AnalysisWindow.h"

#include <algorithm>
#include <cmath>

#include "framework/items/LocalizedString.h"
#include "framework/ui/DrawingContext.h"
#include "framework/ui/PngImage.h"
#include "mixer/Source/Device/StripNames.h"
#include "mixer/analysis/views/AnalysisToolsNumericField.h"
#include "mixer/analysis/views/ScopeStatusNotification.h"
#include "mixer/analysis/views/ScopeTextView.h"
#include "mixer/console/WindowManagerClient.h"
#include "mixer/controls/views/TextViews.h"
#include "mixer/model/device/Device.h"
#include "mixer/model/values/Value.h"
#include "mixer/pages/RoundedOutlines.h"
#include "mixer/pages/UIImageNames.h"

using Orvanta::Point;
using Orvanta::Rect;

namespace {

constexpr int kImageGrowBox = 58, kImageBackgroundScope = 19, kImageTBCheckBox = 128;
constexpr float kGrowBoxSize = 15;

}  // namespace

void AnalysisControlPanel::Draw(Orvanta::DrawingContext& context) {
  for (const auto& outline : fOutlines) context.StrokePath(*outline, Orvanta::Color{0, 0, 0, 1}, 1.0f);
}

AnalysisWindow::CheckBox::CheckBox() : fImage(GetUIImage(kImageTBCheckBox)) { SetFrameSize(10, 10); }

void AnalysisWindow::CheckBox::Draw(Orvanta::DrawingContext& context) {
  if (!fImage) return;
  Orvanta::DrawingContext::WithSavedState saved(context);
  context.ClipToRect(Rect{0, 0, 10, 10});
  context.DrawImage(*fImage, Point{-10.0f * static_cast<float>(std::clamp(fState, 0, 5)), 0});
}

AnalysisWindow::AnalysisWindow(Orvanta::RequestHandler* chainParent, Orvanta::View* parentView, Device* device,
                               WindowManagerClient* owner, VCEQAnalysisControllerClient* controller, float width,
                               float height, float minWidth, float minHeight)
    : fDevice(device),
      fOwner(owner),
      fController(controller),
      fDependencies(device),
      fWidth(std::max(width, minWidth)),
      fHeight(std::max(height, minHeight)),
      fGrowBox(GetUIImage(kImageGrowBox)),
      fBackground(GetUIImage(kImageBackgroundScope)) {
  SetNextHandler(chainParent);
  if (parentView) parentView->AddSubView(*this, 0, 0);
  SetFrameSize(fWidth, fHeight);
  SetVisible(true);
}

AnalysisWindow::~AnalysisWindow() {
  ReleaseChannelNames();
  ReleaseOwnedViews();
}

ScopeStatusNotification* AnalysisWindow::OwnNotice(Orvanta::View& covered) {
  ScopeStatusNotification* notice = Own(std::make_unique<ScopeStatusNotification>(this, &covered), *this, 0, 0);
  notice->SetVisible(false);
  notice->CentreOverView();
  return notice;
}

TextView* AnalysisWindow::Label(Orvanta::View& parent, const char* key, float x, float y) {
  auto label = std::make_unique<ScopeTextView>();
  label->SetTextAndFit(key ? Orvanta::GetLocalizedString(key) : UString());
  return Own(std::move(label), parent, x, y);
}

NumericTextEditField* AnalysisWindow::Field(Orvanta::View& parent, float x, float y) {
  auto field = std::make_unique<AnalysisToolsNumericField>();
  field->SetBackgroundColour(0.1f, 0.16f, 0.3f, 1.0f);
  field->SetClient(this);
  field->SetStringToFloat(new GeneralStringToFloat);
  return Own(std::move(field), parent, x, y);
}

AnalysisWindow::CheckBox* AnalysisWindow::Box(Orvanta::View& parent, float x, float y) {
  auto box = std::make_unique<CheckBox>();
  box->SetClient(this);
  return Own(std::move(box), parent, x, y);
}

void AnalysisWindow::ReleaseOwnedViews() {
  for (auto it = fOwned.rbegin(); it != fOwned.rend(); ++it) {
    if (auto* field = dynamic_cast<NumericField*>(it->get())) field->SetClient(nullptr);
    (*it)->RemoveFromSuperView();
    it->reset();
  }
  fOwned.clear();
}

NumericTextEditField* AnalysisWindow::AsBrightnessField(NumericTextEditField* field) {
  field->SetRange(0, 1);
  field->SetDefault(1);
  field->SetIncrementor(new IncrementorPercentage);
  field->SetMouseTrackWarper(new MouseTrackWarperPercentage);
  field->SetStringDisplay(new StringDisplayPercentage);
  return field;
}

TextView* AnalysisWindow::AxisLabel(std::vector<TextView*>& labels, size_t i, float width, int alignment) {
  while (labels.size() <= i) {
    auto label = std::make_unique<TextView>();
    label->SetFrameSize(width, 14);
    label->SetAlignment(alignment);
    label->SetFontSize(11);
    label->SetTextColour(Orvanta::Color{0, 0, 0, 1});
    labels.push_back(Own(std::move(label), *this, 0, 0));
  }
  return labels[i];
}

void AnalysisWindow::ShowRangeMode(int mode, bool vertical, TextView* caption1, TextView* caption2,
                                   NumericTextEditField* zoom, NumericTextEditField* position,
                                   NumericTextEditField* first, NumericTextEditField* second) {
  zoom->SetVisible(mode == 0);
  position->SetVisible(mode == 0);
  first->SetVisible(mode == 1);
  second->SetVisible(mode == 1);
  caption1->SetTextAndFit(Orvanta::GetLocalizedString(mode == 0 ? "Zoom" : vertical ? "Max" : "Min"));
  caption2->SetTextAndFit(Orvanta::GetLocalizedString(mode == 0 ? "Pos" : vertical ? "Min" : "Max"));
}

void AnalysisWindow::BindChannelNames() {
  if (!fDevice) return;
  BindStripValuePair(fDevice, fChannelValues[0], fChannelValues[1], this);
  for (int i = 0; i < 2; ++i)
    if (fChannelNames[i]) fChannelNames[i]->SetTextAndFit(fDevice->GetValueLabel(fChannelValues[i]));
}

void AnalysisWindow::ReleaseChannelNames() {
  Value*& a = fChannelValues[0];
  Value*& b = fChannelValues[1];
  if (a) a->RemoveListener(this);
  if (b && b != a) b->RemoveListener(this);
  a = b = nullptr;
}

bool AnalysisWindow::IsChannelDependency(Value* value) const {
  return value && (fDependencies.Contains(value) || value == fDependencies.fActiveIO ||
                   value == fDependencies.fLeftHostInput || value == fDependencies.fRightHostInput);
}

void AnalysisWindow::FrameGroups(AnalysisControlPanel& panel, Orvanta::View* tab) {
  panel.fOutlines.clear();
  for (int g = 0; g < 4; ++g) {
    if (!fTitles[g] || !fLastControls[g]) continue;
    const Rect title = fTitles[g]->GetFrame().Normalized();
    const Rect last = fLastControls[g]->GetFrame().Normalized();
    const float top = title.y + 6, bottom = last.y + last.height + 5;
    const Rect outline{10, top, 99, bottom - top};
    if (g == 0 && tab)
      panel.fOutlines.push_back(TabOutlinePath(outline, title, tab->GetFrame().Normalized(), 6));
    else
      panel.fOutlines.push_back(RoundedRectPath(outline, 6, title));
  }
  panel.Invalidate();
}

void AnalysisWindow::TextChanged(Value* value, const UString&) {
  if (!fDevice || !value) return;
  for (int i = 0; i < 2; ++i)
    if (value == fChannelValues[i] && fChannelNames[i]) fChannelNames[i]->SetTextAndFit(fDevice->GetValueLabel(value));
}

bool AnalysisWindow::CanHandle(const Orvanta::CommandRecord& command) {
  return (command.menuID == 2 && command.item == 2) || Orvanta::RequestHandler::CanHandle(command);
}

bool AnalysisWindow::HandleCommand(const Orvanta::CommandRecord& command) {
  if (command.menuID == 2 && command.item == 2) {
    if (fOwner) fOwner->WindowClosedNotification(this);
    return true;
  }
  return false;
}

bool AnalysisWindow::SupportsFeature(int feature) {
  return feature == Orvanta::kFeatureMouseDown || feature == Orvanta::kFeatureFocus;
}

void AnalysisWindow::DrawBackground(Orvanta::DrawingContext& context, Orvanta::PngImage* background, float w,
                                    float h) {
  if (background && background->GetWidth() >= 3 && background->GetHeight() >= 3) {
    // A 3 x 3 grid of cells: corners at the corners, edges repeated along
    // the edges, the centre over the inside.
    const float cw = std::floor(background->GetWidth() / 3), ch = std::floor(background->GetHeight() / 3);
    auto piece = [&](int col, int row, const Rect& area) {
      if (area.width <= 0 || area.height <= 0) return;
      Orvanta::DrawingContext::WithSavedState saved(context);
      context.ClipToRect(area);
      for (float y = area.y; y < area.y + area.height; y += ch)
        for (float x = area.x; x < area.x + area.width; x += cw) {
          Orvanta::DrawingContext::WithSavedState cell(context);
          context.ClipToRect(Rect{x, y, cw, ch});
          context.DrawImage(*background, Point{x - col * cw, y - row * ch});
        }
    };
    piece(1, 1, Rect{cw, ch, w - 2 * cw, h - 2 * ch});
    piece(1, 0, Rect{cw, 0, w - 2 * cw, ch});
    piece(1, 2, Rect{cw, h - ch, w - 2 * cw, ch});
    piece(0, 1, Rect{0, ch, cw, h - 2 * ch});
    piece(2, 1, Rect{w - cw, ch, cw, h - 2 * ch});
    piece(0, 0, Rect{0, 0, cw, ch});
    piece(2, 0, Rect{w - cw, 0, cw, ch});
    piece(0, 2, Rect{0, h - ch, cw, ch});
    piece(2, 2, Rect{w - cw, h - ch, cw, ch});
  } else {
    context.FillRect(Rect{0, 0, w, h}, Orvanta::Color{0.7f, 0.72f, 0.75f, 1});
  }
}

void AnalysisWindow::Draw(Orvanta::DrawingContext& context) {
  DrawBackground(context, fBackground, fWidth, fHeight);
  if (fGrowBox) context.DrawImage(*fGrowBox, Point{fWidth - kGrowBoxSize, fHeight - kGrowBoxSize});
}

bool AnalysisWindow::KeyDown(const UString& text, int, char) { return text.Units() == u" "; }

void AnalysisWindow::GrabGrowBox(const Point& local, float width, float height) {
  if (local.x >= fWidth - width && local.y >= fHeight - height && local.x <= fWidth && local.y <= fHeight) {
    fResizing = true;
    fGrabOffset = Point{fWidth - local.x, fHeight - local.y};
  }
}

void AnalysisWindow::MouseDown(const Point& local, int, bool) { GrabGrowBox(local, kGrowBoxSize, kGrowBoxSize); }

void AnalysisWindow::MouseDragged(const Point& local, int modifiers) {
  if (!fResizing) return;
  float w = local.x + fGrabOffset.x, h = local.y + fGrabOffset.y;
  const bool shift = (modifiers & kShiftModifier) != 0;
  const bool square = fGrowRule.square == GrowRule::kSquareUnlessShift ? !shift
                      : fGrowRule.square == GrowRule::kSquareWithShift ? shift
                                                                       : false;
  if (square) {
    float side = std::max(w - fGrowRule.marginX, h - fGrowRule.marginY);
    if (fGrowRule.wholeSide) side = std::trunc(side);
    w = side + fGrowRule.marginX;
    h = side + fGrowRule.marginY;
  }
  SetWindowSize(w, h);
}

void AnalysisWindow::MouseUp(int) { fResizing = false; }
