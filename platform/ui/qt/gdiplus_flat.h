// The GDI+ subset that views and text layouts draw with, as the flat call
// interface: bitmaps (32-bit premultiplied ARGB), graphics on a bitmap or a
// window's device context, solid brushes and pens, paths, regions, image
// attributes with a colour matrix, fonts and string formats. Every call
// answers a status; the objects are opaque.
#pragma once

#include "platform/ui/gdiplus.h"
#include "platform/ui/ui_types.h"

namespace Gdiplus {

// Statuses beyond those of start-up.
constexpr Status ObjectBusy = static_cast<Status>(4);
constexpr Status InsufficientBuffer = static_cast<Status>(5);
constexpr Status NotImplemented = static_cast<Status>(6);
constexpr Status Win32Error = static_cast<Status>(7);
constexpr Status WrongState = static_cast<Status>(8);
constexpr Status FileNotFound = static_cast<Status>(10);
constexpr Status UnknownImageFormat = static_cast<Status>(13);
constexpr Status FontFamilyNotFound = static_cast<Status>(14);
constexpr Status GdiplusNotInitialized = static_cast<Status>(18);

typedef float REAL;
typedef DWORD ARGB;
typedef UINT GraphicsState;
typedef UINT GraphicsContainer;
typedef INT PixelFormat;

constexpr PixelFormat PixelFormat32bppARGB = 0x26200A;
constexpr PixelFormat PixelFormat32bppPARGB = 0xE200B;

enum Unit { UnitWorld = 0, UnitDisplay = 1, UnitPixel = 2, UnitPoint = 3, UnitInch = 4, UnitDocument = 5, UnitMillimeter = 6 };
enum FillMode { FillModeAlternate = 0, FillModeWinding = 1 };
enum CompositingMode { CompositingModeSourceOver = 0, CompositingModeSourceCopy = 1 };
enum QualityMode { QualityModeInvalid = -1, QualityModeDefault = 0, QualityModeLow = 1, QualityModeHigh = 2 };
enum SmoothingMode {
  SmoothingModeInvalid = -1, SmoothingModeDefault = 0, SmoothingModeHighSpeed = 1, SmoothingModeHighQuality = 2,
  SmoothingModeNone = 3, SmoothingModeAntiAlias = 4
};
enum PixelOffsetMode {
  PixelOffsetModeInvalid = -1, PixelOffsetModeDefault = 0, PixelOffsetModeHighSpeed = 1,
  PixelOffsetModeHighQuality = 2, PixelOffsetModeNone = 3, PixelOffsetModeHalf = 4
};
enum TextRenderingHint {
  TextRenderingHintSystemDefault = 0, TextRenderingHintSingleBitPerPixelGridFit = 1,
  TextRenderingHintSingleBitPerPixel = 2, TextRenderingHintAntiAliasGridFit = 3, TextRenderingHintAntiAlias = 4,
  TextRenderingHintClearTypeGridFit = 5
};
enum CombineMode {
  CombineModeReplace = 0, CombineModeIntersect = 1, CombineModeUnion = 2, CombineModeXor = 3,
  CombineModeExclude = 4, CombineModeComplement = 5
};
enum MatrixOrder { MatrixOrderPrepend = 0, MatrixOrderAppend = 1 };
enum ColorAdjustType { ColorAdjustTypeDefault = 0, ColorAdjustTypeBitmap = 1 };
enum ColorMatrixFlags { ColorMatrixFlagsDefault = 0 };
enum FontStyle { FontStyleRegular = 0, FontStyleBold = 1, FontStyleItalic = 2, FontStyleBoldItalic = 3 };
enum StringAlignment { StringAlignmentNear = 0, StringAlignmentCenter = 1, StringAlignmentFar = 2 };
enum StringTrimming {
  StringTrimmingNone = 0, StringTrimmingCharacter = 1, StringTrimmingWord = 2, StringTrimmingEllipsisCharacter = 3,
  StringTrimmingEllipsisWord = 4, StringTrimmingEllipsisPath = 5
};
constexpr INT StringFormatFlagsNoWrap = 0x00001000;
constexpr INT StringFormatFlagsNoClip = 0x00004000;

struct ColorMatrix {
  REAL m[5][5];
};

struct RectF {
  REAL X;
  REAL Y;
  REAL Width;
  REAL Height;
};

struct PointF {
  REAL X;
  REAL Y;
};

}  // namespace Gdiplus

using Gdiplus::ARGB;

// Opaque objects of the subset.
struct GpImage;
struct GpBitmap;
struct GpGraphics;
struct GpBrush;
struct GpSolidFill;
struct GpPen;
struct GpPath;
struct GpImageAttributes;
struct GpFontFamily;
struct GpFont;
struct GpFontCollection;
struct GpStringFormat;


#define GPAPI Gdiplus::Status

// Bitmaps and images. A new bitmap is transparent black at 72 dpi; one
// made over premultiplied pixels of the caller (scan0 with a stride of at
// least width x 4) uses that memory without a copy.
GPAPI GdipCreateBitmapFromScan0(INT width, INT height, INT stride, Gdiplus::PixelFormat format, BYTE* scan0,
                                GpBitmap** bitmap);
GPAPI GdipBitmapSetResolution(GpBitmap* bitmap, Gdiplus::REAL xdpi, Gdiplus::REAL ydpi);
GPAPI GdipLoadImageFromFile(const WCHAR* filename, GpImage** image);
GPAPI GdipDisposeImage(GpImage* image);
GPAPI GdipGetImageWidth(GpImage* image, UINT* width);
GPAPI GdipGetImageHeight(GpImage* image, UINT* height);
GPAPI GdipGetImageHorizontalResolution(GpImage* image, Gdiplus::REAL* dpi);
// One pixel as non-premultiplied ARGB.
GPAPI GdipBitmapGetPixel(GpBitmap* bitmap, INT x, INT y, ARGB* color);
GPAPI GdipBitmapSetPixel(GpBitmap* bitmap, INT x, INT y, ARGB color);

// Graphics.
GPAPI GdipGetImageGraphicsContext(GpImage* image, GpGraphics** graphics);
GPAPI GdipCreateFromHDC(HDC hdc, GpGraphics** graphics);
GPAPI GdipDeleteGraphics(GpGraphics* graphics);
GPAPI GdipSetPageUnit(GpGraphics* graphics, Gdiplus::Unit unit);
GPAPI GdipSetCompositingMode(GpGraphics* graphics, Gdiplus::CompositingMode mode);
GPAPI GdipGetCompositingMode(GpGraphics* graphics, Gdiplus::CompositingMode* mode);
GPAPI GdipSetSmoothingMode(GpGraphics* graphics, Gdiplus::SmoothingMode mode);
GPAPI GdipGetSmoothingMode(GpGraphics* graphics, Gdiplus::SmoothingMode* mode);
GPAPI GdipSetTextRenderingHint(GpGraphics* graphics, Gdiplus::TextRenderingHint hint);
GPAPI GdipSetPixelOffsetMode(GpGraphics* graphics, Gdiplus::PixelOffsetMode mode);
GPAPI GdipSetRenderingOrigin(GpGraphics* graphics, INT x, INT y);
GPAPI GdipGraphicsClear(GpGraphics* graphics, ARGB color);
GPAPI GdipSaveGraphics(GpGraphics* graphics, Gdiplus::GraphicsState* state);
GPAPI GdipRestoreGraphics(GpGraphics* graphics, Gdiplus::GraphicsState state);
GPAPI GdipTranslateWorldTransform(GpGraphics* graphics, Gdiplus::REAL dx, Gdiplus::REAL dy, Gdiplus::MatrixOrder order);
GPAPI GdipScaleWorldTransform(GpGraphics* graphics, Gdiplus::REAL sx, Gdiplus::REAL sy, Gdiplus::MatrixOrder order);
GPAPI GdipRotateWorldTransform(GpGraphics* graphics, Gdiplus::REAL angle, Gdiplus::MatrixOrder order);
GPAPI GdipResetWorldTransform(GpGraphics* graphics);
GPAPI GdipSetClipRect(GpGraphics* graphics, Gdiplus::REAL x, Gdiplus::REAL y, Gdiplus::REAL width,
                      Gdiplus::REAL height, Gdiplus::CombineMode mode);
GPAPI GdipSetClipPath(GpGraphics* graphics, GpPath* path, Gdiplus::CombineMode mode);
GPAPI GdipSetClipHrgn(GpGraphics* graphics, HRGN region, Gdiplus::CombineMode mode);
GPAPI GdipResetClip(GpGraphics* graphics);
// The clip's bounds in world coordinates (a huge rectangle when unclipped).
GPAPI GdipGetClipBounds(GpGraphics* graphics, Gdiplus::RectF* rect);

// Brushes and pens.
GPAPI GdipCreateSolidFill(ARGB color, GpSolidFill** brush);
GPAPI GdipGetSolidFillColor(GpSolidFill* brush, ARGB* color);
GPAPI GdipDeleteBrush(GpBrush* brush);
GPAPI GdipCreatePen1(ARGB color, Gdiplus::REAL width, Gdiplus::Unit unit, GpPen** pen);
GPAPI GdipGetPenColor(GpPen* pen, ARGB* color);
GPAPI GdipGetPenWidth(GpPen* pen, Gdiplus::REAL* width);
GPAPI GdipDeletePen(GpPen* pen);

// Filling and drawing.
GPAPI GdipFillRectangle(GpGraphics* graphics, GpBrush* brush, Gdiplus::REAL x, Gdiplus::REAL y,
                        Gdiplus::REAL width, Gdiplus::REAL height);
GPAPI GdipDrawRectangle(GpGraphics* graphics, GpPen* pen, Gdiplus::REAL x, Gdiplus::REAL y, Gdiplus::REAL width,
                        Gdiplus::REAL height);
GPAPI GdipFillPath(GpGraphics* graphics, GpBrush* brush, GpPath* path);
GPAPI GdipDrawPath(GpGraphics* graphics, GpPen* pen, GpPath* path);
GPAPI GdipDrawImageRect(GpGraphics* graphics, GpImage* image, Gdiplus::REAL x, Gdiplus::REAL y,
                        Gdiplus::REAL width, Gdiplus::REAL height);
// The source rectangle (in `srcUnit`, pixels only) drawn into the
// destination through optional image attributes.
GPAPI GdipDrawImageRectRect(GpGraphics* graphics, GpImage* image, Gdiplus::REAL dstx, Gdiplus::REAL dsty,
                            Gdiplus::REAL dstwidth, Gdiplus::REAL dstheight, Gdiplus::REAL srcx, Gdiplus::REAL srcy,
                            Gdiplus::REAL srcwidth, Gdiplus::REAL srcheight, Gdiplus::Unit srcUnit,
                            const GpImageAttributes* attributes, void* callback, void* callbackData);

// Paths.
GPAPI GdipCreatePath(Gdiplus::FillMode mode, GpPath** path);
GPAPI GdipClonePath(GpPath* path, GpPath** clone);
GPAPI GdipDeletePath(GpPath* path);
GPAPI GdipGetPathFillMode(GpPath* path, Gdiplus::FillMode* mode);
GPAPI GdipSetPathFillMode(GpPath* path, Gdiplus::FillMode mode);
GPAPI GdipStartPathFigure(GpPath* path);
GPAPI GdipClosePathFigure(GpPath* path);
GPAPI GdipAddPathLine(GpPath* path, Gdiplus::REAL x1, Gdiplus::REAL y1, Gdiplus::REAL x2, Gdiplus::REAL y2);
// Lines through the points in turn (count at least 1): the first point
// joins the open figure, or starts one, as the first end of a line does.
GPAPI GdipAddPathLine2(GpPath* path, const Gdiplus::PointF* points, INT count);
// Angles in degrees, clockwise from the x axis (y grows downwards).
GPAPI GdipAddPathArc(GpPath* path, Gdiplus::REAL x, Gdiplus::REAL y, Gdiplus::REAL width, Gdiplus::REAL height,
                     Gdiplus::REAL startAngle, Gdiplus::REAL sweepAngle);
GPAPI GdipAddPathRectangle(GpPath* path, Gdiplus::REAL x, Gdiplus::REAL y, Gdiplus::REAL width, Gdiplus::REAL height);
GPAPI GdipGetPointCount(GpPath* path, INT* count);
GPAPI GdipGetPathLastPoint(GpPath* path, Gdiplus::PointF* point);
GPAPI GdipGetPathWorldBounds(GpPath* path, Gdiplus::RectF* bounds, const void* matrix, const GpPen* pen);
GPAPI GdipIsVisiblePathPoint(GpPath* path, Gdiplus::REAL x, Gdiplus::REAL y, GpGraphics* graphics, BOOL* result);

// Image attributes.
GPAPI GdipCreateImageAttributes(GpImageAttributes** attributes);
GPAPI GdipDisposeImageAttributes(GpImageAttributes* attributes);
GPAPI GdipSetImageAttributesColorMatrix(GpImageAttributes* attributes, Gdiplus::ColorAdjustType type, BOOL enable,
                                        const Gdiplus::ColorMatrix* colorMatrix, const Gdiplus::ColorMatrix* grayMatrix,
                                        Gdiplus::ColorMatrixFlags flags);

// Fonts and text. The collection may be null (the system's fonts).
GPAPI GdipCreateFontFamilyFromName(const WCHAR* name, GpFontCollection* collection, GpFontFamily** family);
GPAPI GdipGetGenericFontFamilySansSerif(GpFontFamily** family);
GPAPI GdipCloneFontFamily(GpFontFamily* family, GpFontFamily** clone);
GPAPI GdipDeleteFontFamily(GpFontFamily* family);
GPAPI GdipGetFamilyName(const GpFontFamily* family, WCHAR name[32], LANGID language);
GPAPI GdipGetEmHeight(const GpFontFamily* family, INT style, UINT16* emHeight);
GPAPI GdipGetCellAscent(const GpFontFamily* family, INT style, UINT16* ascent);
GPAPI GdipGetCellDescent(const GpFontFamily* family, INT style, UINT16* descent);
GPAPI GdipCreateFont(const GpFontFamily* family, Gdiplus::REAL emSize, INT style, Gdiplus::Unit unit, GpFont** font);
GPAPI GdipDeleteFont(GpFont* font);
GPAPI GdipGetFontSize(GpFont* font, Gdiplus::REAL* size);
GPAPI GdipGetFontStyle(GpFont* font, INT* style);
GPAPI GdipGetFontHeightGivenDPI(const GpFont* font, Gdiplus::REAL dpi, Gdiplus::REAL* height);
GPAPI GdipCreateStringFormat(INT flags, LANGID language, GpStringFormat** format);
GPAPI GdipDeleteStringFormat(GpStringFormat* format);
GPAPI GdipSetStringFormatAlign(GpStringFormat* format, Gdiplus::StringAlignment align);
GPAPI GdipSetStringFormatLineAlign(GpStringFormat* format, Gdiplus::StringAlignment align);
GPAPI GdipSetStringFormatTrimming(GpStringFormat* format, Gdiplus::StringTrimming trimming);
GPAPI GdipSetStringFormatFlags(GpStringFormat* format, INT flags);
// A length of -1: up to the terminating zero.
GPAPI GdipDrawString(GpGraphics* graphics, const WCHAR* text, INT length, const GpFont* font,
                     const Gdiplus::RectF* layoutRect, const GpStringFormat* format, const GpBrush* brush);
GPAPI GdipMeasureString(GpGraphics* graphics, const WCHAR* text, INT length, const GpFont* font,
                        const Gdiplus::RectF* layoutRect, const GpStringFormat* format, Gdiplus::RectF* boundingBox,
                        INT* codepointsFitted, INT* linesFilled);

namespace platform::ui::qt {
// Where the last GdipDrawString of the thread put its text, in device
// pixels (for checks of text placement).
Gdiplus::RectF LastStringRect();
}  // namespace platform::ui::qt
