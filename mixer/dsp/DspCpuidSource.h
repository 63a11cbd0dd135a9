// Where the processor detection reads CPUID from. The processor's own
// instruction by default; tests install a source that answers from a table.
#pragma once

#include <cstdint>

class DspCpuidSource {
 public:
  virtual ~DspCpuidSource() = default;
  // True when the CPUID instruction exists.
  virtual bool HasCpuid() const = 0;
  // regs = eax, ebx, ecx, edx of CPUID(leaf, subleaf).
  virtual void Cpuid(uint32_t regs[4], uint32_t leaf, uint32_t subleaf) const = 0;
};

// Installs a source (nullptr restores the processor's own) and forgets the
// cached cache size. Returns the previous source (nullptr for the default).
const DspCpuidSource* DspSetCpuidSource(const DspCpuidSource* source);
