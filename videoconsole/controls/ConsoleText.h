// Text measures and the dimmed drawing of the console's controls.
#pragma once

#include <cstdint>

#include "framework/core/UString.h"
#include "framework/ui/Geometry.h"

namespace Orvanta {

class DrawingContext;
class PngImageWin;

// The width of the text in a font of the framework's font table at a size
// in points (0 while no text layout is installed).
float MeasureConsoleText(const UString& text, int fontNumber, int size);

// Sizes of a picture (0 for a missing one).
float ImageWidth(PngImageWin* image);
float ImageHeight(PngImageWin* image);

// Draws the picture when it loaded.
void DrawConsoleImage(DrawingContext& context, PngImageWin* image, const Point& at);
void DrawConsoleImageInRect(DrawingContext& context, PngImageWin* image, const Rect& rect);

// The text with the first "*" (or other pattern) replaced; unchanged when
// the pattern is not in it.
UString ReplaceFirst(const UString& text, const UString& pattern, const UString& replacement);
// Every occurrence replaced; the search goes on after each inserted
// replacement, so one that holds the pattern is inserted once.
UString ReplaceAll(const UString& text, const UString& pattern, const UString& replacement);

// A firmware or bootloader version word: major (bits 20-23), ".", minor
// (16-19), the revision digit (12-15) when not 0, the stage letter (bits
// 9-10: none, "d", "a", "b") and the build (0-7) when not 0; a dated build
// ends with " (year/mm/dd)" when year, month and day are all known.
UString FormatFirmwareVersion(uint32_t version, uint32_t year, uint32_t month, uint32_t day);
inline UString FormatVersion(uint32_t version) { return FormatFirmwareVersion(version, 0, 0, 0); }

// The alpha of a disabled console view.
inline constexpr float kDisabledAlpha = 0.6f;

}  // namespace Orvanta
