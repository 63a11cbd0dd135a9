// Bus-master DMA of a PCI Express unit: the channel with its DMA adapter
// and map-register budget in pages, common buffers taken from it, and
// scatter/gather transfers of a buffer's pages.
#pragma once

#include <cstdint>

#include "drivers/interface/shell/DriverPool.h"
#include "platform/bus/pci.h"

class DmaChannel : public PoolObject {
 public:
  static constexpr uint32_t kPageBytes = 4096;

  DmaChannel(PDEVICE_OBJECT device, bool addresses64);
  virtual ~DmaChannel();
  DmaChannel(const DmaChannel&) = delete;
  DmaChannel& operator=(const DmaChannel&) = delete;

  void AddBudget(uint32_t pages) { fBudget += pages; }
  // False when fewer pages are free (nothing taken).
  bool Reserve(uint32_t pages);
  void Return(uint32_t pages) { fFree += pages; }
  // The adapter, asked for on first use (the free pages start at the
  // budget then); false when the bus gives none.
  bool GetAdapter();
  void Release();

  PDMA_ADAPTER Adapter() const { return fAdapter; }
  PDEVICE_OBJECT Device() const { return fDevice; }
  uint32_t FreePages() const { return fFree; }
  uint32_t Budget() const { return fBudget; }

 private:
  PDEVICE_OBJECT fDevice;
  uint8_t fAddresses64;
  uint32_t fBudget = 0;
  uint32_t fFree = 0;
  PDMA_ADAPTER fAdapter = nullptr;
};

class CommonBuffer : public PoolObject {
 public:
  CommonBuffer(DmaChannel& channel, uint32_t pages);
  virtual ~CommonBuffer();
  CommonBuffer(const CommonBuffer&) = delete;
  CommonBuffer& operator=(const CommonBuffer&) = delete;

  bool IsValid() const { return fVirtual != nullptr; }
  void* Virtual() const { return fVirtual; }
  uint64_t Logical() const { return static_cast<uint64_t>(fLogical.QuadPart); }
  uint32_t Pages() const { return fPages; }

 private:
  DmaChannel& fChannel;
  PHYSICAL_ADDRESS fLogical{};
  void* fVirtual = nullptr;
  uint32_t fPages;
};

class ScatterGatherTransfer : public PoolObject {
 public:
  static constexpr LONGLONG kListWait = -30LL * 10000000;  // 30 seconds

  ScatterGatherTransfer(DmaChannel& channel, PMDL mdl, uint32_t offset, uint32_t length, bool writeToDevice);
  virtual ~ScatterGatherTransfer();
  ScatterGatherTransfer(const ScatterGatherTransfer&) = delete;
  ScatterGatherTransfer& operator=(const ScatterGatherTransfer&) = delete;

  PSCATTER_GATHER_LIST List() const { return fList; }
  uint32_t Pages() const { return fPages; }

 private:
  static DRIVER_LIST_CONTROL ListArrived;

  DmaChannel& fChannel;
  uint32_t fPages = 0;
  uint32_t fWriteToDevice;
  KEVENT fArrived;
  PSCATTER_GATHER_LIST fList = nullptr;
};
