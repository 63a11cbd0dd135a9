// The plain exports through which the video library, while it plays video
// through the same card, delays the stream driver's outputs so that the
// host's audio lines up with the video. Each acts on the process's live
// driver object and does nothing without one; none fails towards its
// caller.
#pragma once

#include <cstdint>

#define ZARN_AVSYNC_EXPORT extern "C" __attribute__((visibility("default")))

// 1 while a driver object exists, else 0.
ZARN_AVSYNC_EXPORT int IsASIOInUse();
// Low 8 bits: on (outputs silenced, delay lines filling) or off (direct).
ZARN_AVSYNC_EXPORT void EnableASIOAVSyncDelay(int on);
// The delay count starts at buffer frames x (buffers - 1).
ZARN_AVSYNC_EXPORT void PrepareASIOAVSyncDelay(int buffers);
// Counting starts towards `time` (120 MHz device ticks) plus `frames` samples.
ZARN_AVSYNC_EXPORT void StartASIOAVSyncDelay(uint32_t time, uint32_t frames);
// Low 8 bits: while set, every period is ignored, the host's switch too.
ZARN_AVSYNC_EXPORT void MuteCallbacksForASIOAVSyncDelay(int mute);
// The driver's rate, and the host told, when it differs from the card's.
ZARN_AVSYNC_EXPORT void OverrideASIOSampleRate(int rate);
