// The records of the scopes' captures out of the FFTProcessor's rings: the
// capture record a scope owns, its channel selection and trigger settings.
#pragma once

#include <cstdint>

namespace analysis {

struct ScopeCapture {
  static constexpr uint32_t kTriggerCapacity = 131072;
  static constexpr uint32_t kScratchLength = 8192;
  // Frames copied into the reference buffers on renewal: refA and refB hold
  // at least refOffset + kReferenceCopy floats.
  static constexpr uint32_t kReferenceCopy = 2048;

  int32_t triggersA[kTriggerCapacity];
  int32_t triggersB[kTriggerCapacity];
  uint32_t triggerCountA = 0;
  uint32_t triggerCountB = 0;
  float* dstA = nullptr;
  float* dstB = nullptr;
  uint32_t dstOffset = 0;
  uint32_t length = 0;
  float* refA = nullptr;
  float* refB = nullptr;
  uint32_t refOffset = 0;
  uint32_t refLength = 0;
  float scratchA[kScratchLength];
  float scratchB[kScratchLength];
  int32_t triggerPosition = 0;
  uint32_t searchLength = 0;
  int32_t referencePosition = 0;
  uint32_t candidateSpan = 0;
  int32_t outStart = 0;
  int32_t outFramesAfter = 0;
};

struct ScopeChannelSelection {
  int32_t mode = 0;  // 1 sum, 2 difference, otherwise the two flags
  bool showLeft = true;
  bool showRight = true;
};

struct TriggerSettings {
  int32_t mode = 0;  // 0 free running, 1 auto, otherwise normal
  int32_t type = 0;  // 0 level crossing, 1 level threshold, otherwise magnitude
  bool forceCapture = false;
  float level = 0.0f;
  bool onLeft = true;
  bool onRight = false;
  bool rising = true;
  bool falling = false;
};

}  // namespace analysis
