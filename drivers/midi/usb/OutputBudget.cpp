#include "drivers/midi/usb/OutputBudget.h"

#include <cstring>

bool OutputBudget::Charge(ULONG port, ULONG frame) {
  Entry& e = fEntries[port];
  const LONG elapsed = static_cast<LONG>(frame - e.last);
  if (elapsed > 0) {
    const ULONGLONG drained = static_cast<ULONGLONG>(elapsed) * kDrainPerFrame;
    e.level = drained >= e.level ? 0 : e.level - static_cast<ULONG>(drained);
  }
  e.level += kChargePerByte;
  e.last = frame;
  return e.level <= kLimit;
}

bool OutputBudget::Offer(UCHAR byte, ULONG frame) {
  if (byte == 0xF5) {
    fSelectPending = 1;
    return true;
  }
  if (fSelectPending) {
    fPort = byte;
    fSelectPending = 0;
    return true;
  }
  if (fPort >= 128) return true;
  if (fPort != 0) return Charge(fPort, frame);
  bool ok = true;
  for (ULONG port = 1; port <= 18; ++port) ok = Charge(port, frame) && ok;
  return Charge(99, frame) && ok;
}

void OutputBudget::Clear() {
  std::memset(fEntries, 0, sizeof fEntries);
  fPort = 0;
  fSelectPending = 0;
}
