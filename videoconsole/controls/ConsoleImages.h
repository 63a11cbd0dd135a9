// The console's image-name table: every skinned control names its PNG
// pictures by index, and the framework's image cache loads each from the
// installed resources on first use.
#pragma once

namespace Orvanta {

class PngImageWin;

inline constexpr int kConsoleImageCount = 67;

// Indexes of the table that the controls use by name.
enum ConsoleImage : int {
  kConsoleBackground = 0,
  kButtonOn = 15,
  kButtonOff = 16,
  kKnobBody = 21,
  kKnobGlare = 22,
  kKnobLit = 23,
  kUCAnamorphic = 6,
  kHDScreen = 35,
  kSDScreen = 36,
  kArrowRotation = 24,
  kPopMenuC = 25,
  kPopMenuL = 26,
  kPopMenuR = 27,
  kPopMenuBlueC = 28,
  kPopMenuBlueL = 29,
  kPopMenuBlueR = 30,
  kMenuPull = 31,
  kCheckOn = 32,
  kCheckOff = 33,
  kTimecodeHole = 34,
  kTabLitDown = 37,
  kTabLit = 38,
  kTabNotLit = 40,
  kFWIcon = 43,
  kPCIConsoleBackground = 46,
  kPCIMenu = 47,
  kLeftTabUp = 48,
  kInsideTabUp = 49,
  kRightTabUp = 50,
  kLeftTabDown = 51,
  kInsideTabDown = 52,
  kRightTabDown = 53,
  kPairButtonOff = 44,
  kPairButtonOn = 45,
  kTrimKnobArray = 56,
  kKnobIndicators = 57,
  kPictureControlKnob = 58,
  kColorCorrection = 59,
  kColorCorrectionEnable = 60,
  kColorCorrectionBypass = 61,
  kRadioButtonOn = 54,
  kRadioButtonOff = 55,
  kPCITimecodeWell = 62,
  kPCITimecodeWellSelected = 63,
  kPCIButtonUp = 65,
  kPCIButtonDown = 66,
};

// The numbers of the table, under the name the plug-in's windows use.
using ConsoleImageID = int;

// The image's name ("ConsoleBackground", ...); null for an index outside
// the table. The texts are constants: the image cache knows a name by its
// address.
const char* GetConsoleImageName(int index);

// The audio panel's picture names: "Audio" with the row letter (0 "L",
// 1 "M", 2 "U"), the column letter (0 "L", 1 "M", 2 "R") and the state
// digit; null outside the table.
const char* GetAudioImageName(int row, int column, int state);
inline constexpr int kAudioImageCount = 18;

// The ground of the audio-setup panel for Avid hosts, a picture of its own
// beside the table.
inline constexpr const char* kFireWireAudioBackgroundName = "FireWireAudioBackground";
PngImageWin* GetFireWireAudioBackground();

// The cached picture of the index (an empty image when the file is
// missing); null for an index outside the table.
PngImageWin* GetConsoleImage(int index);

}  // namespace Orvanta
