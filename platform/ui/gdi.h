// GDI objects the window layer keeps for its callers: solid brushes (menu and
// class backgrounds). Drawing itself goes through the GDI+ layer.
#pragma once

#include "platform/ui/ui_types.h"

#define BS_SOLID 0
#define OBJ_BRUSH 2

struct LOGBRUSH {
  UINT lbStyle;
  COLORREF lbColor;
  ULONG_PTR lbHatch;
};

HBRUSH CreateSolidBrush(COLORREF color);
BOOL DeleteObject(HGDIOBJ object);
// For a brush: fills a LOGBRUSH; answers the bytes written, 0 on failure.
int GetObjectW(HGDIOBJ object, int size, LPVOID buffer);
DWORD GetObjectType(HGDIOBJ object);

namespace platform::ui {
// GDI objects of further kinds (regions, fonts) kept by a window system:
// DeleteObject hands every handle that is not a brush to each installed
// deleter in turn until one answers TRUE. Installing a deleter twice keeps
// one copy.
void SetGdiObjectDeleter(BOOL (*deleter)(HGDIOBJ object));
}  // namespace platform::ui
