// Raster pictures of the window layer: 32-bit DIB sections whose pixels a
// program writes itself, bitmaps loaded from the program's resources, the
// description of a bitmap (GetObjectW) and the per-pixel alpha blend that
// "msimg32.dll" exports as "AlphaBlend".
//
// Pixel model: a DIB section keeps its four bytes per pixel (blue, green,
// red, alpha) as written; every other bitmap (compatible bitmaps, loaded
// resources, a window's surface) is opaque device colour. BitBlt copies the
// colour bytes; into a DIB section it writes the alpha byte of a DIB source
// and 0 from any other source, as the display driver does.
#pragma once

#include <cstddef>

#include "platform/ui/ui_types.h"

#define BI_RGB 0L
#define DIB_RGB_COLORS 0
#define AC_SRC_OVER 0x00
#define AC_SRC_ALPHA 0x01

struct BITMAP {
  LONG bmType;
  LONG bmWidth;
  LONG bmHeight;
  LONG bmWidthBytes;
  WORD bmPlanes;
  WORD bmBitsPixel;
  LPVOID bmBits;
};

#pragma pack(push, 2)
struct BITMAPFILEHEADER {
  WORD bfType;  // "BM"
  DWORD bfSize;
  WORD bfReserved1;
  WORD bfReserved2;
  DWORD bfOffBits;
};
#pragma pack(pop)
static_assert(sizeof(BITMAPFILEHEADER) == 14, "BITMAPFILEHEADER is a 14-byte record");

struct BITMAPINFOHEADER {
  DWORD biSize;
  LONG biWidth;
  LONG biHeight;  // positive: rows bottom-up in a file
  WORD biPlanes;
  WORD biBitCount;
  DWORD biCompression;
  DWORD biSizeImage;
  LONG biXPelsPerMeter;
  LONG biYPelsPerMeter;
  DWORD biClrUsed;
  DWORD biClrImportant;
};
static_assert(sizeof(BITMAPINFOHEADER) == 40, "BITMAPINFOHEADER is a 40-byte record");

struct RGBQUAD {
  BYTE rgbBlue;
  BYTE rgbGreen;
  BYTE rgbRed;
  BYTE rgbReserved;
};

struct BITMAPINFO {
  BITMAPINFOHEADER bmiHeader;
  RGBQUAD bmiColors[1];
};

struct BLENDFUNCTION {
  BYTE BlendOp;
  BYTE BlendFlags;
  BYTE SourceConstantAlpha;
  BYTE AlphaFormat;
};

// A 32-bit, BI_RGB, single-plane DIB section of the header's width and
// height (header size 40); *bits receives its pixels: width x height
// little-endian 0xAARRGGBB values, all 0 at first. The rows lie top row
// first whatever the sign of the height. A section object (`section`) is not
// supported. DeleteObject frees the pixels.
HBITMAP CreateDIBSection(HDC hdc, const BITMAPINFO* info, UINT usage, void** bits, HANDLE section, DWORD offset);

// A bitmap resource of the program (MAKEINTRESOURCEW(id)): a 24-bit BI_RGB
// picture registered with RegisterBitmapResource. Null with
// ERROR_RESOURCE_NAME_NOT_FOUND when there is none.
HBITMAP LoadBitmapW(HINSTANCE instance, LPCWSTR name);

// Blends the source rectangle over the destination at the same size (no
// stretching: FALSE with ERROR_INVALID_PARAMETER for differing sizes), both
// memory device contexts. With AC_SRC_ALPHA the source is premultiplied:
// per component dst = src + dst x (255 - a) / 255, a the source alpha scaled
// by the constant alpha; without it dst = src x c / 255 + dst x (255 - c) / 255.
// Results saturate at 255.
BOOL AlphaBlend(HDC destination, int x, int y, int width, int height, HDC source, int sourceX, int sourceY,
                int sourceWidth, int sourceHeight, BLENDFUNCTION blend);

namespace platform::ui {
// Puts a bitmap resource into the program's resources: the bytes of a BMP
// file (file header, 40-byte info header, 24-bit BI_RGB rows, bottom-up or
// top-down). False, and nothing registered, for bytes that are no such file.
// Registering an id again replaces its picture.
bool RegisterBitmapResource(WORD id, const BYTE* file, size_t size);
// The number of BitBlt copies that reached a window's device context since
// the program started (for checks of how often a window is drawn).
size_t WindowBlitCount();
}  // namespace platform::ui
