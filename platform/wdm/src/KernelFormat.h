// The kernel's printf: the conversions of DbgPrint and the Rtl string
// formatters. %s/%S swap meaning between narrow and wide formats as on
// Windows (%hs is always narrow, %ls/%ws always wide), %Z/%wZ take counted
// strings, l is 32 bits, ll/I64 64 bits, I pointer-sized.
#pragma once

#include <cstdarg>
#include <string>

namespace platform::wdm {

std::string FormatNarrow(const char* format, va_list args);
std::u16string FormatWide(const char16_t* format, va_list args);

}  // namespace platform::wdm
