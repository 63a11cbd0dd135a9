// The single-byte code page tables: byte value to UTF-16 unit, 256 each.
#pragma once

namespace platform {

// Code page 10000 (Mac OS Roman) as Windows maps it.
const char16_t* MacRomanTable();
// Code page 1252 (the ANSI code page); the five bytes the code page leaves
// undefined map to the C1 controls of the same value, as on Windows.
const char16_t* Windows1252Table();

}  // namespace platform
