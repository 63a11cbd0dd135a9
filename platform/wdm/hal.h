// The hardware side of the kernel: device registers in I/O port space and
// in memory space, and device interrupts.
//
// A simulated device claims its ranges through platform::wdm::IoSpace (the
// bus does this for its children). A driver reaches them as on Windows:
// port numbers from its start resources go to READ_PORT_*/WRITE_PORT_*, a
// memory range is mapped with MmMapIoSpace and read and written with
// READ_REGISTER_*/WRITE_REGISTER_*. Every access reaches the device model
// synchronously, inside the call, so a register's side effects are done
// when the access returns. A mapping is address space that faults when
// dereferenced: a driver that touches device memory without the register
// calls is caught at once.
//
// A device raises its interrupt vector with platform::wdm::RaiseInterrupt;
// the machine's interrupt thread runs the service routines connected with
// IoConnectInterrupt at the interrupt's level (above DISPATCH_LEVEL, where
// any wait is a bug check), holding the interrupt's spin lock, as
// KeSynchronizeExecution does for other code.
#pragma once

#include "platform/wdm/irql.h"
#include "platform/wdm/mm.h"
#include "platform/wdm/ntdef.h"

struct DEVICE_OBJECT;
typedef DEVICE_OBJECT* PDEVICE_OBJECT;

// ---- registers ----

PVOID MmMapIoSpace(PHYSICAL_ADDRESS physicalAddress, SIZE_T numberOfBytes, MEMORY_CACHING_TYPE cacheType);
VOID MmUnmapIoSpace(PVOID baseAddress, SIZE_T numberOfBytes);

UCHAR READ_PORT_UCHAR(PUCHAR port);
USHORT READ_PORT_USHORT(PUSHORT port);
ULONG READ_PORT_ULONG(PULONG port);
VOID WRITE_PORT_UCHAR(PUCHAR port, UCHAR value);
VOID WRITE_PORT_USHORT(PUSHORT port, USHORT value);
VOID WRITE_PORT_ULONG(PULONG port, ULONG value);

UCHAR READ_REGISTER_UCHAR(volatile UCHAR* reg);
USHORT READ_REGISTER_USHORT(volatile USHORT* reg);
ULONG READ_REGISTER_ULONG(volatile ULONG* reg);
VOID WRITE_REGISTER_UCHAR(volatile UCHAR* reg, UCHAR value);
VOID WRITE_REGISTER_USHORT(volatile USHORT* reg, USHORT value);
VOID WRITE_REGISTER_ULONG(volatile ULONG* reg, ULONG value);
VOID READ_REGISTER_BUFFER_ULONG(volatile ULONG* reg, PULONG buffer, ULONG count);
VOID WRITE_REGISTER_BUFFER_ULONG(volatile ULONG* reg, PULONG buffer, ULONG count);

// A full memory barrier (device writes are ordered by it on real hardware).
VOID KeMemoryBarrier();

// ---- interrupts ----

struct KINTERRUPT;
typedef KINTERRUPT* PKINTERRUPT;
typedef BOOLEAN KSERVICE_ROUTINE(PKINTERRUPT interrupt, PVOID serviceContext);
typedef KSERVICE_ROUTINE* PKSERVICE_ROUTINE;
typedef BOOLEAN KSYNCHRONIZE_ROUTINE(PVOID synchronizeContext);
typedef KSYNCHRONIZE_ROUTINE* PKSYNCHRONIZE_ROUTINE;
enum KINTERRUPT_MODE { LevelSensitive, Latched };

NTSTATUS IoConnectInterrupt(PKINTERRUPT* interruptObject, PKSERVICE_ROUTINE serviceRoutine, PVOID serviceContext,
                            PKSPIN_LOCK spinLock, ULONG vector, KIRQL irql, KIRQL synchronizeIrql,
                            KINTERRUPT_MODE interruptMode, BOOLEAN shareVector, KAFFINITY processorEnableMask,
                            BOOLEAN floatingSave);
VOID IoDisconnectInterrupt(PKINTERRUPT interruptObject);
BOOLEAN KeSynchronizeExecution(PKINTERRUPT interrupt, PKSYNCHRONIZE_ROUTINE synchronizeRoutine,
                               PVOID synchronizeContext);

// The connection of a line-based interrupt with every parameter given
// (CONNECT_FULLY_SPECIFIED); the other versions are not simulated.
#define CONNECT_FULLY_SPECIFIED 0x1
#define CONNECT_LINE_BASED 0x2
#define CONNECT_MESSAGE_BASED 0x3

struct IO_CONNECT_INTERRUPT_FULLY_SPECIFIED_PARAMETERS {
  PDEVICE_OBJECT PhysicalDeviceObject;
  PKINTERRUPT* InterruptObject;
  PKSERVICE_ROUTINE ServiceRoutine;
  PVOID ServiceContext;
  PKSPIN_LOCK SpinLock;
  KIRQL SynchronizeIrql;
  BOOLEAN FloatingSave;
  BOOLEAN ShareVector;
  ULONG Vector;
  KIRQL Irql;
  KINTERRUPT_MODE InterruptMode;
  KAFFINITY ProcessorEnableMask;
  USHORT Group;
};

struct IO_CONNECT_INTERRUPT_PARAMETERS {
  ULONG Version;
  union {
    IO_CONNECT_INTERRUPT_FULLY_SPECIFIED_PARAMETERS FullySpecified;
  };
};
typedef IO_CONNECT_INTERRUPT_PARAMETERS* PIO_CONNECT_INTERRUPT_PARAMETERS;

struct IO_DISCONNECT_INTERRUPT_PARAMETERS {
  ULONG Version;
  union {
    PVOID Generic;
    PKINTERRUPT InterruptObject;
  } ConnectionContext;
};
typedef IO_DISCONNECT_INTERRUPT_PARAMETERS* PIO_DISCONNECT_INTERRUPT_PARAMETERS;

NTSTATUS IoConnectInterruptEx(PIO_CONNECT_INTERRUPT_PARAMETERS parameters);
VOID IoDisconnectInterruptEx(PIO_DISCONNECT_INTERRUPT_PARAMETERS parameters);

namespace platform::wdm {

// A device's register file in one range: offsets from the range's start,
// widths 1, 2 or 4 bytes. Called on the accessing thread, at its level.
class IoSpaceDevice {
 public:
  virtual ULONG ReadIo(ULONG offset, ULONG width) = 0;
  virtual void WriteIo(ULONG offset, ULONG width, ULONG value) = 0;

 protected:
  ~IoSpaceDevice() = default;
};

class IoSpace {
 public:
  // Claims [base, base + length) of port or memory space for the device;
  // false when it overlaps a claimed range. Accesses after RemoveRange (a
  // device pulled while a driver still maps it) read all ones and drop
  // writes, as a vanished PCI function answers.
  static bool AddPortRange(ULONGLONG base, ULONG length, IoSpaceDevice* device);
  static bool AddMemoryRange(ULONGLONG base, ULONG length, IoSpaceDevice* device);
  static void RemoveRange(IoSpaceDevice* device);
  // MmMapIoSpace mappings not yet unmapped (leak checks).
  static size_t MappingsOutstanding();
};

// Asserts the vector's line once (an edge): the interrupt thread runs the
// routines connected to it soon after, in connection order, until one
// claims the interrupt. Any thread may raise; raising a vector nothing is
// connected to is counted and ignored.
void RaiseInterrupt(ULONG vector);
// Waits in real time (at most realMs) until every raised interrupt has been
// serviced. True when none is left.
bool SettleInterrupts(int realMs = 10'000);
// Interrupt objects connected right now, and interrupts raised that no
// routine claimed.
size_t ConnectedInterrupts();
size_t UnclaimedInterrupts();

}  // namespace platform::wdm
