// A small driver for the kernel layer's tests: a named device with a DOS
// link, a log of the requests it sees, and device-control codes that
// exercise the I/O manager's buffer methods, probes and pending requests.
#pragma once

#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "platform/wdm/wdm.h"

namespace echo {

constexpr ULONG kPoolTag = ZarnPoolTag("Echo");
constexpr ULONG kLeakTag = ZarnPoolTag("Leak");
#define ECHO_IOCTL(function, method) CTL_CODE(FILE_DEVICE_UNKNOWN, function, method, FILE_ANY_ACCESS)
// Copies the input to the output, probing both (driver's own __try/__except).
constexpr ULONG kIoctlNeitherCopy = ECHO_IOCTL(0x801, METHOD_NEITHER);
// Probes the input without a handler of its own.
constexpr ULONG kIoctlNeitherUnguarded = ECHO_IOCTL(0x802, METHOD_NEITHER);
// Answers the input reversed through the system buffer.
constexpr ULONG kIoctlBufferedReverse = ECHO_IOCTL(0x803, METHOD_BUFFERED);
// Answers {RequestorMode, ExGetPreviousMode(), file object address}.
constexpr ULONG kIoctlWhoAsks = ECHO_IOCTL(0x804, METHOD_BUFFERED);
// Pends the request and completes it from a work item with 4 bytes 0xA5.
constexpr ULONG kIoctlPendThenComplete = ECHO_IOCTL(0x805, METHOD_BUFFERED);
// Writes "direct" into the output buffer through its MDL.
constexpr ULONG kIoctlOutDirect = ECHO_IOCTL(0x806, METHOD_OUT_DIRECT);

// Pends the request until the test completes it (CompleteHeld), after
// setting the held event.
constexpr ULONG kIoctlPendUntilReleased = ECHO_IOCTL(0x807, METHOD_BUFFERED);

// A program's own pages as a ring the driver shares with it: METHOD_NEITHER,
// the input is the ring (page-aligned, whole pages), locked and mapped into
// system space until ReleaseRings.
constexpr ULONG kIoctlShareRing = ECHO_IOCTL(0x808, METHOD_NEITHER);
// A page of the driver's pool mapped into the program: the output is the
// program's address of it (8 bytes).
constexpr ULONG kIoctlMapRing = ECHO_IOCTL(0x809, METHOD_BUFFERED);
// Fills both rings through the driver's own addresses with the input's
// first byte; answers 1 byte per ring it filled.
constexpr ULONG kIoctlStampRings = ECHO_IOCTL(0x80A, METHOD_BUFFERED);

// Sets the program's event whose handle is the input (8 bytes), as a
// driver sets a client's event: referenced by its handle for the set alone.
constexpr ULONG kIoctlSetUserEvent = ECHO_IOCTL(0x80B, METHOD_BUFFERED);

struct Who {
  ULONG64 requestorMode;
  ULONG64 previousMode;
  ULONG64 fileObject;
};

struct State {
  std::mutex lock;
  std::vector<std::string> log;  // "CREATE <file>", "IOCTL <file>", "CLEANUP <file>", "CLOSE <file>"
  PDEVICE_OBJECT device = nullptr;
  bool leakOnUnload = false;
  void* leaked = nullptr;
  PIO_WORKITEM workItem = nullptr;
  PIRP held = nullptr;
  KEVENT heldEvent;
  std::string stored;  // what the last write brought; reads answer it
  // The rings of kIoctlShareRing and kIoctlMapRing.
  PMDL sharedRing = nullptr;
  void* sharedRingSystem = nullptr;
  PMDL poolRing = nullptr;
  void* poolRingMemory = nullptr;
  void* poolRingUser = nullptr;
};

inline State& S() {
  static State state;
  return state;
}

inline void Log(const char* what, PFILE_OBJECT file) {
  std::lock_guard<std::mutex> lock(S().lock);
  S().log.push_back(std::string(what) + " " + std::to_string(reinterpret_cast<uintptr_t>(file)));
}

inline NTSTATUS Complete(PIRP irp, NTSTATUS status, ULONG_PTR information) {
  irp->IoStatus.Status = status;
  irp->IoStatus.Information = information;
  IoCompleteRequest(irp, IO_NO_INCREMENT);
  return status;
}

inline NTSTATUS DispatchCreate(PDEVICE_OBJECT, PIRP irp) {
  Log("CREATE", IoGetCurrentIrpStackLocation(irp)->FileObject);
  return Complete(irp, STATUS_SUCCESS, 0);
}
inline NTSTATUS DispatchCleanup(PDEVICE_OBJECT, PIRP irp) {
  Log("CLEANUP", IoGetCurrentIrpStackLocation(irp)->FileObject);
  return Complete(irp, STATUS_SUCCESS, 0);
}
inline NTSTATUS DispatchClose(PDEVICE_OBJECT, PIRP irp) {
  Log("CLOSE", IoGetCurrentIrpStackLocation(irp)->FileObject);
  return Complete(irp, STATUS_SUCCESS, 0);
}

// Reads and writes go through the system buffer (the device does buffered
// I/O): a write keeps its bytes, a read answers them.
inline NTSTATUS DispatchReadWrite(PDEVICE_OBJECT, PIRP irp) {
  PIO_STACK_LOCATION stack = IoGetCurrentIrpStackLocation(irp);
  auto* buffer = static_cast<char*>(irp->AssociatedIrp.SystemBuffer);
  ULONG length = stack->Parameters.Read.Length;
  std::lock_guard<std::mutex> lock(S().lock);
  if (stack->MajorFunction == IRP_MJ_WRITE) {
    S().stored.assign(buffer, length);
    irp->IoStatus.Information = length;
  } else {
    ULONG n = length < S().stored.size() ? length : static_cast<ULONG>(S().stored.size());
    std::memcpy(buffer, S().stored.data(), n);
    irp->IoStatus.Information = n;
  }
  irp->IoStatus.Status = STATUS_SUCCESS;
  IoCompleteRequest(irp, IO_NO_INCREMENT);
  return STATUS_SUCCESS;
}

inline VOID CompleteLater(PDEVICE_OBJECT, PVOID context) {
  auto irp = static_cast<PIRP>(context);
  auto* out = static_cast<PUCHAR>(irp->AssociatedIrp.SystemBuffer);
  for (int i = 0; i < 4; ++i) out[i] = 0xA5;
  Complete(irp, STATUS_SUCCESS, 4);
}

inline NTSTATUS DispatchControl(PDEVICE_OBJECT, PIRP irp) {
  PIO_STACK_LOCATION stack = IoGetCurrentIrpStackLocation(irp);
  Log("IOCTL", stack->FileObject);
  ULONG inLength = stack->Parameters.DeviceIoControl.InputBufferLength;
  ULONG outLength = stack->Parameters.DeviceIoControl.OutputBufferLength;
  switch (stack->Parameters.DeviceIoControl.IoControlCode) {
    case kIoctlNeitherCopy: {
      PVOID in = stack->Parameters.DeviceIoControl.Type3InputBuffer;
      PVOID out = irp->UserBuffer;
      NTSTATUS status = STATUS_SUCCESS;
      ULONG copied = 0;
      __try {
        if (irp->RequestorMode == UserMode) {
          ProbeForRead(in, inLength, 1);
          ProbeForWrite(out, outLength, 1);
        }
        copied = inLength < outLength ? inLength : outLength;
        if (irp->RequestorMode == UserMode) {
          // The client's memory through the kernel's copies: the caller may
          // be a program of another process, whose addresses mean nothing
          // in the machine's own memory.
          std::vector<unsigned char> bounce(copied);
          if (!platform::wdm::CopyFromUserMemory(bounce.data(), in, copied) ||
              !platform::wdm::CopyToUserMemory(out, bounce.data(), copied))
            ExRaiseStatus(STATUS_ACCESS_VIOLATION);
        } else {
          RtlCopyMemory(out, in, copied);
        }
      } __except (EXCEPTION_EXECUTE_HANDLER) {
        status = GetExceptionCode();
        copied = 0;
      }
      return Complete(irp, status, copied);
    }
    case kIoctlNeitherUnguarded:
      ProbeForRead(stack->Parameters.DeviceIoControl.Type3InputBuffer, inLength, 1);
      return Complete(irp, STATUS_SUCCESS, 0);
    case kIoctlBufferedReverse: {
      auto* buffer = static_cast<PUCHAR>(irp->AssociatedIrp.SystemBuffer);
      ULONG n = inLength < outLength ? inLength : outLength;
      for (ULONG i = 0; i < n / 2; ++i) std::swap(buffer[i], buffer[n - 1 - i]);
      return Complete(irp, STATUS_SUCCESS, n);
    }
    case kIoctlWhoAsks: {
      if (outLength < sizeof(Who)) return Complete(irp, STATUS_BUFFER_TOO_SMALL, 0);
      Who who{static_cast<ULONG64>(irp->RequestorMode), static_cast<ULONG64>(ExGetPreviousMode()),
              reinterpret_cast<ULONG64>(stack->FileObject)};
      RtlCopyMemory(irp->AssociatedIrp.SystemBuffer, &who, sizeof who);
      return Complete(irp, STATUS_SUCCESS, sizeof who);
    }
    case kIoctlPendThenComplete:
      if (outLength < 4) return Complete(irp, STATUS_BUFFER_TOO_SMALL, 0);
      IoMarkIrpPending(irp);
      IoQueueWorkItem(S().workItem, CompleteLater, DelayedWorkQueue, irp);
      return STATUS_PENDING;
    case kIoctlPendUntilReleased:
      IoMarkIrpPending(irp);
      S().held = irp;
      KeSetEvent(&S().heldEvent, IO_NO_INCREMENT, FALSE);
      return STATUS_PENDING;
    case kIoctlOutDirect: {
      // No output buffer, no MDL.
      auto* out = irp->MdlAddress ? static_cast<char*>(MmGetSystemAddressForMdlSafe(irp->MdlAddress, NormalPagePriority))
                                  : nullptr;
      if (!out || outLength < 6) return Complete(irp, STATUS_INSUFFICIENT_RESOURCES, 0);
      std::memcpy(out, "direct", 6);
      return Complete(irp, STATUS_SUCCESS, 6);
    }
    case kIoctlShareRing: {
      PVOID ring = stack->Parameters.DeviceIoControl.Type3InputBuffer;
      if (S().sharedRing || !inLength || inLength % PAGE_SIZE || reinterpret_cast<uintptr_t>(ring) % PAGE_SIZE)
        return Complete(irp, STATUS_INVALID_PARAMETER, 0);
      PMDL mdl = IoAllocateMdl(ring, inLength, FALSE, FALSE, nullptr);
      if (!mdl) return Complete(irp, STATUS_INSUFFICIENT_RESOURCES, 0);
      __try {
        MmProbeAndLockPages(mdl, UserMode, IoWriteAccess);
      } __except (EXCEPTION_EXECUTE_HANDLER) {
        IoFreeMdl(mdl);
        return Complete(irp, GetExceptionCode(), 0);
      }
      void* system = MmGetSystemAddressForMdlSafe(mdl, NormalPagePriority);
      if (!system) {
        MmUnlockPages(mdl);
        IoFreeMdl(mdl);
        return Complete(irp, STATUS_INSUFFICIENT_RESOURCES, 0);
      }
      S().sharedRing = mdl;
      S().sharedRingSystem = system;
      return Complete(irp, STATUS_SUCCESS, 0);
    }
    case kIoctlMapRing: {
      if (S().poolRing || outLength < sizeof(ULONG64)) return Complete(irp, STATUS_INVALID_PARAMETER, 0);
      void* memory = ExAllocatePoolWithTag(NonPagedPool, PAGE_SIZE, kPoolTag);
      PMDL mdl = memory ? IoAllocateMdl(memory, PAGE_SIZE, FALSE, FALSE, nullptr) : nullptr;
      if (!mdl) {
        if (memory) ExFreePoolWithTag(memory, kPoolTag);
        return Complete(irp, STATUS_INSUFFICIENT_RESOURCES, 0);
      }
      MmBuildMdlForNonPagedPool(mdl);
      void* user = nullptr;
      __try {
        user = MmMapLockedPagesSpecifyCache(mdl, UserMode, MmCached, nullptr, FALSE, NormalPagePriority);
      } __except (EXCEPTION_EXECUTE_HANDLER) {
        user = nullptr;
      }
      if (!user) {
        IoFreeMdl(mdl);
        ExFreePoolWithTag(memory, kPoolTag);
        return Complete(irp, STATUS_INSUFFICIENT_RESOURCES, 0);
      }
      S().poolRing = mdl;
      S().poolRingMemory = memory;
      S().poolRingUser = user;
      const ULONG64 address = reinterpret_cast<ULONG64>(user);
      RtlCopyMemory(irp->AssociatedIrp.SystemBuffer, &address, sizeof address);
      return Complete(irp, STATUS_SUCCESS, sizeof address);
    }
    case kIoctlStampRings: {
      if (inLength < 1) return Complete(irp, STATUS_INVALID_PARAMETER, 0);
      const int value = *static_cast<PUCHAR>(irp->AssociatedIrp.SystemBuffer);
      ULONG filled = 0;
      if (S().sharedRingSystem) {
        std::memset(S().sharedRingSystem, value, MmGetMdlByteCount(S().sharedRing));
        ++filled;
      }
      if (S().poolRingMemory) {
        std::memset(S().poolRingMemory, value, PAGE_SIZE);
        ++filled;
      }
      const ULONG answered = filled < outLength ? filled : outLength;
      std::memset(irp->AssociatedIrp.SystemBuffer, 1, answered);
      return Complete(irp, STATUS_SUCCESS, answered);
    }
    case kIoctlSetUserEvent: {
      if (inLength < sizeof(ULONG64)) return Complete(irp, STATUS_INVALID_PARAMETER, 0);
      ULONG64 value = 0;
      RtlCopyMemory(&value, irp->AssociatedIrp.SystemBuffer, sizeof value);
      PVOID event = nullptr;
      const NTSTATUS status = ObReferenceObjectByHandle(reinterpret_cast<HANDLE>(static_cast<uintptr_t>(value)),
                                                        EVENT_MODIFY_STATE, *ExEventObjectType, UserMode, &event,
                                                        nullptr);
      if (!NT_SUCCESS(status)) return Complete(irp, status, 0);
      KeSetEvent(static_cast<PKEVENT>(event), IO_NO_INCREMENT, FALSE);
      ObDereferenceObject(event);
      return Complete(irp, STATUS_SUCCESS, 0);
    }
    default:
      return Complete(irp, STATUS_INVALID_DEVICE_REQUEST, 0);
  }
}

// Gives back the rings of kIoctlShareRing and kIoctlMapRing.
inline void ReleaseRings() {
  if (S().sharedRing) {
    MmUnlockPages(S().sharedRing);
    IoFreeMdl(S().sharedRing);
  }
  S().sharedRing = nullptr;
  S().sharedRingSystem = nullptr;
  if (S().poolRing) {
    MmUnmapLockedPages(S().poolRingUser, S().poolRing);
    IoFreeMdl(S().poolRing);
    ExFreePoolWithTag(S().poolRingMemory, kPoolTag);
  }
  S().poolRing = nullptr;
  S().poolRingMemory = nullptr;
  S().poolRingUser = nullptr;
}

inline VOID Unload(PDRIVER_OBJECT) {
  ReleaseRings();
  UNICODE_STRING link = RTL_CONSTANT_STRING(u"\\DosDevices\\ZarnEcho");
  IoDeleteSymbolicLink(&link);
  IoFreeWorkItem(S().workItem);
  S().workItem = nullptr;
  if (!S().leakOnUnload && S().leaked) ExFreePoolWithTag(S().leaked, kLeakTag);
  S().leaked = nullptr;
  IoDeleteDevice(S().device);
  S().device = nullptr;
}

inline NTSTATUS DriverEntry(PDRIVER_OBJECT driver, PUNICODE_STRING) {
  UNICODE_STRING name = RTL_CONSTANT_STRING(u"\\Device\\ZarnEcho");
  UNICODE_STRING link = RTL_CONSTANT_STRING(u"\\DosDevices\\ZarnEcho");
  NTSTATUS status = IoCreateDevice(driver, 16, &name, FILE_DEVICE_UNKNOWN, 0, FALSE, &S().device);
  if (!NT_SUCCESS(status)) return status;
  status = IoCreateSymbolicLink(&link, &name);
  if (!NT_SUCCESS(status)) {
    IoDeleteDevice(S().device);
    return status;
  }
  S().workItem = IoAllocateWorkItem(S().device);
  S().leaked = ExAllocatePoolWithTag(NonPagedPool, 24, kLeakTag);
  driver->MajorFunction[IRP_MJ_CREATE] = DispatchCreate;
  driver->MajorFunction[IRP_MJ_CLEANUP] = DispatchCleanup;
  driver->MajorFunction[IRP_MJ_CLOSE] = DispatchClose;
  driver->MajorFunction[IRP_MJ_DEVICE_CONTROL] = DispatchControl;
  driver->MajorFunction[IRP_MJ_READ] = DispatchReadWrite;
  driver->MajorFunction[IRP_MJ_WRITE] = DispatchReadWrite;
  S().device->Flags |= DO_BUFFERED_IO;
  driver->DriverUnload = Unload;
  return STATUS_SUCCESS;
}

inline void Reset() {
  std::lock_guard<std::mutex> lock(S().lock);
  S().log.clear();
  S().leakOnUnload = false;
  S().held = nullptr;
  KeInitializeEvent(&S().heldEvent, NotificationEvent, FALSE);
}

// Waits until a request is held, then completes it with success.
inline void CompleteHeld() {
  KeWaitForSingleObject(&S().heldEvent, Executive, KernelMode, FALSE, nullptr);
  PIRP irp = S().held;
  S().held = nullptr;
  KeClearEvent(&S().heldEvent);
  Complete(irp, STATUS_SUCCESS, 0);
}

inline std::vector<std::string> TakeLog() {
  std::lock_guard<std::mutex> lock(S().lock);
  std::vector<std::string> log;
  log.swap(S().log);
  return log;
}

}  // namespace echo
