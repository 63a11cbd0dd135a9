#include "framework/text/TextLayoutWin.h"

#include <cmath>
#include <cstdint>

#include "framework/text/FontNames.h"
#include "framework/ui/GdiPlusGraphics.h"
#include "platform/ui/gdiplus_text.h"
#include "platform/ui/qt/gdiplus_flat.h"

namespace Orvanta {

namespace {

constexpr Gdiplus::REAL kMeasureExtent = 10000;

// A channel as a byte: trunc(channel x 255), its low byte.
uint32_t Channel(float value) { return static_cast<uint32_t>(static_cast<int64_t>(value * 255.0f)) & 0xFF; }

Gdiplus::ARGB ArgbOf(const Color& c) {
  return (Channel(c.a) << 24) | (Channel(c.r) << 16) | (Channel(c.g) << 8) | Channel(c.b);
}

// A string format that deletes itself.
class StringFormat {
 public:
  explicit StringFormat(INT flags) { GdipCreateStringFormat(flags, 0, &fFormat); }
  ~StringFormat() {
    if (fFormat) GdipDeleteStringFormat(fFormat);
  }
  StringFormat(const StringFormat&) = delete;
  StringFormat& operator=(const StringFormat&) = delete;
  GpStringFormat* Get() const { return fFormat; }

 private:
  GpStringFormat* fFormat = nullptr;
};

class SolidBrush {
 public:
  explicit SolidBrush(Gdiplus::ARGB color) { GdipCreateSolidFill(color, &fBrush); }
  ~SolidBrush() {
    if (fBrush) GdipDeleteBrush(Get());
  }
  SolidBrush(const SolidBrush&) = delete;
  SolidBrush& operator=(const SolidBrush&) = delete;
  // A solid fill is a brush; the flat interface keeps both opaque.
  GpBrush* Get() const { return reinterpret_cast<GpBrush*>(fBrush); }

 private:
  GpSolidFill* fBrush = nullptr;
};

}  // namespace

TextLayoutWin::TextLayoutWin() : fGraphics(new GdiPlusGraphics) {
  if (Record(GdipCreateBitmapFromScan0(1, 1, 0, Gdiplus::PixelFormat32bppPARGB, nullptr, &fBitmap)) ==
      Gdiplus::Ok) {
    Record(GdipBitmapSetResolution(fBitmap, 72, 72));
    if (Record(GdipGetImageGraphicsContext(reinterpret_cast<GpImage*>(fBitmap), &fGraphics->handle)) == Gdiplus::Ok) {
      GpGraphics* g = fGraphics->handle;
      Record(GdipSetPageUnit(g, Gdiplus::UnitPixel));
      Record(GdipSetCompositingMode(g, Gdiplus::CompositingModeSourceOver));
      Record(GdipSetTextRenderingHint(g, Gdiplus::TextRenderingHintAntiAlias));
      Record(GdipSetPixelOffsetMode(g, Gdiplus::PixelOffsetModeHalf));
      Record(GdipSetRenderingOrigin(g, 0, 0));
    }
  }
  SetFont(0, 12);
}

TextLayoutWin::~TextLayoutWin() {
  if (fFont) GdipDeleteFont(fFont);
  if (fGraphics->handle) GdipDeleteGraphics(fGraphics->handle);
  delete fGraphics;
  if (fBitmap) GdipDisposeImage(reinterpret_cast<GpImage*>(fBitmap));
}

Gdiplus::Status TextLayoutWin::Record(Gdiplus::Status status) {
  if (status != Gdiplus::Ok) fStatus = status;
  return status;
}

void TextLayoutWin::SetText(const UString& text) {
  if (&text == &fText) return;
  fText = text;
}

UString TextLayoutWin::GetText() { return fText; }

void TextLayoutWin::SetFont(int fontNumber, int size) {
  UString name = MapFontName(fontNumber);
  if (size == fSize && name == fFaceName) return;
  fSize = size;
  fFaceName = name;
  RebuildFont();
}

void TextLayoutWin::SetFontSize(int size) {
  fSize = size;
  RebuildFont();
}

void TextLayoutWin::RebuildFont() {
  ++fFontBuilds;
  GpFontFamily* family = nullptr;
  if (GdipCreateFontFamilyFromName(fFaceName.CStr(), nullptr, &family) != Gdiplus::Ok || !family) {
    family = nullptr;
    if (GdipCreateFontFamilyFromName(u"Tahoma", nullptr, &family) != Gdiplus::Ok || !family) {
      family = nullptr;
      GpFontFamily* generic = nullptr;
      if (Record(GdipGetGenericFontFamilySansSerif(&generic)) == Gdiplus::Ok && generic) {
        Record(GdipCloneFontFamily(generic, &family));
        GdipDeleteFontFamily(generic);
      }
    }
  }
  if (!family) return;
  // Only the slant comes from the name; a bold face brings its own weight.
  INT style = fFaceName.Find(UString(u"Italic")) >= 0 ? Gdiplus::FontStyleItalic : Gdiplus::FontStyleRegular;
  GpFont* font = nullptr;
  if (Record(GdipCreateFont(family, static_cast<Gdiplus::REAL>(fSize - 1), style, Gdiplus::UnitPoint, &font)) ==
          Gdiplus::Ok &&
      font) {
    // A size the font cannot be built at keeps the previous font.
    if (fFont) GdipDeleteFont(fFont);
    fFont = font;
    Gdiplus::REAL height = 0, emSize = 0;
    Record(GdipGetFontHeightGivenDPI(fFont, 72, &height));
    Record(GdipGetFontSize(fFont, &emSize));
    UINT16 em = 0, ascent = 0, descent = 0;
    Record(GdipGetEmHeight(family, style, &em));
    Record(GdipGetCellAscent(family, style, &ascent));
    Record(GdipGetCellDescent(family, style, &descent));
    fLineHeight = height;
    if (em) {
      fAscent = ascent * emSize / em;
      fDescent = descent * emSize / em;
    }
  }
  GdipDeleteFontFamily(family);
}

void TextLayoutWin::SetColor(const Color& colour) { fColor = colour; }
Color TextLayoutWin::GetColor() { return fColor; }
void TextLayoutWin::SetWidth(float width) { fWrapWidth = width; }

void TextLayoutWin::SetTruncation(int mode) {
  fTrimming = (mode == 1 || mode == 2) ? Gdiplus::StringTrimmingEllipsisPath
              : mode == 3              ? Gdiplus::StringTrimmingEllipsisCharacter
                                       : Gdiplus::StringTrimmingNone;
}

void TextLayoutWin::SetAlignment(int mode) {
  fAlignment = mode == 2 ? Gdiplus::StringAlignmentCenter
               : mode == 3 ? Gdiplus::StringAlignmentFar
                           : Gdiplus::StringAlignmentNear;
}

void TextLayoutWin::SetWraps(bool wraps) { fWraps = wraps; }
float TextLayoutWin::GetAscent() { return fAscent; }
float TextLayoutWin::GetDescent() { return fDescent; }
float TextLayoutWin::GetLineHeight() { return fLineHeight; }

float TextLayoutWin::MeasureWidth() {
  if (!fGraphics->handle || !fFont) return 0;
  Gdiplus::RectF layout{0, 0, kMeasureExtent, kMeasureExtent};
  Gdiplus::RectF box{0, 0, 0, 0};
  fGraphics->Record(GdipMeasureString(fGraphics->handle, fText.CStr(), static_cast<INT>(fText.Length()), fFont,
                                      &layout, nullptr, &box, nullptr, nullptr));
  return box.Width;
}

float TextLayoutWin::MeasureHeight() {
  if (!fWraps || fText.IsEmpty()) return fLineHeight;
  if (!fGraphics->handle || !fFont) return fLineHeight;
  StringFormat format(0);
  GdipSetStringFormatAlign(format.Get(), static_cast<Gdiplus::StringAlignment>(fAlignment));
  GdipSetStringFormatTrimming(format.Get(), static_cast<Gdiplus::StringTrimming>(fTrimming));
  Gdiplus::RectF layout{0, 0, fWrapWidth, kMeasureExtent};
  Gdiplus::RectF box{0, 0, 0, 0};
  fGraphics->Record(GdipMeasureString(fGraphics->handle, fText.CStr(), static_cast<INT>(fText.Length()), fFont,
                                      &layout, format.Get(), &box, nullptr, nullptr));
  return box.Height;
}

void TextLayoutWin::DrawAt(GdiPlusGraphics& graphics, const Point& at) {
  if (fText.IsEmpty() || !graphics.handle || !fFont) return;
  SolidBrush brush(ArgbOf(fColor));
  StringFormat format(0);
  GdipSetStringFormatAlign(format.Get(), static_cast<Gdiplus::StringAlignment>(fAlignment));
  GdipSetStringFormatTrimming(format.Get(), fWraps ? Gdiplus::StringTrimmingNone
                                                   : static_cast<Gdiplus::StringTrimming>(fTrimming));
  Gdiplus::RectF layout{at.x, at.y, fWraps ? fWrapWidth : kMeasureExtent, kMeasureExtent};
  graphics.Record(GdipDrawString(graphics.handle, fText.CStr(), static_cast<INT>(fText.Length()), fFont, &layout,
                                 format.Get(), brush.Get()));
}

void TextLayoutWin::DrawInRect(GdiPlusGraphics& graphics, const Rect& rect) {
  if (fText.IsEmpty() || !graphics.handle || !fFont || !(rect.width > 0) || !(rect.height > 0)) return;
  SolidBrush brush(ArgbOf(fColor));
  StringFormat format(fWraps ? 0 : Gdiplus::StringFormatFlagsNoWrap);
  GdipSetStringFormatAlign(format.Get(), static_cast<Gdiplus::StringAlignment>(fAlignment));
  GdipSetStringFormatLineAlign(format.Get(), Gdiplus::StringAlignmentCenter);
  GdipSetStringFormatTrimming(format.Get(), fWraps ? Gdiplus::StringTrimmingNone
                                                   : static_cast<Gdiplus::StringTrimming>(fTrimming));
  Rect r = rect.Normalized();
  Gdiplus::RectF layout{std::floor(r.x), std::floor(r.y), std::ceil(r.width), std::ceil(r.height)};
  graphics.Record(GdipDrawString(graphics.handle, fText.CStr(), static_cast<INT>(fText.Length()), fFont, &layout,
                                 format.Get(), brush.Get()));
}

UString TextLayoutWin::GetFamilyName() const {
  LOGFONTW description{};
  if (!fFont || !fGraphics->handle || GdipGetLogFontW(fFont, fGraphics->handle, &description) != Gdiplus::Ok)
    return UString();
  return UString(description.lfFaceName);
}

bool TextLayoutWin::GetLogFont(GdiPlusGraphics& graphics, LOGFONTW& description) const {
  if (!fFont || !graphics.handle) return false;
  return graphics.Record(GdipGetLogFontW(fFont, graphics.handle, &description));
}

int TextLayoutWin::GetFontStyle() const {
  INT style = 0;
  if (fFont) GdipGetFontStyle(fFont, &style);
  return style;
}

float TextLayoutWin::GetFontEmSize() const {
  Gdiplus::REAL size = 0;
  if (fFont) GdipGetFontSize(fFont, &size);
  return size;
}


}  // namespace Orvanta
