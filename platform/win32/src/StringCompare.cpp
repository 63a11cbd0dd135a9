#include <unicode/uchar.h>
#include <unicode/ucol.h>
#include <unicode/utf16.h>

#include <algorithm>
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

// One opened collator per locale name and flag set: opening one costs far
// more than a comparison.
class Collators {
 public:
  UCollator* Get(const std::string& locale, DWORD flags) {
    const std::string key = locale + "/" + std::to_string(flags);
    auto found = fCollators.find(key);
    if (found != fCollators.end()) return found->second.get();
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
    UCollator* raw = collator.get();
    fCollators.emplace(key, std::move(collator));
    return raw;
  }

 private:
  std::map<std::string, CollatorPtr> fCollators;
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
  // The same units are equal in every collation.
  if (n1 == n2 && std::equal(text1, text1 + n1, text2)) return CSTR_EQUAL;
  // The collator of the last call on this thread serves again while the
  // locale and the flags stay; the collators live as long as the process.
  struct LastCollator {
    LCID locale = 0;
    DWORD flags = 0;
    UCollator* collator = nullptr;
  };
  thread_local LastCollator last;
  const LCID locale = GetUserDefaultLCID();
  UCollator* collator = last.collator;
  if (!collator || last.locale != locale || last.flags != flags) {
    std::lock_guard<std::mutex> lock(gMutex);
    collator = TheCollators().Get(IcuLocaleName(), flags);
    if (!collator) collator = TheCollators().Get("root", flags);
    if (!collator) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return 0;
    }
    last = LastCollator{locale, flags, collator};
  }
  const UCollationResult result =
      ucol_strcoll(collator, reinterpret_cast<const UChar*>(text1), n1, reinterpret_cast<const UChar*>(text2), n2);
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
