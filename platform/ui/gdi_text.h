// GDI fonts and the text state of a device context: what a caller needs to
// select a font into a device context, pick its text and background colours
// and measure a string before it lays the string out with the script layer
// (usp10.h). Device contexts come from the window layer (BeginPaint) or from
// a GDI+ graphics (gdiplus_text.h).
#pragma once

#include "platform/ui/ui_types.h"

#define LF_FACESIZE 32

#define FW_DONTCARE 0
#define FW_NORMAL 400
#define FW_BOLD 700

#define DEFAULT_CHARSET 1
#define OUT_DEFAULT_PRECIS 0
#define CLIP_DEFAULT_PRECIS 0
#define DEFAULT_QUALITY 0
#define ANTIALIASED_QUALITY 4
#define DEFAULT_PITCH 0

#define TRANSPARENT 1
#define OPAQUE 2

#define CLR_INVALID 0xFFFFFFFFu
#define HGDI_ERROR (reinterpret_cast<HGDIOBJ>(static_cast<LONG_PTR>(-1)))
#define OBJ_FONT 6

struct LOGFONTW {
  LONG lfHeight;  // < 0: character (em) height in pixels; > 0: cell height
  LONG lfWidth;
  LONG lfEscapement;
  LONG lfOrientation;
  LONG lfWeight;
  BYTE lfItalic;
  BYTE lfUnderline;
  BYTE lfStrikeOut;
  BYTE lfCharSet;
  BYTE lfOutPrecision;
  BYTE lfClipPrecision;
  BYTE lfQuality;
  BYTE lfPitchAndFamily;
  WCHAR lfFaceName[LF_FACESIZE];
};
typedef LOGFONTW* LPLOGFONTW;

// A font from its description; DeleteObject frees it.
HFONT CreateFontIndirectW(const LOGFONTW* description);
// Selects a font into the device context and answers the one it replaces
// (the context's default font at first); HGDI_ERROR for a handle that is no
// font or a context that is not known.
HGDIOBJ SelectObject(HDC hdc, HGDIOBJ object);
// Answer the previous colour or mode; CLR_INVALID (or 0) on failure.
COLORREF SetTextColor(HDC hdc, COLORREF color);
COLORREF SetBkColor(HDC hdc, COLORREF color);
int SetBkMode(HDC hdc, int mode);
// The width and height of the first `count` units in the selected font.
BOOL GetTextExtentPoint32W(HDC hdc, LPCWSTR text, int count, SIZE* size);

#define LOGPIXELSX 88
#define LOGPIXELSY 90

// The font CreateFontIndirectW makes of the same fields.
HFONT CreateFontW(int height, int width, int escapement, int orientation, int weight, DWORD italic,
                  DWORD underline, DWORD strikeOut, DWORD charSet, DWORD outPrecision, DWORD clipPrecision,
                  DWORD quality, DWORD pitchAndFamily, LPCWSTR face);
// Draws the first `count` units with the selected font in the text colour,
// the string's top-left corner at (x, y); an OPAQUE background mode fills
// the text's cell with the background colour first.
BOOL TextOutW(HDC hdc, int x, int y, LPCWSTR text, int count);
// LOGPIXELSX and LOGPIXELSY: 96, the logical resolution every display of
// the machine reports; 0 for other indices.
int GetDeviceCaps(HDC hdc, int index);
