#include "platform/win32/unicode.h"

#include <cstdint>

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

template <class Sink>
void DecodeUtf8(std::string_view bytes, Sink& sink, bool* valid) {
  if (valid) *valid = true;
  size_t i = 0;
  const size_t n = bytes.size();
  while (i < n) {
    uint8_t b = static_cast<uint8_t>(bytes[i]);
    if (b < 0x80) {
      sink.Put(static_cast<char16_t>(b));
      ++i;
      continue;
    }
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
    // Consume the longest well-formed prefix; a broken sequence counts as one
    // replacement for its lead byte and the continuation bytes that fitted.
    size_t j = i + 1;
    bool ok = len > 0;
    for (int k = 1; ok && k < len; ++k, ++j) {
      if (j >= n || (static_cast<uint8_t>(bytes[j]) & 0xC0) != 0x80) {
        ok = false;
        break;
      }
      cp = (cp << 6) | (static_cast<uint8_t>(bytes[j]) & 0x3F);
      // Reject overlong forms, surrogates and values above U+10FFFF early.
      if (k == 1) {
        uint8_t c = static_cast<uint8_t>(bytes[j]);
        if ((b == 0xE0 && c < 0xA0) || (b == 0xED && c > 0x9F) || (b == 0xF0 && c < 0x90) ||
            (b == 0xF4 && c > 0x8F)) {
          ok = false;
          break;
        }
      }
    }
    if (!ok || cp < min) {
      if (valid) *valid = false;
      sink.Put(kReplacement);
      i = (j > i + 1 && len > 0) ? j : i + 1;
      continue;
    }
    if (cp >= 0x10000) {
      cp -= 0x10000;
      sink.Put(static_cast<char16_t>(0xD800 + (cp >> 10)));
      sink.Put(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
    } else {
      sink.Put(static_cast<char16_t>(cp));
    }
    i = j;
  }
}

template <class Sink>
void EncodeUtf8(std::u16string_view text, Sink& sink, bool* valid) {
  if (valid) *valid = true;
  for (size_t i = 0; i < text.size(); ++i) {
    uint32_t u = text[i];
    if (u >= 0xD800 && u <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
      uint32_t cp = 0x10000 + ((u - 0xD800) << 10) + (text[i + 1] - 0xDC00);
      PutUtf8(sink, cp);
      ++i;
    } else if (u >= 0xD800 && u <= 0xDFFF) {
      if (valid) *valid = false;
      PutUtf8(sink, kReplacement);
    } else {
      PutUtf8(sink, u);
    }
  }
}
}  // namespace

size_t Utf8ToUtf16(std::string_view bytes, char16_t* out, size_t capacity, bool* valid) {
  Bounded<char16_t> sink{out, out ? capacity : 0};
  DecodeUtf8(bytes, sink, valid);
  return sink.count;
}

size_t Utf16ToUtf8(std::u16string_view text, char* out, size_t capacity, bool* valid) {
  Bounded<char> sink{out, out ? capacity : 0};
  EncodeUtf8(text, sink, valid);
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
