// UString's locale-aware comparison, with the natural order of digit runs
// that lists "a9" before "a10".
#include <algorithm>
#include <vector>

#include "framework/core/UString.h"
#include "platform/win32/locale.h"
#include "platform/win32/stringapiset.h"

namespace {

DWORD CompareFlags(unsigned options) {
  DWORD flags = 0;
  if (options & UString::kCompareIgnoreCase) flags |= NORM_IGNORECASE;
  if (options & UString::kCompareIgnoreNonSpacing) flags |= NORM_IGNORENONSPACE;
  if (options & UString::kCompareIgnoreSymbols) flags |= NORM_IGNORESYMBOLS;
  return flags;
}

// -1, 0 or 1 of CompareStringW over two pieces.
int ComparePieces(DWORD flags, const char16_t* a, size_t aLength, const char16_t* b, size_t bLength) {
  static const char16_t kEmpty[] = u"";
  const int result = CompareStringW(LOCALE_USER_DEFAULT, flags, aLength ? a : kEmpty, static_cast<int>(aLength),
                                    bLength ? b : kEmpty, static_cast<int>(bLength));
  return result == 0 ? 0 : result - 2;
}

bool IsDigit(char16_t c) { return c >= u'0' && c <= u'9'; }

// A text as the natural order walks it.
struct UnitSpan {
  const char16_t* fUnits;
  size_t fSize;
  size_t size() const { return fSize; }
  char16_t operator[](size_t i) const { return fUnits[i]; }
  const char16_t* c_str() const { return fUnits; }
};

// The next ASCII digit from `from`; every unit passed over is or-ed into
// `seen`, which tells whether a text held units beyond ASCII.
size_t NextDigit(const UnitSpan& text, size_t from, char16_t& seen) {
  while (from < text.size() && !IsDigit(text[from])) seen |= text[from++];
  return from;
}

size_t RunEnd(const UnitSpan& text, size_t from) {
  while (from < text.size() && IsDigit(text[from])) ++from;
  return from;
}

char16_t UnitsOr(const UnitSpan& text, size_t from) {
  char16_t seen = 0;
  for (; from < text.size(); ++from) seen |= text[from];
  return seen;
}

// The numbers of two digit runs: more significant digits is larger, then
// digit by digit; equal numbers put the one with more leading zeros first.
int CompareDigitRuns(const UnitSpan& a, size_t aStart, size_t aEnd, const UnitSpan& b, size_t bStart, size_t bEnd) {
  size_t aZeros = 0, bZeros = 0;
  while (aStart + aZeros < aEnd && a[aStart + aZeros] == u'0') ++aZeros;
  while (bStart + bZeros < bEnd && b[bStart + bZeros] == u'0') ++bZeros;
  const size_t aDigits = aEnd - aStart - aZeros, bDigits = bEnd - bStart - bZeros;
  if (aDigits != bDigits) return aDigits < bDigits ? -1 : 1;
  for (size_t i = 0; i < aDigits; ++i) {
    const char16_t x = a[aStart + aZeros + i], y = b[bStart + bZeros + i];
    if (x != y) return x < y ? -1 : 1;
  }
  if (aZeros != bZeros) return aZeros > bZeros ? -1 : 1;
  return 0;
}

// The natural order of two texts. With `asciiOnly` the texts are taken as
// they stand and the walk answers kNeedsFolding as soon as a unit it needs
// is beyond ASCII, where a digit of another script could stand; a text
// passed through FoldDigits needs no such care.
constexpr int kNeedsFolding = 2;

int CompareNaturalOrder(const UnitSpan& a, const UnitSpan& b, DWORD flags, bool asciiOnly) {
  size_t i = 0, j = 0;
  char16_t seen = 0;
  for (;;) {
    if (i >= a.size() && j >= b.size()) return 0;
    const size_t aDigit = i < a.size() ? NextDigit(a, i, seen) : a.size();
    const size_t bDigit = aDigit < a.size() ? NextDigit(b, j, seen) : b.size();
    if (aDigit >= a.size() || bDigit >= b.size()) {
      // The rest of both texts is compared; what the search passed over is
      // in `seen` (nothing of B when A had no digit left).
      const size_t bUnseen = aDigit < a.size() ? bDigit : j;
      if (asciiOnly && (seen | UnitsOr(a, aDigit) | UnitsOr(b, bUnseen)) >= 0x80) return kNeedsFolding;
      return ComparePieces(flags, a.c_str() + i, a.size() - i, b.c_str() + j, b.size() - j);
    }
    if (asciiOnly && seen >= 0x80) return kNeedsFolding;
    const int pieces = ComparePieces(flags, a.c_str() + i, aDigit - i, b.c_str() + j, bDigit - j);
    if (pieces != 0) return pieces;
    const size_t aEnd = RunEnd(a, aDigit), bEnd = RunEnd(b, bDigit);
    // A unit beyond ASCII right after a run could carry the run on.
    if (asciiOnly && ((aEnd < a.size() && a[aEnd] >= 0x80) || (bEnd < b.size() && b[bEnd] >= 0x80)))
      return kNeedsFolding;
    const int runs = CompareDigitRuns(a, aDigit, aEnd, b, bDigit, bEnd);
    if (runs != 0) return runs;
    i = aEnd;
    j = bEnd;
  }
}

}  // namespace

void FoldDigits(const char16_t* text, size_t length, UString& target) {
  target.clear();
  if (!text || length == 0) return;
  const int needed = FoldStringW(MAP_FOLDDIGITS, text, static_cast<int>(length), nullptr, 0);
  if (needed <= 0) {
    target = UString(text, length);
    return;
  }
  std::u16string folded(static_cast<size_t>(needed), u'\0');
  const int written = FoldStringW(MAP_FOLDDIGITS, text, static_cast<int>(length), folded.data(), needed);
  folded.resize(written > 0 ? static_cast<size_t>(written) : 0);
  target = UString(std::move(folded));
}

int UString::Compare(const UString& other, unsigned options) const {
  const DWORD flags = CompareFlags(options);
  if (!(options & kCompareDigitsAsNumbers)) return ComparePieces(flags, c_str(), size(), other.c_str(), other.size());
  // Before their first difference the texts are the same units, so every
  // piece and run there compares equal. Where that difference is two
  // characters that are no digits and that the collation orders at its
  // first level, it decides the piece it falls in whatever else the pieces
  // hold: that is the answer, without walking the pieces.
  const size_t common = std::min(size(), other.size());
  size_t k = 0;
  while (k < common && (*this)[k] == other[k]) ++k;
  if (k < common && !IsDigit((*this)[k]) && !IsDigit(other[k]))
    if (const int decided = platform::ComparePrimaryWeights(flags, (*this)[k], other[k])) return decided - 2;
  // Where the walk meets only ASCII there are no digits to fold; folding
  // both texts costs more than the comparison itself.
  const int direct =
      CompareNaturalOrder(UnitSpan{c_str(), size()}, UnitSpan{other.c_str(), other.size()}, flags, true);
  if (direct != kNeedsFolding) return direct;
  UString foldedA, foldedB;
  FoldDigits(c_str(), size(), foldedA);
  FoldDigits(other.c_str(), other.size(), foldedB);
  return CompareNaturalOrder(UnitSpan{foldedA.c_str(), foldedA.size()}, UnitSpan{foldedB.c_str(), foldedB.size()},
                             flags, false);
}
