// The program a machine thread acts for. In a machine that serves attached
// programs, a request of a program runs on a machine thread that stands in
// for the program's thread: while a CallerScope is open there, the kernel's
// user-memory probes and copies reach the caller's address space
// (process_vm_readv / process_vm_writev on its process), never the
// machine's own memory at the same address, and PsGetCurrentProcessId
// answers the caller's process id. With no scope open, the caller is this
// process, as when a program boots its own machine.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/win32/handles.h"

namespace platform::wdm {

// What the machine can ask of the caller's program while it acts for it.
struct CallerLink {
  // Makes the caller's pages from `address` (page-aligned) shared and
  // answers their memory file; -1 when the program refused.
  std::function<int(uintptr_t address, size_t pages)> sharePages;
  // Maps a memory file of `pages` pages into the caller and answers the
  // caller's address; 0 when it could not.
  std::function<uintptr_t(int fd, size_t pages, bool readOnly)> mapPages;
  // Tells the caller a mapping of mapPages is gone (also after the scope:
  // the kernel unmaps when it is done, on any thread).
  std::function<void(uintptr_t address, size_t length)> unmapPages;
  // The object one of the caller's handles names (an event the program
  // gave the kernel); null when none.
  std::function<std::shared_ptr<KernelObject>(HANDLE handle)> resolveHandle;
};

class CallerScope {
 public:
  explicit CallerScope(pid_t process, const CallerLink* link = nullptr);
  ~CallerScope();
  CallerScope(const CallerScope&) = delete;
  CallerScope& operator=(const CallerScope&) = delete;

  // A buffer of the machine's own that stands for the caller's in this
  // request (the bytes of a buffered request, which came with the
  // message): reached here, not in the caller's process.
  void AddLocalBuffer(const void* address, size_t length);
  // The bytes of the caller's memory at `address` as the program had them
  // when it made the request (its METHOD_NEITHER buffers): reads of them
  // are answered from here, writes go to the caller and here. A `writable`
  // snapshot is of memory the program found writable when it made the
  // request: writes that fall inside it are kept here and travel back with
  // the answer (TakeWrittenBytes), and its write probes need not reach
  // into the program.
  void AddSnapshot(const void* address, const char* bytes, size_t length, bool writable = false);
  // What was written into the writable snapshot at `address` so far, as
  // records of (offset from `address`, length: 32-bit little-endian each;
  // the bytes); empty when nothing was.
  std::string TakeWrittenBytes(const void* address);

 private:
  pid_t fOuter;
  const CallerLink* fOuterLink;
  size_t fOuterBuffers;
};

// The process whose user memory this thread reaches; 0 for this process.
pid_t CallerProcess();
// The link of the caller this thread acts for; null when none.
const CallerLink* CurrentCallerLink();
// The caller's process when [address, address + length) is its memory,
// 0 when it is this process's (no caller, or a local buffer of the scope).
pid_t CallerProcessOf(const void* address, size_t length);

// Pages of the caller's that it shares with the machine (a driver locked
// and mapped them): reached through the machine's own mapping of them.
void NoteSharedCallerPages(pid_t process, uintptr_t callerBase, size_t length, void* machineBase);
void ForgetSharedCallerPages(void* machineBase);

// The user-memory checks and copies on another process (the caller's):
// false when a page of the range is not mapped there (or not writable),
// the process is gone, or the system refuses the access.
bool IsReadableCallerMemory(pid_t process, const void* address, size_t length);
bool IsWritableCallerMemory(pid_t process, void* address, size_t length);
bool CopyFromCallerMemory(pid_t process, void* to, const void* from, size_t length);
bool CopyToCallerMemory(pid_t process, void* to, const void* from, size_t length);

}  // namespace platform::wdm
