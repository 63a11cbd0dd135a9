// Text helpers shared by the file, registry and code-page code: UTF-8 and
// UTF-16 conversion and the case folding that Windows name lookups use.
#pragma once

#include <string>
#include <string_view>

namespace platform::text {

// UTF-8 to UTF-16; each ill-formed sequence becomes U+FFFD. When `valid` is
// given it is set to false on the first ill-formed sequence.
std::u16string Utf8ToUtf16(std::string_view bytes, bool* valid = nullptr);
// UTF-16 to UTF-8; an unpaired surrogate becomes U+FFFD.
std::string Utf16ToUtf8(std::u16string_view text, bool* valid = nullptr);
// The same straight into a caller's buffer: answer the units (bytes) the
// whole text needs and store only those that fit in `capacity` (a null
// `out` stores nothing: a size query).
size_t Utf8ToUtf16(std::string_view bytes, char16_t* out, size_t capacity, bool* valid = nullptr);
size_t Utf16ToUtf8(std::u16string_view text, char* out, size_t capacity, bool* valid = nullptr);

// Upper-case folding of one unit, as name comparisons of the file system and
// the registry do: ASCII, Latin-1, Latin Extended-A, Greek and Cyrillic.
char16_t FoldCase(char16_t unit);
std::u16string FoldCase(std::u16string_view text);
bool EqualsNoCase(std::u16string_view a, std::u16string_view b);
// <0, 0, >0 comparing folded units.
int CompareNoCase(std::u16string_view a, std::u16string_view b);

}  // namespace platform::text
