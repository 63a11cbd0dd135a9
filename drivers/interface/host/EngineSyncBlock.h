// The words the host shares with the stream engines of the attached
// interfaces. Each device gets the block's address when its streaming
// starts; the engines keep syncTarget and their own words, the host the
// rest. Words read at dispatch level are accessed with interlocked
// operations.
#pragma once

#include <cstdint>

#include "platform/wdm/wdm.h"

struct alignas(8) EngineSyncBlock {
  // Devices that started streaming at the last audio start.
  volatile LONG streamingDevices;
  // Set to 1 at every start; the engines clear it once they took the start.
  volatile LONG startMarker;
  // Engines whose ticks make one period (kept by the engines, 0 at start).
  volatile LONG syncTarget;
  // Engine state of the previous tick; 1 after every start and stop.
  volatile LONG lastState;
  // Time of the last counted tick (times run modulo 1000000).
  volatile LONG lastTime;
  // Ticks counted towards the current period.
  volatile LONG tickCount;
  // The engines' own words (their view: SharedStreamStatus).
  volatile LONG engineWords[12];
};
static_assert(sizeof(EngineSyncBlock) == 72);

// Driver-wide values that the stream engines read: an engine reset is
// pending (set by RequestEngineReset, cleared when audio starts or stops),
// and the MIDI packets an engine may deliver per period.
extern volatile LONG engineResetPending;
extern volatile LONG midiPacketBudget;
