#include "hardware/pcicard/DspDecoder.h"

#include <cstdio>

namespace hardware {

namespace {

uint32_t Bits(uint32_t w, int high, int low) { return (w >> low) & ((1u << (high - low + 1)) - 1); }

std::string Reg(int side, uint32_t r) { return std::string(1, side ? 'B' : 'A') + std::to_string(r); }
std::string Pair(int side, uint32_t r) { return Reg(side, r + 1) + ":" + Reg(side, r); }

}  // namespace

DspWord DecodeDspWord(uint32_t word) {
  DspWord w;
  w.word = word;
  w.parallel = (word & 1) != 0;
  w.side = static_cast<int>(Bits(word, 1, 1));
  w.creg = Bits(word, 31, 29);
  w.z = Bits(word, 28, 28) != 0;
  w.dst = Bits(word, 27, 23);
  w.src2 = Bits(word, 22, 18);
  w.src1 = Bits(word, 17, 13);
  w.cross = Bits(word, 12, 12) != 0;
  w.fileSide = w.side;

  // NOP: everything but the count (16-13) and the parallel bit clear.
  if ((word & 0xFFFE1FFE) == 0) {
    w.op = DspWord::Op::kNop;
    w.nopCount = Bits(word, 16, 13) + 1;
    w.cross = false;
    return w;
  }
  if (Bits(word, 3, 2) == 1) {
    // Load or store with a constant offset.
    w.unit = DspWord::Unit::kD;
    w.cross = false;
    w.side = static_cast<int>(Bits(word, 7, 7));
    w.fileSide = static_cast<int>(Bits(word, 1, 1));
    w.mode = Bits(word, 12, 9);
    const uint32_t op = Bits(word, 6, 4);
    if (Bits(word, 8, 8) == 0 && op == 6) w.op = DspWord::Op::kLdw;
    if (Bits(word, 8, 8) == 0 && op == 7) w.op = DspWord::Op::kStw;
    return w;
  }
  if (Bits(word, 4, 2) == 6) {
    w.unit = DspWord::Unit::kL;
    switch (Bits(word, 11, 5)) {
      case 0x03: w.op = DspWord::Op::kAdd; break;
      case 0x23: w.op = DspWord::Op::kAddLong; break;
      case 0x21: w.op = DspWord::Op::kAddToLong; break;
      case 0x13: w.op = DspWord::Op::kSadd; break;
      case 0x7F: w.op = DspWord::Op::kOr; break;
      case 0x40: w.op = DspWord::Op::kSat; break;
      default: break;
    }
    return w;
  }
  if (Bits(word, 5, 2) == 8) {
    w.unit = DspWord::Unit::kS;
    switch (Bits(word, 11, 6)) {
      case 0x33: w.op = DspWord::Op::kShlReg; break;
      case 0x27: w.op = DspWord::Op::kShruReg; break;
      case 0x12: w.op = DspWord::Op::kShlLong; break;
      case 0x34: w.op = DspWord::Op::kShrLong; break;
      case 0x36: w.op = DspWord::Op::kShr; break;
      case 0x17: w.op = DspWord::Op::kSub; break;
      case 0x03:
        if (w.src2 == 7 && w.dst == 0 && w.src1 == 0 && w.side == 1) w.op = DspWord::Op::kBranchNrp;
        break;
      case 0x0F: w.op = DspWord::Op::kMvcFrom; break;
      default: break;
    }
    return w;
  }
  if (Bits(word, 6, 2) == 0) {
    w.unit = DspWord::Unit::kM;
    switch (Bits(word, 11, 7)) {
      case 0x03: w.op = DspWord::Op::kMpyhsu; break;
      case 0x0B: w.op = DspWord::Op::kMpyhslu; break;
      default: break;
    }
    return w;
  }
  return w;
}

std::string DisassembleDspWord(const DspWord& w) {
  using Op = DspWord::Op;
  std::string cond;
  if (w.creg) {
    static const char* const kNames[8] = {"", "B0", "B1", "B2", "A1", "A2", "?", "?"};
    cond = std::string("[") + (w.z ? "!" : "") + kNames[w.creg] + "] ";
  }
  const char unitLetter[] = {'?', 'L', 'S', 'M', 'D'};
  std::string unit = std::string(1, unitLetter[static_cast<int>(w.unit)]) + std::to_string(w.side + 1) +
                     (w.cross ? "X" : "");
  const int s = w.side;
  const int x = w.cross ? 1 - s : s;
  auto three = [&](const char* name, const std::string& a, const std::string& b, const std::string& c) {
    return cond + name + "." + unit + " " + a + "," + b + "," + c;
  };
  switch (w.op) {
    case Op::kNop: return w.nopCount == 1 ? "NOP" : "NOP " + std::to_string(w.nopCount);
    case Op::kAdd: return three("ADD", Reg(s, w.src1), Reg(x, w.src2), Reg(s, w.dst));
    case Op::kAddLong: return three("ADD", Reg(s, w.src1), Reg(x, w.src2), Pair(s, w.dst));
    case Op::kAddToLong: return three("ADD", Reg(s, w.src1), Pair(s, w.src2), Pair(s, w.dst));
    case Op::kSadd: return three("SADD", Reg(s, w.src1), Reg(x, w.src2), Reg(s, w.dst));
    case Op::kOr: return three("OR", Reg(s, w.src1), Reg(x, w.src2), Reg(s, w.dst));
    case Op::kSat: return cond + "SAT." + unit + " " + Pair(s, w.src2) + "," + Reg(s, w.dst);
    case Op::kShlReg: return three("SHL", Reg(x, w.src2), Reg(s, w.src1), Reg(s, w.dst));
    case Op::kShruReg: return three("SHRU", Reg(x, w.src2), Reg(s, w.src1), Reg(s, w.dst));
    case Op::kShlLong: return three("SHL", Reg(x, w.src2), std::to_string(w.src1), Pair(s, w.dst));
    case Op::kShrLong: return three("SHR", Pair(s, w.src2), std::to_string(w.src1), Pair(s, w.dst));
    case Op::kShr: return three("SHR", Reg(x, w.src2), std::to_string(w.src1), Reg(s, w.dst));
    case Op::kSub:
      if (!w.cross && w.src1 == w.src2 && w.src2 == w.dst) return cond + "ZERO." + unit + " " + Reg(s, w.dst);
      return three("SUB", Reg(s, w.src1), Reg(x, w.src2), Reg(s, w.dst));
    case Op::kMpyhsu: return three("MPYHSU", Reg(s, w.src1), Reg(x, w.src2), Reg(s, w.dst));
    case Op::kMpyhslu: return three("MPYHSLU", Reg(s, w.src1), Reg(x, w.src2), Reg(s, w.dst));
    case Op::kLdw:
    case Op::kStw: {
      std::string address;
      const std::string base = Reg(w.side, w.src2);
      const std::string offset = "[" + std::to_string(w.src1) + "]";
      switch (w.mode) {
        case 0x0: address = "*-" + base + offset; break;
        case 0x1: address = "*+" + base + offset; break;
        case 0xA: address = "*" + base + "--" + offset; break;
        case 0xB: address = "*" + base + "++" + offset; break;
        default: address = "*?" + base + offset; break;
      }
      const std::string data = Reg(w.fileSide, w.dst);
      return w.op == Op::kLdw ? cond + "LDW." + unit + " " + address + "," + data
                              : cond + "STW." + unit + " " + data + "," + address;
    }
    case Op::kBranchNrp: return cond + "B." + unit + " NRP";
    case Op::kMvcFrom: return cond + "MVC." + unit + " C" + std::to_string(w.src2) + "," + Reg(s, w.dst);
    case Op::kUnknown: break;
  }
  char text[32];
  std::snprintf(text, sizeof text, ".word 0x%08X", w.word);
  return text;
}

}  // namespace hardware
