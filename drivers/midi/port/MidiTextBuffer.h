// A wide text of at most 255 characters, NUL-terminated, as the MIDI
// drivers keep port names.
#pragma once

#include <cstdint>

struct MidiTextBuffer {
  static constexpr uint32_t kChars = 255;
  char16_t text[kChars + 1] = {};
  uint32_t length = 0;

  void Clear() {
    length = 0;
    text[0] = 0;
  }
  void Set(const char16_t* t) {
    Clear();
    Append(t);
  }
  void Append(const char16_t* t) {
    while (t && *t && length < kChars) text[length++] = *t++;
    text[length] = 0;
  }
  void AppendAscii(const char* t) {
    while (t && *t && length < kChars) text[length++] = static_cast<char16_t>(static_cast<unsigned char>(*t++));
    text[length] = 0;
  }
  void AppendNumber(uint32_t n, bool hex = false) {
    char digits[16];
    int k = 0;
    const uint32_t base = hex ? 16 : 10;
    do {
      const uint32_t d = n % base;
      digits[k++] = static_cast<char>(d < 10 ? '0' + d : 'a' + d - 10);
      n /= base;
    } while (n && k < 15);
    while (k > 0 && length < kChars) text[length++] = static_cast<char16_t>(digits[--k]);
    text[length] = 0;
  }
  void Replace(char16_t from, char16_t to) {
    for (uint32_t i = 0; i < length; ++i)
      if (text[i] == from) text[i] = to;
  }
};
