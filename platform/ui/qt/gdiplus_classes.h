// The GDI+ C++ classes the codec's Renderer draws with: a bitmap over the
// caller's premultiplied pixels and a graphics object whose DrawImage
// keeps a failing status as its last status instead of throwing. For the
// tests, the DrawImage calls can be recorded with their rectangles.
#pragma once

#include <vector>

#include "platform/ui/qt/gdiplus_flat.h"

namespace Gdiplus {

struct Rect {
  INT X = 0;
  INT Y = 0;
  INT Width = 0;
  INT Height = 0;
};

typedef BOOL(WINAPI* DrawImageAbort)(void* data);

class Image {
 public:
  virtual ~Image();
  Status GetLastStatus() const { return fLastStatus; }
  GpImage* Native() const { return fImage; }
  UINT GetWidth() const;
  UINT GetHeight() const;

 protected:
  Image() = default;
  GpImage* fImage = nullptr;
  Status fLastStatus = Ok;

 private:
  Image(const Image&) = delete;
  Image& operator=(const Image&) = delete;
};

class Bitmap : public Image {
 public:
  // Over `scan0` without a copy for PixelFormat32bppPARGB; `scan0` must
  // outlive the bitmap.
  Bitmap(INT width, INT height, INT stride, PixelFormat format, BYTE* scan0);
};

class Graphics {
 public:
  explicit Graphics(GpGraphics* graphics) : fGraphics(graphics) {}
  // The source rectangle of `image` (in `srcUnit`, pixels only) into the
  // destination; the status is also kept as the last status.
  Status DrawImage(Image* image, const Rect& destination, INT srcx, INT srcy, INT srcwidth, INT srcheight,
                   Unit srcUnit, const GpImageAttributes* attributes = nullptr, DrawImageAbort callback = nullptr,
                   void* callbackData = nullptr);
  Status GetLastStatus() const { return fLastStatus; }
  GpGraphics* Native() const { return fGraphics; }

 private:
  GpGraphics* fGraphics;
  Status fLastStatus = Ok;
};

}  // namespace Gdiplus

namespace platform::ui {

// What Graphics::DrawImage was asked, while recording is on (one process-
// wide record; tests only).
struct DrawImageCall {
  Gdiplus::Rect destination;
  Gdiplus::Rect source;
  Gdiplus::Status status;
};
void StartRecordingDrawImage();
std::vector<DrawImageCall> StopRecordingDrawImage();

}  // namespace platform::ui
