// MultiByteToWideChar / WideCharToMultiByte for UTF-8, the ANSI code page
// (1252), the Macintosh code page (10000) and ISO 8859-1 (28591). Unmappable
// units become the default character ("?" unless the caller gives one);
// there is no best-fit mapping.
#include <cstdint>
#include <cstring>
#include <string>

#include "platform/win32/codepages.h"
#include "platform/win32/errors.h"
#include "platform/win32/src/CodeTables.h"
#include "platform/win32/unicode.h"

namespace platform {

namespace {

constexpr char16_t kUpper1252[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,  // 80
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,  // 88
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 90
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,  // 98
};

struct Table1252 {
  char16_t units[256];
  Table1252() {
    for (int i = 0; i < 256; ++i) units[i] = static_cast<char16_t>(i);
    for (int i = 0; i < 32; ++i) units[0x80 + i] = kUpper1252[i];
  }
};

struct Latin1 {
  char16_t units[256];
  Latin1() {
    for (int i = 0; i < 256; ++i) units[i] = static_cast<char16_t>(i);
  }
};

const char16_t* Latin1Table() {
  static const Latin1 table;
  return table.units;
}

enum class Kind { Invalid, Utf8, SingleByte };

Kind Resolve(UINT codePage, const char16_t** table) {
  switch (codePage) {
    case CP_ACP:
    case CP_THREAD_ACP:
    case 1252: *table = Windows1252Table(); return Kind::SingleByte;
    case CP_MACCP:
    case 10000: *table = MacRomanTable(); return Kind::SingleByte;
    case 28591: *table = Latin1Table(); return Kind::SingleByte;
    case CP_UTF8: return Kind::Utf8;
    default: return Kind::Invalid;
  }
}

// Byte for a unit in a single-byte table, or -1.
int Reverse(const char16_t* table, char16_t unit) {
  if (unit < 0x80 && table[unit] == unit) return unit;
  for (int i = 0x80; i < 256; ++i)
    if (table[i] == unit) return i;
  for (int i = 0; i < 0x80; ++i)
    if (table[i] == unit) return i;
  return -1;
}

int Fail(DWORD error) {
  SetLastError(error);
  return 0;
}

}  // namespace

const char16_t* Windows1252Table() {
  static const Table1252 table;
  return table.units;
}

}  // namespace platform

UINT GetACP() { return 1252; }

// Both conversions write straight into the caller's buffer and never past
// its size; a size query (size 0) walks the text without storing anything.
// A buffer found too small fails with ERROR_INSUFFICIENT_BUFFER after the
// part that fitted, as Windows leaves it.
int MultiByteToWideChar(UINT codePage, DWORD flags, LPCSTR source, int sourceBytes, LPWSTR out, int outUnits) {
  using namespace platform;
  if (!source || sourceBytes == 0 || sourceBytes < -1 || outUnits < 0 || (outUnits > 0 && !out))
    return Fail(ERROR_INVALID_PARAMETER);
  const char16_t* table = nullptr;
  Kind kind = Resolve(codePage, &table);
  if (kind == Kind::Invalid) return Fail(ERROR_INVALID_PARAMETER);
  if (kind == Kind::Utf8 && (flags & ~static_cast<DWORD>(MB_ERR_INVALID_CHARS))) return Fail(ERROR_INVALID_FLAGS);
  const size_t length = sourceBytes == -1 ? std::strlen(source) + 1 : static_cast<size_t>(sourceBytes);
  const size_t capacity = static_cast<size_t>(outUnits);
  size_t needed = length;
  if (kind == Kind::Utf8) {
    bool valid = true;
    needed = text::Utf8ToUtf16(std::string_view(source, length), capacity ? out : nullptr, capacity, &valid);
    if (!valid && (flags & MB_ERR_INVALID_CHARS)) return Fail(ERROR_NO_UNICODE_TRANSLATION);
  } else if (capacity) {
    const size_t fits = length < capacity ? length : capacity;
    for (size_t i = 0; i < fits; ++i) out[i] = table[static_cast<unsigned char>(source[i])];
  }
  if (capacity && needed > capacity) return Fail(ERROR_INSUFFICIENT_BUFFER);
  SetLastError(ERROR_SUCCESS);
  return static_cast<int>(needed);
}

int WideCharToMultiByte(UINT codePage, DWORD flags, LPCWSTR source, int sourceUnits, LPSTR out, int outBytes,
                        LPCSTR defaultChar, LPBOOL usedDefault) {
  using namespace platform;
  if (!source || sourceUnits == 0 || sourceUnits < -1 || outBytes < 0 || (outBytes > 0 && !out))
    return Fail(ERROR_INVALID_PARAMETER);
  const char16_t* table = nullptr;
  Kind kind = Resolve(codePage, &table);
  if (kind == Kind::Invalid) return Fail(ERROR_INVALID_PARAMETER);
  size_t length = 0;
  if (sourceUnits == -1) {
    while (source[length]) ++length;
    ++length;
  } else {
    length = static_cast<size_t>(sourceUnits);
  }
  std::u16string_view wide(source, length);
  const size_t capacity = static_cast<size_t>(outBytes);
  size_t needed = 0;
  if (kind == Kind::Utf8) {
    if (defaultChar || usedDefault) return Fail(ERROR_INVALID_PARAMETER);
    if (flags & ~static_cast<DWORD>(WC_ERR_INVALID_CHARS)) return Fail(ERROR_INVALID_FLAGS);
    bool valid = true;
    needed = text::Utf16ToUtf8(wide, capacity ? out : nullptr, capacity, &valid);
    if (!valid && (flags & WC_ERR_INVALID_CHARS)) return Fail(ERROR_NO_UNICODE_TRANSLATION);
  } else {
    char fallback = defaultChar ? defaultChar[0] : '?';
    bool used = false;
    for (size_t i = 0; i < length; ++i) {
      char16_t u = wide[i];
      int b = Reverse(table, u);
      if (b < 0) {
        used = true;
        b = static_cast<unsigned char>(fallback);
        // A surrogate pair is one character: one default character for both.
        if (u >= 0xD800 && u <= 0xDBFF && i + 1 < length && wide[i + 1] >= 0xDC00 && wide[i + 1] <= 0xDFFF) ++i;
      }
      if (needed < capacity) out[needed] = static_cast<char>(b);
      ++needed;
    }
    if (usedDefault) *usedDefault = used ? TRUE : FALSE;
  }
  // Three bytes a unit can outgrow what an int answers.
  if (needed > static_cast<size_t>(INT32_MAX)) return Fail(ERROR_INSUFFICIENT_BUFFER);
  if (capacity && needed > capacity) return Fail(ERROR_INSUFFICIENT_BUFFER);
  SetLastError(ERROR_SUCCESS);
  return static_cast<int>(needed);
}
