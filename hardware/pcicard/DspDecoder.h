// The card DSP's instruction words, read by their published field layout:
// condition register and zero flag (31-29, 28), destination (27-23),
// second source (22-18), first source or constant (17-13), cross path
// (12), the unit's opcode field, the side (1) and the parallel bit (0).
// Load and store words carry their addressing mode (12-9), the D unit's
// side (7) and the operation (6-4) instead. Only the operations the card's
// mixer programs use are named; anything else decodes as unknown.
#pragma once

#include <cstdint>
#include <string>

namespace hardware {

struct DspWord {
  enum class Unit { kNone, kL, kS, kM, kD };
  enum class Op {
    kUnknown,
    kNop,
    kAdd,         // int + xint -> int
    kAddLong,     // int + xint -> long
    kAddToLong,   // int + long -> long
    kSadd,        // saturating int + xint
    kOr,
    kSat,         // long -> saturated int
    kShlReg,      // xint << register
    kShruReg,     // unsigned xint >> register
    kShlLong,     // xint << constant -> long
    kShrLong,     // long >> constant
    kShr,         // xint >> constant
    kSub,         // int - xint (ZERO when all three are one register)
    kMpyhsu,      // signed high x unsigned high
    kMpyhslu,     // signed high x unsigned low
    kLdw,
    kStw,
    kBranchNrp,   // return through the NMI return pointer
    kMvcFrom,     // control register -> register
  };

  uint32_t word = 0;
  Op op = Op::kUnknown;
  Unit unit = Unit::kNone;
  int side = 0;          // the unit's side: 0 (1) or 1 (2)
  int fileSide = 0;      // loads and stores: the data register's side
  bool cross = false;
  bool parallel = false;
  uint32_t creg = 0;
  bool z = false;
  uint32_t dst = 0;      // also a store's source
  uint32_t src2 = 0;     // also a load's or store's base register
  uint32_t src1 = 0;     // also a constant, or a load's or store's offset
  uint32_t mode = 0;     // loads and stores
  uint32_t nopCount = 0;
};

DspWord DecodeDspWord(uint32_t word);

// The listing line in the card's conventions ("[B0] MPYHSU.M1X A5,B0,A5",
// "LDW.D1 *+A12[31],A10", "ZERO.S2 B4"): single blanks, no comment.
std::string DisassembleDspWord(const DspWord& w);

}  // namespace hardware
