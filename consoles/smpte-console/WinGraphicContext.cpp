#include "consoles/smpte-console/WinGraphicContext.h"

#include <string>

#include "consoles/smpte-console/BitmapCache.h"
#include "platform/mfc/ansi.h"
#include "platform/ui/gdi.h"
#include "platform/ui/gdi_text.h"
#include "platform/win32/muldiv.h"

namespace smpte_console {
namespace {

// A string resource's text for a number below 65536, else the string.
std::u16string TextOf(LPCWSTR text) {
  if (!text) return {};
  if (IS_INTRESOURCE(text)) {
    char16_t buffer[256];
    int n = LoadStringW(nullptr, static_cast<UINT>(reinterpret_cast<ULONG_PTR>(text)), buffer, 256);
    return std::u16string(buffer, n > 0 ? static_cast<size_t>(n) : 0);
  }
  return std::u16string(text);
}

// Point sizes in tenths, as the console gives them.
constexpr int kFontTenths = 70;

}  // namespace

WinGraphicContext::WinGraphicContext(HDC dc) : fDC(dc) {}

WinGraphicContext::~WinGraphicContext() {
  if (fFont) {
    SelectObject(fDC, fReplacedFont);
    DeleteObject(fFont);
  }
}

void WinGraphicContext::SetFont() {
  if (fFont) return;
  const int height = -MulDiv(kFontTenths, GetDeviceCaps(fDC, LOGPIXELSY), 720);
  fFont = CreateFontW(height, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS,
                      DEFAULT_QUALITY, DEFAULT_PITCH, u"Arial");
  if (fFont) fReplacedFont = SelectObject(fDC, fFont);
}

void WinGraphicContext::MeasureText(LPCWSTR text, Size* size) {
  const std::u16string s = TextOf(text);
  SIZE extent{};
  GetTextExtentPoint32W(fDC, s.c_str(), static_cast<int>(s.size()), &extent);
  *size = MakeSize(extent.cx, extent.cy);
}

void WinGraphicContext::DrawText(LPCWSTR text, Point point, RGBColor colour) {
  const std::u16string s = TextOf(text);
  // Drawn in the font selected on entry, which stays selected.
  SetBkMode(fDC, TRANSPARENT);
  SetTextColor(fDC, RGB(colour.red >> 8, colour.green >> 8, colour.blue >> 8));
  TextOutW(fDC, PointH(point), PointV(point), s.c_str(), static_cast<int>(s.size()));
}

void WinGraphicContext::DrawBitmap(uint32_t key) { DrawBitmap(key, MakePoint(0, 0)); }

void WinGraphicContext::DrawBitmap(uint32_t key, Point point) {
  BitmapCache* cache = BitmapCache::Current();
  AlphaBitmap* bitmap = cache ? cache->Find(key) : nullptr;
  if (bitmap) bitmap->Draw(fDC, point);
}

void WinGraphicContext::DrawBitmapPart(uint32_t key, Point origin, Point topLeft, Point bottomRight) {
  BitmapCache* cache = BitmapCache::Current();
  AlphaBitmap* bitmap = cache ? cache->Find(key) : nullptr;
  if (bitmap) bitmap->DrawPart(fDC, origin, topLeft, bottomRight);
}

}  // namespace smpte_console
