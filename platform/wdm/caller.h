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

namespace platform::wdm {

class CallerScope {
 public:
  explicit CallerScope(pid_t process);
  ~CallerScope();
  CallerScope(const CallerScope&) = delete;
  CallerScope& operator=(const CallerScope&) = delete;

  // A buffer of the machine's own that stands for the caller's in this
  // request (the bytes of a buffered request, which came with the
  // message): reached here, not in the caller's process.
  void AddLocalBuffer(const void* address, size_t length);

 private:
  pid_t fOuter;
  size_t fOuterBuffers;
};

// The process whose user memory this thread reaches; 0 for this process.
pid_t CallerProcess();
// The caller's process when [address, address + length) is its memory,
// 0 when it is this process's (no caller, or a local buffer of the scope).
pid_t CallerProcessOf(const void* address, size_t length);

// The user-memory checks and copies on another process (the caller's):
// false when a page of the range is not mapped there (or not writable),
// the process is gone, or the system refuses the access.
bool IsReadableCallerMemory(pid_t process, const void* address, size_t length);
bool IsWritableCallerMemory(pid_t process, void* address, size_t length);
bool CopyFromCallerMemory(pid_t process, void* to, const void* from, size_t length);
bool CopyToCallerMemory(pid_t process, void* to, const void* from, size_t length);

}  // namespace platform::wdm
