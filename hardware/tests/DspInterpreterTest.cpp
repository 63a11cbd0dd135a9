// The card DSP's instruction reader and interpreter on words laid out here
// field by field: delay slots of loads and multiplies, conditions, post-
// increment stores, and the faults a program must not have.
#include <gtest/gtest.h>

#include <map>
#include <vector>

#include "hardware/pcicard/DspDecoder.h"
#include "hardware/pcicard/DspInterpreter.h"

namespace {

using hardware::DecodeDspWord;
using hardware::DisassembleDspWord;
using hardware::DspInterpreter;

uint32_t Fields(uint32_t dst, uint32_t src2, uint32_t src1, uint32_t x, uint32_t s, uint32_t p) {
  return dst << 23 | src2 << 18 | src1 << 13 | x << 12 | s << 1 | p;
}
uint32_t L(uint32_t op, uint32_t dst, uint32_t src2, uint32_t src1, uint32_t x = 0, uint32_t s = 0, uint32_t p = 0) {
  return Fields(dst, src2, src1, x, s, p) | op << 5 | 0x18;
}
uint32_t S(uint32_t op, uint32_t dst, uint32_t src2, uint32_t src1, uint32_t x = 0, uint32_t s = 0, uint32_t p = 0) {
  return Fields(dst, src2, src1, x, s, p) | op << 6 | 0x20;
}
uint32_t M(uint32_t op, uint32_t dst, uint32_t src2, uint32_t src1, uint32_t x = 0, uint32_t s = 0, uint32_t p = 0,
           uint32_t creg = 0, uint32_t z = 0) {
  return creg << 29 | z << 28 | Fields(dst, src2, src1, x, s, p) | op << 7;
}
uint32_t LdSt(bool store, uint32_t reg, uint32_t base, uint32_t offset, uint32_t mode, uint32_t y = 0, uint32_t s = 0,
              uint32_t p = 0) {
  return reg << 23 | base << 18 | offset << 13 | mode << 9 | y << 7 | (store ? 7u : 6u) << 4 | 0x4 | s << 1 | p;
}
uint32_t Nop(uint32_t n, uint32_t p = 0) { return (n - 1) << 13 | p; }
const uint32_t kReturn = S(0x03, 0, 7, 0, 0, 1);
constexpr uint32_t kAdd = 0x03, kMpyhsu = 0x03;

class Memory : public hardware::DspBus {
 public:
  uint32_t ReadWord(uint32_t a) override { return words.count(a) ? words[a] : 0; }
  void WriteWord(uint32_t a, uint32_t v) override { words[a] = v; }
  std::map<uint32_t, uint32_t> words;
};

std::vector<uint32_t> Closed(std::vector<uint32_t> program) {
  program.push_back(kReturn);
  program.push_back(Nop(5));
  return program;
}

TEST(DspDecoder, WordsReadBackByTheirFields) {
  struct Case {
    uint32_t word;
    const char* text;
  };
  const Case cases[] = {
      {LdSt(false, 3, 12, 5, 1), "LDW.D1 *+A12[5],A3"},
      {LdSt(false, 3, 12, 5, 0, 1, 0), "LDW.D2 *-B12[5],A3"},
      {LdSt(true, 4, 15, 2, 0xB, 0, 1), "STW.D1 B4,*A15++[2]"},
      {L(kAdd, 1, 0, 1, 1, 1), "ADD.L2X B1,A0,B1"},
      {M(kMpyhsu, 9, 0, 9, 1, 0, 0, 1), "[B0] MPYHSU.M1X A9,B0,A9"},
      {S(0x17, 4, 4, 4, 0, 1), "ZERO.S2 B4"},
      {S(0x12, 4, 4, 8), "SHL.S1 A4,8,A5:A4"},
      {Nop(5), "NOP 5"},
      {kReturn, "B.S2 NRP"},
  };
  for (const auto& c : cases) EXPECT_EQ(DisassembleDspWord(DecodeDspWord(c.word)), c.text) << std::hex << c.word;
  EXPECT_TRUE(DecodeDspWord(Nop(1, 1)).parallel);
  EXPECT_EQ(DecodeDspWord(0xFFFFFFFE).op, hardware::DspWord::Op::kUnknown);
}

TEST(DspInterpreter, LoadsLandAfterFourDelaySlotsAndMultipliesAfterOne) {
  Memory memory;
  memory.words[0x100] = 1234;
  DspInterpreter dsp;
  dsp.A(12) = 0x100;
  dsp.A(3) = 7;
  dsp.A(6) = 0x00030000;  // 3 in the upper half
  dsp.B(0) = 0x00020000;  // 2 in the upper half
  const auto program = Closed({
      LdSt(false, 3, 12, 0, 1),          // cycle 0: A3 <- [A12]
      M(kMpyhsu, 6, 0, 6, 1),            // cycle 1: A6 <- hi(A6) x hi(B0)
      L(kAdd, 4, 0, 3) | 0,              // cycle 2: A4 <- A3 + A0 (old A3), A5 <- old A6
      Nop(2),                            // cycles 3, 4
      L(kAdd, 5, 0, 3),                  // cycle 5: A5 <- A3 + A0 (loaded)
      L(kAdd, 7, 0, 6),                  // cycle 6: A7 <- A6 + A0 (product)
  });
  const auto result = dsp.Run(program.data(), static_cast<uint32_t>(program.size()), memory);
  ASSERT_TRUE(result.ok) << result.error;
  EXPECT_EQ(dsp.A(4), 7);
  EXPECT_EQ(dsp.A(5), 1234);
  EXPECT_EQ(dsp.A(7), 6);
}

TEST(DspInterpreter, ProductIsNotThereInItsDelaySlot) {
  Memory memory;
  DspInterpreter dsp;
  dsp.A(6) = 0x00030000;
  dsp.B(0) = 0x00020000;
  const auto program = Closed({M(kMpyhsu, 6, 0, 6, 1), L(kAdd, 7, 0, 6), L(kAdd, 8, 0, 6)});
  ASSERT_TRUE(dsp.Run(program.data(), static_cast<uint32_t>(program.size()), memory).ok);
  EXPECT_EQ(dsp.A(7), 0x00030000);
  EXPECT_EQ(dsp.A(8), 6);
}

TEST(DspInterpreter, ConditionAndPostIncrementStores) {
  Memory memory;
  DspInterpreter dsp;
  dsp.A(15) = 0x200;
  dsp.A(4) = 11;
  dsp.A(9) = 0x00050000;
  dsp.B(0) = 0;  // [B0] false: the multiply does not run
  const auto program = Closed({
      LdSt(true, 4, 15, 2, 0xB),
      LdSt(true, 4, 15, 3, 0xB),
      M(kMpyhsu, 9, 0, 9, 1, 0, 0, 1),
      Nop(2),
  });
  ASSERT_TRUE(dsp.Run(program.data(), static_cast<uint32_t>(program.size()), memory).ok);
  EXPECT_EQ(memory.words[0x200], 11u);
  EXPECT_EQ(memory.words[0x208], 11u);
  EXPECT_EQ(dsp.A(15), 0x214);
  EXPECT_EQ(dsp.A(9), 0x00050000);
}

TEST(DspInterpreter, FaultsStopTheProgramWithTheirReason) {
  struct Case {
    const char* name;
    std::vector<uint32_t> program;
    const char* reason;
  };
  std::vector<uint32_t> crossing(7, Nop(1));
  crossing.push_back(L(kAdd, 4, 0, 3, 0, 0, 1));
  crossing.push_back(S(0x17, 5, 5, 5));
  const Case cases[] = {
      {"unit twice", {L(kAdd, 4, 0, 3, 0, 0, 1), L(kAdd, 5, 0, 3)}, "unit used twice"},
      {"fetch packet", crossing, "crosses a fetch packet"},
      {"unknown", {0xFFFFFFFE}, "unknown word"},
      {"two results", {LdSt(false, 3, 12, 0, 1), Nop(3), L(kAdd, 3, 0, 4)}, "two results in A3"},
  };
  for (const auto& c : cases) {
    Memory memory;
    DspInterpreter dsp;
    const auto program = Closed(c.program);
    const auto result = dsp.Run(program.data(), static_cast<uint32_t>(program.size()), memory);
    EXPECT_FALSE(result.ok) << c.name;
    EXPECT_NE(result.error.find(c.reason), std::string::npos) << c.name << ": " << result.error;
  }
  Memory memory;
  DspInterpreter dsp;
  const uint32_t open[] = {Nop(1)};
  const auto result = dsp.Run(open, 1, memory);
  EXPECT_FALSE(result.ok);
  EXPECT_NE(result.error.find("ran out"), std::string::npos) << result.error;
}

}  // namespace
