// The console's vocabulary of pictures: every picture is asked for by a
// fixed number 0 to 140 whose name is the file name (without ".png") in the
// installed Resources folder and the key of the framework's image cache.
// Number 99 is reserved and names no picture.
#pragma once

namespace Orvanta {
class PngImage;
}

inline constexpr int kUIImageCount = 141;

// The name of a picture number (a constant owned by the table). A number
// outside 0..140 gives the empty name of the reserved slot.
const char* GetUIImageName(int number);

// The cached picture of a number: the same image for every request.
Orvanta::PngImage* GetUIImage(int number);

// Picture numbers the controls use.
namespace ui_image {
inline constexpr int kChannelTabs = 35;
inline constexpr int kColorButtons = 37;
inline constexpr int kFaderBody = 52;
inline constexpr int kFaderCap = 54;
inline constexpr int kFaderGlare = 55;
inline constexpr int kHalfButtons = 59;
inline constexpr int kKnobGlare = 60;
inline constexpr int kKnobLit = 62;
inline constexpr int kKnobRotation = 64;
inline constexpr int kKnobWell = 65;
inline constexpr int kMenuLong = 76;
inline constexpr int kMenuShort = 77;
inline constexpr int kPhaseFourState = 94;
inline constexpr int kPopupButtons = 95;
inline constexpr int kRadioDot = 106;
inline constexpr int kSmallKnobBlack = 114;
inline constexpr int kSoloLight = 122;
inline constexpr int kSoloLightLegacy = 123;
inline constexpr int kSoloWell = 124;
inline constexpr int kTextButtons = 132;
}  // namespace ui_image
