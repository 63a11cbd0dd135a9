#include "mixer/pages/popups/PopupWindow.h"

#include <algorithm>
#include <cmath>

#include "framework/items/LocalizedString.h"
#include "framework/ui/DrawingContext.h"
#include "framework/ui/PngImage.h"
#include "framework/ui/SubView.h"
#include "mixer/pages/UIImageNames.h"

namespace {
constexpr float kFadeInterval = 0.03f;
constexpr float kFadeStep = 0.1f;

float Whole(float v) { return v > 0 ? std::trunc(v) : 0; }
}  // namespace

PopupWindowFader::PopupWindowFader(Orvanta::View* parent, float width, float height)
    : fWidth(width), fHeight(height), fParent(parent) {
  SetOpacity(0);
  SetFrameSize(width, height);
}

PopupWindowFader::~PopupWindowFader() { Stop(); }

Orvanta::Point PopupWindowFader::Centre() {
  const Orvanta::Size size = fParent->GetFrameSize();
  return Orvanta::Point{Whole((Whole(size.width) - fWidth) * 0.5f + 1),
                        Whole((Whole(size.height) - fHeight) * 0.5f + 1)};
}

void PopupWindowFader::Show() {
  if (!fParent) return;
  const Orvanta::Point at = Centre();
  // A popup still fading out is yet a child: move it rather than adding it twice.
  if (GetNode().GetParent() == &fParent->GetNode())
    SetFrameOrigin(at);
  else
    fParent->AddSubView(*this, at);
  SetFrameSize(fWidth, fHeight);
  SetVisible(true);
  fFadeState = kPopupFadingIn;
  SetInterval(static_cast<double>(kFadeInterval));
  Start(false);
}

void PopupWindowFader::StartFadeOut() {
  fFadeState = kPopupFadingOut;
  SetInterval(static_cast<double>(kFadeInterval));
  Start(false);
}

void PopupWindowFader::Recentre() {
  if (!fParent) return;
  SetFrameOrigin(Centre());
}

void PopupWindowFader::TimerFired() {
  switch (fFadeState) {
    case kPopupHidden:
    case kPopupShown:
      Stop();
      return;
    case kPopupFadingIn:
      fOpacity += kFadeStep;
      if (fOpacity >= 1) {
        fFadeState = kPopupShown;
        Stop();
      }
      break;
    case kPopupFadingOut:
      fOpacity -= kFadeStep;
      if (fOpacity <= 0) {
        RemoveFromSuperView();
        if (fParent) fParent->Invalidate();
        fFadeState = kPopupHidden;
        Stop();
      }
      break;
    default:
      return;
  }
  fOpacity = std::clamp(fOpacity, 0.0f, 1.0f);
  if (GetOpacity() != fOpacity) {
    SetOpacity(fOpacity);
    GetNode().Invalidate(false);
  }
  Invalidate();
}

bool PopupWindowFader::SupportsFeature(int feature) {
  return feature == Orvanta::kFeatureMouseDown || feature == Orvanta::kFeatureFocus ||
         feature == Orvanta::kFeatureNewBuffer;
}

void SetPopupTitleStyle(Orvanta::DrawingContext& context) {
  context.SetFont(1, 18, Orvanta::Color{1, 1, 1, 0.85f});
}

void SetPopupPromptStyle(Orvanta::DrawingContext& context, int points) {
  context.SetFont(1, points, Orvanta::Color{1, 1, 1, 1});
}

namespace {
// A rectangle given by its edges; an empty one draws nothing.
void DrawLeft(Orvanta::DrawingContext& context, const UString& text, float left, float top, float right,
              float bottom) {
  const Orvanta::Rect rect{left, top, right - left, bottom - top};
  if (rect.width <= 0 || rect.height <= 0) return;
  context.DrawText(text, 1, rect);
}
}  // namespace

void PopupWindowFader::DrawCommon(Orvanta::DrawingContext& context, int imageNumber, const char* titleKey,
                                  const char* promptKey) {
  if (Orvanta::PngImage* image = GetUIImage(imageNumber)) context.DrawImage(*image, Orvanta::Point{0, 0});
  SetPopupTitleStyle(context);
  if (titleKey) DrawLeft(context, Orvanta::GetLocalizedString(titleKey), 33, 29, 357, 47);
  SetPopupPromptStyle(context);
  if (promptKey) DrawLeft(context, Orvanta::GetLocalizedString(promptKey), 33, 66, 357, 79);
}

void ClosePopup(PopupWindowFader& popup) {
  popup.StartFadeOut();
  // SetFocus(false) hands the native focus to the window holding the view
  // and, when the popup has the framework focus, clears it and tells the view.
  popup.GetNode().SetFocus(false);
}
