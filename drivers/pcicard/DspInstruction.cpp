#include "drivers/pcicard/DspInstruction.h"

#include <cstdio>
#include <cstdlib>

#include "platform/wdm/wdm.h"

namespace sl {

namespace {

char SideLetter(int side) { return side == 0 ? 'A' : 'B'; }

// "A5" or "B5".
struct Reg {
  char text[8];
  Reg(int side, uint32_t r) { std::snprintf(text, sizeof text, "%c%u", SideLetter(side), r); }
};

// "A5:A4" for the pair r + 1:r.
struct Pair {
  char text[16];
  Pair(int side, uint32_t r) {
    std::snprintf(text, sizeof text, "%c%u:%c%u", SideLetter(side), r + 1, SideLetter(side), r);
  }
};

}  // namespace

void DspInstruction::FormatText(char* buffer, size_t capacity, int) const {
  std::snprintf(buffer, capacity, "       NOP");
}

void DspInstruction::Encode(uint32_t* wordA, uint32_t* wordB) const {
  *wordA = 0x00000001;
  *wordB = 0x00000001;
}

void DspInstruction::Prepare(DspInstruction* source, int8_t demand) {
  fSource = source;
  fDemand = demand;
  fDependencyCount = 0;
  fScheduled = false;
  fCycle = 0;
  fRegister = kNoRegister;
  fNext = nullptr;
}

void DspInstruction::DependsOn(DspInstruction* node, uint8_t latency) {
  if (!node) return;
  if (fDependencyCount >= kMaxDependencies) {
    // The program's structure gives no node more than four; a fifth would
    // be a builder fault, and dropping it would schedule wrong code.
    DbgPrintEx(0, 0, "DSP node with too many dependencies\n");
    return;
  }
  fDependencies[fDependencyCount++] = {node, latency};
}

void DspInstruction::UnitText(char* out, int side) const {
  char unit = '?';
  if (fResources & kUnitL)
    unit = 'L';
  else if (fResources & kUnitS)
    unit = 'S';
  else if (fResources & kUnitD)
    unit = 'D';
  else if (fResources & kUnitM)
    unit = 'M';
  const bool cross = (fResources & (side == 0 ? kCrossA : kCrossB)) != 0;
  out[0] = unit;
  out[1] = side == 0 ? '1' : '2';
  out[2] = cross ? 'X' : ' ';
  out[3] = 0;
}

// --- AddInstr

void AddInstr::FormatText(char* buffer, size_t capacity, int side) const {
  char unit[4];
  UnitText(unit, side);
  const uint32_t s = fSecond ? fSecond->fRegister : 0;
  Reg source(side, R()), single(side, s);
  Pair pair(side, s);
  std::snprintf(buffer, capacity, fB ? "       SADD.%s     %s,%s,%s" : "       ADD.%s      %s,%s,%s", unit,
                source.text, fA ? single.text : pair.text, fB ? single.text : pair.text);
}

void AddInstr::Encode(uint32_t* wordA, uint32_t* wordB) const {
  const uint32_t r = R();
  const uint32_t s = fSecond ? fSecond->fRegister : 0;
  const uint32_t c = fB ? 0x278 : (fA ? 0x478 : 0x438);
  const uint32_t v = ((r + (s << 5) + (s << 10)) << 13) | c;
  *wordA = v | 1;
  *wordB = v | 3;
}

// --- AddConstInstr

void AddConstInstr::FormatText(char* buffer, size_t capacity, int side) const {
  char unit[4];
  UnitText(unit, side);
  std::snprintf(buffer, capacity, "       ADD.%s      %c%d,%c%d,%c%d", unit, SideLetter(side), 1, 'A', 0,
                SideLetter(side), 1);
}

void AddConstInstr::Encode(uint32_t* wordA, uint32_t* wordB) const {
  *wordA = 0x00802079;
  *wordB = 0x0080307B;
}

// --- OrInstr

void OrInstr::FormatText(char* buffer, size_t capacity, int side) const {
  char unit[4];
  UnitText(unit, side);
  const uint32_t r = R();
  if (side == 0) {
    Reg a(0, r), b(1, r);
    std::snprintf(buffer, capacity, "       OR.%s      %s,%s,%s", unit, a.text, b.text, a.text);
  } else {
    Reg b1(1, r + 1), a1(0, r + 1), b(1, r);
    std::snprintf(buffer, capacity, "       OR.%s      %s,%s,%s", unit, b1.text, a1.text, b.text);
  }
}

void OrInstr::Encode(uint32_t* wordA, uint32_t* wordB) const {
  const uint32_t r = R();
  *wordA = ((r + (r << 5) + (r << 10)) << 13) + 0x1FF9;
  *wordB = (((r + 1) + ((r + 1) << 5) + (r << 10)) << 13) + 0x1FFB;
}

// --- MpyInstr

void MpyInstr::FormatText(char* buffer, size_t capacity, int side) const {
  char unit[4];
  UnitText(unit, side);
  Reg r(side, R());
  std::snprintf(buffer, capacity, fA ? "[B0]   MPYHSU.%s   %s,%c%d,%s" : "       MPYHSLU.%s  %s,%c%d,%s", unit, r.text,
                'B', 0, r.text);
}

void MpyInstr::Encode(uint32_t* wordA, uint32_t* wordB) const {
  const uint32_t r = R();
  const uint32_t v = ((r + ((fA ? (r | 0x40) : r) << 10)) << 13) | (fA ? 0x180 : 0x580);
  *wordA = v | 0x1001;
  *wordB = v | 3;
}

// --- LoadInstr

void LoadInstr::FormatText(char* buffer, size_t capacity, int side) const {
  char unit[4];
  UnitText(unit, side);
  Reg own(side, fRegister);
  std::snprintf(buffer, capacity, "       LDW.%s      *%c%c%d[%d],%s", unit, fB < 0 ? '-' : '+', SideLetter(side),
                static_cast<uint8_t>(fA), std::abs(fB), own.text);
}

void LoadInstr::Encode(uint32_t* wordA, uint32_t* wordB) const {
  const uint32_t m = fB < 0 ? 0 : 0x200;
  const uint32_t v = ((static_cast<uint32_t>(std::abs(fB)) + (static_cast<uint32_t>(fRegister) << 10) +
                       (static_cast<uint32_t>(static_cast<uint8_t>(fA)) << 5))
                      << 13) |
                     m;
  *wordA = v | 0x65;
  *wordB = v | 0xE7;
}

// --- LoadPairInstr
//
// The first load fills the pair's lower register on each side from that
// side's first word and the upper register from the other side's; the
// second (a set) crosses over: each side's load lands in the other side's
// file, so both sides end up holding their own two words.

void LoadPairInstr::FormatText(char* buffer, size_t capacity, int side) const {
  char unit[4];
  UnitText(unit, side);
  const int k = fA == side ? 0 : 1;
  const uint32_t reg = (fA ? R() : fRegister) + side;
  const int destSide = fA ? 1 - side : side;
  Reg dest(destSide, reg);
  std::snprintf(buffer, capacity, "       LDW.%s      *+%c%d[%d],%s", unit, SideLetter(side), 1, k, dest.text);
}

void LoadPairInstr::Encode(uint32_t* wordA, uint32_t* wordB) const {
  if (fA) {
    *wordA = (R() << 23) + 0x42267;
    *wordB = (R() << 23) + 0x8402E5;
  } else {
    *wordA = (static_cast<uint32_t>(fRegister) << 23) + 0x40265;
    *wordB = (static_cast<uint32_t>(fRegister) << 23) + 0x8422E7;
  }
}

// --- StoreMeterInstr

void StoreMeterInstr::FormatText(char* buffer, size_t capacity, int side) const {
  char unit[4];
  UnitText(unit, side);
  Reg r(side, R());
  std::snprintf(buffer, capacity, "       STW.%s      %s,*%c%c%d[%d]\t\t\t; *** METER ***", unit, r.text,
                fA < 0 ? '-' : '+', SideLetter(side), 14, std::abs(fA));
}

void StoreMeterInstr::Encode(uint32_t* wordA, uint32_t* wordB) const {
  const uint32_t v = ((static_cast<uint32_t>(std::abs(fA)) + (R() << 10)) << 13) | (fA >= 0 ? 0x200 : 0);
  *wordA = v | 0x380075;
  *wordB = v | 0x3800F7;
}

// --- SatInstr

void SatInstr::FormatText(char* buffer, size_t capacity, int side) const {
  char unit[4];
  UnitText(unit, side);
  Pair p(side, R());
  Reg r(side, R());
  std::snprintf(buffer, capacity, "       SAT.%s      %s,%s", unit, p.text, r.text);
}

void SatInstr::Encode(uint32_t* wordA, uint32_t* wordB) const {
  const uint32_t r = R();
  *wordA = ((r + (r << 5)) << 18) + 0x819;
  *wordB = ((r + (r << 5)) << 18) + 0x81B;
}

// --- ShiftRegInstr

void ShiftRegInstr::FormatText(char* buffer, size_t capacity, int side) const {
  char unit[4];
  UnitText(unit, side);
  const uint32_t c = R() + ((side == 1 && fA == 0) || (side == 0 && fA == 1) ? 1 : 0);
  Reg r(side, c);
  std::snprintf(buffer, capacity, "       %s.%s      %s,%c%d,%s", side == 0 ? "SHL " : "SHRU", unit, r.text,
                SideLetter(side), 11, r.text);
}

void ShiftRegInstr::Encode(uint32_t* wordA, uint32_t* wordB) const {
  const uint32_t c = R() + (fA == 1 ? 1 : 0);
  const uint32_t c2 = R() + (fA == 0 ? 1 : 0);
  *wordA = ((c + (c << 5)) << 18) | 0x16CE1;
  *wordB = ((c2 + (c2 << 5)) << 18) | 0x169E3;
}

// --- ShlInstr

void ShlInstr::FormatText(char* buffer, size_t capacity, int side) const {
  char unit[4];
  UnitText(unit, side);
  Reg r(side, R());
  Pair p(side, R());
  std::snprintf(buffer, capacity, "       SHL.%s      %s,8,%s", unit, r.text, p.text);
}

void ShlInstr::Encode(uint32_t* wordA, uint32_t* wordB) const {
  const uint32_t r = R();
  *wordA = ((r + (r << 5)) << 18) + 0x104A1;
  *wordB = ((r + (r << 5)) << 18) + 0x104A3;
}

// --- ShrInstr

void ShrInstr::FormatText(char* buffer, size_t capacity, int side) const {
  char unit[4];
  UnitText(unit, side);
  Reg r(side, R());
  Pair p(side, R());
  const char* operand = fA ? p.text : r.text;
  std::snprintf(buffer, capacity, "       SHR.%s      %s,8,%s", unit, operand, operand);
}

void ShrInstr::Encode(uint32_t* wordA, uint32_t* wordB) const {
  const uint32_t r = R();
  const uint32_t v = ((r + (r << 5)) << 18) | (fA ? 0xD20 : 0xDA0);
  *wordA = v | 0x10001;
  *wordB = v | 0x10003;
}

// --- StoreInstr

void StoreInstr::FormatText(char* buffer, size_t capacity, int side) const {
  char unit[4];
  UnitText(unit, side);
  const uint32_t reg = R() + (side == 1 ? static_cast<uint32_t>(fB) : 0);
  const uint32_t flag = side == 0 ? fSideA : fSideB;
  Reg source(flag == 1 ? 1 : 0, reg);
  std::snprintf(buffer, capacity, "       STW.%s      %s,*%c%d++[%d]", unit, source.text, SideLetter(side), 15, fA);
}

void StoreInstr::Encode(uint32_t* wordA, uint32_t* wordB) const {
  const uint32_t r = R();
  const uint32_t a = static_cast<uint8_t>(fA);
  *wordA = (((r << 10) + a) << 13) | (fSideA == 1 ? 0x3C1677 : 0x3C1675);
  *wordB = ((((r + static_cast<uint32_t>(fB)) << 10) + a) << 13) | (fSideB == 1 ? 0x3C16F7 : 0x3C16F5);
}

// --- ZeroInstr

void ZeroInstr::FormatText(char* buffer, size_t capacity, int side) const {
  char unit[4];
  UnitText(unit, side);
  const uint32_t g = (fDemand > 0 ? fRegister : R()) + static_cast<uint32_t>(fA);
  Reg r(side, g);
  std::snprintf(buffer, capacity, "       ZERO.%s     %s", unit, r.text);
}

void ZeroInstr::Encode(uint32_t* wordA, uint32_t* wordB) const {
  const uint32_t g = (fDemand > 0 ? fRegister : R()) + static_cast<uint32_t>(fA);
  *wordA = ((g + (g << 5) + (g << 10)) << 13) + 0x5E1;
  *wordB = ((g + (g << 5) + (g << 10)) << 13) + 0x5E3;
}

}  // namespace sl
