#include "consoles/smpte-console/AlphaBitmap.h"

#include <string>

#include "consoles/smpte-console/DrawingError.h"
#include "platform/com/libloaderapi.h"
#include "platform/ui/gdi.h"
#include "platform/ui/gdi_text.h"
#include "platform/ui/icons.h"

namespace smpte_console {

AlphaBitmap::AlphaBitmap(WORD bitmapId, WORD maskId)
    : fBitmapId(bitmapId), fMaskId(maskId), fKey(static_cast<uint32_t>(maskId) << 16 | bitmapId) {
  fLibrary = LoadLibraryW(u"msimg32.dll");
  if (!fLibrary) throw DrawingError("the alpha blend module \"msimg32.dll\" is missing");
  fAlphaBlend = reinterpret_cast<decltype(fAlphaBlend)>(GetProcAddress(fLibrary, "AlphaBlend"));
  if (!fAlphaBlend) {
    FreeLibrary(fLibrary);
    throw DrawingError("\"msimg32.dll\" has no \"AlphaBlend\"");
  }
}

AlphaBitmap::~AlphaBitmap() {
  if (fPicture) DeleteObject(fPicture);
  FreeLibrary(fLibrary);
}

void AlphaBitmap::Load(HDC dc) {
  if (fPicture) return;
  HBITMAP resource = LoadBitmapW(nullptr, MAKEINTRESOURCEW(fBitmapId));
  if (!resource) throw DrawingError("bitmap resource " + std::to_string(fBitmapId) + " cannot be loaded");
  BITMAP description{};
  GetObjectW(resource, sizeof description, &description);
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  info.bmiHeader.biWidth = description.bmWidth;
  info.bmiHeader.biHeight = description.bmHeight;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  info.bmiHeader.biSizeImage = static_cast<DWORD>(description.bmWidth * description.bmHeight * 4);
  void* bits = nullptr;
  HBITMAP picture = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  if (!picture) {
    DeleteObject(resource);
    throw DrawingError("no picture for bitmap " + std::to_string(fBitmapId));
  }
  HDC target = CreateCompatibleDC(dc);
  HDC source = CreateCompatibleDC(dc);
  HGDIOBJ oldTarget = SelectObject(target, picture);
  HGDIOBJ oldSource = SelectObject(source, resource);
  BitBlt(target, 0, 0, description.bmWidth, description.bmHeight, source, 0, 0, SRCCOPY);
  SelectObject(source, oldSource);
  SelectObject(target, oldTarget);
  DeleteDC(source);
  DeleteDC(target);
  DeleteObject(resource);
  fPicture = picture;
  fWidth = description.bmWidth;
  fHeight = description.bmHeight;
  fPixels = static_cast<uint32_t*>(bits);
  if (fMaskId) {
    AlphaBitmap mask(fMaskId, 0);
    mask.Load(dc);
    ApplyMask(mask);
  }
}

void AlphaBitmap::ApplyMask(const AlphaBitmap& mask) {
  if (!fPixels || !mask.fPixels || mask.fWidth != fWidth || mask.fHeight != fHeight) return;
  const size_t count = static_cast<size_t>(fWidth) * fHeight;
  for (size_t i = 0; i < count; ++i) {
    const uint32_t alpha = (mask.fPixels[i] >> 16) & 0xFF;
    const uint32_t c = fPixels[i];
    const uint32_t blue = (c & 0xFF) * alpha / 255;
    const uint32_t green = ((c >> 8) & 0xFF) * alpha / 255;
    const uint32_t red = ((c >> 16) & 0xFF) * alpha / 255;
    fPixels[i] = alpha << 24 | red << 16 | green << 8 | blue;
  }
}

void AlphaBitmap::Draw(HDC dc, Point point) {
  Load(dc);
  HDC memory = CreateCompatibleDC(dc);
  HGDIOBJ old = SelectObject(memory, fPicture);
  if (fMaskId)
    fAlphaBlend(dc, PointH(point), PointV(point), fWidth, fHeight, memory, 0, 0, fWidth, fHeight, fBlend);
  else
    BitBlt(dc, PointH(point), PointV(point), fWidth, fHeight, memory, 0, 0, SRCCOPY);
  SelectObject(memory, old);
  DeleteDC(memory);
}

void AlphaBitmap::DrawPart(HDC dc, Point origin, Point topLeft, Point bottomRight) {
  Load(dc);
  HDC memory = CreateCompatibleDC(dc);
  HGDIOBJ old = SelectObject(memory, fPicture);
  BitBlt(dc, PointH(origin) + PointH(topLeft), PointV(origin) + PointV(topLeft), PointH(bottomRight) - PointH(topLeft),
         PointV(bottomRight) - PointV(topLeft), memory, PointH(topLeft), PointV(topLeft), SRCCOPY);
  SelectObject(memory, old);
  DeleteDC(memory);
}

}  // namespace smpte_console
