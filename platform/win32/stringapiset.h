// Locale-aware string comparison and digit folding, over ICU's collation
// and character properties.
#pragma once

#include "platform/win32/types.h"

#define NORM_IGNORECASE 0x00000001u
#define NORM_IGNORENONSPACE 0x00000002u
#define NORM_IGNORESYMBOLS 0x00000004u

#define CSTR_LESS_THAN 1
#define CSTR_EQUAL 2
#define CSTR_GREATER_THAN 3

#define MAP_FOLDDIGITS 0x00000080u

// CSTR_LESS_THAN, CSTR_EQUAL or CSTR_GREATER_THAN in the collation of the
// locale (LOCALE_USER_DEFAULT: the machine's user locale); a length of -1
// means the text ends at its zero. 0 with ERROR_INVALID_PARAMETER for a
// null text or a length below -1, ERROR_INVALID_FLAGS for flags other than
// the three above.
int CompareStringW(LCID locale, DWORD flags, LPCWSTR text1, int length1, LPCWSTR text2, int length2);

// MAP_FOLDDIGITS: every Unicode decimal digit becomes its ASCII digit.
// Answers the units written (with the zero when the source length was -1);
// with a target size of 0 the units needed. 0 with ERROR_INSUFFICIENT_BUFFER
// for a target too small, ERROR_INVALID_PARAMETER for a null or empty
// source, ERROR_INVALID_FLAGS for any other mapping.
int FoldStringW(DWORD mapFlags, LPCWSTR source, int sourceLength, LPWSTR target, int targetSize);

namespace platform {

// CSTR_LESS_THAN or CSTR_GREATER_THAN when the two ASCII characters, met
// where two texts first differ, order the texts at the first level in the
// user locale's collation with the flags, whatever comes before or after
// them (CompareStringW would answer the same); 0 when only the whole texts
// can tell.
int ComparePrimaryWeights(DWORD flags, char16_t x, char16_t y);

// Comparisons of ASCII texts that part at their first level are settled
// from a table of the collator's primary weights; off, every comparison
// goes to the collator, so that tests can hold the two answers side by side.
void SetCollationShortcutForTesting(bool enabled);

}  // namespace platform
