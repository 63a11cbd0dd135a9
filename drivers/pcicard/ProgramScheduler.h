// The list scheduler of the card mixer's DSP program: it takes nodes from
// the program list into execute packets, respecting the units and cross
// paths of a packet, the dependencies' latencies, the nine work registers
// of each side and the 32-byte fetch packets no execute packet may cross.
#pragma once

#include <cstdint>

#include "drivers/pcicard/DspInstruction.h"

namespace sl {

class ProgramScheduler {
 public:
  static constexpr uint32_t kFetchBytes = 32;
  static constexpr uint32_t kMaxSkipped = 21;
  static constexpr uint32_t kFillerWord = 0x00000001;

  struct Packet {
    uint8_t count = 0;
    uint8_t fillers = 0;
    DspInstruction* nodes[4] = {};
    uint32_t Words() const { return 2u * count + fillers; }
  };

  // `head` is the plain node in front of the list; it counts as issued
  // before the first cycle.
  explicit ProgramScheduler(DspInstruction* head);

  bool Done() const { return fHead->fNext == nullptr; }
  // Builds `next` from the list; adds filler words to `previous` (null for
  // the first packet) when `next` would cross a fetch packet.
  void FillPacket(Packet* previous, Packet& next);
  // The packet's words: A then B of each instruction, the fillers, the
  // last word's parallel bit cleared. Answers the words written.
  static uint32_t Write(const Packet& packet, uint32_t* out);

  uint32_t Cycle() const { return fCycle; }
  uint32_t Position() const { return fPosition; }
  uint32_t RegistersInUse() const { return fInUse; }

 private:
  bool Ready(const DspInstruction* node, uint32_t cycle) const;
  bool Allocate(DspInstruction* node);
  void Release(DspInstruction* node);

  DspInstruction* fHead;
  uint32_t fCycle = 1;
  uint32_t fUsed = 0;
  uint32_t fFree = 0x7FC;
  uint32_t fInUse = 0;
  uint32_t fPosition = 0;
};

}  // namespace sl
