#include "videoconsole/preview/Screen.h"

#include <cmath>

#include "framework/items/LocalizedString.h"
#include "framework/ui/DrawingContext.h"
#include "videoconsole/controls/ConsoleImages.h"
#include "videoconsole/controls/ConsoleText.h"
#include "videoconsole/preview/FWFormatMenu.h"
#include "videoconsole/preview/PreviewView.h"

namespace Orvanta {

namespace {
constexpr char kEscape = 27;

// The unit's preview. Its format is current while the Preview Format menu
// would still choose it for the unit's capture: a preview started again
// with a format the capture has left would set the capture back to it
// (the capture mode takes the preview's format), so after a format change
// it waits for the menu to hand it the new one.
class FireWirePreviewView : public PreviewView {
 public:
  explicit FireWirePreviewView(const VideoConfigPtr& config) : PreviewView(config), fConfig(config) {}
  bool FormatIsCurrent() override { return GetFormat() == FWFormatMenu::PreviewFormatFor(fConfig); }

 private:
  VideoConfigPtr fConfig;
};

// Moves a view under another parent.
void MoveTo(View& view, View& parent, float x, float y) {
  view.RemoveFromSuperView();
  parent.AddSubView(view, x, y);
}
}  // namespace

// ---- TVView ----

TVView::TVView(int image) : fImage(GetConsoleImage(image)) {
  SetToolTip(GetLocalizedString("Click to enlarge view"));
  SetFrameSize(ImageWidth(fImage), ImageHeight(fImage));
}

void TVView::Draw(DrawingContext& context) { DrawConsoleImage(context, fImage, Point{0, 0}); }

void TVView::MouseDown(const Point&, int, bool) {
  if (fHandler) fHandler->ScreenClicked();
}

// ---- BigView ----

void BigView::Attach() {
  if (!fHost) return;
  if (!fAttached) fHost->AddSubView(*this, 0, 0);
  fAttached = true;
  SetFrameSize(fHost->GetFrameSize());
}

void BigView::Detach() {
  fHandler = nullptr;
  if (!fHost || !fAttached) return;
  SetFocus(false);
  RemoveFromSuperView();
  fAttached = false;
}

void BigView::Draw(DrawingContext& context) {
  const Size size = GetFrameSize();
  context.FillRect(Rect{0, 0, size.width, size.height}, Color{0, 0, 0, 1});
}

void BigView::MouseDown(const Point&, int, bool) {
  if (fHandler) fHandler->ScreenClicked();
}

bool BigView::KeyDown(const UString&, int, char keyCode) {
  // Escape shrinks the preview back; the key still counts as not handled.
  if (keyCode == kEscape && fHandler) fHandler->ScreenClicked();
  return false;
}

bool BigView::SupportsFeature(int feature) {
  return feature == kFeatureMouseDown || feature == kFeatureFocus || feature == kFeatureNewBuffer;
}

// ---- Screen ----

Screen::Screen(View& page, View* host, VideoConfigPtr config)
    : fConfig(std::move(config)),
      fHDTV(kHDScreen),
      fSDTV(kSDScreen),
      fBigView(host),
      fPreview(std::make_unique<FireWirePreviewView>(fConfig)),
      fFormat(fConfig) {
  page.AddSubView(*this, 0, 0);
  SetFrameSize(kWidth, kHeight);
  SetVisible(true);
  for (TVView* tv : {&fHDTV, &fSDTV}) {
    AddSubView(*tv, kWidth - tv->GetFrameSize().width, 19);
    tv->SetVisible(false);
  }
  fPreview->SetVisible(true);
}

Screen::~Screen() {
  // The preview goes first: it must not start again while its parents go.
  fPreview.reset();
  fBigView.Detach();
}

void Screen::ScreenClicked() { SetFormat(fFormat, true); }

void Screen::SetFormat(const VideoFormat& format, bool toggleBig) {
  fFormat = format;
  if (toggleBig) fBig = !fBig;
  if (format != fPreview->GetFormat()) {
    fPreview->SetPreviewActive(false);
    fPreview->SetFormat(format);
    fPreview->SetPreviewActive(true);
  }
  const bool hd = fFormat.IsHD();
  if (fBig) {
    fBigView.SetClickHandler(this);
    fBigView.SetVisible(true);
    if (fBigView.GetHost()) LayOutInBigView(hd);
    fHDTV.SetVisible(false);
    fSDTV.SetVisible(false);
  } else {
    TVView& tv = hd ? fHDTV : fSDTV;
    TVView& other = hd ? fSDTV : fHDTV;
    tv.SetClickHandler(this);
    tv.SetVisible(true);
    LayOutInTV(tv);
    fBigView.Detach();
    other.SetVisible(false);
    other.SetClickHandler(nullptr);
    fBigView.SetVisible(false);
  }
  Invalidate();
}

void Screen::LayOutInTV(TVView& tv) {
  const Size size = tv.GetFrameSize();
  MoveTo(*fPreview, tv, 11, 7);
  fPreview->SetFrameSize(size.width - 22, size.height - 23);
}

void Screen::LayOutInBigView(bool hd) {
  fBigView.Attach();
  const Size host = fBigView.GetHost()->GetFrameSize();
  const float width = hd ? host.width : host.height * 1.3333333333333333f;
  const float height = hd ? host.width * 0.5625f : host.height;
  MoveTo(*fPreview, fBigView, std::floor((host.width - width) / 2), std::floor((host.height - height) / 2));
  fPreview->SetFrameSize(width, height);
  fBigView.SetEnabled(true);
  fBigView.SetFocus(true);
}

}  // namespace Orvanta
