#include "videoconsole/controls/ConsoleImages.h"

#include "framework/ui/PngImage.h"

namespace Orvanta {

namespace {
const char* const kNames[kConsoleImageCount] = {
    "ConsoleBackground", "DisplayGlare", "DCAnamorphic", "DCFull", "DCLetterbox", "DCLetterbox14x9",
    "UCAnamorphic", "UCFull", "UCPillarbox", "UCPillarbox14x9", "Lines", "Lines1HD", "Lines2HD", "Lines1SD",
    "Lines2SD", "ButtonOn", "ButtonOff", "ButtonOnSmall", "ButtonOffSmall", "ButtonOnBig", "ButtonOffBig",
    "KnobBody", "KnobGlare", "KnobLit", "ArrowRotation", "PopMenuC", "PopMenuL", "PopMenuR", "PopMenuBlueC",
    "PopMenuBlueL", "PopMenuBlueR", "MenuPull", "CheckOn", "CheckOff", "TimecodeHole", "HDScreen", "SDScreen",
    "TabLitDown", "TabLit", "TabKeying", "TabNotLit", "StatusOn", "StatusOff", "FWIcon", "PairButtonOff",
    "PairButtonOn", "PCIConsoleBackground", "PCIMenu", "LeftTabUp", "InsideTabUp", "RightTabUp", "LeftTabDown",
    "InsideTabDown", "RightTabDown", "RadioButtonOn", "RadioButtonOff", "TrimKnobArray", "KnobIndicators",
    "PictureControlKnob", "ColorCorrection", "ColorCorrectionEnable", "ColorCorrectionBypass", "PCITimecodeWell",
    "PCITimecodeWellSelected", "VertAlignWell", "PCIButtonUp", "PCIButtonDown",
};

const char* const kAudioNames[kAudioImageCount] = {
    "AudioLL0", "AudioLL1", "AudioLM0", "AudioLM1", "AudioLR0", "AudioLR1",
    "AudioML0", "AudioML1", "AudioMM0", "AudioMM1", "AudioMR0", "AudioMR1",
    "AudioUL0", "AudioUL1", "AudioUM0", "AudioUM1", "AudioUR0", "AudioUR1",
};
}  // namespace

const char* GetAudioImageName(int row, int column, int state) {
  if (row < 0 || row > 2 || column < 0 || column > 2 || state < 0 || state > 1) return nullptr;
  return kAudioNames[row * 6 + column * 2 + state];
}

const char* GetConsoleImageName(int index) {
  if (index < 0 || index >= kConsoleImageCount) return nullptr;
  return kNames[index];
}

PngImageWin* GetFireWireAudioBackground() { return PngImageCache::Instance().GetImage(kFireWireAudioBackgroundName); }

PngImageWin* GetConsoleImage(int index) {
  const char* name = GetConsoleImageName(index);
  return name ? PngImageCache::Instance().GetImage(name) : nullptr;
}

}  // namespace Orvanta
