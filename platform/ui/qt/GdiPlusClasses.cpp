#include "platform/ui/qt/gdiplus_classes.h"

#include <mutex>

namespace {

std::mutex gRecordLock;
bool gRecording = false;
std::vector<platform::ui::DrawImageCall> gRecorded;

}  // namespace

namespace Gdiplus {

Image::~Image() {
  if (fImage) GdipDisposeImage(fImage);
}

UINT Image::GetWidth() const {
  UINT width = 0;
  if (fImage) GdipGetImageWidth(fImage, &width);
  return width;
}

UINT Image::GetHeight() const {
  UINT height = 0;
  if (fImage) GdipGetImageHeight(fImage, &height);
  return height;
}

Bitmap::Bitmap(INT width, INT height, INT stride, PixelFormat format, BYTE* scan0) {
  GpBitmap* bitmap = nullptr;
  fLastStatus = GdipCreateBitmapFromScan0(width, height, stride, format, scan0, &bitmap);
  fImage = reinterpret_cast<GpImage*>(bitmap);
}

Status Graphics::DrawImage(Image* image, const Rect& destination, INT srcx, INT srcy, INT srcwidth, INT srcheight,
                           Unit srcUnit, const GpImageAttributes* attributes, DrawImageAbort callback,
                           void* callbackData) {
  Status status = InvalidParameter;
  if (fGraphics && image && image->Native())
    status = GdipDrawImageRectRect(fGraphics, image->Native(), static_cast<REAL>(destination.X),
                                   static_cast<REAL>(destination.Y), static_cast<REAL>(destination.Width),
                                   static_cast<REAL>(destination.Height), static_cast<REAL>(srcx),
                                   static_cast<REAL>(srcy), static_cast<REAL>(srcwidth), static_cast<REAL>(srcheight),
                                   srcUnit, attributes, reinterpret_cast<void*>(callback), callbackData);
  {
    std::lock_guard<std::mutex> lock(gRecordLock);
    if (gRecording) gRecorded.push_back({destination, Rect{srcx, srcy, srcwidth, srcheight}, status});
  }
  if (status != Ok) fLastStatus = status;
  return status;
}

}  // namespace Gdiplus

namespace platform::ui {

void StartRecordingDrawImage() {
  std::lock_guard<std::mutex> lock(gRecordLock);
  gRecording = true;
  gRecorded.clear();
}

std::vector<DrawImageCall> StopRecordingDrawImage() {
  std::lock_guard<std::mutex> lock(gRecordLock);
  gRecording = false;
  std::vector<DrawImageCall> calls;
  calls.swap(gRecorded);
  return calls;
}

}  // namespace platform::ui
