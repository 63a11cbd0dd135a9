// What the strips and the mix area share: their picture numbers, the
// centred captions they draw, the guarded opacity write and the device's
// sample rate.
#pragma once

#include <cstdint>

#include "framework/core/UString.h"
#include "framework/ui/Geometry.h"

namespace Orvanta {
class DrawingContext;
class View;
}  // namespace Orvanta
class Device;
class Value;

namespace strip_images {
inline constexpr int kBlueLight = 24;
inline constexpr int kChannelNameWell = 29;
inline constexpr int kFaderBody = 52;
inline constexpr int kFaderBodyPlus = 53;
inline constexpr int kPanWell = 92;
}  // namespace strip_images

// The caption of a localised key centred in a rectangle; a rectangle
// without area draws nothing.
void DrawCaption(Orvanta::DrawingContext& context, const char* key, const Orvanta::Rect& rect);
// Writes a view's opacity and invalidates it only when it changes.
void SetOpacityIfChanged(Orvanta::View& view, float opacity);
// The position of the device's kSampleRate (0 without the Value).
float DeviceSampleRate(Device& device);
// A Value's position as an unsigned number (0 for NaN and negatives).
uint32_t PositionNumber(Value& value);
// The localised text of an ASCII key.
UString Localized(const char* key);
