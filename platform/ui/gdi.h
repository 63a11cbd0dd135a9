// GDI objects the window layer keeps for its callers: solid brushes (menu and
// class backgrounds), and on a window system bitmaps, memory device contexts
// and pattern brushes (copies of a window's pixels). Drawing itself goes
// through the GDI+ layer.
#pragma once

#include <cstddef>

#include "platform/ui/ui_types.h"

#define BS_SOLID 0
#define BS_PATTERN 3
#define OBJ_BRUSH 2
#define OBJ_BITMAP 7
#define SRCCOPY 0x00CC0020u

struct LOGBRUSH {
  UINT lbStyle;
  COLORREF lbColor;
  ULONG_PTR lbHatch;
};

HBRUSH CreateSolidBrush(COLORREF color);
BOOL DeleteObject(HGDIOBJ object);
// For a brush: fills a LOGBRUSH (for a bitmap a BITMAP, gdi_bitmaps.h); answers the bytes written, 0 on failure.
int GetObjectW(HGDIOBJ object, int size, LPVOID buffer);
DWORD GetObjectType(HGDIOBJ object);

// A window's device context (its client area, its painted pixels) until
// ReleaseDC; null for a handle that is no window.
HDC GetDC(HWND hwnd);
int ReleaseDC(HWND hwnd, HDC hdc);
// A memory device context holding a 1 x 1 bitmap until another is selected
// (SelectObject); DeleteDC frees it, not the bitmap selected into it.
HDC CreateCompatibleDC(HDC hdc);
BOOL DeleteDC(HDC hdc);
// A bitmap of the size, black; DeleteObject frees it unless it is selected
// into a memory device context (FALSE then, as the system answers).
HBITMAP CreateCompatibleBitmap(HDC hdc, int width, int height);
// Copies the source's pixels at (sourceX, sourceY) to the destination;
// SRCCOPY only.
BOOL BitBlt(HDC destination, int x, int y, int width, int height, HDC source, int sourceX, int sourceY,
            DWORD rop);
// A brush that tiles a copy of the bitmap from the device context's origin;
// the bitmap may be freed afterwards.
HBRUSH CreatePatternBrush(HBITMAP bitmap);
// Fills the rectangle with a solid or pattern brush.
int FillRect(HDC hdc, const RECT* rect, HBRUSH brush);

namespace platform::ui {
// The GDI objects alive now in the process (brushes, bitmaps, memory and
// window device contexts, regions, fonts): a handle that is never freed
// shows as a count that grows.
size_t LiveGdiObjectCount();
// Each kind of object beyond solid brushes adds its count; installing a
// counter twice keeps one copy.
void SetGdiObjectCounter(size_t (*counter)());

// GDI objects of further kinds (regions, fonts) kept by a window system:
// DeleteObject hands every handle that is not a brush to each installed
// deleter in turn until one answers TRUE. Installing a deleter twice keeps
// one copy.
void SetGdiObjectDeleter(BOOL (*deleter)(HGDIOBJ object));

// Descriptions of further kinds (bitmaps): GetObjectW hands every handle
// that is not a brush to each installed describer in turn until one answers
// a count other than 0. Installing a describer twice keeps one copy.
void SetGdiObjectDescriber(int (*describer)(HGDIOBJ object, int size, LPVOID buffer));
}  // namespace platform::ui
