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
inline constexpr char kPanel[] = "panel";

}  // namespace Orvanta::skin
