// The bitmaps of the user interface: PNG files in the program's resources,
// loaded once on first use and kept by the process-wide cache until the
// process ends. The cache knows a name by its address, not its text:
// callers pass the constant names of their image-name table.
#pragma once

#include <map>

#include "framework/app/UsesGdiPlus.h"
#include "framework/ui/Geometry.h"
#include "platform/ui/gdiplus.h"

struct GpImage;

namespace Orvanta {

class PngImageWin;

class PngImage {
 public:
  virtual ~PngImage() = default;
  virtual Rect GetBounds() = 0;
  virtual float GetWidth() = 0;
  virtual float GetHeight() = 0;

  // The cached image for the name; it belongs to the cache.
  static PngImageWin* Get(const char* name);
};

class PngImageWin : public PngImage {
 public:
  // Loads "<name>.png" from the resources; a missing or broken file gives
  // an empty image (no handle, size 0) whose status records the failure.
  explicit PngImageWin(const char* name);
  ~PngImageWin() override;
  PngImageWin(const PngImageWin&) = delete;
  PngImageWin& operator=(const PngImageWin&) = delete;

  Rect GetBounds() override { return fBounds; }
  float GetWidth() override { return fBounds.width; }
  float GetHeight() override { return fBounds.height; }

  GpImage* GetHandle() const { return fImage; }
  Gdiplus::Status GetStatus() const { return fStatus; }
  void RecordStatus(Gdiplus::Status status) {
    if (status != Gdiplus::Ok) fStatus = status;
  }

 private:
  Rect fBounds;
  GpImage* fImage = nullptr;
  Gdiplus::Status fStatus = Gdiplus::Ok;
};

class PngImageCache : public UsesGdiPlus {
 public:
  PngImageCache() = default;
  ~PngImageCache();
  PngImageCache(const PngImageCache&) = delete;
  PngImageCache& operator=(const PngImageCache&) = delete;

  // The process-wide cache, created on first use.
  static PngImageCache& Instance();
  PngImageWin* GetImage(const char* name);
  size_t Count() const { return fImages.size(); }

 private:
  std::map<const char*, PngImageWin*> fImages;
};

}  // namespace Orvanta
