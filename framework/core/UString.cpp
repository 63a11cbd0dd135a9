#include "framework/core/UString.h"

#include <climits>
#include <cstring>
#include <sstream>
#include <stdexcept>

#include "framework/core/UStringOutStream.h"
#include "platform/win32/codepages.h"

namespace {

// Trailing bytes announced by a lead byte; 0x80 to 0xBF count as single
// bytes (and are then rejected as illegal).
int TrailingBytes(unsigned char lead) {
  if (lead < 0xC0) return 0;
  if (lead < 0xE0) return 1;
  if (lead < 0xF0) return 2;
  if (lead < 0xF8) return 3;
  if (lead < 0xFC) return 4;
  return 5;
}

bool IsContinuation(unsigned char byte) { return byte >= 0x80 && byte <= 0xBF; }

// The range allowed for the second byte of a sequence, by its lead. After
// 0xED the range stops at 0x9F: above it the sequence would encode a
// surrogate, which is no character. Accepting those would let two byte
// texts (ED A0 80 ED B0 80 and F0 90 80 80) decode to the same text and
// hand lone surrogates to everything downstream.
bool SecondByteFits(unsigned char lead, unsigned char second) {
  switch (lead) {
    case 0xE0: return second >= 0xA0 && second <= 0xBF;
    case 0xED: return second >= 0x80 && second <= 0x9F;
    case 0xF0: return second >= 0x90 && second <= 0xBF;
    case 0xF4: return second >= 0x80 && second <= 0x8F;
    default: return IsContinuation(second);
  }
}

// Writers into outputs sized beforehand for the worst case: a UTF-8 byte
// never gives more than one unit, a unit never more than three bytes.
char16_t* PutUtf16(char32_t codePoint, char16_t* out) {
  if (codePoint <= 0xFFFF) {
    *out++ = static_cast<char16_t>(codePoint);
  } else {
    *out++ = static_cast<char16_t>(0xD800 + ((codePoint - 0x10000) >> 10));
    *out++ = static_cast<char16_t>(0xDC00 + (codePoint & 0x3FF));
  }
  return out;
}

char* PutUtf8(char32_t codePoint, char* out) {
  if (codePoint < 0x80) {
    *out++ = static_cast<char>(codePoint);
  } else if (codePoint < 0x800) {
    *out++ = static_cast<char>(0xC0 | (codePoint >> 6));
    *out++ = static_cast<char>(0x80 | (codePoint & 0x3F));
  } else if (codePoint < 0x10000) {
    *out++ = static_cast<char>(0xE0 | (codePoint >> 12));
    *out++ = static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
    *out++ = static_cast<char>(0x80 | (codePoint & 0x3F));
  } else {
    *out++ = static_cast<char>(0xF0 | (codePoint >> 18));
    *out++ = static_cast<char>(0x80 | ((codePoint >> 12) & 0x3F));
    *out++ = static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
    *out++ = static_cast<char>(0x80 | (codePoint & 0x3F));
  }
  return out;
}

char32_t Assemble(const unsigned char* sequence, int length) {
  static constexpr unsigned char kLeadMask[] = {0x7F, 0x1F, 0x0F, 0x07};
  char32_t codePoint = sequence[0] & kLeadMask[length - 1];
  for (int i = 1; i < length; ++i) codePoint = (codePoint << 6) | (sequence[i] & 0x3F);
  return codePoint;
}

// Decodes UTF-8. Strict: stops before the first illegal or truncated
// sequence and answers the bytes consumed. Replacing: such a sequence (its
// longest well-formed beginning, or one byte) becomes U+FFFD.
size_t DecodeUtf8(const char* text, size_t count, bool replacing, std::u16string& out) {
  out.resize(count);
  char16_t* const begin = out.data();
  char16_t* put = begin;
  const auto* bytes = reinterpret_cast<const unsigned char*>(text);
  size_t i = 0;
  while (i < count) {
    unsigned char lead = bytes[i];
    if (lead < 0x80) {
      *put++ = lead;
      ++i;
      continue;
    }
    size_t length = static_cast<size_t>(TrailingBytes(lead)) + 1;
    if (length <= count - i && Orvanta::IsLegalUtf8(bytes + i, static_cast<int>(length))) {
      put = PutUtf16(Assemble(bytes + i, static_cast<int>(length)), put);
      i += length;
      continue;
    }
    if (!replacing) break;
    // The maximal part of a well-formed sequence that is there counts as
    // one bad character; a byte that cannot begin one counts alone.
    size_t bad = 1;
    if (lead >= 0xC2 && lead <= 0xF4) {
      if (i + 1 < count && SecondByteFits(lead, bytes[i + 1])) {
        bad = 2;
        while (bad < length && i + bad < count && IsContinuation(bytes[i + bad])) ++bad;
      }
    }
    *put++ = Orvanta::kReplacementCharacter;
    i += bad;
  }
  out.resize(static_cast<size_t>(put - begin));
  return replacing ? out.size() : i;
}

// Walks UTF-16, pairing surrogates. Strict: stops before an unpaired
// surrogate and answers the units consumed. Replacing: an unpaired surrogate
// is U+FFFD. `emit` takes each code point.
template <class Emit>
size_t WalkUtf16(const char16_t* units, size_t count, bool replacing, Emit emit) {
  size_t i = 0;
  while (i < count) {
    char32_t unit = units[i];
    if (unit >= 0xD800 && unit <= 0xDFFF) {
      bool paired = unit <= 0xDBFF && i + 1 < count && units[i + 1] >= 0xDC00 && units[i + 1] <= 0xDFFF;
      if (paired) {
        emit(0x10000 + ((unit - 0xD800) << 10) + (units[i + 1] - 0xDC00));
        i += 2;
        continue;
      }
      if (!replacing) break;
      emit(Orvanta::kReplacementCharacter);
      ++i;
      continue;
    }
    emit(unit);
    ++i;
  }
  return i;
}

size_t EncodeUtf8(const char16_t* units, size_t count, bool replacing, std::string& out) {
  out.resize(count * 3);
  char* const begin = out.data();
  char* put = begin;
  size_t consumed = WalkUtf16(units, count, replacing, [&put](char32_t c) { put = PutUtf8(c, put); });
  out.resize(static_cast<size_t>(put - begin));
  return consumed;
}

size_t EncodeUtf32(const char16_t* units, size_t count, bool replacing, std::u32string& out) {
  out.resize(count);
  char32_t* const begin = out.data();
  char32_t* put = begin;
  size_t consumed = WalkUtf16(units, count, replacing, [&put](char32_t c) { *put++ = c; });
  out.resize(static_cast<size_t>(put - begin));
  return consumed;
}

int CheckedInt(size_t count) {
  if (count > static_cast<size_t>(INT_MAX)) throw std::length_error("text too long for a code page conversion");
  return static_cast<int>(count);
}

}  // namespace

UString::UString(const UString& source, size_t start, size_t count) : fUnits(source.fUnits, start, count) {}

UString::UString(const char* bytes, int encoding) {
  if (bytes) Orvanta::BytesToUString(bytes, std::strlen(bytes), encoding, *this);
}

UString::UString(const char16_t* units) {
  if (units) fUnits = units;
}

UString::UString(const char16_t* units, size_t count) {
  if (units) fUnits.assign(units, count);
}

void UString::Append(const char* bytes, size_t count, int encoding) {
  if (!bytes || count == 0) return;
  UString converted;
  Orvanta::BytesToUString(bytes, count, encoding, converted);
  fUnits += converted.fUnits;
}

int UString::Find(const UString& text, size_t start) const {
  size_t at = fUnits.find(text.fUnits, start);
  return at == std::u16string::npos ? -1 : static_cast<int>(at);
}

std::string UString::ToBytes(int encoding, char substitute) const {
  std::string bytes;
  Orvanta::UStringToBytes(*this, encoding, substitute, bytes);
  return bytes;
}

std::string UString::ToUTF8() const { return ToBytes(kUTF8, 0); }

std::u32string UString::ToUTF32() const {
  std::u32string codePoints;
  Orvanta::Utf16ToUtf32Replacing(fUnits.data(), fUnits.size(), codePoints);
  return codePoints;
}

std::wstring UString::ToStdWString() const { return std::wstring(fUnits.begin(), fUnits.end()); }

UString operator+(UString left, const UString& right) {
  left += right;
  return left;
}

namespace Orvanta {

void BytesToUString(const char* bytes, size_t count, int encoding, UString& out) {
  std::u16string& units = out.Units();
  if (!bytes) count = 0;
  switch (encoding) {
    case UString::kUTF8:
      DecodeUtf8(bytes, count, true, units);
      break;
    case UString::kMacCodePage:
      MacBytesToWide(bytes, count, units);
      break;
    default:
      units.resize(count);
      for (size_t i = 0; i < count; ++i) units[i] = static_cast<unsigned char>(bytes[i]);
      break;
  }
}

UString BytesToUString(const char* bytes, size_t count, int encoding) {
  UString text;
  BytesToUString(bytes, count, encoding, text);
  return text;
}

void UStringToBytes(const UString& text, int encoding, char substitute, std::string& out) {
  const std::u16string& units = text.Units();
  switch (encoding) {
    case UString::kUTF8:
      WideToUtf8Replacing(units.data(), units.size(), out);
      break;
    case UString::kMacCodePage:
      WideToMacBytes(units.data(), units.size(), out);
      break;
    default:
      out.clear();
      out.reserve(units.size());
      for (char16_t unit : units) out.push_back(unit < 128 ? static_cast<char>(unit) : substitute);
      break;
  }
}

std::string UStringToBytes(const UString& text, int encoding, char substitute) {
  std::string bytes;
  UStringToBytes(text, encoding, substitute, bytes);
  return bytes;
}

bool IsLegalUtf8(const unsigned char* lead, int length) {
  if (!lead || length < 1 || length > 4) return false;
  unsigned char first = lead[0];
  if (length == 1) return first <= 0x7F;
  bool leadFits = (length == 2 && first >= 0xC2 && first <= 0xDF) ||
                  (length == 3 && first >= 0xE0 && first <= 0xEF) ||
                  (length == 4 && first >= 0xF0 && first <= 0xF4);
  if (!leadFits || !SecondByteFits(first, lead[1])) return false;
  for (int i = 2; i < length; ++i)
    if (!IsContinuation(lead[i])) return false;
  return true;
}

size_t Utf8ToWide(const char* bytes, size_t count, std::u16string& out) {
  return DecodeUtf8(bytes, bytes ? count : 0, false, out);
}

size_t Utf8ToWide(const char* bytes, size_t count, UString& out) { return Utf8ToWide(bytes, count, out.Units()); }

size_t Utf8ToWideReplacing(const char* bytes, size_t count, std::u16string& out) {
  return DecodeUtf8(bytes, bytes ? count : 0, true, out);
}

size_t WideToUtf8(const char16_t* units, size_t count, std::string& out) {
  return EncodeUtf8(units, units ? count : 0, false, out);
}

size_t WideToUtf8Replacing(const char16_t* units, size_t count, std::string& out) {
  EncodeUtf8(units, units ? count : 0, true, out);
  return out.size();
}

size_t Utf16ToUtf32(const char16_t* units, size_t count, std::u32string& out) {
  return EncodeUtf32(units, units ? count : 0, false, out);
}

size_t Utf16ToUtf32Replacing(const char16_t* units, size_t count, std::u32string& out) {
  EncodeUtf32(units, units ? count : 0, true, out);
  return out.size();
}

// Both Macintosh conversions ask for the output length first, size the
// output to it, convert, and keep only what the conversion produced.
size_t MacBytesToWide(const char* bytes, size_t count, std::u16string& out) {
  out.clear();
  if (!bytes || count == 0) return 0;
  int sourceBytes = CheckedInt(count);
  int needed = MultiByteToWideChar(CP_MACCP, 0, bytes, sourceBytes, nullptr, 0);
  if (needed <= 0) return 0;
  out.resize(static_cast<size_t>(needed));
  int produced = MultiByteToWideChar(CP_MACCP, 0, bytes, sourceBytes, out.data(), needed);
  out.resize(produced > 0 ? static_cast<size_t>(produced) : 0);
  return out.size();
}

size_t MacBytesToWide(const char* bytes, size_t count, UString& out) {
  return MacBytesToWide(bytes, count, out.Units());
}

size_t WideToMacBytes(const char16_t* units, size_t count, std::string& out) {
  out.clear();
  if (!units || count == 0) return 0;
  int sourceUnits = CheckedInt(count);
  int needed = WideCharToMultiByte(CP_MACCP, 0, units, sourceUnits, nullptr, 0, nullptr, nullptr);
  if (needed <= 0) return 0;
  out.resize(static_cast<size_t>(needed));
  int produced = WideCharToMultiByte(CP_MACCP, 0, units, sourceUnits, out.data(), needed, nullptr, nullptr);
  out.resize(produced > 0 ? static_cast<size_t>(produced) : 0);
  return out.size();
}

struct UStringOutStream::Impl {
  std::ostringstream stream;
};

UStringOutStream::UStringOutStream(UString& target) : fImpl(new Impl), fTarget(target) {}

UStringOutStream::~UStringOutStream() {
  const std::string bytes = fImpl->stream.str();
  delete fImpl;
  fTarget.Append(bytes.data(), bytes.size(), UString::kASCII);
}

std::ostream& UStringOutStream::Stream() { return fImpl->stream; }

}  // namespace Orvanta
