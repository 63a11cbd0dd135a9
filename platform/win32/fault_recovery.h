// Memory that may not be there, reached without ending the process: a
// touch or copy that faults comes back false instead. Good memory costs no
// system call at all (a fault is recovered by the thread's own signal
// handler, which jumps back). The kernel's probes of client memory and an
// attached program's reads of the buffers it hands the machine both stand
// on this.
#pragma once

#include <cstddef>

namespace platform {

// Touches one word in each page of the range: a read, or (`write`) an
// atomic add of zero, which needs write access and, unlike a read and write
// back, cannot undo what another thread writes there meanwhile. False when
// a page faulted.
bool TouchRecovering(const void* address, size_t length, bool write);

// Copies `length` bytes; false when either range faulted (the bytes before
// the fault may have moved).
bool CopyRecovering(void* to, const void* from, size_t length);

}  // namespace platform
