// Bus addresses for the card: a DMA adapter with a number of map registers
// (pages) reserved, and the scatter/gather mappings of memory descriptor
// ranges taken from it. A mapping the reservation is too short for has no
// list, and every address looked up through it fails.
#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

#include "platform/bus/pci.h"

namespace pcivideo {

class DmaReservation {
 public:
  DmaReservation(bool addresses64, ULONG pages) : fAddresses64(addresses64), fPages(pages), fAvailable(pages) {}
  ~DmaReservation();
  DmaReservation(const DmaReservation&) = delete;
  DmaReservation& operator=(const DmaReservation&) = delete;

  // The adapter, created on first use for the device's stack.
  PDMA_ADAPTER Adapter(PDEVICE_OBJECT physical);
  bool Take(ULONG pages);
  void Give(ULONG pages) { fAvailable += pages; }
  ULONG Available() const { return fAvailable; }

 private:
  bool fAddresses64;
  ULONG fPages;
  ULONG fAvailable;
  PDMA_ADAPTER fAdapter = nullptr;
  ULONG fMapRegisters = 0;
};

class DmaMapping {
 public:
  DmaMapping() = default;
  ~DmaMapping() { Unmap(); }
  DmaMapping(const DmaMapping&) = delete;
  DmaMapping& operator=(const DmaMapping&) = delete;

  // Maps [offset, offset + length) of the descriptor's range.
  NTSTATUS Map(DmaReservation& reservation, PDEVICE_OBJECT physical, PMDL mdl, ULONG offset, ULONG length,
               bool toDevice);
  void Unmap();
  // The bus address at the offset (from the mapped range's start) and the
  // bytes physically contiguous from there; false when none.
  bool Lookup(ULONG offset, uint64_t* address, ULONG* contiguous) const;
  bool Mapped() const { return fList != nullptr; }

 private:
  static DRIVER_LIST_CONTROL ListReady;
  // The list's physically contiguous runs by offset, built once mapped: a
  // lookup is a binary search, not a walk of the list.
  struct Run {
    ULONG offset;
    ULONG length;
    uint64_t address;
  };
  void IndexRuns();
  std::vector<Run> fRuns;
  // The run the last lookup found: a program walks the buffer in order,
  // so the next lookup mostly lands in it or the one after.
  mutable std::atomic<size_t> fLastRun{0};

  DmaReservation* fReservation = nullptr;
  PDMA_ADAPTER fAdapter = nullptr;
  PSCATTER_GATHER_LIST fList = nullptr;
  ULONG fPages = 0;
  bool fToDevice = false;
  KEVENT fReady;
};

}  // namespace pcivideo
