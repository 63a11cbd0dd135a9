#include "mixer/pages/UIImageNames.h"

#include "framework/ui/PngImage.h"

namespace {

// The names are the image cache's keys: the cache knows a name by its
// address, so every caller must get the same constant for a number.
const char* const kUIImageNames[kUIImageCount] = {
    "BackgroundChannel",  // 0
    "BackgroundChannelNoPre",  // 1
    "BackgroundChannelPadRL",  // 2
    "BackgroundChanPad48V",  // 3
    "BackgroundDynamics",  // 4
    "BackgroundEQ",  // 5
    "BackgroundEQBand",  // 6
    "BackgroundEQSmallUI",  // 7
    "BackgroundEQTile",  // 8
    "BackgroundLeft",  // 9
    "BackgroundLeftLegacy",  // 10
    "BackgroundMeter",  // 11
    "BackgroundReverb",  // 12
    "BackgroundRight",  // 13
    "BackgroundRightLK",  // 14
    "BackgroundRightBlank",  // 15
    "BackgroundRightLegacy",  // 16
    "BackgroundRightNoTB",  // 17
    "BackgroundRightPCI",  // 18
    "BackgroundScope",  // 19
    "BackgroundTexture",  // 20
    "BackgroundTile",  // 21
    "BackgroundTileLegacy",  // 22
    "BlueCheckBox",  // 23
    "BlueLight",  // 24
    "ChannelGlare",  // 25
    "ChannelNameDoubleGlare",  // 26
    "ChannelNameDoubleWell",  // 27
    "ChannelNameGlare",  // 28
    "ChannelNameWell",  // 29
    "ChannelNameWideGlare",  // 30
    "ChannelNameWideWell",  // 31
    "ChannelStripMixLegacy",  // 32
    "ChannelStripMMLegacy",  // 33
    "ChannelStripMMPCI",  // 34
    "ChannelTabs",  // 35
    "CircleCheckBox",  // 36
    "ColorButtons",  // 37
    "DSPWell",  // 38
    "DSPWellGlare",  // 39
    "DynamicsDisplay",  // 40
    "DynamicsEnable",  // 41
    "DynamicsLevel",  // 42
    "DynamicsSmallDisplay",  // 43
    "DynamicsSmallLevel",  // 44
    "EffectsTabs",  // 45
    "EQBandButtons",  // 46
    "EQEnableLeft",  // 47
    "EQEnableRight",  // 48
    "EQModeButton",  // 49
    "EQScaleButtons",  // 50
    "EQTypeButtons",  // 51
    "FaderBody",  // 52
    "FaderBodyPlus",  // 53
    "FaderCap",  // 54
    "FaderGlare",  // 55
    "FullWindowBevel",  // 56
    "Grill",  // 57
    "GrowBox",  // 58
    "HalfButtons",  // 59
    "KnobGlare",  // 60
    "KnobLargeStringGlare",  // 61
    "KnobLit",  // 62
    "KnobLitBalance",  // 63
    "KnobRotation",  // 64
    "KnobWell",  // 65
    "KnobWellDouble",  // 66
    "KnobWellDoubleGlare",  // 67
    "KnobWithLargeString",  // 68
    "KnobWithStringWell",  // 69
    "LCDBackgroundLegacy",  // 70
    "LCDGlare",  // 71
    "LCDGlareLegacy",  // 72
    "Level",  // 73
    "LevelerLevel",  // 74
    "LinkButton",  // 75
    "MenuLong",  // 76
    "MenuShort",  // 77
    "MenuTriangle",  // 78
    "MenuTriangleUp",  // 79
    "MenuTriangleWhite",  // 80
    "MeterBig",  // 81
    "MeterBus",  // 82
    "MeterGlare",  // 83
    "MeterSmall",  // 84
    "MeterTicks",  // 85
    "ZarnStrip",  // 86
    "VCEQTargets",  // 87
    "VCEQTargetsBold",  // 88
    "OSCButtons",  // 89
    "OutputLevel",  // 90
    "OutputLevelStereo",  // 91
    "PanWell",  // 92
    "PauseButton",  // 93
    "PhaseFourState",  // 94
    "PopupButtons",  // 95
    "PopupCommError",  // 96
    "PopupCreateNew",  // 97
    "PopupDelete",  // 98
    "",  // 99
    "PopupOSCEdit",  // 100
    "PopupOSCNew",  // 101
    "PopupSaveHWPreset",  // 102
    "PopupSaveHWSinglePreset",  // 103
    "PopupSaveTo",  // 104
    "PrePostButton",  // 105
    "RadioDot",  // 106
    "ReverbGradients",  // 107
    "ScrollBarLeft",  // 108
    "ScrollBarTile",  // 109
    "ScrollButtons",  // 110
    "ScrollThumb",  // 111
    "ScrollTileH",  // 112
    "ScrollTileV",  // 113
    "SmallKnobBlack",  // 114
    "SmallKnobBlue",  // 115
    "SmallKnobGreen",  // 116
    "SmallKnobGrey",  // 117
    "SmallKnobOrange",  // 118
    "SmallKnobRed",  // 119
    "SmallKnobWhite",  // 120
    "SmallKnobYellow",  // 121
    "SoloLight",  // 122
    "SoloLightLegacy",  // 123
    "SoloWell",  // 124
    "TalkbackButton",  // 125
    "TBBackgroundCondensed",  // 126
    "TBButton",  // 127
    "TBCheckBox",  // 128
    "TBListBox",  // 129
    "TBScrollThumb",  // 130
    "TBWindow",  // 131
    "TextButtons",  // 132
    "TriggerIndicator",  // 133
    "TrimClipIndicator",  // 134
    "TunerGlare",  // 135
    "TunerZarnLogo",  // 136
    "TunerNotes",  // 137
    "TunerOctaves",  // 138
    "TunerRefPitchMeter",  // 139
    "TunerSharpFlat",  // 140
};

}  // namespace

const char* GetUIImageName(int number) {
  // The console never asks outside the table; an empty name answers a stray
  // number (it loads as an empty picture) instead of reading past the table.
  if (number < 0 || number >= kUIImageCount) return kUIImageNames[99];
  return kUIImageNames[number];
}

Orvanta::PngImage* GetUIImage(int number) { return Orvanta::PngImage::Get(GetUIImageName(number)); }
