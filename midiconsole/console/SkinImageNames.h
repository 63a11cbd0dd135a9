// The names of the console's skin pictures. The image cache knows a name by
// its address, so every control passes these constants (one address each in
// the whole program) rather than literals of its own.
#pragma once

namespace Orvanta::skin {

inline constexpr char kButtonUpLeft[] = "btnupl";
inline constexpr char kButtonUpCentre[] = "btnupc";
inline constexpr char kButtonUpRight[] = "btnupr";
inline constexpr char kButtonDownLeft[] = "btndnl";
inline constexpr char kButtonDownCentre[] = "btndnc";
inline constexpr char kButtonDownRight[] = "btndnr";
inline constexpr char kCheckOn[] = "checkon";
inline constexpr char kCheckOff[] = "checkoff";
inline constexpr char kSliderWellLeft[] = "sliderwelll";
inline constexpr char kSliderWellCentre[] = "sliderwellc";
inline constexpr char kSliderWellRight[] = "sliderwellr";
inline constexpr char kSliderKnob[] = "sliderknob";
inline constexpr const char* kCounterDigits[10] = {"counterdig0", "counterdig1", "counterdig2", "counterdig3",
                                                   "counterdig4", "counterdig5", "counterdig6", "counterdig7",
                                                   "counterdig8", "counterdig9"};
inline constexpr char kStatusOn[] = "StatusOn";
inline constexpr char kStatusOff[] = "StatusOff";
inline constexpr char kMenuLeft[] = "menuleft";
inline constexpr char kMenuCentre[] = "menucenter";
inline constexpr char kMenuRight[] = "menuright";
inline constexpr char kTabWindowBackground[] = "tabwndbackground";
inline constexpr char kTabOnLeft[] = "tabuponl";
inline constexpr char kTabOnCentre[] = "tabuponc";
inline constexpr char kTabOnRight[] = "tabuponr";
inline constexpr char kTabOnLeftSeparator[] = "tabuponlsep";
inline constexpr char kTabOnRightSeparator[] = "tabuponrsep";
inline constexpr char kTabOffLeft[] = "tabupoffl";
inline constexpr char kTabOffCentre[] = "tabupoffc";
inline constexpr char kTabOffRight[] = "tabupoffr";
inline constexpr char kTabOffLeftSeparator[] = "tabupofflsep";
inline constexpr char kTabOffRightSeparator[] = "tabupoffrsep";
inline constexpr char kTextWellLeft[] = "textwelll";
inline constexpr char kTextWellCentre[] = "textwellc";
inline constexpr char kTextWellRight[] = "textwellr";
inline constexpr char kPageGround[] = "pageground";
// The second-type pedal's message list: its well and the rows' icons.
inline constexpr char kPedal2Well[] = "pedal2well";
inline constexpr char kPedalUpIcon[] = "pedalupicon";
inline constexpr char kPedalDownIcon[] = "pedaldnicon";
inline constexpr char kPanel[] = "panel";
inline constexpr char kPanel2[] = "panel2";
inline constexpr char kRewind[] = "rewind";
inline constexpr char kRewindDown[] = "rewinddown";
inline constexpr char kStop[] = "stop";
inline constexpr char kStopDown[] = "stopdown";
inline constexpr char kPlay[] = "play";
inline constexpr char kPlayDown[] = "playdown";
inline constexpr char kPlayOn[] = "playon";
inline constexpr char kPause[] = "pause";
inline constexpr char kPauseDown[] = "pausedown";
inline constexpr char kPauseOn[] = "pauseon";
inline constexpr char kRecord[] = "rec";
inline constexpr char kRecordDown[] = "recdown";
inline constexpr char kRecordOn[] = "recon";
inline constexpr char kCounterNonDrop[] = "counternondrop";
inline constexpr char kCounterDrop[] = "counterdrop";
inline constexpr char kLocateButton[] = "transportbtn";
inline constexpr char kLocateButtonOn[] = "transportbtnon";
inline constexpr char kClockLamp[] = "clockbtnon";
inline constexpr char kRecordModeOn[] = "recordmodeonbtn";
inline constexpr char kRecordModeOff[] = "recordmodeoffbtn";
inline constexpr char kMmcBackground[] = "mmcbackground";
inline constexpr char kAdatIcon[] = "Adat";
inline constexpr char kTascamIcon[] = "Tascam";
inline constexpr char kSony9PinIcon[] = "Sony9Pin";
inline constexpr char kRecordEnableOn[] = "recordenableon";
inline constexpr char kRecordEnableOff[] = "recordenableoff";
inline constexpr char kPlusOn[] = "tbpluson";
inline constexpr char kMinusOn[] = "tbminuson";
inline constexpr char kOffsetWell[] = "timebaseoffsetwell";

}  // namespace Orvanta::skin
