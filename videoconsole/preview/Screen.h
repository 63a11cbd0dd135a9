// The Preview page's TV set: the preview inside the picture of an HD or an
// SD screen, and, after a click on it, enlarged over the whole console
// (16:9 for HD, 4:3 for SD) until a second click or Escape.
#pragma once

#include <memory>

#include "framework/ui/View.h"
#include "video/lib/VideoConfigPtr.h"
#include "video/lib/VideoFormat.h"

namespace Orvanta {

class PngImageWin;

class PreviewView;

class ScreenClickHandler {
 public:
  virtual ~ScreenClickHandler() = default;
  virtual void ScreenClicked() = 0;
};

// The picture of a screen; a click on it is its handler's.
class TVView : public View {
 public:
  explicit TVView(int image);
  void SetClickHandler(ScreenClickHandler* handler) { fHandler = handler; }
  void Draw(DrawingContext& context) override;
  void MouseDown(const Point& local, int modifiers, bool doubleClick) override;

 private:
  PngImageWin* fImage;
  ScreenClickHandler* fHandler = nullptr;
};

// The black ground of the enlarged preview over its host.
class BigView : public View {
 public:
  explicit BigView(View* host) : fHost(host) {}
  View* GetHost() const { return fHost; }
  void SetClickHandler(ScreenClickHandler* handler) { fHandler = handler; }
  bool IsAttached() const { return fAttached; }
  void Attach();
  void Detach();
  void Draw(DrawingContext& context) override;
  void MouseDown(const Point& local, int modifiers, bool doubleClick) override;
  bool KeyDown(const UString& text, int modifiers, char keyCode) override;
  bool SupportsFeature(int feature) override;

 private:
  View* fHost;
  ScreenClickHandler* fHandler = nullptr;
  bool fAttached = false;
};

class Screen : public View, public ScreenClickHandler {
 public:
  static constexpr float kWidth = 400;
  static constexpr float kHeight = 200;

  // On the page at (0, 0); enlarged, the preview covers `host`.
  Screen(View& page, View* host, VideoConfigPtr config);
  ~Screen() override;

  void SetFormat(const VideoFormat& format, bool toggleBig);
  void ScreenClicked() override;

  bool IsBig() const { return fBig; }
  PreviewView& GetPreview() { return *fPreview; }
  TVView& GetTV(bool hd) { return hd ? fHDTV : fSDTV; }
  BigView& GetBigView() { return fBigView; }

 private:
  void LayOutInTV(TVView& tv);
  void LayOutInBigView(bool hd);

  VideoConfigPtr fConfig;
  TVView fHDTV;
  TVView fSDTV;
  BigView fBigView;
  std::unique_ptr<PreviewView> fPreview;
  VideoFormat fFormat;
  bool fBig = false;
};

}  // namespace Orvanta
