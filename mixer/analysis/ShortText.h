// Two small text routines other subsystems call: squeezing a pair of names
// into a few characters for small displays, and the dB text of a 15-bit
// fader position.
#pragma once

#include <cstddef>
#include <cstdint>

class UString;

namespace analysis {

// A text of about maxLength characters: the first name's first character,
// the rest of it shortened, then the second name (cut to two characters when
// it does not fit). maxLength must be at least 3.
void AbbreviateNamePair(UString& out, const UString& first, const UString& second, int32_t maxLength);
// Removes, scanning from the end, the first space, slash, vowel (Y too) or
// one of a doubled letter; false when there is none. length is updated.
bool DropOneLetter(char* text, size_t& length);
// "-inf", "0.0", "%+.1f" below 40 dB of magnitude, else "%+.0f"; the buffer
// holds at least 8 bytes.
void FormatFaderGainText(int32_t position, char* out, size_t size);

}  // namespace analysis
