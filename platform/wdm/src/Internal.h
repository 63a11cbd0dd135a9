// Shared state of the kernel layer's parts (not for driver code).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "platform/wdm/io.h"
#include "platform/win32/unicode.h"

namespace platform::wdm {

// The driver the current thread runs for, and the mode of the request it
// serves (UserMode while the I/O manager passes on a program's request).
PDRIVER_OBJECT& CurrentDriverSlot();
KPROCESSOR_MODE& PreviousModeSlot();

class PreviousModeScope {
 public:
  explicit PreviousModeScope(KPROCESSOR_MODE mode) : fPrevious(PreviousModeSlot()) { PreviousModeSlot() = mode; }
  ~PreviousModeScope() { PreviousModeSlot() = fPrevious; }
  PreviousModeScope(const PreviousModeScope&) = delete;
  PreviousModeScope& operator=(const PreviousModeScope&) = delete;

 private:
  KPROCESSOR_MODE fPrevious;
};

// The kernel thread object of the calling thread (set for system threads).
extern thread_local PKTHREAD tCurrentThread;

// Kernel handles: refused to UserMode callers of ObReferenceObjectByHandle.
void MarkKernelHandle(HANDLE handle);
bool IsKernelHandle(HANDLE handle);
void ForgetKernelHandle(HANDLE handle);

// Kernel-internal allocations (zeroed), counted for the current driver.
void* KernelAllocate(size_t bytes, ULONG tag);
void KernelFree(void* p);

// Checks run by ExFreePool before memory goes back: no inserted timer or
// queued DPC may lie in it. False (after a bug check) when one does; the
// memory then stays allocated, so the timer list is not left pointing
// into freed memory.
bool CheckFreedRange(const void* start, size_t bytes);

// Text helpers.
std::u16string ToU16(std::string_view utf8);
// UTF-16 to UTF-8 as the rest of the layer converts it.
inline std::string ToUtf8(std::u16string_view text) { return platform::text::Utf16ToUtf8(text); }
std::u16string Upcase(std::u16string_view text);
std::u16string FromUnicodeString(PCUNICODE_STRING s);
// Fills a counted string from pool (free with RtlFreeUnicodeString).
NTSTATUS AllocateUnicodeString(PUNICODE_STRING out, std::u16string_view text);

// The kernel's object references: ObReferenceObjectByHandle and friends
// keep the handle-table object of a pointer alive here.
class KernelObjectRef;

// File objects of the I/O manager.
void ReferenceFileObject(PFILE_OBJECT file);
void DereferenceFileObject(PFILE_OBJECT file);
bool IsFileObject(PVOID object);
bool IsDeviceObject(PVOID object);
void ReferenceDeviceObject(PDEVICE_OBJECT device);
void DereferenceDeviceObject(PDEVICE_OBJECT device);
// Opens a device by kernel name: sends IRP_MJ_CREATE with the mode and
// answers a file object holding one reference.
NTSTATUS OpenDeviceFile(std::u16string_view name, ACCESS_MASK access, KPROCESSOR_MODE mode, PFILE_OBJECT* file);
// File objects still open on devices of the driver, deleted ones included.
size_t OpenFilesOfDriver(PDRIVER_OBJECT driver);
// Stands in for the dispatch routines of a driver that was unloaded while
// programs still held handles to its devices: their cleanup and close
// complete without the driver, every other request fails.
NTSTATUS UnloadedDriverDispatch(PDEVICE_OBJECT device, PIRP irp);
// The handle-close half: IRP_MJ_CLEANUP.
void CleanupFileObject(PFILE_OBJECT file);

// Runs a routine of the kernel itself in a worker thread (device
// interface notifications); counted by WorkQueueIdle like work items.
void QueueSystemWork(std::function<void()> routine);

// The work queue and the timer service shut down with the machine.
void DrainWorkQueue();
bool WorkQueueIdle();

// KeEnterCriticalRegion nesting of the calling thread.
LONG CriticalRegionDepth();

// Plug and Play node of a physical device object.
struct DeviceNode;
DeviceNode* NodeOf(PDEVICE_OBJECT pdo);

}  // namespace platform::wdm
