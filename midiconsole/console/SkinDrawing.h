// What the console's skinned controls share: their colours, the font of
// their captions, and drawing a named picture that may be missing (a
// missing picture draws nothing).
#pragma once

#include "framework/ui/Geometry.h"

class UString;

namespace Orvanta {

class DrawingContext;
class PngImageWin;
class View;

inline constexpr Color kSkinBlack{0, 0, 0, 1};
inline constexpr Color kSkinGrey{0.5f, 0.5f, 0.5f, 1};
inline constexpr Color kDisplayGreen{0.13f, 1, 0.13f, 1};
inline constexpr Color kDisplayGreenDimmed{0.13f, 1, 0.13f, 0.2f};
// The framework font of every caption.
inline constexpr int kSkinFont = 3;

// The cached picture of the name, or null when it is not installed.
PngImageWin* SkinImage(const char* name);
// The picture's width or height, 0 when it is missing.
float SkinWidth(const char* name);
float SkinHeight(const char* name);
void DrawSkin(DrawingContext& context, const char* name, const Point& at);
void DrawSkinTiled(DrawingContext& context, const char* name, const Rect& rect);
// The width of a text in the skin's font at the size, measured with the view.
float CaptionWidth(View& view, const UString& text, int size);
// Whether the point lies within the bounds; bounds without positive width
// and height hold no point.
bool WithinBounds(const Rect& bounds, const Point& point);

}  // namespace Orvanta
