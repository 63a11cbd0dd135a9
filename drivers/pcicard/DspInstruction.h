// One operation of the card mixer's DSP program: a node of the program
// graph that the scheduler places into execute packets. The left channel of
// an output pair runs on side A and the right channel on side B of the same
// operation, so every node encodes as one word per side and prints one
// listing line per side. The classes below are the operations the mixer
// program is made of; each keeps the operands its words need.
#pragma once

#include <cstddef>
#include <cstdint>

namespace sl {

class DspInstruction {
 public:
  // Issue resources: the four units, two further issue slots and the two
  // cross paths.
  enum : uint32_t {
    kUnitL = 1,
    kUnitS = 2,
    kUnitD = 4,
    kUnitM = 8,
    kIssue16 = 16,
    kIssue32 = 32,
    kCrossA = 64,
    kCrossB = 128,
  };
  static constexpr uint8_t kNoRegister = 255;
  static constexpr int kMaxDependencies = 4;

  struct Dependency {
    DspInstruction* node;
    uint8_t latency;
  };

  DspInstruction() = default;
  virtual ~DspInstruction() = default;
  DspInstruction(const DspInstruction&) = delete;
  DspInstruction& operator=(const DspInstruction&) = delete;

  // The assembly line of side 0 (A) or 1 (B).
  virtual void FormatText(char* buffer, size_t capacity, int side) const;
  // The two machine words.
  virtual void Encode(uint32_t* wordA, uint32_t* wordB) const;

  // Readies the node for a new program: no dependencies, not scheduled, no
  // register, the given source and register demand.
  void Prepare(DspInstruction* source, int8_t demand);
  // This node may issue at the node's issue cycle + latency or later.
  void DependsOn(DspInstruction* node, uint8_t latency);

  uint32_t fResources = 0;
  int8_t fDemand = 0;
  Dependency fDependencies[kMaxDependencies] = {};
  uint8_t fDependencyCount = 0;
  DspInstruction* fSource = nullptr;
  bool fScheduled = false;
  uint32_t fCycle = 0;
  uint8_t fRegister = kNoRegister;
  DspInstruction* fNext = nullptr;
  int8_t fA = 0;
  int8_t fB = 0;

 protected:
  // The source node's register (its operand).
  uint32_t R() const { return fSource ? fSource->fRegister : 0; }
  // "L1X", "S2 " and the like for the side.
  void UnitText(char* out, int side) const;
};

// The accumulate step of a voice: source (the voice's sample) plus the
// accumulator (fSecond). a: the accumulator is read as a single register;
// b: saturating single destination.
class AddInstr : public DspInstruction {
 public:
  void FormatText(char* buffer, size_t capacity, int side) const override;
  void Encode(uint32_t* wordA, uint32_t* wordB) const override;
  DspInstruction* fSecond = nullptr;
};

// Moves the sample pointers (register 1 of each side) on by register A0.
class AddConstInstr : public DspInstruction {
 public:
  AddConstInstr() { fResources = kUnitL | kCrossB; }
  void FormatText(char* buffer, size_t capacity, int side) const override;
  void Encode(uint32_t* wordA, uint32_t* wordB) const override;
};

// Joins the two shifted halves of a loaded pair.
class OrInstr : public DspInstruction {
 public:
  OrInstr() { fResources = kUnitL | kCrossA | kCrossB; }
  void FormatText(char* buffer, size_t capacity, int side) const override;
  void Encode(uint32_t* wordA, uint32_t* wordB) const override;
};

// The crossfade of a voice that joins (a set: by the rising half of B0,
// only while B0 runs) or leaves (the falling half).
class MpyInstr : public DspInstruction {
 public:
  MpyInstr() { fResources = kUnitM | kCrossA; }
  void FormatText(char* buffer, size_t capacity, int side) const override;
  void Encode(uint32_t* wordA, uint32_t* wordB) const override;
};

// A voice's gained sample: base register a, signed word offset b.
class LoadInstr : public DspInstruction {
 public:
  LoadInstr() { fResources = kUnitD; }
  void FormatText(char* buffer, size_t capacity, int side) const override;
  void Encode(uint32_t* wordA, uint32_t* wordB) const override;
};

// One word of a played pair behind register 1; a set: the second word,
// into the source node's registers.
class LoadPairInstr : public DspInstruction {
 public:
  LoadPairInstr() { fResources = kUnitD; }
  void FormatText(char* buffer, size_t capacity, int side) const override;
  void Encode(uint32_t* wordA, uint32_t* wordB) const override;
};

// The metered pair's level at word offset a from register 14.
class StoreMeterInstr : public DspInstruction {
 public:
  StoreMeterInstr() { fResources = kUnitD | kIssue16; }
  void FormatText(char* buffer, size_t capacity, int side) const override;
  void Encode(uint32_t* wordA, uint32_t* wordB) const override;
};

class SatInstr : public DspInstruction {
 public:
  SatInstr() { fResources = kUnitL | kIssue16; }
  void FormatText(char* buffer, size_t capacity, int side) const override;
  void Encode(uint32_t* wordA, uint32_t* wordB) const override;
};

// Shifts a loaded word by register 11: left on side A, right on side B;
// a: which side takes the upper register.
class ShiftRegInstr : public DspInstruction {
 public:
  ShiftRegInstr() { fResources = kUnitS; }
  void FormatText(char* buffer, size_t capacity, int side) const override;
  void Encode(uint32_t* wordA, uint32_t* wordB) const override;
};

// Restores the accumulator after a meter store (left by 8 into the pair).
class ShlInstr : public DspInstruction {
 public:
  ShlInstr() { fResources = kUnitS | kIssue32; }
  void FormatText(char* buffer, size_t capacity, int side) const override;
  void Encode(uint32_t* wordA, uint32_t* wordB) const override;
};

// Scales the accumulator for its meter store (right by 8); a: pair form.
class ShrInstr : public DspInstruction {
 public:
  ShrInstr() { fResources = kUnitS; }
  void FormatText(char* buffer, size_t capacity, int side) const override;
  void Encode(uint32_t* wordA, uint32_t* wordB) const override;
};

// Stores the result through register 15 with post-increment a; b: the
// side-B register offset; the side flags pick each word's register file.
class StoreInstr : public DspInstruction {
 public:
  StoreInstr() { fResources = kUnitD | kIssue16; }
  void FormatText(char* buffer, size_t capacity, int side) const override;
  void Encode(uint32_t* wordA, uint32_t* wordB) const override;
  uint32_t fSideA = 0;
  uint32_t fSideB = 0;
};

// Clears a register (own, or the source's) plus offset a.
class ZeroInstr : public DspInstruction {
 public:
  ZeroInstr() { fResources = kUnitS; }
  void FormatText(char* buffer, size_t capacity, int side) const override;
  void Encode(uint32_t* wordA, uint32_t* wordB) const override;
};

}  // namespace sl
