#include "framework/ui/PngImage.h"

#include "framework/core/FileSpecification.h"
#include "framework/items/ResourceAccess.h"
#include "platform/ui/qt/gdiplus_flat.h"

namespace Orvanta {

PngImageWin* PngImage::Get(const char* name) { return PngImageCache::Instance().GetImage(name); }

PngImageWin::PngImageWin(const char* name) {
  // Each byte of the name stands for the character of the same code.
  std::u16string wide;
  for (const char* p = name; p && *p; ++p) wide += static_cast<char16_t>(static_cast<unsigned char>(*p));
  FileSpecification file = ResourceAccess::Instance().FindResource(UString(wide), UString(u"png"));
  UString path = file.GetPath();
  GpImage* image = nullptr;
  fStatus = GdipLoadImageFromFile(path.c_str(), &image);
  if (fStatus != Gdiplus::Ok || !image) {
    if (image) GdipDisposeImage(image);
    return;
  }
  fImage = image;
  UINT width = 0;
  UINT height = 0;
  RecordStatus(GdipGetImageHeight(fImage, &height));
  RecordStatus(GdipGetImageWidth(fImage, &width));
  fBounds = Rect{0, 0, static_cast<float>(width), static_cast<float>(height)};
}

PngImageWin::~PngImageWin() {
  if (fImage) GdipDisposeImage(fImage);
}

PngImageCache& PngImageCache::Instance() {
  // Destroyed by the exit handlers, after which no image may be used.
  static PngImageCache cache;
  return cache;
}

PngImageWin* PngImageCache::GetImage(const char* name) {
  auto it = fImages.find(name);
  if (it != fImages.end()) return it->second;
  auto* image = new PngImageWin(name);
  fImages[name] = image;
  return image;
}

PngImageCache::~PngImageCache() {
  for (auto& [name, image] : fImages) delete image;
  fImages.clear();
}

}  // namespace Orvanta
