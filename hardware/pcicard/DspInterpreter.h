// Runs a mixer program on the card DSP's two register files, one execute
// packet per cycle, with the pipeline's delay slots: a load's word lands
// four cycles after the one it issues in, a multiply's product one cycle
// after; a store writes its register as it stood at issue. The program
// ends with the return through the NMI return pointer and its five delay
// slots. Faults the hardware would not survive (an unknown word, an
// execute packet using a unit twice or crossing a fetch packet, two
// results landing in one register in one cycle) stop it with a reason.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "hardware/pcicard/DspDecoder.h"

namespace hardware {

class DspBus {
 public:
  virtual uint32_t ReadWord(uint32_t address) = 0;
  virtual void WriteWord(uint32_t address, uint32_t value) = 0;

 protected:
  ~DspBus() = default;
};

class DspInterpreter {
 public:
  static constexpr int kRegisters = 32;

  struct Result {
    bool ok = false;
    uint32_t cycles = 0;
    std::string error;
  };

  int32_t& A(int r) { return fRegisters[0][r]; }
  int32_t& B(int r) { return fRegisters[1][r]; }
  int32_t& Register(int side, int r) { return fRegisters[side][r]; }

  // Runs `words` of program from the start; at most `maxCycles` cycles.
  Result Run(const uint32_t* program, uint32_t words, DspBus& bus, uint32_t maxCycles = 100000);
  // The same in two steps, for a program run once per frame: decode once,
  // then run the decoded words.
  void Load(const uint32_t* program, uint32_t words);
  bool Loaded() const { return !fDecoded.empty(); }
  void Unload() { fDecoded.clear(); }
  Result RunLoaded(DspBus& bus, uint32_t maxCycles = 100000);

 private:
  struct PendingWrite {
    uint32_t due;
    int side;
    int reg;
    int32_t value;
  };
  void Queue(uint32_t due, int side, int reg, int32_t value);
  void QueueLong(uint32_t due, int side, int reg, int64_t value);
  bool Retire(uint32_t cycle, std::string* error);

  int32_t fRegisters[2][kRegisters] = {};
  // Eight words a packet, each with at most a register pair, for the five
  // cycles of a load's delay.
  static constexpr int kMaxPending = 8 * 2 * 5;
  PendingWrite fPending[kMaxPending] = {};
  int fPendingCount = 0;
  bool fOverflow = false;
  std::vector<DspWord> fDecoded;
};

}  // namespace hardware
