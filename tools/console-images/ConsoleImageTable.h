// The console's pictures as the generator draws them: for every UI image
// number 0 to 140 (99 has no picture) the file name, the PNG's size and the
// kind of drawing. The sizes are the frame grids the controls cut the
// pictures into (a knob film of 8 x 8 frames of 26 px, button strips of six
// state pictures, ...). Tests compare every installed file's size with this
// table, so a control and its picture cannot drift apart unnoticed.
#pragma once

namespace console_images {

enum class Kind {
  kNone,            // 99: no picture
  kPanel,           // brushed dark panel with a bevel (backgrounds, popups)
  kTile,            // seamless panel texture tile
  kKnobFilm,        // 8 x 8 frames, a shaded knob whose pointer turns frame by frame
  kKnobLit,         // one 36 x 36 glowing ring per colour column
  kSmallKnob,       // 8 x 8 frames of 31 px, a coloured small knob
  kWell,            // a recessed round well
  kGlare,           // a soft translucent highlight
  kButtons6,        // six state pictures in a row (rows = colour variants)
  kFaderCap,        // two caps side by side: active, inactive
  kFaderBody,       // a strip's fader section: the slot under a fader at (38, 8), scale, meter well, readout well
  kMeter,           // meter segments: unlit column, lit column
  kTabs,            // tab states one above the other
  kTabRow,          // a row of tabs per state (a states of b px), the state's tab raised and lit
  kBandButtons,     // a column of a buttons of b px: unselected, lit, pressed, selected (16 px each)
  kMenuField,       // the stretchable menu field
  kTriangle,        // a small menu triangle
  kLight,           // a round lamp: unlit, lit side by side (BlueLight: lit, unlit)
  kPhase,           // the four-state phase button: 4 columns x 2 rows of 23 x 20
  kTextButtons,     // 82 x 20 cells: six state columns, rows right part / left part
  kPopupButtons,    // 66 x 29 cells: ok, cancel; normal and pressed; grey variant
  kLogo,            // the maker's mark on a plate
  kScroll,          // scroll bar parts
  kScrollTrack,     // the older bar's track: a recessed groove
  kScrollButtons,   // the older bar's arrows: left 21, right 16 wide; rows normal, pressed, disabled (14 high)
  kScrollTile,      // a gray bar's parts along 240 px: arrow, thumb caps and body, track, arrow (a: vertical)
  kBevel,           // a transparent frame with a bevelled edge
  kPause,           // four 10 x 10 pause toggles: off, on, pressing off, pressing on
  kKnobPlate,       // a knob's plate: the knob's recess and a dark readout inset
  kMeterFrames,     // a level meter's lit, secondary and unlit frames in the layout its meter class cuts (a)
  kTargets,         // graph handles: 7 colour columns of a-px cells; rows selected, unselected
  kPopup,           // a popup's dark glass panel with a lit rim; a: the name field's well at y a (0: none)
  kPageGround,      // a page's panel with the group frames of page kind a (0-3 channel layouts 4, 5, 0/1, 2;
                    // 4 dynamics, 5 EQ sections, 6 reverb, 7 meter rows)
  kEQTypes,         // 22 x 14 type cells: columns off, on, (off), pressed; rows shapes, orders and shelves
  kPrePost,         // the PRE/POST switch: its lit row over its unlit row, 22 px each
  kGradients,       // three 71-px band gradients stacked: low, mid, high
  kOSCButtons,      // 21 x 21 cells: columns normal, pressed; rows plus, minus, synchronize, link off, link on
  kOSCPopup,        // the OSC client popup: a popup panel with the menu and field wells; a: 1 edit, 0 add
  kTunerSegments,   // segment-display glyphs in a x 2 cells: a 0 the letters C..B, unlit, searching; 1 digits 0..8, unlit
  kTunerSigns,      // 21 x 42 cells: flat lit, flat unlit, sharp lit, sharp unlit
  kTunerGlare,      // the tuner's glass: a soft arc highlight over the dial, transparent elsewhere
  kTunerLogo,       // the maker's mark in the tuner's top-left corner, transparent elsewhere
  kTunerRefMeter,   // the reference slider's track: lit fill over a dark groove, 5 px each
  kCheckBox,        // six 21 x 21 check-box states in a row: off, on, held off, held on, disabled off, on
  kLegacyRight,     // the older interfaces' right panel: the LCD's backlit screen in its bezel and the
                    // group frames of the panel; a: 0 older FireWire, 1 Lorvak family (scope selector),
                    // 2 PCI card (taller screen at y 9, the DSP load bar's groove)
  kLCDIdle,         // the LCD's idle screen: the backlit glass with a faint dot matrix and a level mark
  kListBox,         // a white list box with a grey heading band and a sunken frame
};

struct ImageEntry {
  int number;
  const char* name;
  int width;
  int height;
  Kind kind;
  // Kind-dependent: rows or columns of the strip, frame size, colour.
  int a = 0;
  int b = 0;
};

// Every number 0..140 in order.
inline constexpr ImageEntry kImages[] = {
    {0, "BackgroundChannel", 247, 331, Kind::kPageGround, 0},
    {1, "BackgroundChannelNoPre", 247, 331, Kind::kPageGround, 1},
    {2, "BackgroundChannelPadRL", 247, 331, Kind::kPageGround, 2},
    {3, "BackgroundChanPad48V", 247, 331, Kind::kPageGround, 3},
    {4, "BackgroundDynamics", 247, 331, Kind::kPageGround, 4},
    {5, "BackgroundEQ", 245, 335, Kind::kPageGround, 5},
    {6, "BackgroundEQBand", 243, 98, Kind::kPanel},
    {7, "BackgroundEQSmallUI", 82, 64, Kind::kPanel},
    {8, "BackgroundEQTile", 80, 98, Kind::kTile},
    {9, "BackgroundLeft", 312, 499, Kind::kPanel},
    {10, "BackgroundLeftLegacy", 196, 473, Kind::kPanel},
    {11, "BackgroundMeter", 243, 325, Kind::kPageGround, 7},
    {12, "BackgroundReverb", 247, 331, Kind::kPageGround, 6},
    {13, "BackgroundRight", 365, 499, Kind::kPanel},
    {14, "BackgroundRightLK", 267, 473, Kind::kLegacyRight, 1},
    {15, "BackgroundRightBlank", 365, 499, Kind::kPanel},
    {16, "BackgroundRightLegacy", 267, 473, Kind::kLegacyRight, 0},
    {17, "BackgroundRightNoTB", 365, 499, Kind::kPanel},
    {18, "BackgroundRightPCI", 267, 473, Kind::kLegacyRight, 2},
    {19, "BackgroundScope", 600, 600, Kind::kPanel},
    {20, "BackgroundTexture", 64, 64, Kind::kTile},
    {21, "BackgroundTile", 80, 499, Kind::kTile},
    {22, "BackgroundTileLegacy", 100, 473, Kind::kTile},
    {23, "BlueCheckBox", 126, 21, Kind::kCheckBox},
    {24, "BlueLight", 20, 10, Kind::kLight, 10, 3},  // lit left, unlit right
    {25, "ChannelGlare", 74, 35, Kind::kGlare},
    {26, "ChannelNameDoubleGlare", 81, 29, Kind::kGlare},
    {27, "ChannelNameDoubleWell", 77, 32, Kind::kWell},
    {28, "ChannelNameGlare", 77, 16, Kind::kGlare},
    {29, "ChannelNameWell", 82, 20, Kind::kWell},
    {30, "ChannelNameWideGlare", 86, 14, Kind::kGlare},
    {31, "ChannelNameWideWell", 86, 14, Kind::kWell},
    {32, "ChannelStripMixLegacy", 82, 348, Kind::kPanel},
    {33, "ChannelStripMMLegacy", 82, 348, Kind::kPanel},
    {34, "ChannelStripMMPCI", 82, 348, Kind::kPanel},
    {35, "ChannelTabs", 234, 69, Kind::kTabRow, 3, 23},
    {36, "CircleCheckBox", 60, 10, Kind::kButtons6, 1, 4},
    {37, "ColorButtons", 144, 51, Kind::kButtons6, 3, 0},
    {38, "DSPWell", 155, 20, Kind::kMeterFrames, 12},
    {39, "DSPWellGlare", 118, 15, Kind::kGlare},
    {40, "DynamicsDisplay", 230, 150, Kind::kWell},
    {41, "DynamicsEnable", 132, 19, Kind::kButtons6, 1, 2},
    {42, "DynamicsLevel", 115, 147, Kind::kMeterFrames, 5},
    {43, "DynamicsSmallDisplay", 78, 40, Kind::kWell},
    {44, "DynamicsSmallLevel", 54, 47, Kind::kMeterFrames, 6},
    {45, "EffectsTabs", 252, 85, Kind::kTabRow, 5, 17},
    {46, "EQBandButtons", 64, 98, Kind::kBandButtons, 7, 14},
    {47, "EQEnableLeft", 132, 21, Kind::kButtons6, 1, 2},
    {48, "EQEnableRight", 132, 21, Kind::kButtons6, 1, 2},
    {49, "EQModeButton", 120, 20, Kind::kButtons6, 1, 3},
    {50, "EQScaleButtons", 60, 20, Kind::kButtons6, 2, 6},
    {51, "EQTypeButtons", 88, 182, Kind::kEQTypes},
    {52, "FaderBody", 82, 250, Kind::kFaderBody},
    {53, "FaderBodyPlus", 82, 250, Kind::kFaderBody},
    {54, "FaderCap", 44, 47, Kind::kFaderCap},
    {55, "FaderGlare", 46, 21, Kind::kGlare},
    {56, "FullWindowBevel", 394, 499, Kind::kBevel},
    {57, "Grill", 64, 16, Kind::kTile},
    {58, "GrowBox", 15, 15, Kind::kTriangle},
    {59, "HalfButtons", 240, 40, Kind::kButtons6, 2, 1},
    {60, "KnobGlare", 36, 16, Kind::kGlare},
    {61, "KnobLargeStringGlare", 54, 16, Kind::kGlare},
    {62, "KnobLit", 288, 36, Kind::kKnobLit, 8},
    {63, "KnobLitBalance", 72, 36, Kind::kMeterFrames, 13},
    {64, "KnobRotation", 208, 208, Kind::kKnobFilm, 26},
    {65, "KnobWell", 36, 36, Kind::kWell},
    {66, "KnobWellDouble", 82, 43, Kind::kKnobPlate},
    {67, "KnobWellDoubleGlare", 68, 16, Kind::kGlare},
    {68, "KnobWithLargeString", 105, 43, Kind::kKnobPlate},
    {69, "KnobWithStringWell", 82, 43, Kind::kKnobPlate},
    {70, "LCDBackgroundLegacy", 243, 112, Kind::kLCDIdle},
    {71, "LCDGlare", 250, 97, Kind::kGlare},
    {72, "LCDGlareLegacy", 243, 112, Kind::kGlare},
    {73, "Level", 33, 183, Kind::kMeterFrames, 1},
    {74, "LevelerLevel", 129, 6, Kind::kMeterFrames, 7},
    {75, "LinkButton", 222, 24, Kind::kButtons6, 1, 3},
    {76, "MenuLong", 82, 21, Kind::kMenuField},
    {77, "MenuShort", 59, 21, Kind::kMenuField},
    {78, "MenuTriangle", 9, 7, Kind::kTriangle},
    {79, "MenuTriangleUp", 14, 16, Kind::kTriangle},
    {80, "MenuTriangleWhite", 9, 7, Kind::kTriangle},
    {81, "MeterBig", 203, 78, Kind::kMeterFrames, 3},
    {82, "MeterBus", 62, 60, Kind::kMeterFrames, 4},
    {83, "MeterGlare", 239, 53, Kind::kGlare},
    {84, "MeterSmall", 120, 67, Kind::kMeterFrames, 2},
    {85, "MeterTicks", 204, 20, Kind::kMeterFrames, 11},
    {86, "ZarnStrip", 82, 64, Kind::kLogo},
    {87, "VCEQTargets", 56, 16, Kind::kTargets, 8},
    {88, "VCEQTargetsBold", 63, 9, Kind::kTargets, 9},
    {89, "OSCButtons", 42, 105, Kind::kOSCButtons},
    {90, "OutputLevel", 141, 167, Kind::kMeterFrames, 9},
    {91, "OutputLevelStereo", 41, 80, Kind::kMeterFrames, 10},
    {92, "PanWell", 82, 57, Kind::kBevel},
    {93, "PauseButton", 40, 10, Kind::kPause},
    {94, "PhaseFourState", 92, 40, Kind::kPhase},
    {95, "PopupButtons", 132, 87, Kind::kPopupButtons},
    {96, "PopupCommError", 381, 184, Kind::kPopup},
    {97, "PopupCreateNew", 381, 184, Kind::kPopup, 88},
    {98, "PopupDelete", 381, 184, Kind::kPopup},
    {99, nullptr, 0, 0, Kind::kNone},
    {100, "PopupOSCEdit", 380, 235, Kind::kOSCPopup, 1},
    {101, "PopupOSCNew", 380, 235, Kind::kOSCPopup, 0},
    {102, "PopupSaveHWPreset", 381, 235, Kind::kPopup, 82},
    {103, "PopupSaveHWSinglePreset", 300, 160, Kind::kPanel},
    {104, "PopupSaveTo", 381, 184, Kind::kPopup},
    {105, "PrePostButton", 40, 44, Kind::kPrePost},
    {106, "RadioDot", 8, 8, Kind::kLight, 8, 4},  // the lit dot alone, left of its mode caption
    {107, "ReverbGradients", 232, 213, Kind::kGradients},
    {108, "ScrollBarLeft", 100, 14, Kind::kScrollTrack},
    {109, "ScrollBarTile", 100, 14, Kind::kScrollTrack},
    {110, "ScrollButtons", 37, 42, Kind::kScrollButtons},
    {111, "ScrollThumb", 34, 14, Kind::kScroll},
    {112, "ScrollTileH", 240, 12, Kind::kScrollTile},
    {113, "ScrollTileV", 12, 240, Kind::kScrollTile, 1},
    {114, "SmallKnobBlack", 248, 248, Kind::kSmallKnob, 0},
    {115, "SmallKnobBlue", 248, 248, Kind::kSmallKnob, 1},
    {116, "SmallKnobGreen", 248, 248, Kind::kSmallKnob, 2},
    {117, "SmallKnobGrey", 248, 248, Kind::kSmallKnob, 3},
    {118, "SmallKnobOrange", 248, 248, Kind::kSmallKnob, 4},
    {119, "SmallKnobRed", 248, 248, Kind::kSmallKnob, 5},
    {120, "SmallKnobWhite", 248, 248, Kind::kSmallKnob, 6},
    {121, "SmallKnobYellow", 248, 248, Kind::kSmallKnob, 7},
    {122, "SoloLight", 12, 10, Kind::kLight, 12, 1},
    {123, "SoloLightLegacy", 126, 37, Kind::kLight, 63, 1},
    {124, "SoloWell", 50, 20, Kind::kPanel},
    {125, "TalkbackButton", 222, 37, Kind::kButtons6, 1, 3},
    {126, "TBBackgroundCondensed", 312, 120, Kind::kPanel},
    {127, "TBButton", 122, 24, Kind::kPopupButtons, 61, 24},
    {128, "TBCheckBox", 60, 10, Kind::kButtons6, 1, 3},
    {129, "TBListBox", 270, 176, Kind::kListBox},
    {130, "TBScrollThumb", 14, 33, Kind::kScroll},
    {131, "TBWindow", 303, 241, Kind::kPopup},
    {132, "TextButtons", 492, 40, Kind::kTextButtons},
    {133, "TriggerIndicator", 27, 9, Kind::kLight, 9, 2},
    {134, "TrimClipIndicator", 18, 6, Kind::kMeterFrames, 8},
    {135, "TunerGlare", 490, 150, Kind::kTunerGlare},
    {136, "TunerZarnLogo", 490, 150, Kind::kTunerLogo},
    {137, "TunerNotes", 464, 160, Kind::kTunerSegments, 0},
    {138, "TunerOctaves", 200, 66, Kind::kTunerSegments, 1},
    {139, "TunerRefPitchMeter", 67, 10, Kind::kTunerRefMeter},
    {140, "TunerSharpFlat", 84, 42, Kind::kTunerSigns},
};

inline constexpr int kImageCount = sizeof(kImages) / sizeof(kImages[0]);
static_assert(kImageCount == 141, "one entry per UI image number");

}  // namespace console_images
