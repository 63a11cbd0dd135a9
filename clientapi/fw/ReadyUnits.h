// How many of the units the interface driver serves are ready, for programs
// that start a moment after their units are plugged.
#pragma once

#include <cstddef>
#include <cstdint>

namespace zarnfw {

// The units the driver lists that exist and are ready.
size_t CountReadyUnits();

// Waits until `plugged` units are ready or `ms` milliseconds of the
// machine's clock have passed, looking every 20 ms; the number ready.
size_t WaitForReadyUnits(size_t plugged, uint64_t ms);

}  // namespace zarnfw
