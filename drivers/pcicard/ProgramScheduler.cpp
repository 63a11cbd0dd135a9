#include "drivers/pcicard/ProgramScheduler.h"

namespace sl {

ProgramScheduler::ProgramScheduler(DspInstruction* head) : fHead(head) {
  fHead->fScheduled = true;
  fHead->fCycle = 0;
}

bool ProgramScheduler::Ready(const DspInstruction* node, uint32_t cycle) const {
  for (uint8_t i = 0; i < node->fDependencyCount; ++i) {
    const DspInstruction::Dependency& d = node->fDependencies[i];
    if (!d.node->fScheduled || cycle < d.node->fCycle + d.latency) return false;
  }
  return true;
}

bool ProgramScheduler::Allocate(DspInstruction* node) {
  const int n = node->fDemand;
  if (n <= 0) return true;
  auto take = [&](uint32_t first) {
    const uint32_t mask = ((1u << n) - 1) << first;
    if ((fFree & mask) != mask) return false;
    fFree &= ~mask;
    fInUse += static_cast<uint32_t>(n);
    node->fRegister = static_cast<uint8_t>(first);
    return true;
  };
  if (n == 1) {
    for (int r = 10; r >= 2; --r)
      if (take(static_cast<uint32_t>(r))) return true;
    return false;
  }
  for (int first = 0; first <= 8; first += n)
    if (take(static_cast<uint32_t>(first))) return true;
  return false;
}

void ProgramScheduler::Release(DspInstruction* node) {
  const int n = -node->fDemand;
  if (n <= 0 || !node->fSource || node->fSource->fRegister == DspInstruction::kNoRegister) return;
  const uint32_t mask = ((1u << n) - 1) << node->fSource->fRegister;
  fFree |= mask & 0x7FC;
  fInUse = fInUse >= static_cast<uint32_t>(n) ? fInUse - static_cast<uint32_t>(n) : 0;
}

void ProgramScheduler::FillPacket(Packet* previous, Packet& next) {
  next = Packet{};
  const uint32_t room = kFetchBytes - fPosition % kFetchBytes;
  DspInstruction* before = fHead;
  DspInstruction* node = fHead->fNext;
  uint32_t skipped = 0;
  while (node && skipped < kMaxSkipped) {
    DspInstruction* following = node->fNext;
    const bool first = before == fHead;
    const bool fits = (node->fResources & fUsed) == 0 && Ready(node, fCycle) &&
                      (first || (node->fResources & DspInstruction::kUnitD) || node->fDemand <= 0 ||
                       node->fDemand + static_cast<int>(fInUse) < 7);
    if (!fits || !Allocate(node)) {
      ++skipped;
      before = node;
      node = following;
      continue;
    }
    Release(node);
    before->fNext = following;
    node->fNext = nullptr;
    node->fScheduled = true;
    node->fCycle = fCycle;
    fUsed |= node->fResources;
    next.nodes[next.count++] = node;
    node = following;
    if ((fUsed & 0xF) == 0xF || next.count == 4) break;
    if ((fUsed & DspInstruction::kUnitD) && 8u * next.count == room) {
      // A D-unit node due next cycle starts a fresh fetch packet rather
      // than push this one over.
      bool dueNext = false;
      DspInstruction* look = node;
      for (int i = 0; look && i < 8; ++i, look = look->fNext)
        if ((look->fResources & DspInstruction::kUnitD) && Ready(look, fCycle + 1)) {
          dueNext = true;
          break;
        }
      if (dueNext) break;
    }
  }
  if (next.count == 0) next.fillers = 1;
  const uint32_t bytes = 4u * next.Words();
  if (bytes > room && previous) {
    previous->fillers = static_cast<uint8_t>(previous->fillers + room / 4);
    fPosition += room;
  }
  fUsed = 0;
  fPosition += 4u * next.fillers + 8u * next.count;
  ++fCycle;
}

uint32_t ProgramScheduler::Write(const Packet& packet, uint32_t* out) {
  uint32_t n = 0;
  for (uint8_t i = 0; i < packet.count; ++i) {
    packet.nodes[i]->Encode(&out[n], &out[n + 1]);
    n += 2;
  }
  for (uint8_t i = 0; i < packet.fillers; ++i) out[n++] = kFillerWord;
  if (n) out[n - 1] &= ~1u;
  return n;
}

}  // namespace sl
