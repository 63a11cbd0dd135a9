// UUIDs as the RPC run time makes them.
#pragma once

#include "platform/win32/types.h"

typedef LONG RPC_STATUS;

// A time-based (version 1) UUID: 60-bit time in 100 ns since 1582-10-15 on
// the machine's wall clock, a clock sequence and a node number drawn once per
// process (with the multicast bit set, as for a node that is no network
// card's). Successive calls answer increasing times, so every UUID differs,
// even many within one clock tick or on a clock that stands still. The
// fields are numbers in the GUID record, so in memory they are
// little-endian as on Windows. Answers RPC_S_OK.
RPC_STATUS UuidCreateSequential(UUID* uuid);
// A random (version 4) UUID. Answers RPC_S_OK.
RPC_STATUS UuidCreate(UUID* uuid);
