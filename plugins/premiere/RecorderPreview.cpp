// The recorder's preview in the host's capture window: the newest frame,
// the input's description in its corner, and when no frame can be shown,
// why.
#include <cstring>

#include "framework/items/LocalizedString.h"
#include "framework/ui/GdiPlusGraphics.h"
#include "framework/ui/TextLayout.h"
#include "framework/ui/WithHWndDrawingContext.h"
#include "platform/ui/qt/gdiplus_flat.h"
#include "plugins/premiere/Recorder.h"
#include "plugins/videofamily/VideoFamilyAccess.h"
#include "video/codec/Renderer.h"
#include "video/lib/VideoConfig.h"
#include "video/lib/VideoIsoc.h"

namespace zarn {

namespace {

const Orvanta::Color kTextColour{0.9f, 0.9f, 0.9f, 1.0f};

struct FormatName {
  uint32_t code;  // bits 8 to 14 of a format code, shifted down
  const char* name;
};
const FormatName kFormatNames[] = {
    {0x02, "720p 23.976"},    {0x03, "1080p 23.976"}, {0x05, "1080psf 23.976"}, {0x12, "720p 24"},
    {0x13, "1080p 24"},       {0x15, "1080psf 24"},   {0x21, "576i 25"},        {0x22, "720p 25"},
    {0x23, "1080p 25"},       {0x24, "1080i 25"},     {0x25, "1080psf 25"},     {0x30, "486i 29.97"},
    {0x32, "720p 29.97"},     {0x33, "1080p 29.97"},  {0x34, "1080i 29.97"},    {0x35, "1080psf 29.97"},
    {0x42, "720p 30"},        {0x43, "1080p 30"},     {0x44, "1080i 30"},       {0x45, "1080psf 30"},
    {0x52, "720p 50"},        {0x62, "720p 59.94"},   {0x72, "720p 60"},
};

UString FormatNameOf(uint32_t formatCode) {
  const uint32_t key = (formatCode >> 8) & 0x7F;
  for (const FormatName& entry : kFormatNames)
    if (entry.code == key) return Orvanta::GetLocalizedString(entry.name);
  return UString();
}

// A reference at 25 or 29.97 also locks the rates twice as fast.
bool IsReferenceCompatible(uint32_t reference, uint32_t format) {
  const uint32_t r = reference & 0x7000, f = format & 0x7000;
  return r == f || (r == 0x2000 && f == 0x5000) || (r == 0x3000 && f == 0x6000);
}

bool IsRunning(VideoIsoc* isoc) { return isoc && isoc->IsClaimed() && isoc->GetActiveMode() != nullptr; }

Orvanta::Rect Normalised(float x, float y, float width, float height) {
  if (width < 0) {
    x += width;
    width = -width;
  }
  if (height < 0) {
    y += height;
    height = -height;
  }
  return Orvanta::Rect{x, y, width, height};
}

}  // namespace

void Recorder::DeletePreviewBitmap() {
  SetTarget(nullptr, 1);
  if (fPreviewGraphics && fPreviewGraphics->handle) GdipDeleteGraphics(fPreviewGraphics->handle);
  fPreviewGraphics.reset();
  if (fPreviewBitmap) GdipDisposeImage(reinterpret_cast<GpImage*>(fPreviewBitmap));
  fPreviewBitmap = nullptr;
}

void Recorder::SetPreviewRect(const premiere_host::RecordOpenRecord* record) {
  if (!record) return;
  if (record->fPreviewWindow == fOpenRecord.fPreviewWindow && record->fPreviewTop == fOpenRecord.fPreviewTop &&
      record->fPreviewLeft == fOpenRecord.fPreviewLeft && record->fPreviewWidth == fOpenRecord.fPreviewWidth &&
      record->fPreviewHeight == fOpenRecord.fPreviewHeight && fPreviewBitmap)
    return;
  std::memcpy(&fOpenRecord, record, 28);
  DeletePreviewBitmap();
  const INT width = record->fPreviewWidth < 0 ? -record->fPreviewWidth : record->fPreviewWidth;
  const INT height = record->fPreviewHeight < 0 ? -record->fPreviewHeight : record->fPreviewHeight;
  if (width == 0 || height == 0) return;
  GpBitmap* bitmap = nullptr;
  if (GdipCreateBitmapFromScan0(width, height, 0, Gdiplus::PixelFormat32bppARGB, nullptr, &bitmap) != Gdiplus::Ok ||
      !bitmap)
    return;
  GdipBitmapSetResolution(bitmap, 72, 72);
  GpGraphics* graphics = nullptr;
  if (GdipGetImageGraphicsContext(reinterpret_cast<GpImage*>(bitmap), &graphics) != Gdiplus::Ok || !graphics) {
    GdipDisposeImage(reinterpret_cast<GpImage*>(bitmap));
    return;
  }
  fPreviewBitmap = bitmap;
  fPreviewGraphics = std::make_unique<Orvanta::GdiPlusGraphics>();
  fPreviewGraphics->handle = graphics;
  SetTarget(fPreviewGraphics.get(), 1);
  SetFont(0, 12, kTextColour);
  if (Orvanta::TextLayout* layout = GetTextLayout()) {
    layout->SetColor(Orvanta::Color{0.9f, 0.9f, 0.9f, layout->GetColor().a});
    layout->SetFont(0, 12);
  }
}

UString Recorder::GetPreviewStatus() {
  VideoIsocPtr isoc = GetIsoc();
  if (!IsRunning(isoc.get())) return UString(u"Device not found");
  VideoConfigPtr config = GetConfig();
  ZarnVideoFamily::PCIConfigAccess* pci = config.get() ? ZarnVideoFamily::AsPCI(config.get()) : nullptr;
  if (pci && !isoc->HasGenLock()) {
    const uint32_t source = pci->GetCaptureClock();
    int kind = 0;
    if (source == 0)
      kind = 1;
    else if (source == 0x10000)
      kind = 2;
    else if (source == 0x20000)
      kind = config->GetInputSource() == 5 ? 3 : 4;
    VideoConfig::ConfigMode* mode = config->GetCaptureConfigMode();
    const uint32_t modeCode = (pci->GetConfigModeWord() & 0xF00) | (mode ? mode->GetFrameRateCode() : 0);
    bool matches = true;
    uint32_t detected = 0;
    bool haveDetected = false;
    if (kind == 1 || kind == 3) {
      haveDetected = pci->GetDetectedInputFormat(detected);
      matches = haveDetected && (detected & 0x7F00) == (modeCode & 0x7F00);
      if (kind == 3) {
        uint32_t reference = 0;
        if (!pci->GetDetectedReferenceFormat(reference)) return Orvanta::GetLocalizedString("No REF input detected");
        if (!IsReferenceCompatible(reference, modeCode)) return Orvanta::GetLocalizedString("REF format incompatible");
      }
    }
    if (kind == 4) return Orvanta::GetLocalizedString("Capture REF In not SDI");
    if (!matches) {
      if (!haveDetected) return Orvanta::GetLocalizedString("No input detected");
      UString text = Orvanta::GetLocalizedString("Format * does not match");
      const int star = text.Find(UString(u"*"));
      if (star >= 0) {
        text.erase(static_cast<size_t>(star), 1);
        text.insert(static_cast<size_t>(star), FormatNameOf(detected));
      }
      return text;
    }
    if (kind == 2)
      return Orvanta::GetLocalizedString("Master mode") + UString(u" - ") + Orvanta::GetLocalizedString("Genlock OFF");
  }
  return UString(u"Acquiring Preview");
}

void Recorder::DrawStatusText(float width, float height) {
  std::unique_ptr<Orvanta::TextLayout> layout(Orvanta::TextLayout::Create());
  if (!layout) return;
  layout->SetFont(0, 12);
  layout->SetColor(kTextColour);
  layout->SetWidth(0.8f * width);
  layout->SetAlignment(2);
  layout->SetWraps(true);
  layout->SetText(GetPreviewStatus());
  float y = static_cast<float>(static_cast<int>(static_cast<int>(height - layout->MeasureHeight()) * 0.5));
  if (y < 1) y = 0;
  DrawTextLayout(layout.get(), Orvanta::Point{0.1f * width, y});
}

void Recorder::DrawPreview() {
  VideoIsocPtr isoc = GetIsoc();
  bool genlocked = false;
  if (IsRunning(isoc.get()) && isoc->HasGenLock()) {
    if (fPreviewDirty.exchange(0) == 0) return;
    genlocked = true;
  }
  HWND window = fOpenRecord.fPreviewWindow;
  if (!window) return;
  const float left = static_cast<float>(fOpenRecord.fPreviewLeft), top = static_cast<float>(fOpenRecord.fPreviewTop);
  const float width = static_cast<float>(fOpenRecord.fPreviewWidth);
  const float height = static_cast<float>(fOpenRecord.fPreviewHeight);
  const Orvanta::Rect destination{left, top, width, height};
  const Orvanta::Rect source{0, 0, static_cast<float>(fFormat.Width()), static_cast<float>(fFormat.Height())};
  Orvanta::WithHWndDrawingContext onWindow(window);
  if (!onWindow.IsValid()) return;
  const bool recording = fStarted && (fRecordVideo || fRecordAudio);
  if (recording || (fSettings.showSettingsInPreview == 0 && genlocked) || !fPreviewBitmap || !fPreviewGraphics) {
    Orvanta::Mutex::WithLock lock(fPreviewLock);
    if (fPreviewFrame) {
      fRenderer->Draw(onWindow.Context(), destination, source, fPreviewFrame);
      fPreviewFrame = nullptr;
    }
    return;
  }
  bool drawn = false;
  {
    Orvanta::Mutex::WithLock lock(fPreviewLock);
    if (fPreviewFrame) {
      fRenderer->Draw(*this, Orvanta::Rect{0, 0, width, height}, source, fPreviewFrame);
      fPreviewFrame = nullptr;
      drawn = true;
    }
  }
  const Orvanta::Rect bitmapRect = Normalised(0, 0, width, height);
  if (!drawn) {
    // The bitmap's own rectangle: it holds the preview from its origin,
    // wherever the window shows it.
    FillRect(bitmapRect, Orvanta::Color{0, 0, 0, 1});
    DrawStatusText(bitmapRect.width, bitmapRect.height);
  }
  float textWidth = 0;
  if (Orvanta::TextLayout* layout = GetTextLayout()) {
    layout->SetText(fDescription);
    textWidth = layout->MeasureWidth();
  }
  const Orvanta::Rect descriptionRect{5, 5, textWidth, 11};
  FillRect(descriptionRect, Orvanta::Color{0, 0, 0, 0.3f});
  DrawText(fDescription, 0, descriptionRect);
  const Orvanta::Rect to = Normalised(left, top, width, height);
  GdipDrawImageRectRect(onWindow.Context().GetTarget()->handle, reinterpret_cast<GpImage*>(fPreviewBitmap), to.x,
                        to.y, to.width, to.height, bitmapRect.x, bitmapRect.y, bitmapRect.width, bitmapRect.height,
                        Gdiplus::UnitPixel, nullptr, nullptr, nullptr);
}

}  // namespace zarn
