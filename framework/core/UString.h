// UString: the framework's one text type, UTF-16 code units with value
// semantics, always followed by a zero unit in storage.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

class UString {
 public:
  enum Encoding { kUTF8 = 0, kASCII = 1, kMacCodePage = 2 };
  using Unit = char16_t;
  static constexpr size_t npos = std::u16string::npos;

  UString() = default;
  UString(const UString&) = default;
  UString(UString&&) noexcept = default;
  UString& operator=(const UString&) = default;
  UString& operator=(UString&&) noexcept = default;
  // The units from `start`, at most `count`; throws std::out_of_range when
  // start exceeds the source's length.
  UString(const UString& source, size_t start, size_t count);
  // Bytes up to the first zero byte, converted with the encoding.
  UString(const char* bytes, int encoding);
  // Units as they stand (wide literals: u"...").
  UString(const char16_t* units);
  UString(const char16_t* units, size_t count);
  explicit UString(std::u16string units) : fUnits(std::move(units)) {}
  explicit UString(std::u16string_view units) : fUnits(units) {}

  void Append(const char* bytes, size_t count, int encoding);
  void Append(const UString& other) { fUnits += other.fUnits; }
  UString& operator+=(const UString& other) { fUnits += other.fUnits; return *this; }
  UString& operator+=(char16_t unit) { fUnits += unit; return *this; }

  bool operator==(const UString& other) const { return fUnits == other.fUnits; }
  bool operator!=(const UString& other) const { return fUnits != other.fUnits; }
  // Code units compared as unsigned 16-bit values, shorter first on a common prefix.
  bool operator<(const UString& other) const { return fUnits < other.fUnits; }
  bool operator>(const UString& other) const { return fUnits > other.fUnits; }
  bool operator<=(const UString& other) const { return fUnits <= other.fUnits; }
  bool operator>=(const UString& other) const { return fUnits >= other.fUnits; }

  // Options of Compare, a bit set; other bits are ignored.
  static constexpr unsigned kCompareIgnoreCase = 0x01;
  static constexpr unsigned kCompareIgnoreNonSpacing = 0x02;
  static constexpr unsigned kCompareIgnoreSymbols = 0x10;
  // Runs of decimal digits (of any script) compare by their value.
  static constexpr unsigned kCompareDigitsAsNumbers = 0x20;
  // -1, 0 or 1 in the collation of the user's default locale.
  int Compare(const UString& other, unsigned options) const;
  bool IsLessThan(const UString& other, unsigned options) const { return Compare(other, options) < 0; }
  bool EqualsIgnoringCase(const UString& other) const { return Compare(other, kCompareIgnoreCase) == 0; }

  // Index of the first occurrence at or after `start`, or -1.
  int Find(const UString& text, size_t start = 0) const;
  UString Substring(size_t start, size_t count) const { return UString(*this, start, count); }
  bool IsEmpty() const { return fUnits.empty(); }
  size_t Length() const { return fUnits.size(); }
  size_t length() const { return fUnits.size(); }
  size_t size() const { return fUnits.size(); }
  bool empty() const { return fUnits.empty(); }
  const char16_t* CStr() const { return fUnits.c_str(); }
  const char16_t* c_str() const { return fUnits.c_str(); }
  char16_t operator[](size_t i) const { return fUnits[i]; }
  char16_t& operator[](size_t i) { return fUnits[i]; }
  char16_t at(size_t i) const { return fUnits.at(i); }
  void clear() { fUnits.clear(); }
  void push_back(char16_t unit) { fUnits.push_back(unit); }
  void erase(size_t start, size_t count = npos) { fUnits.erase(start, count); }
  void insert(size_t at, const UString& text) { fUnits.insert(at, text.fUnits); }
  void resize(size_t n, char16_t fill = 0) { fUnits.resize(n, fill); }
  auto begin() const { return fUnits.begin(); }
  auto end() const { return fUnits.end(); }

  std::string ToBytes(int encoding, char substitute) const;
  std::string ToUTF8() const;
  std::u32string ToUTF32() const;
  std::wstring ToStdWString() const;

  const std::u16string& Units() const { return fUnits; }
  std::u16string& Units() { return fUnits; }

 private:
  std::u16string fUnits;
};

UString operator+(UString left, const UString& right);

// The text with every Unicode decimal digit folded to its ASCII digit.
void FoldDigits(const char16_t* text, size_t length, UString& target);

namespace Orvanta {

// Text conversions at the byte borders. BytesToUString and UStringToBytes
// (and the UString members built on them) never lose the rest of a text to
// one bad sequence: an illegal or truncated UTF-8 sequence becomes one
// U+FFFD, and so does an unpaired surrogate on the way to UTF-8 or UTF-32.
void BytesToUString(const char* bytes, size_t count, int encoding, UString& out);
UString BytesToUString(const char* bytes, size_t count, int encoding);
void UStringToBytes(const UString& text, int encoding, char substitute, std::string& out);
std::string UStringToBytes(const UString& text, int encoding, char substitute);

// The strict converters replace `out` and stop before the first illegal or
// truncated sequence; they answer how much input they consumed, which tells
// a caller where the text went bad.
size_t Utf8ToWide(const char* bytes, size_t count, std::u16string& out);
size_t WideToUtf8(const char16_t* units, size_t count, std::string& out);
size_t Utf16ToUtf32(const char16_t* units, size_t count, std::u32string& out);
size_t Utf8ToWide(const char* bytes, size_t count, UString& out);
// The Macintosh code page never stops early: a unit without a byte there
// becomes the code page's default character. They answer the units or
// bytes produced.
size_t MacBytesToWide(const char* bytes, size_t count, std::u16string& out);
size_t MacBytesToWide(const char* bytes, size_t count, UString& out);
size_t WideToMacBytes(const char16_t* units, size_t count, std::string& out);
// True when the `length` bytes from `lead` are one well-formed sequence.
bool IsLegalUtf8(const unsigned char* lead, int length);

// The same conversions, but an illegal or truncated UTF-8 sequence, or an
// unpaired surrogate, becomes U+FFFD and the conversion goes on. They answer
// the number of units (bytes, code points) produced.
size_t Utf8ToWideReplacing(const char* bytes, size_t count, std::u16string& out);
size_t WideToUtf8Replacing(const char16_t* units, size_t count, std::string& out);
size_t Utf16ToUtf32Replacing(const char16_t* units, size_t count, std::u32string& out);

inline constexpr char16_t kReplacementCharacter = 0xFFFD;

}  // namespace Orvanta
