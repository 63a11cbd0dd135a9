// The process's system thread pool: work items queued with
// QueueUserWorkItem run on pool threads. A long item (WT_EXECUTELONGFUNCTION)
// gets a thread of its own whenever no pool thread is idle, so long items
// never wait behind each other, whatever the processor count.
#pragma once

#include "platform/win32/threads.h"
#include "platform/win32/types.h"

#define WT_EXECUTEDEFAULT 0x00000000u
#define WT_EXECUTEINIOTHREAD 0x00000001u
#define WT_EXECUTEINPERSISTENTTHREAD 0x00000080u
#define WT_EXECUTELONGFUNCTION 0x00000010u

BOOL QueueUserWorkItem(LPTHREAD_START_ROUTINE function, PVOID context, ULONG flags);

namespace platform {

// Test switch: the next `count` calls of QueueUserWorkItem answer FALSE
// (ERROR_NOT_ENOUGH_MEMORY) and run nothing; 0 ends the refusals.
void RefuseNextWorkItems(int count);
// Work items queued and not yet finished (for tests that wait for the pool
// to drain without sleeping).
int PendingWorkItems();
// Threads the pool has made so far (idle ones included).
int PoolThreadCount();

}  // namespace platform
