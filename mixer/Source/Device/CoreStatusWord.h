// The status word of a core device: set from the driver session's
// notification thread, read and cleared on the UI thread, so every access is
// one atomic read-modify-write.
#pragma once

#include <atomic>
#include <cstdint>

class CoreStatusWord {
 public:
  // `sticky`: the bits Clear keeps (kCoreStickyFireWire or kCoreStickyOther).
  explicit CoreStatusWord(uint32_t sticky) : fSticky(sticky) {}

  uint32_t Get() const { return fFlags.load(std::memory_order_acquire); }
  void Set(uint32_t flags) { fFlags.fetch_or(flags, std::memory_order_acq_rel); }
  void Clear() { fFlags.fetch_and(fSticky, std::memory_order_acq_rel); }
  bool Has(uint32_t bits) const { return (Get() & bits) != 0; }
  uint32_t Sticky() const { return fSticky; }

 private:
  std::atomic<uint32_t> fFlags{0};
  const uint32_t fSticky;
};
