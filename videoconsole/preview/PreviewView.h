// The live picture of a FireWire device's input: while the view is shown
// it captures through the library's isoc (priority 1) and draws each new
// frame with the codec's renderer; it shows why when it cannot. Every
// preview view is listed process-wide, so that code changing the video
// format can pause them all (WithPreviewDisabled).
#pragma once

#include <memory>
#include <vector>

#include "framework/ui/View.h"
#include "video/lib/VideoConfig.h"
#include "video/lib/VideoConfigPtr.h"
#include "video/lib/VideoFormat.h"

namespace Orvanta {

class PreviewView : public View, public VideoConfig::Listener {
 public:
  // The isoc's priority for the preview: any other client may take the
  // engine from it.
  static constexpr unsigned long kPreviewPriority = 1;
  static constexpr double kTickSeconds = 0.03125;

  // Every preview view is in one list of its kind: the FireWire console's
  // views in this one, a kind with a list of its own (the PCI console's)
  // in that.
  explicit PreviewView(VideoConfigPtr config);
  ~PreviewView() override;

  void SetPreviewActive(bool active);
  bool IsPreviewRunning() const { return fPreview != nullptr; }
  // Running and capturing: the engine was taken and the mode started.
  bool IsCapturing() const;
  // The text shown over the still picture ("Inactive" without a preview).
  UString GetMessage() const;
  const VideoFormat& GetFormat() const { return fFormat; }
  void SetFormat(const VideoFormat& format) { fFormat = format; }
  // Whether a captured frame waits for the next paint.
  bool HasNewFrame() const;
  // The frames painted since the preview last started.
  unsigned long GetFramesDrawn() const;
  // One tick of the running preview now, as its timer gives it.
  void Tick();

  void Draw(DrawingContext& context) override;
  void ShownChanged() override;
  void StatusChanged(unsigned long status) override;

  // Whether the view's format is still the one its device previews; a view
  // whose format changed stays stopped when a WithPreviewDisabled scope
  // ends, until its owner gives it the new format.
  virtual bool FormatIsCurrent() { return true; }

  // Pauses every FireWire preview view for its scope.
  class WithPreviewDisabled {
   public:
    WithPreviewDisabled();
    ~WithPreviewDisabled();
    WithPreviewDisabled(const WithPreviewDisabled&) = delete;
    WithPreviewDisabled& operator=(const WithPreviewDisabled&) = delete;

   protected:
    explicit WithPreviewDisabled(std::vector<PreviewView*>& list);

   private:
    std::vector<PreviewView*>& fList;
  };
  // The FireWire console's preview views.
  static const std::vector<PreviewView*>& AllPreviews();
  // Whether the last captured picture is still shown (a view that keeps
  // its picture, see KeepPictureBetweenFrames).
  bool HasPicture() const;

  class PreviewData;

 protected:
  // A view kept in the list of its own kind instead.
  PreviewView(VideoConfigPtr config, std::vector<PreviewView*>& list);

  // The picture stays on every repaint until more than four ticks in a row
  // bring no frame; then the placeholder comes back. Without this a view
  // paints each captured frame once.
  void KeepPictureBetweenFrames() { fKeepsPicture = true; }

 private:
  bool fKeepsPicture = false;
  std::vector<PreviewView*>& fList;
  VideoConfigPtr fConfig;
  VideoFormat fFormat;
  std::unique_ptr<PreviewData> fPreview;
};

}  // namespace Orvanta
