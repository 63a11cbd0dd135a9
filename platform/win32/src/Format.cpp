#include "platform/win32/format.h"

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/win32/src/CodeTables.h"
#include "platform/win32/unicode.h"

namespace {

// Output of the engine: bytes (UTF-8) for narrow, units for wide.
template <class Char>
struct Sink {
  std::basic_string<Char> text;
  void Ascii(const char* s, size_t n) {
    for (size_t i = 0; i < n; ++i) text += static_cast<Char>(static_cast<unsigned char>(s[i]));
  }
};

void AppendNarrowString(Sink<char>& out, const char* s, size_t n) { out.text.append(s, n); }
void AppendNarrowString(Sink<char16_t>& out, const char* s, size_t n) {
  const char16_t* table = platform::Windows1252Table();
  for (size_t i = 0; i < n; ++i) out.text += table[static_cast<unsigned char>(s[i])];
}
void AppendWideString(Sink<char>& out, const char16_t* s, size_t n) {
  out.text += platform::text::Utf16ToUtf8(std::u16string_view(s, n));
}
void AppendWideString(Sink<char16_t>& out, const char16_t* s, size_t n) { out.text.append(s, n); }

enum class Size { None, Char, Short, Long32, LongLong, SizeT, IntMax, PtrDiff, LongDouble, Wide, Narrow };

struct Directive {
  std::string flags;
  int width = -1;
  int precision = -1;
  Size size = Size::None;
  char conversion = 0;
  bool leftAlign() const { return flags.find('-') != std::string::npos; }
};

// Formats one number with the C library; the directive is rebuilt narrow.
template <class T>
void FormatNumber(std::string& out, const Directive& directive, const char* length, char conversion, T value) {
  std::string format = "%" + directive.flags;
  if (directive.width >= 0) format += std::to_string(directive.width);
  if (directive.precision >= 0) format += "." + std::to_string(directive.precision);
  format += length;
  format += conversion;
  int n = std::snprintf(nullptr, 0, format.c_str(), value);
  if (n <= 0) return;
  std::string buffer(static_cast<size_t>(n) + 1, '\0');
  std::snprintf(buffer.data(), buffer.size(), format.c_str(), value);
  out.append(buffer.data(), static_cast<size_t>(n));
}

template <class Char>
void Pad(Sink<Char>& out, const Directive& directive, size_t length, bool before) {
  if (directive.width < 0 || static_cast<size_t>(directive.width) <= length) return;
  if (before == directive.leftAlign()) return;
  out.text.append(static_cast<size_t>(directive.width) - length, static_cast<Char>(' '));
}

template <class Char>
void Strings(Sink<Char>& out, const Directive& directive, bool wideArgument, const void* pointer) {
  if (!pointer) {
    pointer = wideArgument ? static_cast<const void*>(u"(null)") : static_cast<const void*>("(null)");
  }
  if (wideArgument) {
    const char16_t* s = static_cast<const char16_t*>(pointer);
    size_t n = 0;
    while ((directive.precision < 0 || n < static_cast<size_t>(directive.precision)) && s[n]) ++n;
    Sink<Char> part;
    AppendWideString(part, s, n);
    size_t shown = sizeof(Char) == 1 ? n : part.text.size();
    Pad(out, directive, shown, true);
    out.text += part.text;
    Pad(out, directive, shown, false);
  } else {
    const char* s = static_cast<const char*>(pointer);
    size_t n = 0;
    while ((directive.precision < 0 || n < static_cast<size_t>(directive.precision)) && s[n]) ++n;
    Pad(out, directive, n, true);
    AppendNarrowString(out, s, n);
    Pad(out, directive, n, false);
  }
}

template <class Char>
std::basic_string<Char> Format(const Char* format, va_list args) {
  Sink<Char> out;
  const bool wideOutput = sizeof(Char) == 2;
  if (!format) return out.text;
  for (const Char* p = format; *p;) {
    if (*p != '%') {
      out.text += *p++;
      continue;
    }
    const Char* start = p++;
    if (*p == '%') {
      out.text += static_cast<Char>('%');
      ++p;
      continue;
    }
    Directive directive;
    while (*p == '-' || *p == '+' || *p == ' ' || *p == '#' || *p == '0') directive.flags += static_cast<char>(*p++);
    if (*p == '*') {
      directive.width = va_arg(args, int);
      if (directive.width < 0) {
        directive.flags += '-';
        directive.width = directive.width == INT_MIN ? INT_MAX : -directive.width;
      }
      ++p;
    } else {
      while (*p >= '0' && *p <= '9') {
        directive.width = (directive.width < 0 ? 0 : directive.width);
        if (directive.width < 100000) directive.width = directive.width * 10 + (*p - '0');
        ++p;
      }
    }
    if (*p == '.') {
      ++p;
      directive.precision = 0;
      if (*p == '*') {
        directive.precision = va_arg(args, int);
        if (directive.precision < 0) directive.precision = -1;
        ++p;
      } else {
        while (*p >= '0' && *p <= '9') {
          if (directive.precision < 100000) directive.precision = directive.precision * 10 + (*p - '0');
          ++p;
        }
      }
    }
    // Size prefixes.
    if (p[0] == 'h' && p[1] == 'h') {
      directive.size = Size::Char, p += 2;
    } else if (p[0] == 'h') {
      directive.size = Size::Short, ++p;
    } else if (p[0] == 'l' && p[1] == 'l') {
      directive.size = Size::LongLong, p += 2;
    } else if (p[0] == 'l') {
      directive.size = Size::Long32, ++p;
    } else if (p[0] == 'w') {
      directive.size = Size::Wide, ++p;
    } else if (p[0] == 'I' && p[1] == '6' && p[2] == '4') {
      directive.size = Size::LongLong, p += 3;
    } else if (p[0] == 'I' && p[1] == '3' && p[2] == '2') {
      directive.size = Size::Long32, p += 3;
    } else if (p[0] == 'I' || p[0] == 'z') {
      directive.size = Size::SizeT, ++p;
    } else if (p[0] == 'j') {
      directive.size = Size::IntMax, ++p;
    } else if (p[0] == 't') {
      directive.size = Size::PtrDiff, ++p;
    } else if (p[0] == 'L') {
      directive.size = Size::LongDouble, ++p;
    }
    Char c = *p;
    if (!c) {
      // A lone '%' at the end prints as it stands.
      for (const Char* q = start; *q; ++q) out.text += *q;
      break;
    }
    ++p;
    std::string number;
    switch (c) {
      case 'd':
      case 'i':
        switch (directive.size) {
          case Size::Char: FormatNumber(number, directive, "hh", 'd', static_cast<signed char>(va_arg(args, int))); break;
          case Size::Short: FormatNumber(number, directive, "h", 'd', static_cast<short>(va_arg(args, int))); break;
          case Size::LongLong: FormatNumber(number, directive, "ll", 'd', va_arg(args, long long)); break;
          case Size::SizeT: FormatNumber(number, directive, "z", 'd', va_arg(args, ssize_t)); break;
          case Size::IntMax: FormatNumber(number, directive, "j", 'd', va_arg(args, intmax_t)); break;
          case Size::PtrDiff: FormatNumber(number, directive, "t", 'd', va_arg(args, ptrdiff_t)); break;
          default: FormatNumber(number, directive, "", 'd', va_arg(args, int)); break;
        }
        out.Ascii(number.data(), number.size());
        break;
      case 'u':
      case 'o':
      case 'x':
      case 'X': {
        char conversion = static_cast<char>(c);
        switch (directive.size) {
          case Size::Char:
            FormatNumber(number, directive, "hh", conversion, static_cast<unsigned char>(va_arg(args, unsigned)));
            break;
          case Size::Short:
            FormatNumber(number, directive, "h", conversion, static_cast<unsigned short>(va_arg(args, unsigned)));
            break;
          case Size::LongLong: FormatNumber(number, directive, "ll", conversion, va_arg(args, unsigned long long)); break;
          case Size::SizeT: FormatNumber(number, directive, "z", conversion, va_arg(args, size_t)); break;
          case Size::IntMax: FormatNumber(number, directive, "j", conversion, va_arg(args, uintmax_t)); break;
          case Size::PtrDiff: FormatNumber(number, directive, "t", conversion, va_arg(args, ptrdiff_t)); break;
          default: FormatNumber(number, directive, "", conversion, va_arg(args, unsigned)); break;
        }
        out.Ascii(number.data(), number.size());
        break;
      }
      case 'f':
      case 'F':
      case 'e':
      case 'E':
      case 'g':
      case 'G':
      case 'a':
      case 'A':
        if (directive.size == Size::LongDouble)
          FormatNumber(number, directive, "L", static_cast<char>(c), va_arg(args, long double));
        else
          FormatNumber(number, directive, "", static_cast<char>(c), va_arg(args, double));
        out.Ascii(number.data(), number.size());
        break;
      case 'c':
      case 'C': {
        bool wideChar = directive.size == Size::Long32 || directive.size == Size::Wide ||
                        (c == 'c' && wideOutput && directive.size != Size::Short) ||
                        (c == 'C' && !wideOutput);
        int value = va_arg(args, int);
        Pad(out, directive, 1, true);
        if (wideChar) {
          char16_t unit = static_cast<char16_t>(value);
          AppendWideString(out, &unit, 1);
        } else {
          char byte = static_cast<char>(value);
          AppendNarrowString(out, &byte, 1);
        }
        Pad(out, directive, 1, false);
        break;
      }
      case 's':
      case 'S': {
        bool wideArgument;
        if (directive.size == Size::Long32 || directive.size == Size::Wide)
          wideArgument = true;
        else if (directive.size == Size::Short)
          wideArgument = false;
        else
          wideArgument = (c == 's') == wideOutput;
        Strings(out, directive, wideArgument, va_arg(args, const void*));
        break;
      }
      case 'p': {
        Directive pointerDirective;
        pointerDirective.width = 16;
        pointerDirective.flags = "0";
        FormatNumber(number, pointerDirective, "ll", 'X',
                     static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(va_arg(args, void*))));
        out.Ascii(number.data(), number.size());
        break;
      }
      case 'n':
        (void)va_arg(args, void*);  // never written through
        break;
      default:
        // Not a conversion: the text stands as it is.
        for (const Char* q = start; q < p; ++q) out.text += *q;
        break;
    }
  }
  return out.text;
}

// Copies as much as fits with its zero; -1 when cut.
template <class Char>
int Deliver(const std::basic_string<Char>& text, Char* buffer, size_t size) {
  if (!buffer || size == 0) return -1;
  if (text.size() < size) {
    std::copy(text.begin(), text.end(), buffer);
    buffer[text.size()] = 0;
    return static_cast<int>(text.size());
  }
  size_t n = size - 1;
  // Do not leave half a UTF-8 sequence or half a surrogate pair at the cut.
  if constexpr (sizeof(Char) == 1) {
    while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) --n;
  } else {
    if (n > 0 && text[n - 1] >= 0xD800 && text[n - 1] <= 0xDBFF) --n;
  }
  std::copy(text.begin(), text.begin() + static_cast<long>(n), buffer);
  buffer[n] = 0;
  return -1;
}

template <class Char>
size_t Length(const Char* s) {
  size_t n = 0;
  while (s[n]) ++n;
  return n;
}

template <class Char>
errno_t Copy(Char* destination, size_t size, const Char* source, size_t count, size_t offset) {
  if (!destination || size == 0) return EINVAL;
  if (!source) {
    destination[0] = 0;
    return EINVAL;
  }
  if (offset >= size) {  // the destination was not terminated within its size
    destination[0] = 0;
    return EINVAL;
  }
  size_t length = 0;
  while ((count == _TRUNCATE || length < count) && source[length]) ++length;
  size_t room = size - offset - 1;
  if (length > room) {
    if (count == _TRUNCATE) {
      std::copy(source, source + room, destination + offset);
      destination[offset + room] = 0;
      return STRUNCATE;
    }
    destination[0] = 0;
    return ERANGE;
  }
  std::copy(source, source + length, destination + offset);
  destination[offset + length] = 0;
  return 0;
}

template <class Char>
size_t BoundedLength(const Char* s, size_t max) {
  size_t n = 0;
  while (n < max && s[n]) ++n;
  return n;
}

char16_t FoldWide(char16_t c) { return platform::text::FoldCase(c); }
unsigned char FoldNarrow(char c) {
  unsigned char u = static_cast<unsigned char>(c);
  return (u >= 'a' && u <= 'z') ? static_cast<unsigned char>(u - 0x20) : u;
}

template <class Number, class Char>
Number ParseDecimal(const Char* text, Number low, Number high) {
  if (!text) return 0;
  const Char* p = text;
  while (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r' || *p == '\v' || *p == '\f') ++p;
  bool negative = false;
  if (*p == '+' || *p == '-') negative = *p++ == '-';
  long long value = 0;
  bool overflow = false;
  while (*p >= '0' && *p <= '9') {
    if (!overflow) {
      value = value * 10 + (*p - '0');
      if (value > static_cast<long long>(high) + 1) overflow = true;
    }
    ++p;
  }
  if (negative) value = -value;
  if (overflow || value > static_cast<long long>(high)) return negative ? low : high;
  if (value < static_cast<long long>(low)) return low;
  return static_cast<Number>(value);
}

}  // namespace

int vsprintf_s(char* buffer, size_t size, const char* format, va_list args) {
  if (!buffer || size == 0 || !format) {
    if (buffer && size) buffer[0] = 0;
    errno = EINVAL;
    return -1;
  }
  return Deliver(Format(format, args), buffer, size);
}

int sprintf_s(char* buffer, size_t size, const char* format, ...) {
  va_list args;
  va_start(args, format);
  int n = vsprintf_s(buffer, size, format, args);
  va_end(args);
  return n;
}

int _vsnprintf(char* buffer, size_t count, const char* format, va_list args) {
  std::string text = Format(format, args);
  if (count == 0) return text.empty() ? 0 : -1;
  return Deliver(text, buffer, count);
}

int _snprintf(char* buffer, size_t count, const char* format, ...) {
  va_list args;
  va_start(args, format);
  int n = _vsnprintf(buffer, count, format, args);
  va_end(args);
  return n;
}

int _snprintf_s(char* buffer, size_t size, size_t count, const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::string text = Format(format, args);
  va_end(args);
  if (count != _TRUNCATE && text.size() > count) text.resize(count);
  return Deliver(text, buffer, size);
}

int _scprintf(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::string text = Format(format, args);
  va_end(args);
  return static_cast<int>(text.size());
}

int vswprintf(WCHAR* buffer, size_t count, const WCHAR* format, va_list args) {
  if (!buffer || count == 0 || !format) {
    if (buffer && count) buffer[0] = 0;
    return -1;
  }
  return Deliver(Format(format, args), buffer, count);
}

int swprintf(WCHAR* buffer, size_t count, const WCHAR* format, ...) {
  va_list args;
  va_start(args, format);
  int n = vswprintf(buffer, count, format, args);
  va_end(args);
  return n;
}

int swprintf_s(WCHAR* buffer, size_t count, const WCHAR* format, ...) {
  va_list args;
  va_start(args, format);
  int n = vswprintf(buffer, count, format, args);
  va_end(args);
  return n;
}

int _snwprintf(WCHAR* buffer, size_t count, const WCHAR* format, ...) {
  va_list args;
  va_start(args, format);
  int n = vswprintf(buffer, count, format, args);
  va_end(args);
  return n;
}

int _scwprintf(const WCHAR* format, ...) {
  va_list args;
  va_start(args, format);
  std::u16string text = Format(format, args);
  va_end(args);
  return static_cast<int>(text.size());
}

size_t wcslen16(const WCHAR* text) { return text ? Length(text) : 0; }
size_t wcsnlen16(const WCHAR* text, size_t max) { return text ? BoundedLength(text, max) : 0; }

int wcscmp16(const WCHAR* a, const WCHAR* b) { return wcsncmp16(a, b, SIZE_MAX); }

int wcsncmp16(const WCHAR* a, const WCHAR* b, size_t count) {
  for (size_t i = 0; i < count; ++i) {
    if (a[i] != b[i]) return a[i] < b[i] ? -1 : 1;
    if (!a[i]) return 0;
  }
  return 0;
}

errno_t wcscpy_s(WCHAR* destination, size_t size, const WCHAR* source) {
  return Copy(destination, size, source, _TRUNCATE - 1, 0);
}

errno_t wcsncpy_s(WCHAR* destination, size_t size, const WCHAR* source, size_t count) {
  return Copy(destination, size, source, count, 0);
}

errno_t wcscat_s(WCHAR* destination, size_t size, const WCHAR* source) {
  if (!destination || size == 0) return EINVAL;
  return Copy(destination, size, source, _TRUNCATE - 1, BoundedLength(destination, size));
}

int _wcsicmp(const WCHAR* a, const WCHAR* b) { return _wcsnicmp(a, b, SIZE_MAX); }

int _wcsnicmp(const WCHAR* a, const WCHAR* b, size_t count) {
  for (size_t i = 0; i < count; ++i) {
    char16_t x = FoldWide(a[i]), y = FoldWide(b[i]);
    if (x != y) return x < y ? -1 : 1;
    if (!x) return 0;
  }
  return 0;
}

int _wtoi(const WCHAR* text) { return ParseDecimal<int>(text, INT_MIN, INT_MAX); }
long _wtol(const WCHAR* text) { return ParseDecimal<int32_t>(text, INT32_MIN, INT32_MAX); }

errno_t strcpy_s(char* destination, size_t size, const char* source) {
  return Copy(destination, size, source, _TRUNCATE - 1, 0);
}

errno_t strncpy_s(char* destination, size_t size, const char* source, size_t count) {
  return Copy(destination, size, source, count, 0);
}

errno_t strcat_s(char* destination, size_t size, const char* source) {
  if (!destination || size == 0) return EINVAL;
  return Copy(destination, size, source, _TRUNCATE - 1, BoundedLength(destination, size));
}

int _stricmp(const char* a, const char* b) { return _strnicmp(a, b, SIZE_MAX); }

int _strnicmp(const char* a, const char* b, size_t count) {
  for (size_t i = 0; i < count; ++i) {
    unsigned char x = FoldNarrow(a[i]), y = FoldNarrow(b[i]);
    if (x != y) return x < y ? -1 : 1;
    if (!x) return 0;
  }
  return 0;
}
