// Raster drawing of device-independent pictures and lines on a device
// context: 32-bit BI_RGB DIBs stretched (StretchDIBits) or copied
// (SetDIBitsToDevice) onto a window's or a memory context's pixels, and
// solid pens one pixel wide for lines (MoveToEx, LineTo, Polyline). A
// positive DIB height lies bottom-up, and its source y then counts from the
// picture's bottom edge, as the system has it; SRCCOPY only.
#pragma once

#include "platform/ui/gdi.h"
#include "platform/ui/gdi_bitmaps.h"
#include "platform/ui/ui_types.h"

#define BLACKONWHITE 1
#define COLORONCOLOR 3
#define HALFTONE 4
#define PS_SOLID 0

struct LOGPEN {
  UINT lopnStyle;
  POINT lopnWidth;  // x: the width
  COLORREF lopnColor;
};

// The previous mode (BLACKONWHITE at first); 0 for an unknown context.
// HALFTONE smooths a stretched picture, the others pick pixels.
int SetStretchBltMode(HDC hdc, int mode);
BOOL SetBrushOrgEx(HDC hdc, int x, int y, LPPOINT previous);
// The source rectangle of the DIB stretched onto the destination
// rectangle; answers the source lines drawn, 0 on failure (a DIB other
// than 32-bit BI_RGB, a negative size, another raster operation).
int StretchDIBits(HDC hdc, int xDest, int yDest, int destWidth, int destHeight, int xSrc, int ySrc, int srcWidth,
                  int srcHeight, const void* bits, const BITMAPINFO* info, UINT usage, DWORD rop);
// The DIB's rectangle copied unscaled; `bits` holds `lines` rows from scan
// line `startScan` (0 and the picture's height for a whole picture).
// Answers the lines drawn, 0 on failure.
int SetDIBitsToDevice(HDC hdc, int xDest, int yDest, DWORD width, DWORD height, int xSrc, int ySrc, UINT startScan,
                      UINT lines, const void* bits, const BITMAPINFO* info, UINT usage);
// A solid pen (PS_SOLID, width 0 or 1); null for any other. SelectObject
// puts it into a context (a black pen is there at first); DeleteObject
// frees it unless it is selected.
HPEN CreatePenIndirect(const LOGPEN* pen);
BOOL MoveToEx(HDC hdc, int x, int y, LPPOINT previous);
// A line from the current position to the point, the point itself not
// drawn; the point becomes the current position.
BOOL LineTo(HDC hdc, int x, int y);
// Lines through the points in turn, the last point not drawn; the current
// position stays.
BOOL Polyline(HDC hdc, const POINT* points, int count);
