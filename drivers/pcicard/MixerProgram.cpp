#include "drivers/pcicard/MixerProgram.h"

#include "drivers/pcicard/MixerModel.h"
#include "drivers/pcicard/ProgramScheduler.h"
#include "platform/wdm/wdm.h"

namespace sl {

void VoiceLoadAddress(uint32_t voice, uint8_t* baseRegister, int8_t* offset) {
  if (voice <= 62) {
    *baseRegister = 12;
    *offset = static_cast<int8_t>(static_cast<int32_t>(voice) - 31);
  } else if (voice <= 125) {
    *baseRegister = 13;
    *offset = static_cast<int8_t>(static_cast<int32_t>(voice) - 94);
  } else {
    *baseRegister = 14;
    *offset = static_cast<int8_t>(static_cast<int32_t>(voice) - 157);
  }
}

namespace {

// Appends the program's nodes in the order the scheduler walks them.
class ProgramList {
 public:
  explicit ProgramList(DspInstruction* head) : fTail(head) { head->fNext = nullptr; }
  void Append(DspInstruction& node) {
    fTail->fNext = &node;
    node.fNext = nullptr;
    fTail = &node;
  }

 private:
  DspInstruction* fTail;
};

// The accumulators are taken in group order, and a voice's load only
// after its group's accumulator: otherwise loads of later groups can hold
// every register while the accumulators their additions wait for find
// none, and the program never completes.
void BuildGroup(OutputGroup& g, ProgramList& list, DspInstruction*& lastNode, DspInstruction*& lastStore,
                DspInstruction*& lastAccumulator) {
  if (g.mode == OutputGroup::kNotGenerated) return;
  const uint32_t voices = g.voiceCount;
  DspInstruction::Dependency lastWriter{};
  DspInstruction* accumulator;
  int8_t accumulatorDemand;

  // 1. The accumulator: cleared, or started from the played pair.
  if (!g.listed) {
    accumulatorDemand = (voices > 1 || g.metered || g.mode == OutputGroup::kMeteredBus) ? 2 : 1;
    g.zero.Prepare(nullptr, accumulatorDemand);
    g.zero.fA = 0;
    g.zero.DependsOn(lastNode, 1);
    g.zero.DependsOn(lastAccumulator, 0);
    list.Append(g.zero);
    lastWriter = {&g.zero, 1};
    accumulator = &g.zero;
  } else {
    accumulatorDemand = 2;
    LoadPairInstr& first = g.pairLoad[0];
    LoadPairInstr& second = g.pairLoad[1];
    first.Prepare(&first, 2);
    first.fA = 0;
    first.DependsOn(lastNode, 1);
    first.DependsOn(lastAccumulator, 0);
    list.Append(first);
    g.shift[0].Prepare(&first, 0);
    g.shift[0].fA = 0;
    g.shift[0].DependsOn(&first, 5);
    list.Append(g.shift[0]);
    second.Prepare(&first, 0);
    second.fA = 1;
    second.DependsOn(lastNode, 1);
    second.DependsOn(&first, 0);
    list.Append(second);
    g.shift[1].Prepare(&first, 0);
    g.shift[1].fA = 1;
    g.shift[1].DependsOn(&second, 5);
    list.Append(g.shift[1]);
    g.join.Prepare(&first, 0);
    g.join.DependsOn(&g.shift[0], 1);
    g.join.DependsOn(&g.shift[1], 1);
    list.Append(g.join);
    g.advance.Prepare(nullptr, 0);
    g.advance.DependsOn(&second, 0);
    g.advance.DependsOn(&g.join, 1);
    list.Append(g.advance);
    // The join is the accumulator's last writer: a voice added before it
    // would be overwritten by the played pair.
    lastWriter = {&g.join, 1};
    lastNode = &g.advance;
    accumulator = &first;
  }
  lastAccumulator = accumulator;

  // 2. The voices, and in a metered group the two meter stages.
  uint32_t index = 0;
  auto addVoice = [&](MixerVoice& v) {
    v.load.Prepare(nullptr, 1);
    uint8_t base;
    VoiceLoadAddress(v.number, &base, &v.load.fB);
    v.load.fA = static_cast<int8_t>(base);
    v.load.DependsOn(accumulator, 0);
    list.Append(v.load);
    DspInstruction::Dependency operand{&v.load, 5};
    if (v.state == MixerVoice::kAdded || v.state == MixerVoice::kLeaving) {
      v.mpy.Prepare(&v.load, 0);
      v.mpy.fA = v.state == MixerVoice::kAdded ? 1 : 0;
      v.mpy.DependsOn(&v.load, 5);
      list.Append(v.mpy);
      operand = {&v.mpy, 2};
    }
    AddInstr& add = v.add;
    add.Prepare(&v.load, -1);
    add.fSecond = accumulator;
    add.fA = index == 0 ? 1 : 0;
    add.fB = (voices == 1 && !g.metered) ? 1 : 0;
    add.fResources = add.fB ? DspInstruction::kUnitL
                            : (index == 0 ? DspInstruction::kUnitL | DspInstruction::kIssue32
                                          : DspInstruction::kUnitL | DspInstruction::kIssue16 |
                                                DspInstruction::kIssue32);
    add.DependsOn(operand.node, operand.latency);
    add.DependsOn(lastWriter.node, lastWriter.latency);
    list.Append(add);
    lastWriter = {&add, 1};
    ++index;
  };
  auto meterStage = [&](int k) {
    ShrInstr& shr = g.shr[k];
    shr.Prepare(accumulator, 0);
    shr.fA = index > 0 ? 1 : 0;
    shr.fResources = shr.fA ? (DspInstruction::kUnitS | DspInstruction::kIssue16 | DspInstruction::kIssue32)
                            : DspInstruction::kUnitS;
    shr.DependsOn(lastWriter.node, lastWriter.latency);
    list.Append(shr);
    StoreMeterInstr& meter = g.meter[k];
    meter.Prepare(accumulator, 0);
    meter.fA = static_cast<int8_t>(23 + k);
    meter.DependsOn(&shr, 1);
    list.Append(meter);
    ShlInstr& shl = g.shl[k];
    shl.Prepare(accumulator, 0);
    shl.DependsOn(&meter, 0);
    list.Append(shl);
    lastWriter = {&shl, 1};
  };
  if (g.metered) {
    for (MixerVoice* v = g.head; v; v = v->next)
      if (v->flag) addVoice(*v);
    meterStage(0);
    for (MixerVoice* v = g.head; v; v = v->next)
      if (!v->flag) addVoice(*v);
    meterStage(1);
  } else {
    for (MixerVoice* v = g.head; v; v = v->next) addVoice(*v);
  }

  // 3. Saturate a sum of several voices (or a metered one) to a word.
  if (voices > 1 || g.metered) {
    g.sat.Prepare(accumulator, 0);
    g.sat.DependsOn(lastWriter.node, lastWriter.latency);
    list.Append(g.sat);
    lastWriter = {&g.sat, 1};
  }

  // 4. The stores through register 15.
  if (g.mode == OutputGroup::kMeteredBus) {
    ZeroInstr& upper = g.zeroUpper;
    upper.Prepare(accumulator, 0);
    upper.fA = 1;
    upper.DependsOn(lastWriter.node, lastWriter.latency > 0 ? lastWriter.latency - 1 : 0);
    list.Append(upper);
    StoreInstr& s0 = g.store[0];
    s0.Prepare(accumulator, 0);
    s0.fSideA = 0;
    s0.fSideB = 1;
    s0.fA = 2;
    s0.fB = 1;
    s0.DependsOn(lastStore, 1);
    s0.DependsOn(lastWriter.node, lastWriter.latency);
    s0.DependsOn(&upper, 1);
    list.Append(s0);
    lastStore = &s0;
    StoreInstr& s1 = g.store[1];
    s1.Prepare(accumulator, static_cast<int8_t>(-accumulatorDemand));
    s1.fSideA = 1;
    s1.fSideB = 0;
    s1.fA = static_cast<int8_t>(g.stride[1]);
    s1.fB = 1;
    s1.DependsOn(lastStore, 1);
    list.Append(s1);
    lastStore = &s1;
  } else {
    StoreInstr& s = g.store[1];
    s.Prepare(accumulator, static_cast<int8_t>(-accumulatorDemand));
    s.fSideA = 0;
    s.fSideB = 1;
    s.fA = static_cast<int8_t>(g.stride[0]);
    s.fB = 0;
    s.DependsOn(lastWriter.node, lastWriter.latency);
    s.DependsOn(lastStore, 1);
    list.Append(s);
    lastStore = &s;
  }
}

}  // namespace

uint32_t BuildAndSchedule(MixerModel& model, uint32_t* buffer, uint32_t capacity, const DspInstruction** listing) {
  DspInstruction head;
  head.Prepare(nullptr, 0);
  ProgramList list(&head);
  DspInstruction* lastNode = &head;
  DspInstruction* lastStore = nullptr;
  DspInstruction* lastAccumulator = nullptr;
  for (auto& g : model.fGroups) BuildGroup(g, list, lastNode, lastStore, lastAccumulator);

  ProgramScheduler scheduler(&head);
  ProgramScheduler::Packet packets[2];
  int current = 0;
  scheduler.FillPacket(nullptr, packets[current]);
  uint32_t total = 0;
  const uint32_t closing = sizeof kClosingWords / sizeof kClosingWords[0];
  auto write = [&](const ProgramScheduler::Packet& packet) {
    if (listing) {
      for (uint32_t i = 0; i < packet.Words(); ++i)
        listing[total + i] = i < 2u * packet.count ? packet.nodes[i / 2] : nullptr;
    }
    total += ProgramScheduler::Write(packet, buffer + total);
  };
  auto fail = [&] {
    DbgPrintEx(0, 0, "Not enough space for mixer.  Could be a scheduler bug.\n");
    return 0u;
  };
  while (!scheduler.Done()) {
    const int next = 1 - current;
    scheduler.FillPacket(&packets[current], packets[next]);
    // Room for this packet, and still for the closing words after it: a
    // cut program would leave outputs unwritten.
    if (total + packets[current].Words() + closing > capacity) return fail();
    write(packets[current]);
    current = next;
  }
  if (total + packets[current].Words() + closing > capacity) return fail();
  write(packets[current]);
  for (uint32_t w : kClosingWords) {
    if (listing) listing[total] = nullptr;
    buffer[total++] = w;
  }
  return total;
}

}  // namespace sl
