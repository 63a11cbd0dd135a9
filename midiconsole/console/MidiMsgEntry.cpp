#include "midiconsole/console/MidiMsgEntry.h"

#include <cstdio>

namespace Orvanta {

namespace {

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The one reading of hex text behind both functions; `store` answers false
// to stop.
template <class Store>
void ReadHex(const std::string& text, Store store) {
  int pending = -1;
  for (char c : text) {
    const int digit = HexDigit(c);
    if (digit < 0) {
      if (pending >= 0 && !store(static_cast<uint8_t>(pending))) return;
      pending = -1;
      continue;
    }
    if (pending < 0) {
      pending = digit;
      continue;
    }
    const uint8_t value = static_cast<uint8_t>(pending << 4 | digit);
    pending = -1;
    if (!store(value)) return;
  }
  if (pending >= 0) store(static_cast<uint8_t>(pending));
}

constexpr const char* kPitchClasses[12] = {"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "Bb", "B"};

}  // namespace

void MidiMsgEntry::SetFromHexText(const std::string& text) {
  bytes.clear();
  ReadHex(text, [this](uint8_t value) {
    bytes.push_back(value);
    return true;
  });
  RebuildHexText();
}

void MidiMsgEntry::SetByte(size_t index, uint8_t value) {
  if (bytes.size() < index + 1) bytes.resize(index + 1, 0);
  bytes[index] = value;
  RebuildHexText();
}

void MidiMsgEntry::RebuildHexText() {
  hexText.clear();
  for (uint8_t b : bytes) {
    char one[4];
    const int n = std::snprintf(one, sizeof one, "%x ", b);
    // A text that would outgrow the field ends at the last whole byte.
    if (hexText.size() + static_cast<size_t>(n) > kMaxText) break;
    hexText.append(one, static_cast<size_t>(n));
  }
}

std::string GetNoteName(int note) {
  if (note < 0 || note > 127) note = 64;
  return std::string(kPitchClasses[note % 12]) + std::to_string(note / 12 - 2);
}

std::string FormatHexBytes(const uint8_t* bytes, size_t count) {
  std::string text;
  for (size_t i = 0; i < count; ++i) {
    char one[4];
    std::snprintf(one, sizeof one, "%02x ", bytes[i]);
    text += one;
  }
  return text;
}

size_t ParseHexBytes(const std::string& text, uint8_t* out, size_t capacity) {
  size_t count = 0;
  const std::string working = text.substr(0, MidiMsgEntry::kMaxText);
  ReadHex(working, [&](uint8_t value) {
    if (count >= capacity) return false;
    out[count++] = value;
    return value != 0xF7 && count < capacity;
  });
  return count;
}

}  // namespace Orvanta
