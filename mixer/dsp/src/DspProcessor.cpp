// Processor detection: CPUID through a replaceable source, the processor-type
// code, the level it selects and the size of the largest cache.
#include "mixer/dsp/DspProcessor.h"

#include <cpuid.h>
#include <x86intrin.h>

#include <atomic>
#include <cstring>

#include "mixer/dsp/DspCpuidSource.h"
#include "mixer/dsp/DspTesting.h"
#include "mixer/dsp/src/DspVariantIndex.h"

std::atomic<int32_t> DspVariantIndex{0};

namespace {

constexpr uint32_t kEflagsId = 0x200000;  // bit 21: CPUID exists when it toggles

class ProcessorCpuid : public DspCpuidSource {
 public:
  bool HasCpuid() const override {
    unsigned long long original = __readeflags();
    __writeeflags(original ^ kEflagsId);
    unsigned long long toggled = __readeflags();
    __writeeflags(original);
    return ((original ^ toggled) & kEflagsId) != 0;
  }
  void Cpuid(uint32_t regs[4], uint32_t leaf, uint32_t subleaf) const override {
    unsigned a = 0, b = 0, c = 0, d = 0;
    __cpuid_count(leaf, subleaf, a, b, c, d);
    regs[0] = a;
    regs[1] = b;
    regs[2] = c;
    regs[3] = d;
  }
};

const ProcessorCpuid kProcessorCpuid;
std::atomic<const DspCpuidSource*> gSource{nullptr};
std::atomic<int64_t> gCachedCacheSize{-1};
std::atomic<int64_t> gCacheSizeOverride{-1};

const DspCpuidSource& Source() {
  const DspCpuidSource* source = gSource.load(std::memory_order_acquire);
  return source ? *source : kProcessorCpuid;
}

// The descriptor bytes of CPUID leaf 2 that name a cache, in search order,
// each with its size code: high nibble h, low nibble l, h * 2^(l + 18) bytes.
// A zero descriptor ends the table.
const uint8_t kDspCacheDescriptorTable[][2] = {
    {0x4D, 0x16}, {0x4C, 0x34}, {0x4B, 0x15}, {0x47, 0x15}, {0x4E, 0x33}, {0x4A, 0x33},
    {0x49, 0x14}, {0x29, 0x14}, {0x46, 0x14}, {0x48, 0x32}, {0x25, 0x13}, {0x7D, 0x13},
    {0x85, 0x13}, {0x45, 0x13}, {0x23, 0x12}, {0x87, 0x12}, {0x7C, 0x12}, {0x78, 0x12},
    {0x84, 0x12}, {0x44, 0x12}, {0x22, 0x11}, {0x7B, 0x11}, {0x80, 0x11}, {0x86, 0x11},
    {0x3E, 0x11}, {0x7F, 0x11}, {0x83, 0x11}, {0x43, 0x11}, {0x00, 0x00},
};

int32_t LevelFromCode(DspProcessorType code) {
  switch (code) {
    case 5: case 16: case 17: case 64:
      return DspLevelSse;
    case 6: case 7: case 9: case 65:
      return DspLevelSse2;
    case 8: case 10: case 11: case 32: case 66:
      return DspLevelSse3;
    case 33: case 34: case 36: case 67:
      return DspLevelSsse3;
    case 35: case 37: case 68: case 69:
      return DspLevelSse4;
    default:
      return DspLevelPlain;
  }
}

bool IsGenuineIntel(const DspCpuidSource& source) {
  if (!source.HasCpuid()) return false;
  uint32_t r[4];
  source.Cpuid(r, 0, 0);
  char vendor[12];
  std::memcpy(vendor, &r[1], 4);
  std::memcpy(vendor + 4, &r[3], 4);
  std::memcpy(vendor + 8, &r[2], 4);
  return std::memcmp(vendor, "GenuineIntel", 12) == 0;
}

DspProcessorType TypeFromSource(const DspCpuidSource& source) {
  if (!source.HasCpuid()) return 0;
  uint32_t r[4];
  source.Cpuid(r, 1, 0);
  const uint32_t eax1 = r[0], ebx1 = r[1], ecx1 = r[2], edx1 = r[3];
  uint32_t model = (eax1 >> 4) & 0xF;
  uint32_t family = (eax1 >> 8) & 0xF;
  const uint32_t extendedModel = (eax1 >> 16) & 0xF;
  const uint32_t extendedFamily = (eax1 >> 20) & 0xFF;
  const bool sse3 = ecx1 & (1u << 0);
  const bool ssse3 = ecx1 & (1u << 9);
  const bool sse41 = ecx1 & (1u << 19);
  const bool sse42 = ecx1 & (1u << 20);
  const bool sse = edx1 & (1u << 25);
  const bool sse2 = edx1 & (1u << 26);
  const bool multipleLogical = (edx1 & (1u << 28)) && ((ebx1 >> 17) & 0x7F) != 0;

  source.Cpuid(r, 0x80000000u, 0);
  bool longMode = false;
  if ((r[0] & 0x7FFFFFFFu) != 0) {
    source.Cpuid(r, 0x80000001u, 0);
    longMode = r[3] & (1u << 29);
  }

  source.Cpuid(r, 0, 0);
  const uint32_t highestLeaf = r[0];
  uint32_t cores = 1;
  if (highestLeaf >= 4) {
    source.Cpuid(r, 4, 0);
    cores = ((r[0] >> 26) & 0x3F) + 1;
  }
  if (highestLeaf >= 2) source.Cpuid(r, 2, 0);  // read as the detection always did; unused

  if (family == 6 || family == 15) model += extendedModel * 16;
  if (family == 15) family += extendedFamily;

  if (IsGenuineIntel(source)) {
    if (edx1 & (1u << 30)) return family == 7 ? 16 : 17;
    if (family == 5) {
      if (model == 1 || model == 2) return 1;
      if (model == 4) return 2;
    } else if (family == 6) {
      switch (model) {
        case 1: return 3;
        case 3: case 5: case 6: return 4;
        case 7: case 8: case 10: case 11: return 5;
        case 9: case 13: return 9;
        case 14: return cores == 1 ? 10 : 11;
        case 15: return cores <= 2 ? 33 : 34;
        case 23: return 68;
        case 26: return 35;
        case 28: return 36;
        default: break;
      }
    } else if (family == 15) {
      if (sse3) return longMode ? 32 : 8;
      return multipleLogical ? 7 : 6;
    }
  }
  if (sse42) return 69;
  if (sse41) return 68;
  if (ssse3) return 67;
  if (sse3) return 66;
  if (sse2) return 65;
  if (sse) return 64;
  if (longMode) return 96;
  return 0;
}

}  // namespace

const DspCpuidSource* DspSetCpuidSource(const DspCpuidSource* source) {
  const DspCpuidSource* previous = gSource.exchange(source, std::memory_order_acq_rel);
  gCachedCacheSize.store(-1, std::memory_order_relaxed);
  return previous;
}

bool DspHasCpuid() { return Source().HasCpuid(); }

bool DspIsGenuineIntel() { return IsGenuineIntel(Source()); }

void DspCpuid(uint32_t regs[4], uint32_t leaf, uint32_t subleaf) {
  Source().Cpuid(regs, leaf, subleaf);
}

DspProcessorType DspGetProcessorType() { return TypeFromSource(Source()); }

int32_t DspLevelFromProcessorType(DspProcessorType code) { return LevelFromCode(code); }

DspStatus DspSelectProcessorVariant() {
  const DspProcessorType code = DspGetProcessorType();
  DspVariantIndex.store(LevelFromCode(code), std::memory_order_relaxed);
  return (DspHasCpuid() && DspIsGenuineIntel()) ? DspOk : DspWarnUnknownVendor;
}

int32_t DspCurrentLevel() { return DspVariantIndex.load(std::memory_order_relaxed); }

int64_t DspCacheSizeFromDescriptors() {
  const DspCpuidSource& source = Source();
  if (!IsGenuineIntel(source)) return 0;
  uint32_t r[4];
  source.Cpuid(r, 0, 0);
  if (r[0] < 2) return 0;
  source.Cpuid(r, 2, 0);
  if ((r[0] & 0xFF) != 1) return 0;  // only a single round is understood
  uint8_t descriptors[16];
  int count = 0;
  for (int reg = 0; reg < 4; ++reg) {
    if (r[reg] & 0x80000000u) continue;  // register holds no descriptors
    for (int byte = (reg == 0 ? 1 : 0); byte < 4; ++byte) {
      descriptors[count++] = static_cast<uint8_t>(r[reg] >> (8 * byte));
    }
  }
  for (int entry = 0; kDspCacheDescriptorTable[entry][0] != 0; ++entry) {
    for (int i = 0; i < count; ++i) {
      if (descriptors[i] == kDspCacheDescriptorTable[entry][0]) {
        const uint8_t code = kDspCacheDescriptorTable[entry][1];
        return static_cast<int64_t>(code >> 4) << ((code & 0xF) + 18);
      }
    }
  }
  return 0;
}

int64_t DspLargestCacheSize() {
  const int64_t forced = gCacheSizeOverride.load(std::memory_order_relaxed);
  if (forced >= 0) return forced;
  int64_t size = gCachedCacheSize.load(std::memory_order_relaxed);
  if (size < 0) {
    size = DspCacheSizeFromDescriptors();
    gCachedCacheSize.store(size, std::memory_order_relaxed);
  }
  return size;
}

int32_t DspForceVariantIndex(int32_t level) {
  return DspVariantIndex.exchange(level, std::memory_order_relaxed);
}

int32_t DspMachineLevel() { return LevelFromCode(TypeFromSource(kProcessorCpuid)); }

void DspSetLargestCacheSizeOverride(int64_t bytes) {
  gCacheSizeOverride.store(bytes < 0 ? -1 : bytes, std::memory_order_relaxed);
}

namespace {
std::atomic<bool> gFFTCacheBlocking{true};
}  // namespace

bool DspFFTCacheBlockingEnabled() { return gFFTCacheBlocking.load(std::memory_order_relaxed); }

void DspSetFFTCacheBlockingForTesting(bool enabled) { gFFTCacheBlocking.store(enabled, std::memory_order_relaxed); }
