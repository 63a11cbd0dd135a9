#include "framework/ui/View.h"

#include "framework/ui/SubView.h"
#include "framework/ui/TextLayout.h"

namespace Orvanta {

// The node a view owns; it adds nothing to the tree node.
class View::ViewData : public SubView {
 public:
  explicit ViewData(View* owner) : SubView(owner) {}
  ~ViewData() override = default;
};

View::View() : fData(new ViewData(this)) {}
View::~View() { delete fData; }

SubView& View::GetNode() const { return *fData; }

void View::AddSubView(View& child, const Point& at) { AddSubView(child, at.x, at.y); }
void View::AddSubView(View& child, float x, float y) { fData->AddSubView(*child.fData, x, y); }
void View::RemoveFromSuperView() { fData->RemoveFromSuperView(); }
void View::SetToolTip(const UString& text) { fData->SetToolTip(text); }
void View::SetVisible(bool visible) { fData->SetVisible(visible); }
void View::SetFocus(bool focus) { fData->SetFocus(focus); }

void View::SetEnabled(bool enabled) {
  fData->SetEnabled(enabled);
  Invalidate();
}

void View::SetFrame(const Rect& frame) { fData->SetFrame(frame); }
Rect View::GetFrame() { return fData->GetFrame(); }
bool View::IsShown() { return fData->IsShown(); }
bool View::IsInActiveWindow() { return fData->IsInActiveWindow(); }
bool View::IsEnabled() { return fData->IsEnabledInHierarchy(); }
void View::SetMouseHidden(bool restore) { fData->SetMouseHidden(restore); }
Point View::ConvertToScreen(const Point& local) { return fData->ConvertToScreen(local); }
Point View::ConvertToWindow(const Point& local) { return fData->ConvertToWindow(local); }
void View::Invalidate() { fData->Invalidate(true); }
void View::Update() { fData->Update(); }
void View::PassValue(int) {}
void View::SetFrameOrigin(const Point& origin) { SetFrameOrigin(origin.x, origin.y); }
void View::SetFrameOrigin(float x, float y) { fData->SetFrameOrigin(x, y); }
void View::SetFrameSize(const Size& size) { SetFrameSize(size.width, size.height); }
void View::SetFrameSize(float width, float height) { fData->SetFrameSize(width, height); }

Size View::GetFrameSize() {
  Rect frame = GetFrame();
  return Size{frame.width, frame.height};
}

Rect View::GetBounds() {
  Size size = GetFrameSize();
  return Rect{0, 0, size.width, size.height};
}

Point View::GetFrameOrigin() {
  Rect frame = GetFrame();
  return Point{frame.x, frame.y};
}

void View::SetFont(int fontNumber, int size, const Color& colour) { fData->DrawingContext::SetFont(fontNumber, size, colour); }

float View::MeasureString(const UString& text) {
  TextLayout* layout = fData->GetTextLayout();
  if (!layout) return 0;
  layout->SetAlignment(1);
  layout->SetText(text);
  return layout->MeasureWidth();
}

bool View::SupportsFeature(int feature) { return feature == kFeatureMouseDown || feature == kFeatureNewBuffer; }
void View::Draw(DrawingContext&) {}
bool View::KeyDown(const UString&, int, char) { return false; }
void View::MouseHover(bool, const Point&, int) {}
void View::ScrollWheel(const Point&, int, int, int) {}
void View::MouseDown(const Point&, int, bool) {}
void View::MouseDragged(const Point&, int) {}
void View::MouseUp(int) {}
void View::ShownChanged() {}
void View::FocusChanged(bool) {}
void View::ActivationChanged() {}
bool View::Query(int, int, int, int, int) { return false; }
bool View::Query(int, int) { return false; }

void View::SetOpacity(float opacity) { fData->SetOpacity(opacity); }
float View::GetOpacity() const { return fData->GetOpacity(); }

}  // namespace Orvanta
