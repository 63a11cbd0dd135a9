// A MIDI message as the knob and pedal pages edit it: its bytes (status
// first, a SysEx message with its F0 and F7) with their hex text and a
// caption, and the small text functions around it: hex text to bytes and
// back, and the names of MIDI notes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace Orvanta {

struct MidiMsgEntry {
  // The longest hex text and caption the pages keep.
  static constexpr size_t kMaxText = 254;

  std::vector<uint8_t> bytes;
  std::string hexText;
  std::string caption;

  // Reads the text into the bytes: a hex digit starts or completes a byte
  // (the first digit is the high nibble); any other character ends a
  // pending one-digit byte, which keeps that digit as its value. "f f7"
  // gives 0F F7.
  void SetFromHexText(const std::string& text);
  // Grows the bytes with zeros to index + 1 when shorter and stores it.
  void SetByte(size_t index, uint8_t value);
  // Each byte as "%x " (no leading zero), cut on a byte boundary at
  // kMaxText characters.
  void RebuildHexText();
};

// "C-2" for note 0, "C3" for 60, "G8" for 127; any other value names note
// 64 ("E3").
std::string GetNoteName(int note);
// Every byte as two lower-case hex digits and a blank ("%02x ").
std::string FormatHexBytes(const uint8_t* bytes, size_t count);
// Reads at most kMaxText characters of the text with the rule of
// SetFromHexText (other characters are skipped while no digit is pending)
// into out, at most `capacity` bytes, and stops right after a stored F7;
// answers the count stored.
size_t ParseHexBytes(const std::string& text, uint8_t* out, size_t capacity);

}  // namespace Orvanta
