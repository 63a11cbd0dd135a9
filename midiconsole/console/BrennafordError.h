// The one error record of the MIDI interface model and the console, thrown
// by value and shown in the "Brennaford Error" box at the entry points.
#pragma once

#include <cstdint>

struct BrennafordError {
  const char* source;
  int32_t line;
  int32_t code;

  // The text of the code in the message box; code 0 shows nothing.
  void Show() const;
  // The text shown for a code (empty for 0).
  static const char* TextOf(int32_t code);
};

// Shows the 8-bit text (each byte one character) under "Brennaford Error"
// with the warning icon.
void ShowErrorBox(const char* text);

#define BRENNAFORD_ERROR(code) \
  BrennafordError { __FILE__, __LINE__, (code) }
