// What the select family's MIDI outputs can still take: a level per output
// port in thousandths of a byte, charged 1000 a byte and drained 3092 a
// USB frame (a little under the 3.125 bytes a millisecond of 31250 baud),
// refused above 192 bytes of backlog. F5 p selects the port without charge;
// port 0 (every output) charges ports 1 to 18 and 99; ports 128 and up are
// never held back.
#pragma once

#include "drivers/midi/usb/UsbMidiPool.h"
#include "platform/wdm/ntdef.h"

class OutputBudget : public UsbMidiPoolObject {
 public:
  static constexpr ULONG kChargePerByte = 1000;
  static constexpr ULONG kDrainPerFrame = 3092;
  static constexpr ULONG kLimit = 192000;

  // Whether the byte may go out in the frame; a refused byte's charge stays.
  bool Offer(UCHAR byte, ULONG frame);
  void Clear();
  ULONG Level(ULONG port) const { return fEntries[port & 127].level; }

 private:
  bool Charge(ULONG port, ULONG frame);

  struct Entry {
    ULONG last;
    ULONG level;
  };
  Entry fEntries[128] = {};
  UCHAR fPort = 0;
  UCHAR fSelectPending = 0;
};
