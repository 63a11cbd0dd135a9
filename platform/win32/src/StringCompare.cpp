#include <unicode/uchar.h>
#include <unicode/ucol.h>
#include <unicode/uset.h>
#include <unicode/utf16.h>

#include <algorithm>
#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/win32/errors.h"
#include "platform/win32/locale.h"
#include "platform/win32/stringapiset.h"

namespace {

constexpr DWORD kCompareFlags = NORM_IGNORECASE | NORM_IGNORENONSPACE | NORM_IGNORESYMBOLS;

struct CollatorCloser {
  void operator()(UCollator* collator) const { ucol_close(collator); }
};
using CollatorPtr = std::unique_ptr<UCollator, CollatorCloser>;

// The primary weight of each ASCII character as one collator weighs it,
// for texts that differ at their first level. A collation call costs many
// times a version-string comparison, and names that are told apart at
// their first differing letter are the common case. A character that
// expands, or that takes part in a contraction or a prefix rule, has no
// weight here: only the collator can tell what it stands for.
struct AsciiPrimaries {
  // Big-endian weight bytes, left-aligned; 0 for a character without a
  // primary weight of its own here (ignorable, a shifted symbol, or part
  // of a longer rule).
  uint64_t weight[128] = {};
};

// Every ASCII unit of the set's characters and strings marked.
bool MarkAscii(const USet* set, bool* marked) {
  const int32_t items = uset_getItemCount(set);
  std::vector<UChar> text(64);
  for (int32_t i = 0; i < items; ++i) {
    UChar32 start = 0, end = 0;
    UErrorCode status = U_ZERO_ERROR;
    int32_t length = uset_getItem(set, i, &start, &end, text.data(), static_cast<int32_t>(text.size()), &status);
    if (status == U_BUFFER_OVERFLOW_ERROR) {
      text.resize(static_cast<size_t>(length) + 1);
      status = U_ZERO_ERROR;
      length = uset_getItem(set, i, &start, &end, text.data(), static_cast<int32_t>(text.size()), &status);
    }
    if (U_FAILURE(status)) return false;
    if (length == 0) {
      for (UChar32 c = start; c <= end && c < 0x80; ++c) marked[c] = true;
      continue;
    }
    for (int32_t u = 0; u < length; ++u)
      if (text[static_cast<size_t>(u)] < 0x80) marked[text[static_cast<size_t>(u)]] = true;
  }
  return true;
}

AsciiPrimaries MakeAsciiPrimaries(const UCollator* collator) {
  AsciiPrimaries table;
  UErrorCode status = U_ZERO_ERROR;
  USet* contractions = uset_openEmpty();
  USet* expansions = uset_openEmpty();
  ucol_getContractionsAndExpansions(collator, contractions, expansions, true, &status);
  bool special[128] = {};
  const bool known =
      U_SUCCESS(status) && MarkAscii(contractions, special) && MarkAscii(expansions, special);
  uset_close(contractions);
  uset_close(expansions);
  if (!known) return table;
  for (UChar c = 0; c < 0x80; ++c) {
    if (special[c]) continue;
    uint8_t key[64];
    const int32_t size = ucol_getSortKey(collator, &c, 1, key, sizeof key);
    if (size <= 0 || size > static_cast<int32_t>(sizeof key)) continue;
    // The primary bytes end at the first level separator.
    uint64_t weight = 0;
    int32_t n = 0;
    while (n < size && n < 8 && key[n] > 0x01) {
      weight |= uint64_t(key[n]) << (56 - 8 * n);
      ++n;
    }
    if (n < size && key[n] > 0x01) continue;  // longer than the table holds
    table.weight[c] = weight;
  }
  return table;
}

struct Collator {
  CollatorPtr collator;
  AsciiPrimaries primaries;
};

// The order of two differing units that both weigh at the first level.
int ByWeights(const AsciiPrimaries& table, UChar x, UChar y) {
  if (x >= 0x80 || y >= 0x80) return 0;
  const uint64_t wx = table.weight[x], wy = table.weight[y];
  if (wx == 0 || wy == 0 || wx == wy) return 0;
  return wx < wy ? CSTR_LESS_THAN : CSTR_GREATER_THAN;
}

// CSTR_LESS_THAN or CSTR_GREATER_THAN when two texts part at their first
// level, else 0 (the collator decides). Equal units weigh the same at
// every level, so the first unit that differs is where the primary weights
// can first differ. An ASCII character of the table is one collation
// element of its own there: no rule reaches across it, and no mark or
// normalisation moves over it. Two weights there, or one text ending where
// the other goes on with a weighed character, settle the order. `k` is
// where the texts first differ.
int ComparePrimaries(const AsciiPrimaries& table, const UChar* a, int32_t n1, const UChar* b, int32_t n2, int32_t k) {
  if (k < n1 && k < n2) return ByWeights(table, a[k], b[k]);
  const uint64_t x = k < n1 && a[k] < 0x80 ? table.weight[a[k]] : 0;
  const uint64_t y = k < n2 && b[k] < 0x80 ? table.weight[b[k]] : 0;
  // One text is the start of the other.
  if (k < n2) return y ? CSTR_LESS_THAN : 0;
  if (k < n1) return x ? CSTR_GREATER_THAN : 0;
  return 0;
}

std::atomic<bool> gPrimaryShortcut{true};

// One opened collator per locale name and flag set: opening one costs far
// more than a comparison.
class Collators {
 public:
  const Collator* Get(const std::string& locale, DWORD flags) {
    const std::string key = locale + "/" + std::to_string(flags);
    auto found = fCollators.find(key);
    if (found != fCollators.end()) return &found->second;
    UErrorCode status = U_ZERO_ERROR;
    CollatorPtr collator(ucol_open(locale.c_str(), &status));
    if (U_FAILURE(status)) return nullptr;
    const bool ignoreCase = flags & NORM_IGNORECASE;
    const bool ignoreMarks = flags & NORM_IGNORENONSPACE;
    // Marks are told apart at the secondary level and case at the
    // tertiary one; ignoring marks but keeping case needs the case level.
    if (ignoreMarks) {
      ucol_setStrength(collator.get(), UCOL_PRIMARY);
      if (!ignoreCase) ucol_setAttribute(collator.get(), UCOL_CASE_LEVEL, UCOL_ON, &status);
    } else {
      ucol_setStrength(collator.get(), ignoreCase ? UCOL_SECONDARY : UCOL_TERTIARY);
    }
    if (flags & NORM_IGNORESYMBOLS) {
      // Spaces, punctuation and symbols become variable, and shifted
      // variables weigh nothing below the quaternary level.
      ucol_setMaxVariable(collator.get(), UCOL_REORDER_CODE_SYMBOL, &status);
      ucol_setAttribute(collator.get(), UCOL_ALTERNATE_HANDLING, UCOL_SHIFTED, &status);
    }
    if (U_FAILURE(status)) return nullptr;
    AsciiPrimaries primaries = MakeAsciiPrimaries(collator.get());
    auto placed = fCollators.emplace(key, Collator{std::move(collator), primaries});
    return &placed.first->second;
  }

 private:
  std::map<std::string, Collator> fCollators;
};

std::mutex gMutex;

Collators& TheCollators() {
  static Collators collators;
  return collators;
}

std::string IcuLocaleName() {
  std::string name = platform::UserLocaleName();
  for (char& c : name)
    if (c == '-') c = '_';
  return name;
}

int32_t LengthOf(LPCWSTR text, int length) {
  if (length >= 0) return length;
  int32_t n = 0;
  while (text[n]) ++n;
  return n;
}

// The collator of the user locale with the flags. The one of the last call
// on this thread serves again while the locale and the flags stay; the
// collators live as long as the process.
const Collator* CurrentCollator(DWORD flags) {
  struct LastCollator {
    LCID locale = 0;
    DWORD flags = 0;
    const Collator* collator = nullptr;
  };
  thread_local LastCollator last;
  const LCID locale = GetUserDefaultLCID();
  if (last.collator && last.locale == locale && last.flags == flags) return last.collator;
  std::lock_guard<std::mutex> lock(gMutex);
  const Collator* collator = TheCollators().Get(IcuLocaleName(), flags);
  if (!collator) collator = TheCollators().Get("root", flags);
  if (collator) last = LastCollator{locale, flags, collator};
  return collator;
}

}  // namespace

int CompareStringW(LCID, DWORD flags, LPCWSTR text1, int length1, LPCWSTR text2, int length2) {
  if (!text1 || !text2 || length1 < -1 || length2 < -1) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  if (flags & ~kCompareFlags) {
    SetLastError(ERROR_INVALID_FLAGS);
    return 0;
  }
  const int32_t n1 = LengthOf(text1, length1), n2 = LengthOf(text2, length2);
  const UChar* a = reinterpret_cast<const UChar*>(text1);
  const UChar* b = reinterpret_cast<const UChar*>(text2);
  const int32_t common = std::min(n1, n2);
  int32_t k = 0;
  while (k < common && a[k] == b[k]) ++k;
  // The same units are equal in every collation.
  if (k == n1 && k == n2) return CSTR_EQUAL;
  const Collator* collator = CurrentCollator(flags);
  if (!collator) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  if (gPrimaryShortcut.load(std::memory_order_relaxed))
    if (const int decided = ComparePrimaries(collator->primaries, a, n1, b, n2, k)) return decided;
  const UCollationResult result = ucol_strcoll(collator->collator.get(), a, n1, b, n2);
  return result == UCOL_LESS ? CSTR_LESS_THAN : result == UCOL_EQUAL ? CSTR_EQUAL : CSTR_GREATER_THAN;
}

int FoldStringW(DWORD mapFlags, LPCWSTR source, int sourceLength, LPWSTR target, int targetSize) {
  if (!source || sourceLength == 0 || sourceLength < -1 || targetSize < 0 || (targetSize > 0 && !target)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  if (mapFlags != MAP_FOLDDIGITS) {
    SetLastError(ERROR_INVALID_FLAGS);
    return 0;
  }
  const int32_t length = LengthOf(source, sourceLength);
  std::u16string folded;
  folded.reserve(static_cast<size_t>(length) + 1);
  for (int32_t i = 0; i < length;) {
    UChar32 c;
    const int32_t start = i;
    U16_NEXT(source, i, length, c);
    if (u_charType(c) == U_DECIMAL_DIGIT_NUMBER) {
      folded.push_back(static_cast<char16_t>(u'0' + u_charDigitValue(c)));
    } else {
      folded.append(source + start, source + i);
    }
  }
  if (sourceLength == -1) folded.push_back(u'\0');
  const int needed = static_cast<int>(folded.size());
  if (targetSize == 0) return needed;
  if (targetSize < needed) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  std::copy(folded.begin(), folded.end(), target);
  return needed;
}

namespace platform {

int ComparePrimaryWeights(DWORD flags, char16_t x, char16_t y) {
  if (x >= 0x80 || y >= 0x80 || (flags & ~kCompareFlags) || !gPrimaryShortcut.load(std::memory_order_relaxed)) return 0;
  const Collator* collator = CurrentCollator(flags);
  return collator ? ByWeights(collator->primaries, x, y) : 0;
}

void SetCollationShortcutForTesting(bool enabled) { gPrimaryShortcut = enabled; }

}  // namespace platform
