// A stand-in for the PCI video device's ASIO driver module: its six
// A/V-sync exports record what they were called with, which a test reads
// through the module's own ZarnStandInCalls export.
#include <cstdint>

namespace {

struct Calls {
  int isInUse = 0;
  int enables = 0;
  int lastEnable = -1;
  int mutes = 0;
  int lastMute = -1;
  int prepares = 0;
  int lastPrepare = -1;
  int starts = 0;
  uint32_t lastStartTime = 0;
  int lastStartDelay = 0;
  int overrides = 0;
  int lastOverride = 0;
};

Calls gCalls;

}  // namespace

extern "C" {

__attribute__((visibility("default"))) void* ZarnStandInCalls() { return &gCalls; }

__attribute__((visibility("default"))) int IsASIOInUse() {
  ++gCalls.isInUse;
  return 1;
}

__attribute__((visibility("default"))) void EnableASIOAVSyncDelay(int enable) {
  ++gCalls.enables;
  gCalls.lastEnable = enable;
}

__attribute__((visibility("default"))) void MuteCallbacksForASIOAVSyncDelay(int mute) {
  ++gCalls.mutes;
  gCalls.lastMute = mute;
}

__attribute__((visibility("default"))) void PrepareASIOAVSyncDelay(int buffers) {
  ++gCalls.prepares;
  gCalls.lastPrepare = buffers;
}

__attribute__((visibility("default"))) uint32_t StartASIOAVSyncDelay(uint32_t deviceTime, int delay) {
  ++gCalls.starts;
  gCalls.lastStartTime = deviceTime;
  gCalls.lastStartDelay = delay;
  return 0;
}

__attribute__((visibility("default"))) void OverrideASIOSampleRate(int rate) {
  ++gCalls.overrides;
  gCalls.lastOverride = rate;
}
}
