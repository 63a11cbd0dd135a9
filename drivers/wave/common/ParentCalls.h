// ParamBlocks of the parent operations the wave drivers call, and the
// calls themselves through a driver's dispatcher. The first field of every
// block is the caller's StatusBlock address.
#pragma once

#include <cstdint>

#include "drivers/wave/client/KernelClient.h"

namespace wave {

// Numbered operations of the interface driver.
enum InterfaceOperation : uint32_t {
  kOpRegisterClient = 6,
  kOpUnregisterClient = 7,
  kOpStartClientAudio = 8,
  kOpStopClientAudio = 9,
  kOpMapClientBuffers = 10,
  kOpUnmapClientBuffers = 11,
  kOpSetClientBufferTarget = 12,
  kOpSetSampleRate = 28,
  kOpGetSampleRate = 29,
  kOpGetInputChannelCount = 47,
  kOpGetOutputChannelCount = 53,
  kOpGetBufferSize = 62,
};

// Numbered operations of the PCI card driver.
enum CardOperation : uint32_t {
  kCardIsFeatureSupported = 5,
  kCardRegisterClient = 6,
  kCardUnregisterClient = 7,
  kCardStartClientAudio = 9,
  kCardStopClientAudio = 11,
  kCardSetClientBufferTarget = 12,
  kCardGetSampleRateAtIndex = 20,
  kCardGetSampleRate = 21,
  kCardSampleRateChangeNeedsRestart = 22,
  kCardSetSampleRate = 23,
  kCardIsConfigChangeOpen = 57,
  kCardGetEnabledInputCount = 60,
  kCardGetEnabledOutputCount = 74,
  kCardGetBufferMultiple = 84,
  kCardGetBufferSize = 86,
};

// Feature 4: the card's DMA block holds packed 24-bit samples.
constexpr uint32_t kCardFeaturePacked24 = 4;

// Operation with no argument but the StatusBlock.
uint32_t CallParent(KernelDispatchFunction dispatch, StatusBlock* status, uint32_t op);
// One or two 32-bit arguments.
uint32_t CallParent(KernelDispatchFunction dispatch, StatusBlock* status, uint32_t op, uint32_t a);
uint32_t CallParent(KernelDispatchFunction dispatch, StatusBlock* status, uint32_t op, uint32_t a, uint32_t b);
// RegisterClient (kind, target) and SetClientBufferTarget (id, target).
uint32_t CallParentWithTarget(KernelDispatchFunction dispatch, StatusBlock* status, uint32_t op, uint32_t value,
                              const ClientTarget& target);

}  // namespace wave
