// One configured surface, the state a group keeps across rebuilds, and the
// plug-in's clock.
#pragma once

#include <cstdint>

// The marker of a MIDI port that was not found by name.
inline constexpr uint32_t kUnresolvedPort = 0xBADBAD;

enum SurfaceType : uint32_t { kSurfaceHUI = 16, kSurfaceMackie = 20, kSurfaceMackieExtender = 21, kSurfaceSak2k = 32 };

struct SurfaceEntry {
  uint32_t fMidiIn;
  uint32_t fMidiOut;
  uint32_t fType;
  uint32_t fGroupID;
  uint32_t fGroupPos;
};

struct GroupState {
  uint32_t fGroupID;
  uint32_t fChannelOffset;
  uint32_t fMixOffset;
  uint32_t fSelectedMix;
};

// Sixtieths of a second in steps of 100 ms (wraps with the tick count).
uint32_t TickTime();
