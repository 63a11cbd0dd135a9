#include "platform/win32/unicode.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace platform::text {

namespace {
constexpr char16_t kReplacement = 0xFFFD;

// Bounded writers: every unit is counted, only those that fit are stored.
template <class Unit>
struct Bounded {
  Unit* out;
  size_t capacity;
  size_t count = 0;
  void Put(Unit unit) {
    if (count < capacity) out[count] = unit;
    ++count;
  }
  // Eight ASCII bytes as eight units (UTF-8 to UTF-16).
  void PutAscii(const uint8_t* bytes) {
    if (count + 8 <= capacity) {
      for (int k = 0; k < 8; ++k) out[count + k] = static_cast<Unit>(bytes[k]);
      count += 8;
    } else {
      for (int k = 0; k < 8; ++k) Put(static_cast<Unit>(bytes[k]));
    }
  }
  // Four ASCII units as four bytes (UTF-16 to UTF-8).
  void PutAscii4(const char16_t* units) {
    if (count + 4 <= capacity) {
      for (int k = 0; k < 4; ++k) out[count + k] = static_cast<Unit>(units[k]);
      count += 4;
    } else {
      for (int k = 0; k < 4; ++k) Put(static_cast<Unit>(units[k]));
    }
  }
  void Put2(Unit a, Unit b) {
    if (count + 2 <= capacity) {
      out[count] = a;
      out[count + 1] = b;
      count += 2;
    } else {
      Put(a), Put(b);
    }
  }
  void Put3(Unit a, Unit b, Unit c) {
    if (count + 3 <= capacity) {
      out[count] = a;
      out[count + 1] = b;
      out[count + 2] = c;
      count += 3;
    } else {
      Put(a), Put(b), Put(c);
    }
  }
  void Put4(Unit a, Unit b, Unit c, Unit d) {
    if (count + 4 <= capacity) {
      out[count] = a;
      out[count + 1] = b;
      out[count + 2] = c;
      out[count + 3] = d;
      count += 4;
    } else {
      Put(a), Put(b), Put(c), Put(d);
    }
  }
};

// A size query's writer: counts, stores nothing.
template <class Unit>
struct Counting {
  size_t count = 0;
  void Put(Unit) { ++count; }
  void PutAscii(const uint8_t*) { count += 8; }
  void PutAscii4(const char16_t*) { count += 4; }
  void Put2(Unit, Unit) { count += 2; }
  void Put3(Unit, Unit, Unit) { count += 3; }
  void Put4(Unit, Unit, Unit, Unit) { count += 4; }
};

template <class Sink>
void PutUtf8(Sink& sink, uint32_t cp) {
  if (cp < 0x80) {
    sink.Put(static_cast<char>(cp));
  } else if (cp < 0x800) {
    sink.Put(static_cast<char>(0xC0 | (cp >> 6)));
    sink.Put(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    sink.Put(static_cast<char>(0xE0 | (cp >> 12)));
    sink.Put(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    sink.Put(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    sink.Put(static_cast<char>(0xF0 | (cp >> 18)));
    sink.Put(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    sink.Put(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    sink.Put(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

// One ill-formed or truncated sequence at `i` (or one well-formed one the
// fast cases did not take): a well-formed sequence gives its units, an
// ill-formed one a single replacement for its maximal subpart (its lead
// byte and the continuation bytes that fitted). Answers the next index.
template <class Sink>
size_t DecodeOne(const uint8_t* s, size_t n, size_t i, Sink& sink, bool* valid) {
  const uint8_t b = s[i];
  int len = 0;
  uint32_t cp = 0;
  uint32_t min = 0;
  if (b >= 0xC2 && b <= 0xDF) {
    len = 2, cp = b & 0x1F, min = 0x80;
  } else if (b >= 0xE0 && b <= 0xEF) {
    len = 3, cp = b & 0x0F, min = 0x800;
  } else if (b >= 0xF0 && b <= 0xF4) {
    len = 4, cp = b & 0x07, min = 0x10000;
  }
  size_t j = i + 1;
  bool ok = len > 0;
  for (int k = 1; ok && k < len; ++k, ++j) {
    if (j >= n || (s[j] & 0xC0) != 0x80) {
      ok = false;
      break;
    }
    cp = (cp << 6) | (s[j] & 0x3F);
    // Reject overlong forms, surrogates and values above U+10FFFF early.
    if (k == 1) {
      const uint8_t c = s[j];
      if ((b == 0xE0 && c < 0xA0) || (b == 0xED && c > 0x9F) || (b == 0xF0 && c < 0x90) || (b == 0xF4 && c > 0x8F)) {
        ok = false;
        break;
      }
    }
  }
  if (!ok || cp < min) {
    if (valid) *valid = false;
    sink.Put(kReplacement);
    return (j > i + 1 && len > 0) ? j : i + 1;
  }
  if (cp >= 0x10000) {
    cp -= 0x10000;
    sink.Put(static_cast<char16_t>(0xD800 + (cp >> 10)));
    sink.Put(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
  } else {
    sink.Put(static_cast<char16_t>(cp));
  }
  return j;
}

inline bool Continuation(uint8_t c) { return (c & 0xC0) == 0x80; }

// The common forms in straight-line code: runs of ASCII eight bytes at a
// time, then the well-formed two-, three- and four-byte sequences; the
// rest (ill-formed or cut short) goes to DecodeOne.
template <class Sink>
void DecodeUtf8(std::string_view bytes, Sink& sink, bool* valid) {
  if (valid) *valid = true;
  const auto* s = reinterpret_cast<const uint8_t*>(bytes.data());
  const size_t n = bytes.size();
  size_t i = 0;
  while (i < n) {
    if (i + 8 <= n) {
      uint64_t word;
      std::memcpy(&word, s + i, 8);
      if ((word & 0x8080808080808080ull) == 0) {
        sink.PutAscii(s + i);
        i += 8;
        continue;
      }
    }
    const uint8_t b = s[i];
    if (b < 0x80) {
      sink.Put(static_cast<char16_t>(b));
      ++i;
    } else if (b >= 0xC2 && b <= 0xDF && i + 1 < n && Continuation(s[i + 1])) {
      sink.Put(static_cast<char16_t>(((b & 0x1F) << 6) | (s[i + 1] & 0x3F)));
      i += 2;
    } else if (b >= 0xE0 && b <= 0xEF && i + 2 < n && Continuation(s[i + 2]) &&
               s[i + 1] >= (b == 0xE0 ? 0xA0 : 0x80) && s[i + 1] <= (b == 0xED ? 0x9F : 0xBF)) {
      sink.Put(static_cast<char16_t>(((b & 0x0F) << 12) | ((s[i + 1] & 0x3F) << 6) | (s[i + 2] & 0x3F)));
      i += 3;
    } else if (b >= 0xF0 && b <= 0xF4 && i + 3 < n && Continuation(s[i + 2]) && Continuation(s[i + 3]) &&
               s[i + 1] >= (b == 0xF0 ? 0x90 : 0x80) && s[i + 1] <= (b == 0xF4 ? 0x8F : 0xBF)) {
      const uint32_t cp = (((b & 0x07u) << 18) | ((s[i + 1] & 0x3Fu) << 12) | ((s[i + 2] & 0x3Fu) << 6) |
                           (s[i + 3] & 0x3Fu)) - 0x10000;
      sink.Put(static_cast<char16_t>(0xD800 + (cp >> 10)));
      sink.Put(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
      i += 4;
    } else {
      i = DecodeOne(s, n, i, sink, valid);
    }
  }
}

template <class Sink>
void EncodeUtf8(std::u16string_view text, Sink& sink, bool* valid) {
  if (valid) *valid = true;
  const char16_t* t = text.data();
  const size_t n = text.size();
  size_t i = 0;
  while (i < n) {
    // Four ASCII units at a time.
    if (i + 4 <= n) {
      uint64_t word;
      std::memcpy(&word, t + i, 8);
      if ((word & 0xFF80FF80FF80FF80ull) == 0) {
        sink.PutAscii4(t + i);
        i += 4;
        continue;
      }
    }
    const uint32_t u = t[i];
    if (u < 0x80) {
      sink.Put(static_cast<char>(u));
    } else if (u < 0x800) {
      sink.Put2(static_cast<char>(0xC0 | (u >> 6)), static_cast<char>(0x80 | (u & 0x3F)));
    } else if (u < 0xD800 || u > 0xDFFF) {
      sink.Put3(static_cast<char>(0xE0 | (u >> 12)), static_cast<char>(0x80 | ((u >> 6) & 0x3F)),
                static_cast<char>(0x80 | (u & 0x3F)));
    } else if (u <= 0xDBFF && i + 1 < n && t[i + 1] >= 0xDC00 && t[i + 1] <= 0xDFFF) {
      const uint32_t cp = 0x10000 + ((u - 0xD800) << 10) + (t[i + 1] - 0xDC00u);
      sink.Put4(static_cast<char>(0xF0 | (cp >> 18)), static_cast<char>(0x80 | ((cp >> 12) & 0x3F)),
                static_cast<char>(0x80 | ((cp >> 6) & 0x3F)), static_cast<char>(0x80 | (cp & 0x3F)));
      ++i;
    } else {
      if (valid) *valid = false;
      PutUtf8(sink, kReplacement);
    }
    ++i;
  }
}
}  // namespace

size_t Utf8ToUtf16(std::string_view bytes, char16_t* out, size_t capacity, bool* valid) {
  if (!out || capacity == 0) {
    Counting<char16_t> sink;
    DecodeUtf8(bytes, sink, valid);
    return sink.count;
  }
  Bounded<char16_t> sink{out, capacity};
  DecodeUtf8(bytes, sink, valid);
  return sink.count;
}

namespace {

// The UTF-8 size of UTF-16 text in one branch-free pass: a unit takes one
// byte, two from U+0080, three from U+0800 (a lone surrogate's replacement
// too), and a surrogate pair four instead of its units' six.
size_t CountUtf8(std::u16string_view text, bool* valid) {
  const char16_t* t = text.data();
  const size_t n = text.size();
  size_t bytes = 0, surrogates = 0, pairs = 0;
  size_t i = 0;
#if defined(__SSE2__)
  // Eight units at a time: lanes count down by one for each unit below
  // U+0080 and below U+0800 (so bytes = 3 a unit less those), up for
  // surrogates and pairs; the lanes are summed before they can overflow.
  const __m128i m80 = _mm_set1_epi16(static_cast<short>(0xFF80)), m800 = _mm_set1_epi16(static_cast<short>(0xF800));
  const __m128i mPair = _mm_set1_epi16(static_cast<short>(0xFC00));
  const __m128i high = _mm_set1_epi16(static_cast<short>(0xD800)), low = _mm_set1_epi16(static_cast<short>(0xDC00));
  auto sum = [](__m128i lanes) {
    alignas(16) int16_t v[8];
    _mm_store_si128(reinterpret_cast<__m128i*>(v), lanes);
    int total = 0;
    for (int16_t x : v) total += x;
    return total;
  };
  while (i + 9 <= n) {
    __m128i small = _mm_setzero_si128(), sur = _mm_setzero_si128(), pair = _mm_setzero_si128();
    size_t start = i;
    for (int round = 0; round < 8192 && i + 9 <= n; ++round, i += 8) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(t + i));
      const __m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i*>(t + i + 1));
      small = _mm_add_epi16(small, _mm_cmpeq_epi16(_mm_and_si128(v, m80), _mm_setzero_si128()));
      const __m128i top = _mm_and_si128(v, m800);
      small = _mm_add_epi16(small, _mm_cmpeq_epi16(top, _mm_setzero_si128()));
      sur = _mm_sub_epi16(sur, _mm_cmpeq_epi16(top, high));
      pair = _mm_sub_epi16(pair, _mm_and_si128(_mm_cmpeq_epi16(_mm_and_si128(v, mPair), high),
                                               _mm_cmpeq_epi16(_mm_and_si128(next, mPair), low)));
    }
    bytes = static_cast<size_t>(static_cast<long long>(bytes + 3 * (i - start)) + sum(small));
    surrogates += static_cast<size_t>(sum(sur));
    pairs += static_cast<size_t>(sum(pair));
  }
#endif
  for (size_t k = i; k < n; ++k) {
    const uint32_t u = t[k];
    bytes += 1 + (u >= 0x80) + (u >= 0x800);
    surrogates += (u & 0xF800) == 0xD800;
  }
  // A high surrogate followed by a low one is a pair; pairs never overlap.
  for (size_t k = i; k + 1 < n; ++k) pairs += ((t[k] & 0xFC00) == 0xD800) & ((t[k + 1] & 0xFC00) == 0xDC00);
  if (valid) *valid = surrogates == 2 * pairs;
  return bytes - 2 * pairs;
}

// Encodes units [i, end) (a pair's low unit may lie at `end`) where the
// caller has room for three bytes a unit; answers where it stopped.
size_t EncodeUnchecked(const char16_t* t, size_t i, size_t end, size_t n, char*& p, bool* valid) {
  while (i < end) {
    if (i + 4 <= end) {
      uint64_t word;
      std::memcpy(&word, t + i, 8);
      if ((word & 0xFF80FF80FF80FF80ull) == 0) {
        p[0] = static_cast<char>(t[i]);
        p[1] = static_cast<char>(t[i + 1]);
        p[2] = static_cast<char>(t[i + 2]);
        p[3] = static_cast<char>(t[i + 3]);
        p += 4;
        i += 4;
        continue;
      }
    }
    const uint32_t u = t[i];
    if (u < 0x80) {
      *p++ = static_cast<char>(u);
    } else if (u < 0x800) {
      *p++ = static_cast<char>(0xC0 | (u >> 6));
      *p++ = static_cast<char>(0x80 | (u & 0x3F));
    } else if (u < 0xD800 || u > 0xDFFF) {
      *p++ = static_cast<char>(0xE0 | (u >> 12));
      *p++ = static_cast<char>(0x80 | ((u >> 6) & 0x3F));
      *p++ = static_cast<char>(0x80 | (u & 0x3F));
    } else if (u <= 0xDBFF && i + 1 < n && t[i + 1] >= 0xDC00 && t[i + 1] <= 0xDFFF) {
      const uint32_t cp = 0x10000 + ((u - 0xD800) << 10) + (t[i + 1] - 0xDC00u);
      *p++ = static_cast<char>(0xF0 | (cp >> 18));
      *p++ = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
      *p++ = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      *p++ = static_cast<char>(0x80 | (cp & 0x3F));
      ++i;
    } else {
      if (valid) *valid = false;
      *p++ = static_cast<char>(0xEF);  // U+FFFD
      *p++ = static_cast<char>(0xBF);
      *p++ = static_cast<char>(0xBD);
    }
    ++i;
  }
  return i;
}

}  // namespace

size_t Utf16ToUtf8(std::u16string_view text, char* out, size_t capacity, bool* valid) {
  if (!out || capacity == 0) return CountUtf8(text, valid);
  if (valid) *valid = true;
  const size_t n = text.size();
  size_t i = 0;
  char* p = out;
  // While the room left holds three bytes for each of a good many units,
  // those units are written without a check each; the last bytes of the
  // buffer, and whatever does not fit, go through the bounded writer.
  for (;;) {
    const size_t safe = (capacity - static_cast<size_t>(p - out)) / 3;
    if (safe < 16 || i >= n) break;
    const size_t end = std::min(n, i + safe - 1);  // room for a pair's low unit at `end`
    i = EncodeUnchecked(text.data(), i, end, n, p, valid);
  }
  Bounded<char> sink{out, capacity, static_cast<size_t>(p - out)};
  bool restValid = true;
  EncodeUtf8(text.substr(i), sink, &restValid);
  if (valid && !restValid) *valid = false;
  return sink.count;
}

// A byte never gives more than one unit, a unit never more than three
// bytes: one pass into storage of that size, then cut to what was written.
std::u16string Utf8ToUtf16(std::string_view bytes, bool* valid) {
  std::u16string out(bytes.size(), u'\0');
  out.resize(Utf8ToUtf16(bytes, out.data(), out.size(), valid));
  return out;
}

std::string Utf16ToUtf8(std::u16string_view text, bool* valid) {
  std::string out(text.size() * 3, '\0');
  out.resize(Utf16ToUtf8(text, out.data(), out.size(), valid));
  return out;
}

char16_t FoldCase(char16_t c) {
  if (c < 0x80) return (c >= u'a' && c <= u'z') ? static_cast<char16_t>(c - 0x20) : c;
  if (c < 0x100) {
    if ((c >= 0xE0 && c <= 0xFE && c != 0xF7)) return static_cast<char16_t>(c - 0x20);
    if (c == 0xFF) return 0x178;
    if (c == 0xB5) return 0x39C;
    return c;
  }
  // Latin Extended-A: pairs upper/lower, with two offset runs.
  if (c >= 0x100 && c <= 0x137) return static_cast<char16_t>(c & ~1u);
  if (c >= 0x139 && c <= 0x148) return (c & 1) ? c : static_cast<char16_t>(c - 1);
  if (c >= 0x14A && c <= 0x177) return static_cast<char16_t>(c & ~1u);
  if (c >= 0x179 && c <= 0x17E) return (c & 1) ? c : static_cast<char16_t>(c - 1);
  // Greek.
  if (c >= 0x3B1 && c <= 0x3C9 && c != 0x3C2) return static_cast<char16_t>(c - 0x20);
  if (c == 0x3C2) return 0x3A3;
  if (c == 0x3AC) return 0x386;
  if (c >= 0x3AD && c <= 0x3AF) return static_cast<char16_t>(c - 0x25);
  if (c == 0x3CC) return 0x38C;
  if (c == 0x3CD || c == 0x3CE) return static_cast<char16_t>(c - 0x3F);
  // Cyrillic.
  if (c >= 0x430 && c <= 0x44F) return static_cast<char16_t>(c - 0x20);
  if (c >= 0x450 && c <= 0x45F) return static_cast<char16_t>(c - 0x50);
  // Fullwidth Latin.
  if (c >= 0xFF41 && c <= 0xFF5A) return static_cast<char16_t>(c - 0x20);
  return c;
}

std::u16string FoldCase(std::u16string_view text) {
  std::u16string out(text);
  for (auto& c : out) c = FoldCase(c);
  return out;
}

bool EqualsNoCase(std::u16string_view a, std::u16string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (FoldCase(a[i]) != FoldCase(b[i])) return false;
  return true;
}

int CompareNoCase(std::u16string_view a, std::u16string_view b) {
  size_t n = a.size() < b.size() ? a.size() : b.size();
  for (size_t i = 0; i < n; ++i) {
    char16_t x = FoldCase(a[i]), y = FoldCase(b[i]);
    if (x != y) return x < y ? -1 : 1;
  }
  if (a.size() == b.size()) return 0;
  return a.size() < b.size() ? -1 : 1;
}

}  // namespace platform::text
