// Font numbers to face names. Numbers 0 to 3 name the localised faces (the
// texts of the keys "Font1" to "Font4", read once per process), 4 to 7 the
// fixed faces; any other number is taken as 1.
#pragma once

class UString;

namespace Orvanta {

UString MapFontName(int fontNumber);
// Forgets the localised faces, so the next mapping reads them again (tests).
void ForgetFontNames();

}  // namespace Orvanta
