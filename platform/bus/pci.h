// What a PCI function driver asks of its bus: the standard bus interface
// (configuration space reads and writes, the DMA adapter), and the DMA
// adapter with its common buffers and scatter/gather lists.
//
// Bus addresses come from the simulated bus's own address space: an adapter
// for 64-bit addresses hands out addresses at or above 4 GiB, one for 32-bit
// addresses below it, so drivers that mix the two up are caught.
#pragma once

#include "platform/wdm/wdm.h"

// {496B8280-6F25-11D0-BEAF-08002BE2092F}
extern const GUID GUID_BUS_INTERFACE_STANDARD;

#define PCI_WHICHSPACE_CONFIG 0x0
#define PCI_WHICHSPACE_ROM 0x52696350

struct DMA_ADAPTER;
typedef DMA_ADAPTER* PDMA_ADAPTER;

#define DEVICE_DESCRIPTION_VERSION 0
#define DEVICE_DESCRIPTION_VERSION1 1
#define DEVICE_DESCRIPTION_VERSION2 2

enum DMA_WIDTH { Width8Bits, Width16Bits, Width32Bits, MaximumDmaWidth };
enum DMA_SPEED { Compatible, TypeA, TypeB, TypeC, TypeF, MaximumDmaSpeed };

struct DEVICE_DESCRIPTION {
  ULONG Version;
  BOOLEAN Master;
  BOOLEAN ScatterGather;
  BOOLEAN DemandMode;
  BOOLEAN AutoInitialize;
  BOOLEAN Dma32BitAddresses;
  BOOLEAN IgnoreCount;
  BOOLEAN Reserved1;
  BOOLEAN Dma64BitAddresses;
  ULONG BusNumber;
  ULONG DmaChannel;
  INTERFACE_TYPE InterfaceType;
  DMA_WIDTH DmaWidth;
  DMA_SPEED DmaSpeed;
  ULONG MaximumLength;
  ULONG DmaPort;
};
typedef DEVICE_DESCRIPTION* PDEVICE_DESCRIPTION;

struct SCATTER_GATHER_ELEMENT {
  PHYSICAL_ADDRESS Address;
  ULONG Length;
  ULONG_PTR Reserved;
};
struct SCATTER_GATHER_LIST {
  ULONG NumberOfElements;
  ULONG_PTR Reserved;
  SCATTER_GATHER_ELEMENT Elements[1];
};
typedef SCATTER_GATHER_LIST* PSCATTER_GATHER_LIST;

typedef VOID DRIVER_LIST_CONTROL(PDEVICE_OBJECT deviceObject, PIRP irp, PSCATTER_GATHER_LIST list, PVOID context);
typedef DRIVER_LIST_CONTROL* PDRIVER_LIST_CONTROL;

typedef VOID (*PPUT_DMA_ADAPTER)(PDMA_ADAPTER adapter);
typedef PVOID (*PALLOCATE_COMMON_BUFFER)(PDMA_ADAPTER adapter, ULONG length, PPHYSICAL_ADDRESS logicalAddress,
                                         BOOLEAN cacheEnabled);
typedef VOID (*PFREE_COMMON_BUFFER)(PDMA_ADAPTER adapter, ULONG length, PHYSICAL_ADDRESS logicalAddress,
                                    PVOID virtualAddress, BOOLEAN cacheEnabled);
typedef NTSTATUS (*PGET_SCATTER_GATHER_LIST)(PDMA_ADAPTER adapter, PDEVICE_OBJECT deviceObject, PMDL mdl,
                                             PVOID currentVa, ULONG length, PDRIVER_LIST_CONTROL executionRoutine,
                                             PVOID context, BOOLEAN writeToDevice);
typedef VOID (*PPUT_SCATTER_GATHER_LIST)(PDMA_ADAPTER adapter, PSCATTER_GATHER_LIST list, BOOLEAN writeToDevice);
typedef ULONG (*PGET_DMA_ALIGNMENT)(PDMA_ADAPTER adapter);

struct DMA_OPERATIONS {
  ULONG Size;
  PPUT_DMA_ADAPTER PutDmaAdapter;
  PALLOCATE_COMMON_BUFFER AllocateCommonBuffer;
  PFREE_COMMON_BUFFER FreeCommonBuffer;
  PVOID AllocateAdapterChannel;  // not simulated
  PVOID FlushAdapterBuffers;     // not simulated
  PVOID FreeAdapterChannel;      // not simulated
  PVOID FreeMapRegisters;        // not simulated
  PVOID MapTransfer;             // not simulated
  PGET_DMA_ALIGNMENT GetDmaAlignment;
  PVOID ReadDmaCounter;  // not simulated
  PGET_SCATTER_GATHER_LIST GetScatterGatherList;
  PPUT_SCATTER_GATHER_LIST PutScatterGatherList;
};
typedef DMA_OPERATIONS* PDMA_OPERATIONS;

struct DMA_ADAPTER {
  USHORT Version;
  USHORT Size;
  PDMA_OPERATIONS DmaOperations;
};

typedef BOOLEAN (*PTRANSLATE_BUS_ADDRESS)(PVOID context, PHYSICAL_ADDRESS busAddress, ULONG length,
                                          PULONG addressSpace, PPHYSICAL_ADDRESS translatedAddress);
typedef PDMA_ADAPTER (*PGET_DMA_ADAPTER)(PVOID context, PDEVICE_DESCRIPTION description, PULONG mapRegisters);
typedef ULONG (*PGET_SET_DEVICE_DATA)(PVOID context, ULONG dataType, PVOID buffer, ULONG offset, ULONG length);

struct BUS_INTERFACE_STANDARD {
  USHORT Size;
  USHORT Version;
  PVOID Context;
  PINTERFACE_REFERENCE InterfaceReference;
  PINTERFACE_DEREFERENCE InterfaceDereference;
  PTRANSLATE_BUS_ADDRESS TranslateBusAddress;
  PGET_DMA_ADAPTER GetDmaAdapter;
  PGET_SET_DEVICE_DATA SetBusData;
  PGET_SET_DEVICE_DATA GetBusData;
};
typedef BUS_INTERFACE_STANDARD* PBUS_INTERFACE_STANDARD;
static_assert(sizeof(BUS_INTERFACE_STANDARD) == 64);

// The DMA adapter of the device's bus (asked of the stack's bus interface);
// null when the bus gives none. `mapRegisters` receives the adapter's map
// register count.
PDMA_ADAPTER IoGetDmaAdapter(PDEVICE_OBJECT physicalDeviceObject, PDEVICE_DESCRIPTION description,
                             PULONG mapRegisters);

namespace platform::bus {

// The kernel memory behind a bus address that an adapter handed out (a
// common buffer or a page of a scatter/gather list), null when none: what
// a simulated device reaches when it masters the bus.
PVOID DmaTranslate(PHYSICAL_ADDRESS busAddress, ULONG length);
// Map registers an adapter created from now on offers at most: a test
// makes them short (a scatter/gather list longer than that fails); 0
// gives back the default.
void SetMapRegisterLimit(ULONG limit);
// Adapters, common buffers and scatter/gather lists still out (leak checks).
size_t DmaObjectsOutstanding();

}  // namespace platform::bus
