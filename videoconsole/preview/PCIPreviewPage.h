// The PCI console's Preview page: the card's input live (the FireWire
// console's preview view, whose restart after a format change waits for
// the screen's new format), the SD picture knobs beside it for the analog
// inputs, and the colour-correction panel over it.
#pragma once

#include <memory>

#include "framework/ui/View.h"
#include "video/lib/VideoConfig.h"
#include "video/lib/VideoConfigPtr.h"
#include "video/lib/VideoFormat.h"
#include "videoconsole/controls/PCIKnobView.h"
#include "videoconsole/controls/ViewList.h"
#include "videoconsole/preview/PreviewView.h"

class PCIVideoConfig;

namespace Orvanta::PCIConsole {

class ASCCDLControl;

// The 8-bit 4:2:2 format of the card's configured raster.
VideoFormat PreviewFormatFor(VideoConfigPtr config);

class PreviewView : public Orvanta::PreviewView {
 public:
  // Told when the pointer moves over the picture or leaves it.
  class Client {
   public:
    virtual ~Client() = default;
    virtual void PointerOverPreview(bool left) = 0;
  };
  explicit PreviewView(VideoConfigPtr config, Client* client = nullptr);
  bool FormatIsCurrent() override;

  // Pauses every PCI preview view for its scope; the FireWire console's
  // previews run on.
  class WithPreviewDisabled : public Orvanta::PreviewView::WithPreviewDisabled {
   public:
    WithPreviewDisabled();
  };
  // The PCI console's preview views.
  static const std::vector<Orvanta::PreviewView*>& AllPreviews();
  bool SupportsFeature(int feature) override { return feature == kFeatureHover; }
  void MouseHover(bool left, const Point& local, int modifiers) override;

 private:
  VideoConfigPtr fConfig;
  Client* fClient;
};

// A knob that tells its client each value it is turned to.
class KnobWithClient : public PCIKnobView {
 public:
  class Client {
   public:
    virtual ~Client() = default;
    virtual void KnobValueChanged(float position) = 0;
  };
  KnobWithClient(float x, float y, View& parent, Client& client) : PCIKnobView(x, y, parent), fClient(client) {}
  void ValueChanged(float value) override { fClient.KnobValueChanged(value); }

 private:
  Client& fClient;
};

// One of the brightness, contrast and hue knobs: shown only for the
// composite and S-Video inputs.
class PictureControlKnob : public View, public KnobWithClient::Client, public VideoConfig::Listener {
 public:
  using Getter = unsigned long (VideoConfig::*)();
  using Setter = void (VideoConfig::*)(unsigned long, int);
  PictureControlKnob(View& group, float x, float y, VideoConfig& config, const char* label, const char* help,
                     Getter get, Setter set);
  ~PictureControlKnob() override;
  void KnobValueChanged(float position) override;
  void ConfigChanged() override;
  void Draw(DrawingContext& context) override;
  KnobWithClient& GetKnob() { return fKnob; }

 private:
  VideoConfig& fConfig;
  UString fLabel;
  Getter fGet;
  Setter fSet;
  KnobWithClient fKnob;
};

class SDPictureControls : public View, public ViewList {
 public:
  SDPictureControls(View& screen, VideoConfig& config);
  ~SDPictureControls() override;
  PictureControlKnob* fBrightness;
  PictureControlKnob* fContrast;
  PictureControlKnob* fHue;
};

class Screen : public View, public VideoConfig::Listener, public PreviewView::Client {
 public:
  static constexpr float kWidth = 700, kHeight = 394;

  Screen(View& page, PCIVideoConfig& config);
  ~Screen() override;

  void SetFormat(const VideoFormat& format);
  void ConfigChanged() override;
  // The nearest origin to the desired one that keeps the colour-correction
  // panel on the screen and, while the picture knobs show, off them.
  Point ClampPanelOrigin(float x, float y);
  bool SupportsFeature(int feature) override;
  void MouseDown(const Point& local, int modifiers, bool doubleClick) override;
  void MouseDragged(const Point& pointOrDelta, int modifiers) override;
  void MouseUp(int modifiers) override;
  // The colour-correction panel fades in while the pointer is over the
  // picture or the panel, and out when it leaves them.
  void MouseHover(bool left, const Point& local, int modifiers) override;
  void PointerOverPreview(bool left) override;
  bool IsDragging() const { return fDragging; }

  PreviewView& GetPreview() { return *fPreview; }
  SDPictureControls& GetKnobs() { return *fKnobs; }
  ASCCDLControl& GetColourCorrection() { return *fColourCorrection; }

 private:
  void FadePanel(bool over);

  PCIVideoConfig& fPCI;
  VideoConfigPtr fConfig;
  VideoFormat fFormat;
  std::unique_ptr<PreviewView> fPreview;
  std::unique_ptr<SDPictureControls> fKnobs;
  std::unique_ptr<ASCCDLControl> fColourCorrection;
  bool fDragging = false;
  float fDragX = 0, fDragY = 0;
};

class PreviewPage : public View, public ViewList {
 public:
  explicit PreviewPage(PCIVideoConfig& config);
  ~PreviewPage() override;
  Screen& GetScreen() { return *fScreen; }

 private:
  Screen* fScreen;
};

}  // namespace Orvanta::PCIConsole
