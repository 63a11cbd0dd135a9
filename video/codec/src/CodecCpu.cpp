#include "video/codec/CodecCpu.h"

#include <atomic>

#include "platform/win32/intrin.h"
#include "platform/win32/sysinfo.h"

namespace {

int ReadProcessorCount() {
  SYSTEM_INFO info;
  GetSystemInfo(&info);
  return info.dwNumberOfProcessors > 0 ? static_cast<int>(info.dwNumberOfProcessors) : 1;
}

bool ReadVectorUnits() {
  int leaf0[4];
  __cpuid(leaf0, 0);
  if (leaf0[0] < 1) return false;
  int leaf1[4];
  __cpuid(leaf1, 1);
  return (static_cast<unsigned>(leaf1[3]) & CPUID1_EDX_SSE2) != 0 &&
         (static_cast<unsigned>(leaf1[2]) & CPUID1_ECX_SSSE3) != 0;
}

std::atomic<int> gProcessorCount{ReadProcessorCount()};
std::atomic<bool> gVectorUnits{ReadVectorUnits()};

}  // namespace

int CodecCpu::ProcessorCount() { return gProcessorCount.load(std::memory_order_relaxed); }
void CodecCpu::SetProcessorCount(int count) { gProcessorCount = count > 0 ? count : 1; }
bool CodecCpu::VectorUnits() { return gVectorUnits.load(std::memory_order_relaxed); }
void CodecCpu::DetectFeatures() { gVectorUnits = ReadVectorUnits(); }
