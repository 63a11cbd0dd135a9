#include "KernelFormat.h"

#include <cstdio>

#include "Internal.h"
#include "platform/wdm/ntdef.h"

namespace platform::wdm {
namespace {

void AppendUtf8(std::string& out, std::u16string_view text) { out += ToUtf8(text); }
void AppendUtf8(std::u16string& out, std::u16string_view text) { out += text; }
void AppendNarrow(std::string& out, std::string_view text) { out += text; }
void AppendNarrow(std::u16string& out, std::string_view text) { out += ToU16(text); }

// Text lengths stop at the precision, so "%.*s" may name a buffer that
// has no terminator within it.
size_t Length16(const char16_t* s, int precision) {
  size_t n = 0;
  while ((precision < 0 || n < static_cast<size_t>(precision)) && s[n]) ++n;
  return n;
}

size_t Length8(const char* s, int precision) {
  size_t n = 0;
  while ((precision < 0 || n < static_cast<size_t>(precision)) && s[n]) ++n;
  return n;
}

template <class Out, class CharT>
void Format(Out& out, const CharT* f, va_list args) {
  if (!f) return;
  while (*f) {
    if (*f != '%') {
      out.push_back(static_cast<typename Out::value_type>(*f++));
      continue;
    }
    ++f;
    if (*f == '%') {
      out.push_back('%');
      ++f;
      continue;
    }
    std::string flags;
    while (*f == '-' || *f == '+' || *f == ' ' || *f == '#' || *f == '0') flags.push_back(static_cast<char>(*f++));
    int width = -1;
    if (*f == '*') {
      width = va_arg(args, int);
      ++f;
      if (width < 0) {
        flags.push_back('-');
        width = -width;
      }
    } else if (*f >= '0' && *f <= '9') {
      width = 0;
      while (*f >= '0' && *f <= '9') width = width * 10 + (*f++ - '0');
    }
    int precision = -1;
    if (*f == '.') {
      ++f;
      precision = 0;
      if (*f == '*') {
        precision = va_arg(args, int);
        ++f;
      } else {
        while (*f >= '0' && *f <= '9') precision = precision * 10 + (*f++ - '0');
      }
    }
    enum { kInt, kShort, kChar, kLong64, kPtr } size = kInt;
    int wideness = 0;  // -1 narrow, 1 wide, 0 the format's default
    for (;;) {
      if (*f == 'h') {
        ++f;
        if (*f == 'h') {
          ++f;
          size = kChar;
        } else {
          size = kShort;
        }
        wideness = -1;
      } else if (*f == 'l') {
        ++f;
        if (*f == 'l') {
          ++f;
          size = kLong64;
        } else {
          size = kInt;  // long is 32 bits in driver code
          wideness = 1;
        }
      } else if (*f == 'w') {
        ++f;
        wideness = 1;
      } else if (*f == 'L' || *f == 'q') {
        ++f;
        size = kLong64;
      } else if (*f == 'I') {
        ++f;
        if (f[0] == '6' && f[1] == '4') {
          f += 2;
          size = kLong64;
        } else if (f[0] == '3' && f[1] == '2') {
          f += 2;
          size = kInt;
        } else {
          size = kPtr;
        }
      } else if (*f == 'z' || *f == 't' || *f == 'j') {
        ++f;
        size = kPtr;
      } else {
        break;
      }
    }
    CharT conv = *f;
    if (!conv) break;
    ++f;
    std::string spec = "%" + flags;
    if (width >= 0) spec += std::to_string(width);
    if (precision >= 0) spec += "." + std::to_string(precision);
    char buffer[512];
    auto emitText = [&](std::u16string text) {
      if (precision >= 0 && text.size() > static_cast<size_t>(precision)) text.resize(precision);
      bool left = flags.find('-') != std::string::npos;
      size_t pad = width > 0 && static_cast<size_t>(width) > text.size() ? width - text.size() : 0;
      if (!left) text.insert(0, pad, u' ');
      else text.append(pad, u' ');
      AppendUtf8(out, text);
    };
    constexpr bool kWideFormat = sizeof(CharT) == 2;
    switch (conv) {
      case 'd':
      case 'i': {
        long long v;
        if (size == kLong64) v = va_arg(args, long long);
        else if (size == kPtr) v = va_arg(args, intptr_t);
        else v = va_arg(args, int);
        if (size == kShort) v = static_cast<short>(v);
        if (size == kChar) v = static_cast<signed char>(v);
        std::snprintf(buffer, sizeof buffer, (spec + "lld").c_str(), v);
        AppendNarrow(out, buffer);
        break;
      }
      case 'u':
      case 'x':
      case 'X':
      case 'o': {
        unsigned long long v;
        if (size == kLong64) v = va_arg(args, unsigned long long);
        else if (size == kPtr) v = va_arg(args, uintptr_t);
        else v = va_arg(args, unsigned int);
        if (size == kShort) v = static_cast<unsigned short>(v);
        if (size == kChar) v = static_cast<unsigned char>(v);
        std::snprintf(buffer, sizeof buffer, (spec + "ll" + static_cast<char>(conv)).c_str(), v);
        AppendNarrow(out, buffer);
        break;
      }
      case 'p': {
        auto v = reinterpret_cast<uintptr_t>(va_arg(args, void*));
        std::snprintf(buffer, sizeof buffer, "%016llX", static_cast<unsigned long long>(v));
        AppendNarrow(out, buffer);
        break;
      }
      case 'f':
      case 'F':
      case 'e':
      case 'E':
      case 'g':
      case 'G':
      case 'a':
      case 'A': {
        double v = va_arg(args, double);
        std::snprintf(buffer, sizeof buffer, (spec + static_cast<char>(conv)).c_str(), v);
        AppendNarrow(out, buffer);
        break;
      }
      case 'c':
      case 'C': {
        int v = va_arg(args, int);
        bool wide = wideness != 0 ? wideness > 0 : ((conv == 'c') == kWideFormat);
        std::u16string text(1, wide ? static_cast<char16_t>(v) : static_cast<char16_t>(static_cast<unsigned char>(v)));
        emitText(text);
        break;
      }
      case 's':
      case 'S': {
        bool wide = wideness != 0 ? wideness > 0 : ((conv == 's') == kWideFormat);
        if (wide) {
          auto* s = va_arg(args, const char16_t*);
          emitText(s ? std::u16string(s, Length16(s, precision)) : u"(null)");
        } else {
          auto* s = va_arg(args, const char*);
          emitText(s ? ToU16(std::string_view(s, Length8(s, precision))) : u"(null)");
        }
        break;
      }
      case 'Z': {
        if (wideness > 0) {
          auto* s = va_arg(args, const UNICODE_STRING*);
          emitText(s && s->Buffer ? std::u16string(s->Buffer, s->Length / 2) : u"(null)");
        } else {
          auto* s = va_arg(args, const STRING*);
          emitText(s && s->Buffer ? ToU16(std::string_view(s->Buffer, s->Length)) : u"(null)");
        }
        break;
      }
      case 'n':
        (void)va_arg(args, void*);
        break;
      default:
        out.push_back('%');
        out.push_back(static_cast<typename Out::value_type>(conv));
        break;
    }
  }
}

}  // namespace

std::string FormatNarrow(const char* format, va_list args) {
  std::string out;
  va_list copy;
  va_copy(copy, args);
  Format(out, format, copy);
  va_end(copy);
  return out;
}

std::u16string FormatWide(const char16_t* format, va_list args) {
  std::u16string out;
  va_list copy;
  va_copy(copy, args);
  Format(out, format, copy);
  va_end(copy);
  return out;
}

}  // namespace platform::wdm
