// Bounded C formatting and wide-string helpers of the C run time, with
// Windows conventions, that never write past the buffer they are given.
//
// The conversions (one engine for narrow and wide output):
//   %d %i %u %o %x %X  with flags "-+ #0", width and precision (also "*"),
//                      and the sizes hh, h, l, ll, I32, I64, I, z, j, t.
//                      "l" is 32 bits, as LONG and DWORD are on Windows.
//   %f %F %e %E %g %G %a %A  double ("L": long double)
//   %c                 a character (narrow output: a byte; wide output: a unit)
//   %s                 narrow output: a char string; wide output: a char16_t
//                      string, as the Windows wide functions read it
//   %ls %ws %S         a char16_t string (%S in narrow output, %ls anywhere)
//   %hs %S             a char string in wide output
//   %lc %wc %hc        a wide / narrow character
//   %p                 a pointer, 16 upper-case hexadecimal digits
//   %%                 a percent sign
//   %n                 consumes its pointer and writes nothing
// A null string prints "(null)". Wide text goes into narrow output as UTF-8;
// char strings go into wide output through the ANSI code page (1252).
//
// Truncation: where the run time would stop the program (sprintf_s with a
// buffer too small) or leave the buffer without its zero (_snprintf), these
// write as much as fits, always end it with a zero, and answer -1.
#pragma once

#include <cstdarg>
#include <cstddef>

#include "platform/win32/types.h"

typedef int errno_t;
#ifndef _TRUNCATE
#define _TRUNCATE (static_cast<size_t>(-1))
#endif
#ifndef STRUNCATE
#define STRUNCATE 80
#endif

// No printf format checking: the conventions differ from the C library's
// ("l" 32 bits, "%ls" a char16_t string), so the compiler's checks would
// flag correct calls.
// Narrow. Answer: the bytes written without the zero, or -1 when the text
// was cut (or the buffer was null or of size 0).
int sprintf_s(char* buffer, size_t size, const char* format, ...);
int vsprintf_s(char* buffer, size_t size, const char* format, va_list args);
int _snprintf(char* buffer, size_t count, const char* format, ...);
int _vsnprintf(char* buffer, size_t count, const char* format, va_list args);
int _snprintf_s(char* buffer, size_t size, size_t count, const char* format, ...);
int _scprintf(const char* format, ...);
template <size_t N, class... Args>
int sprintf_s(char (&buffer)[N], const char* format, Args... args) {
  return sprintf_s(buffer, N, format, args...);
}

// Wide. count is in units, the zero included.
int swprintf(WCHAR* buffer, size_t count, const WCHAR* format, ...);
int vswprintf(WCHAR* buffer, size_t count, const WCHAR* format, va_list args);
int swprintf_s(WCHAR* buffer, size_t count, const WCHAR* format, ...);
int _snwprintf(WCHAR* buffer, size_t count, const WCHAR* format, ...);
int _scwprintf(const WCHAR* format, ...);
template <size_t N, class... Args>
int swprintf_s(WCHAR (&buffer)[N], const WCHAR* format, Args... args) {
  return swprintf_s(buffer, N, format, args...);
}

// char16_t strings. The _s forms answer 0, EINVAL for a null argument (the
// destination then empty when it has room), ERANGE when the text does not
// fit (destination emptied), or STRUNCATE when _TRUNCATE cut it.
size_t wcslen16(const WCHAR* text);
size_t wcsnlen16(const WCHAR* text, size_t max);
int wcscmp16(const WCHAR* a, const WCHAR* b);
int wcsncmp16(const WCHAR* a, const WCHAR* b, size_t count);
errno_t wcscpy_s(WCHAR* destination, size_t size, const WCHAR* source);
errno_t wcsncpy_s(WCHAR* destination, size_t size, const WCHAR* source, size_t count);
errno_t wcscat_s(WCHAR* destination, size_t size, const WCHAR* source);
template <size_t N>
errno_t wcscpy_s(WCHAR (&destination)[N], const WCHAR* source) {
  return wcscpy_s(destination, N, source);
}
template <size_t N>
errno_t wcscat_s(WCHAR (&destination)[N], const WCHAR* source) {
  return wcscat_s(destination, N, source);
}
// Case-insensitive comparison (ASCII, Latin-1 and the other letters that the
// file system folds).
int _wcsicmp(const WCHAR* a, const WCHAR* b);
int _wcsnicmp(const WCHAR* a, const WCHAR* b, size_t count);
// Decimal value of a wide text: leading blanks, a sign, digits; 0 when there
// is no number, clamped to the int range.
int _wtoi(const WCHAR* text);
long _wtol(const WCHAR* text);

errno_t strcpy_s(char* destination, size_t size, const char* source);
errno_t strncpy_s(char* destination, size_t size, const char* source, size_t count);
errno_t strcat_s(char* destination, size_t size, const char* source);
template <size_t N>
errno_t strcpy_s(char (&destination)[N], const char* source) {
  return strcpy_s(destination, N, source);
}
template <size_t N>
errno_t strcat_s(char (&destination)[N], const char* source) {
  return strcat_s(destination, N, source);
}
int _stricmp(const char* a, const char* b);
int _strnicmp(const char* a, const char* b, size_t count);
