// What the test control-surface plug-in module records and what it is told
// to do, shared with the test through the module's exported
// TestSurfaceStateOf. The module serves several classes (one behaviour
// each); every object logs its calls as text.
#pragma once

#include <string>
#include <vector>

#include "mixer/app/PlugInRequests.h"

namespace test_surface {

// {5A4E5301-0000-4000-8000-00000000000n}
inline constexpr GUID ClassID(unsigned n) {
  return GUID{0x5A4E5301, 0x0000, 0x4000, {0x80, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, static_cast<unsigned char>(n)}};
}
// Classes: 1 "Surface A", 2 "Surface B" (has a configuration program),
// 3 answers version 2, 4 a name of 100 characters, 5 throws in
// HandleCommand, 6 .. 40 "Surface n".
inline constexpr unsigned kSurfaceA = 1;
inline constexpr unsigned kSurfaceB = 2;
inline constexpr unsigned kVersionTwo = 3;
inline constexpr unsigned kLongName = 4;
inline constexpr unsigned kThrower = 5;
inline constexpr unsigned kClassCount = 40;

struct State {
  std::vector<std::string> log;
  // Done by every surface's next Idle, in order; the answers are kept.
  std::vector<QuorlaPlugInApi::PlugInValueRequest> idleQueries;
  std::vector<QuorlaPlugInApi::PlugInValueRequest> idleSets;
  std::vector<QuorlaPlugInApi::PlugInValueRequest> answers;
  std::vector<int> results;
  int liveObjects = 0;
};

using StateFunction = State* (*)();

}  // namespace test_surface
