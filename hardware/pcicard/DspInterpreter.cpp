#include "hardware/pcicard/DspInterpreter.h"

#include <algorithm>
#include <cstdio>
#include <limits>

#include "hardware/pcicard/DspDecoder.h"

namespace hardware {

namespace {

int64_t Wrap40(int64_t v) {
  v &= (int64_t{1} << 40) - 1;
  if (v & (int64_t{1} << 39)) v -= int64_t{1} << 40;
  return v;
}

int32_t Saturate(int64_t v) {
  if (v > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
  if (v < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(v);
}

std::string Hex(uint32_t v) {
  char t[16];
  std::snprintf(t, sizeof t, "0x%08X", v);
  return t;
}

}  // namespace

void DspInterpreter::Queue(uint32_t due, int side, int reg, int32_t value) {
  if (fPendingCount < kMaxPending)
    fPending[fPendingCount++] = {due, side, reg, value};
  else
    fOverflow = true;
}

void DspInterpreter::QueueLong(uint32_t due, int side, int reg, int64_t value) {
  value = Wrap40(value);
  Queue(due, side, reg, static_cast<int32_t>(static_cast<uint32_t>(value)));
  // The upper register holds bits 39-32, the rest of it zero.
  Queue(due, side, reg + 1, static_cast<int32_t>(static_cast<uint64_t>(value) >> 32 & 0xFF));
}

bool DspInterpreter::Retire(uint32_t cycle, std::string* error) {
  bool written[2][kRegisters] = {};
  int kept = 0;
  for (int i = 0; i < fPendingCount; ++i) {
    const PendingWrite& p = fPending[i];
    if (p.due > cycle) {
      fPending[kept++] = p;
      continue;
    }
    if (written[p.side][p.reg]) {
      *error = "two results in " + std::string(1, p.side ? 'B' : 'A') + std::to_string(p.reg) + " in cycle " +
               std::to_string(cycle);
      return false;
    }
    written[p.side][p.reg] = true;
    fRegisters[p.side][p.reg] = p.value;
  }
  fPendingCount = kept;
  return true;
}

void DspInterpreter::Load(const uint32_t* program, uint32_t words) {
  fDecoded.resize(words);
  for (uint32_t i = 0; i < words; ++i) fDecoded[i] = DecodeDspWord(program[i]);
}

DspInterpreter::Result DspInterpreter::Run(const uint32_t* program, uint32_t words, DspBus& bus,
                                           uint32_t maxCycles) {
  Load(program, words);
  return RunLoaded(bus, maxCycles);
}

DspInterpreter::Result DspInterpreter::RunLoaded(DspBus& bus, uint32_t maxCycles) {
  using Op = DspWord::Op;
  const uint32_t words = static_cast<uint32_t>(fDecoded.size());
  Result result;
  fPendingCount = 0;
  fOverflow = false;
  uint32_t pc = 0;
  uint32_t cycle = 0;
  int64_t endCycle = -1;
  while (cycle < maxCycles) {
    if (endCycle >= 0 && cycle >= static_cast<uint32_t>(endCycle)) {
      if (!Retire(std::numeric_limits<uint32_t>::max(), &result.error)) return result;
      result.ok = true;
      result.cycles = cycle;
      return result;
    }
    if (pc >= words) {
      result.error = "program ran out at word " + std::to_string(pc);
      return result;
    }
    // One execute packet: words chained by their parallel bits.
    const uint32_t start = pc;
    DspWord packet[8];
    int count = 0;
    for (;;) {
      if (pc >= words || count == 8) {
        result.error = "unterminated execute packet at word " + std::to_string(start);
        return result;
      }
      packet[count] = fDecoded[pc++];
      if (!packet[count++].parallel) break;
    }
    if (start / 8 != (pc - 1) / 8) {
      result.error = "execute packet at word " + std::to_string(start) + " crosses a fetch packet";
      return result;
    }
    uint32_t unitsUsed = 0;
    uint32_t nopCycles = 1;
    // Operands are read as the registers stand at the packet's start.
    int32_t snapshot[2][kRegisters];
    std::copy(&fRegisters[0][0], &fRegisters[0][0] + 2 * kRegisters, &snapshot[0][0]);
    auto reg = [&](int side, uint32_t r) { return snapshot[side][r]; };
    auto longOf = [&](int side, uint32_t r) {
      const uint64_t low = static_cast<uint32_t>(snapshot[side][r]);
      const uint64_t high = static_cast<uint32_t>(snapshot[side][r + 1]) & 0xFF;
      return Wrap40(static_cast<int64_t>(high << 32 | low));
    };
    for (int i = 0; i < count; ++i) {
      const DspWord& w = packet[i];
      if (w.op == Op::kUnknown) {
        result.error = "unknown word " + Hex(w.word) + " at " + std::to_string(start + i);
        return result;
      }
      if (w.op == Op::kNop) {
        nopCycles = std::max(nopCycles, w.nopCount);
        continue;
      }
      const uint32_t unitBit = 1u << (static_cast<int>(w.unit) * 2 + w.side);
      if (unitsUsed & unitBit) {
        result.error = "unit used twice in the execute packet at word " + std::to_string(start);
        return result;
      }
      unitsUsed |= unitBit;
      if (w.creg) {
        static const int kSide[8] = {0, 1, 1, 1, 0, 0, 0, 0};
        static const int kReg[8] = {0, 0, 1, 2, 1, 2, 0, 0};
        const bool nonzero = reg(kSide[w.creg], kReg[w.creg]) != 0;
        if (nonzero == w.z) continue;
      }
      const int s = w.side;
      const int x = w.cross ? 1 - s : s;
      const int32_t src1 = reg(s, w.src1);
      const int32_t xsrc2 = reg(x, w.src2);
      switch (w.op) {
        case Op::kAdd:
          Queue(cycle, s, w.dst, static_cast<int32_t>(static_cast<uint32_t>(src1) + static_cast<uint32_t>(xsrc2)));
          break;
        case Op::kAddLong: QueueLong(cycle, s, w.dst, int64_t{src1} + xsrc2); break;
        case Op::kAddToLong: QueueLong(cycle, s, w.dst, int64_t{src1} + longOf(s, w.src2)); break;
        case Op::kSadd: Queue(cycle, s, w.dst, Saturate(int64_t{src1} + xsrc2)); break;
        case Op::kOr: Queue(cycle, s, w.dst, src1 | xsrc2); break;
        case Op::kSat: Queue(cycle, s, w.dst, Saturate(longOf(s, w.src2))); break;
        case Op::kShlReg: {
          const uint32_t n = static_cast<uint32_t>(src1) & 0x3F;
          Queue(cycle, s, w.dst, n > 31 ? 0 : static_cast<int32_t>(static_cast<uint32_t>(xsrc2) << n));
          break;
        }
        case Op::kShruReg: {
          const uint32_t n = static_cast<uint32_t>(src1) & 0x3F;
          Queue(cycle, s, w.dst, n > 31 ? 0 : static_cast<int32_t>(static_cast<uint32_t>(xsrc2) >> n));
          break;
        }
        case Op::kShlLong: QueueLong(cycle, s, w.dst, static_cast<int64_t>(xsrc2) * (int64_t{1} << w.src1)); break;
        case Op::kShrLong: QueueLong(cycle, s, w.dst, longOf(s, w.src2) >> w.src1); break;
        case Op::kShr: Queue(cycle, s, w.dst, xsrc2 >> w.src1); break;
        case Op::kSub:
          Queue(cycle, s, w.dst, static_cast<int32_t>(static_cast<uint32_t>(src1) - static_cast<uint32_t>(xsrc2)));
          break;
        case Op::kMpyhsu:
          Queue(cycle + 1, s, w.dst,
                static_cast<int32_t>(static_cast<int16_t>(static_cast<uint32_t>(src1) >> 16)) *
                    static_cast<int32_t>(static_cast<uint32_t>(xsrc2) >> 16));
          break;
        case Op::kMpyhslu:
          Queue(cycle + 1, s, w.dst,
                static_cast<int32_t>(static_cast<int16_t>(static_cast<uint32_t>(src1) >> 16)) *
                    static_cast<int32_t>(static_cast<uint32_t>(xsrc2) & 0xFFFF));
          break;
        case Op::kLdw:
        case Op::kStw: {
          const uint32_t base = static_cast<uint32_t>(reg(w.side, w.src2));
          const uint32_t offset = w.src1 * 4;
          uint32_t address;
          switch (w.mode) {
            case 0x0: address = base - offset; break;
            case 0x1: address = base + offset; break;
            case 0xA:
              address = base;
              Queue(cycle, w.side, w.src2, static_cast<int32_t>(base - offset));
              break;
            case 0xB:
              address = base;
              Queue(cycle, w.side, w.src2, static_cast<int32_t>(base + offset));
              break;
            default:
              result.error = "addressing mode " + std::to_string(w.mode) + " at " + std::to_string(start + i);
              return result;
          }
          if (w.op == Op::kLdw)
            Queue(cycle + 4, w.fileSide, w.dst, static_cast<int32_t>(bus.ReadWord(address)));
          else
            bus.WriteWord(address, static_cast<uint32_t>(reg(w.fileSide, w.dst)));
          break;
        }
        case Op::kBranchNrp: endCycle = cycle + 6; break;
        case Op::kMvcFrom: Queue(cycle, s, w.dst, 0); break;
        case Op::kNop:
        case Op::kUnknown: break;
      }
    }
    if (fOverflow) {
      result.error = "more results in flight than the pipeline holds";
      return result;
    }
    for (uint32_t n = 0; n < nopCycles; ++n) {
      if (!Retire(cycle, &result.error)) return result;
      ++cycle;
    }
  }
  result.error = "no end within " + std::to_string(maxCycles) + " cycles";
  return result;
}

}  // namespace hardware
