#include "drivers/interface/devices/DriverTavrik.h"

#include "drivers/interface/host/DriverHoster.h"
#include "drivers/interface/models/AudioDeviceHooks.h"
#include "drivers/interface/transports/IOManager.h"
#include "drivers/interface/transports/SharedStreamStatus.h"

namespace {
// The stream started only to hear the boot version: eight blocks, the
// unit's 12 inputs and 10 outputs.
const uint32_t kBootLayout[9] = {0, 12, 10, 0, 10, 10, 10, 0, 0};
constexpr uint32_t kBootBlocks = 8;
}  // namespace

void DriverTavrik::ReadBootVersion(PKEVENT event, uint32_t, char16_t*) {
  // The unit reports its boot version only inside its receive stream; the
  // engine finds it there. Without a stream running, one runs for it.
  const bool ownStream = !fProvider || !fProvider->GetEngine();
  StatusBlock scratch = {};
  SharedStreamStatus shared = {};
  if (ownStream) {
    StartAudio(&scratch, kBootBlocks, kBootLayout, &shared, false, false);
    PrepareAudio(&scratch);
  }
  LARGE_INTEGER timeout;
  timeout.QuadPart = -static_cast<LONGLONG>(kBootWaitMs) * 10'000;
  KeWaitForSingleObject(event, Executive, KernelMode, FALSE, &timeout);
  if (ownStream) StopAudio(&scratch, true);
}

bool first_generation::ChangeOpticalMode(uint32_t& member, uint32_t mode, uint32_t bit, uint32_t& configWord) {
  if (mode == member) return false;
  configWord &= ~bit;
  member = mode;
  if (mode == 2) configWord |= bit;
  return true;
}

void DriverTavrik::SetOpticalInputMode(uint32_t mode) {
  if (!first_generation::ChangeOpticalMode(fOpticalInputMode, mode, 1u << 15, fConfigWord)) return;
  WriteConfigWord();
  if (fAudioDevice) fAudioDevice->OnOpticalModesReported(fOpticalInputMode, fOpticalOutputMode);
}

void DriverTavrik::SetOpticalOutputMode(uint32_t mode) {
  if (!first_generation::ChangeOpticalMode(fOpticalOutputMode, mode, 1u << 14, fConfigWord)) return;
  WriteConfigWord();
  if (fAudioDevice) fAudioDevice->OnOpticalModesReported(fOpticalInputMode, fOpticalOutputMode);
}

uint32_t DriverTavrik::ComputeClockConfig(StatusBlock* status, const ClockRoute& route, uint32_t rateIndex,
                                          uint32_t monitorWord, uint32_t clockFlags) {
  IOManager* engine = fProvider ? fProvider->GetEngine() : nullptr;
  if (engine && ((clockFlags ^ fConfigWord) & kOpticalBits)) {
    // The optical ports cannot change mode under a running stream.
    DriverHoster::SetDriverError(status, kErrorRefused, "DriverTavrik", kRefusedLine);
    return 0;
  }
  uint32_t clockBits;
  switch (route.source) {
    case 5:
      clockBits = 1;
      break;
    case 6:
      clockBits = 3;
      break;
    default:
      clockBits = route.source | 0x20;
      break;
  }
  // Bit 2 marks the 48 kHz family of rates.
  return clockBits | ((rateIndex & 1) << 2) | monitorWord | clockFlags;
}
