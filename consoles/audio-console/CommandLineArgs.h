// The dialog console's reading of its command line: arguments separated by
// spaces (U+0020 only), a double quote opening and closing a quoted one
// (which may hold spaces, or be empty), numbered from 0.
#pragma once

#include "platform/win32/types.h"

namespace audioconsole {

// With a null buffer: the number of arguments in `text`. Otherwise argument
// `index` is copied into `buffer` (at most capacity - 1 characters and a
// terminator; an empty buffer when there is no such argument) and the
// answer is the number of arguments scanned up to it.
int GetCommandLineArg(const WCHAR* text, int index, WCHAR* buffer, int capacity);

// Argument `index` as a signed decimal number, read from its first 19
// characters as the C library reads them (no digits give 0); 0 when the
// argument is missing.
int32_t CommandLineNumber(const WCHAR* text, int index);

}  // namespace audioconsole
