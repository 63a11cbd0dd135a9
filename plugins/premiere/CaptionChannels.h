// Which line-21 caption channels have put characters on screen. The
// editor's caption data addresses a channel with a control code and then
// writes characters to it; when the data stops, each channel that showed
// something is sent its erase-displayed-memory command once, so that no
// caption stays on the output after the sequence has moved past it.
#pragma once

#include <cstdint>

namespace zarn {

class CaptionChannels {
 public:
  // CC1 in the first field, CC3 in the second, nothing to erase.
  void Reset();
  // One byte pair of a field's packet (field 0 or 1).
  void Note(int field, const uint8_t* bytes);
  // The four bytes of a packet that erases the channels still showing, at
  // most one per field (null pairs otherwise); true when it erases one.
  bool EraseCommands(uint8_t (&bytes)[4]);
  uint32_t Flags() const { return fFlags; }

 private:
  int32_t fChannel[2] = {0, 2};
  uint32_t fFlags = 0;
};

}  // namespace zarn
