#include "videoconsole/preview/PreviewView.h"

#include <algorithm>

#include "framework/app/AutoVMBuffer.h"
#include "framework/app/Timer.h"
#include "framework/items/LocalizedString.h"
#include "framework/ui/DrawingContext.h"
#include "video/codec/Renderer.h"
#include "video/lib/VideoFrame.h"
#include "video/lib/VideoIsoc.h"
#include "video/lib/VideoIsocPtr.h"
#include "video/lib/VideoMode.h"
#include "video/lib/VideoService.h"
#include "videoconsole/controls/ConsoleImages.h"
#include "videoconsole/controls/ConsoleText.h"

namespace Orvanta {

namespace {
std::vector<PreviewView*>& Previews() {
  static std::vector<PreviewView*> previews;
  return previews;
}
// The isoc priority at and above which another client has the engine.
constexpr unsigned long kForeignPriority = 2;
constexpr unsigned long kStatusPriorityChanged = 0x800000;
}  // namespace

class PreviewView::PreviewData : public Timer, public Renderer {
 public:
  PreviewData(PreviewView* owner, VideoConfigPtr config) : fOwner(owner), fConfig(std::move(config)) {
    if (!fOwner) throw -50;
    fIsoc = fConfig->GetVideoService().CreateVideoIsoc(fConfig, kPreviewPriority);
    fMode = fIsoc.get() ? fIsoc->GetCaptureMode() : nullptr;
    SetInterval(kTickSeconds);
    Start(false);
  }
  ~PreviewData() override {
    Stop();
    if (fMode) fMode->Stop();
  }

  void TimerFired() override {
    if (!fOwner->IsShown()) return;
    if (fRestartPending) {
      // A start that could not take the engine is tried on every fourth tick.
      if (++fTicks > 3) {
        fTicks = 0;
        Restart();
        fOwner->Invalidate();
      }
      return;
    }
    if (!fBuffer || !fMode) return;
    if (CopyFrame()) return;
    if (!fKeepsPicture) return;
    // Ticks without a frame: after more than four the placeholder returns.
    if (fMissedTicks > 3) {
      if (fHavePicture) fOwner->Invalidate();
      fHavePicture = false;
    } else {
      ++fMissedTicks;
    }
  }

  // True when a frame was copied into the buffer.
  bool CopyFrame() {
    std::unique_ptr<VideoMode::AutoFrame> frame = fMode->GetFrame();
    if (!frame || !frame->Get() || !frame->Get()->GetFramePtr()) return false;
    if (fSkip > 0) {
      --fSkip;
    } else if (fConfig->GetStatus() & VideoConfig::kStatusGenlocked) {
      frame->Get()->WriteToBuffer(fBuffer->Get(), static_cast<unsigned long>(fBuffer->Size()), 0, false, 0);
      fNewFrame = true;
      fHavePicture = true;
      fMissedTicks = 0;
      fOwner->Invalidate();
      return true;
    } else {
      fSkip = 1;
    }
    return false;
  }

  void Restart() {
    fHavePicture = false;
    if (!fRestartPending || !fIsoc.get() || !fMode || !(fIsoc->Claim() || fIsoc->IsClaimed())) {
      fMessage = GetLocalizedString("Unavailable");
      return;
    }
    fRestartPending = false;
    if (fConfig->IsPlaybackOnly()) {
      fMessage = GetLocalizedString("Unavailable in playback only mode");
      return;
    }
    fMode->SetFlags(VideoMode::kDoLowLatency | VideoMode::kMute);
    fMode->SetFormat(fFormat, 0);
    fFormat = fMode->GetFormat();
    fBuffer = std::make_unique<AutoVMBuffer>(fFormat.BytesPerFrame());
    SetMode(FieldAlways);
    fSkip = 1;
    fMode->Start(0);
    fMode->SetFlags(VideoMode::kDoLowLatency);
  }

  PreviewView* fOwner;
  VideoConfigPtr fConfig;
  VideoIsocPtr fIsoc;
  VideoMode* fMode = nullptr;
  std::unique_ptr<AutoVMBuffer> fBuffer;
  VideoFormat fFormat{VideoConfigPtr()};
  int fTicks = 0;
  int fSkip = 1;
  UString fMessage;
  bool fRestartPending = false;
  bool fNewFrame = false;
  bool fKeepsPicture = false;
  bool fHavePicture = false;
  int fMissedTicks = 0;
  unsigned long fFramesDrawn = 0;
};

PreviewView::PreviewView(VideoConfigPtr config) : PreviewView(std::move(config), Previews()) {}

PreviewView::PreviewView(VideoConfigPtr config, std::vector<PreviewView*>& list)
    : fList(list), fConfig(std::move(config)), fFormat(fConfig) {
  fList.push_back(this);
  BeginListening(fConfig.get());
}

PreviewView::~PreviewView() {
  fPreview.reset();
  EndListening();
  std::erase(fList, this);
}

const std::vector<PreviewView*>& PreviewView::AllPreviews() { return Previews(); }

void PreviewView::SetPreviewActive(bool active) {
  try {
    if (!active) {
      fPreview.reset();
    } else if (!fPreview && IsShown() && IsEnabled() && fConfig.get()) {
      auto preview = std::make_unique<PreviewData>(this, fConfig);
      // The first tick starts it.
      preview->fTicks = 4;
      preview->fFormat = fFormat;
      preview->SetCompressionFormat(fFormat);
      preview->fRestartPending = true;
      preview->fKeepsPicture = fKeepsPicture;
      fPreview = std::move(preview);
    }
  } catch (...) {
    // A preview that cannot start shows "Inactive".
  }
  Invalidate();
}

UString PreviewView::GetMessage() const {
  if (!fPreview) return GetLocalizedString("Inactive");
  return fPreview->fMessage;
}

bool PreviewView::IsCapturing() const { return fPreview && !fPreview->fRestartPending && fPreview->fBuffer; }

bool PreviewView::HasNewFrame() const { return fPreview && fPreview->fNewFrame; }

bool PreviewView::HasPicture() const { return fPreview && fPreview->fHavePicture; }

unsigned long PreviewView::GetFramesDrawn() const { return fPreview ? fPreview->fFramesDrawn : 0; }

void PreviewView::Tick() {
  if (fPreview) fPreview->TimerFired();
}

void PreviewView::ShownChanged() { SetPreviewActive(IsShown()); }

void PreviewView::StatusChanged(unsigned long status) {
  if (!(status & kStatusPriorityChanged) || !fConfig.get()) return;
  const unsigned long priority = fConfig->GetIsochPriority();
  if (priority >= kForeignPriority)
    SetPreviewActive(false);
  else if (priority == 0 && FormatIsCurrent())
    // A view whose format is no longer the device's waits for its owner's
    // new format: started with the old one it would set the device back.
    SetPreviewActive(true);
}

void PreviewView::Draw(DrawingContext& context) {
  const Size size = GetFrameSize();
  const Rect bounds{0, 0, size.width, size.height};
  UString message = GetLocalizedString("Inactive");
  if (fPreview) {
    const bool picture = fKeepsPicture ? fPreview->fHavePicture : fPreview->fNewFrame;
    if (picture && fPreview->fBuffer) {
      fPreview->fNewFrame = false;
      const Rect source{0, 0, static_cast<float>(fPreview->fFormat.Width()),
                        static_cast<float>(fPreview->fFormat.Height())};
      fPreview->Renderer::Draw(context, bounds, source, static_cast<const uint8_t*>(fPreview->fBuffer->Get()));
      context.FrameRect(bounds, Color{0, 0, 0, 0.85f}, 1.0f);
      ++fPreview->fFramesDrawn;
      return;
    }
    context.FillRect(bounds, Color{0, 0, 0, 0.85f});
    message = fPreview->fMessage;
  }
  DrawConsoleImageInRect(context, GetConsoleImage(kUCAnamorphic), bounds);
  context.FillRect(bounds, Color{0.15f, 0.15f, 0.15f, 0.8f});
  if (size.width <= 0 || size.height <= 0) return;
  const float alpha = context.GetAlpha();
  context.SetAlpha(1);
  context.SetFont(1, 11, Color{0.8f, 0.8f, 0.8f, 1});
  context.DrawText(message, 2, bounds);
  context.SetAlpha(alpha);
}

PreviewView::WithPreviewDisabled::WithPreviewDisabled() : WithPreviewDisabled(Previews()) {}

PreviewView::WithPreviewDisabled::WithPreviewDisabled(std::vector<PreviewView*>& list) : fList(list) {
  for (PreviewView* view : fList) view->SetPreviewActive(false);
}

PreviewView::WithPreviewDisabled::~WithPreviewDisabled() {
  for (PreviewView* view : fList)
    if (view->FormatIsCurrent()) view->SetPreviewActive(true);
}

}  // namespace Orvanta
