// The script layer's string calls: one string analysed in the font of a
// device context, caret positions and hit testing by character, and drawing
// with a highlighted selection. Indexes are UTF-16 code units.
#pragma once

#include "platform/ui/ui_types.h"

#define SSA_PASSWORD 0x00000001
#define SSA_TAB 0x00000002
#define SSA_CLIP 0x00000004
#define SSA_FIT 0x00000010
#define SSA_FALLBACK 0x00000020
#define SSA_BREAK 0x00000040
#define SSA_GLYPHS 0x00000080
#define SSA_LINK 0x00001000

#define ETO_OPAQUE 0x0002
#define ETO_CLIPPED 0x0004

struct ScriptStringAnalysisData;
typedef ScriptStringAnalysisData* SCRIPT_STRING_ANALYSIS;

// Controls the analysis takes and this layer ignores.
struct SCRIPT_CONTROL {
  DWORD bits;
};
struct SCRIPT_STATE {
  WORD bits;
};
struct SCRIPT_TABDEF {
  int cTabStops;
  int iScale;
  int* pTabStops;
  int iTabOrigin;
};

// Lays out `length` units of the string in the font, colours and
// background mode selected into the device context at that moment.
// E_INVALIDARG for a null context or string, or a length of 0 or less;
// E_OUTOFMEMORY when the glyph buffer holds fewer glyphs than characters.
// With SSA_CLIP the string is cut at the required width.
HRESULT ScriptStringAnalyse(HDC hdc, const void* string, int length, int glyphs, int charset, DWORD flags,
                            int requiredWidth, SCRIPT_CONTROL* control, SCRIPT_STATE* state, const int* dx,
                            SCRIPT_TABDEF* tabs, const BYTE* inClass, SCRIPT_STRING_ANALYSIS* analysis);
HRESULT ScriptStringFree(SCRIPT_STRING_ANALYSIS* analysis);
// The x of the leading (or trailing) edge of character `cp`.
HRESULT ScriptStringCPtoX(SCRIPT_STRING_ANALYSIS analysis, int cp, BOOL trailing, int* x);
// The character under x and whether x lies on its trailing half. Left of
// the string: -1 and trailing; right of it: the length and leading.
HRESULT ScriptStringXtoCP(SCRIPT_STRING_ANALYSIS analysis, int x, int* cp, int* trailing);
// Draws the string with its top-left corner at (x, y) on the device context
// it was analysed on; characters from minSel up to maxSel are highlighted
// unless `disabled`. With ETO_CLIPPED nothing is drawn outside `clip`.
HRESULT ScriptStringOut(SCRIPT_STRING_ANALYSIS analysis, int x, int y, UINT options, const RECT* clip, int minSel,
                        int maxSel, BOOL disabled);
// The string's size as laid out.
const SIZE* ScriptString_pSize(SCRIPT_STRING_ANALYSIS analysis);
