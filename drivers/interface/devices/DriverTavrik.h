// The Tavrik (model code 0): a first-generation FireWire unit without an
// on-board mixer whose configuration word is the control quadlet itself.
#pragma once

#include "drivers/interface/models/Driver.h"

class DriverTavrik final : public Driver {
 public:
  static constexpr uint32_t kModelCode = 0;
  static constexpr long kRefusedLine = 121;
  // The optical bits of the configuration word (they cannot change while
  // the unit streams).
  static constexpr uint32_t kOpticalBits = 0xC000;
  // How long the boot version may take to arrive in the receive stream.
  static constexpr uint32_t kBootWaitMs = 2000;

  using Driver::Driver;
  ~DriverTavrik() override { ReleaseTransport(); }

  NTSTATUS InitializeHardware() override { return STATUS_SUCCESS; }
  void ReadBootVersion(PKEVENT event, uint32_t kind, char16_t* out) override;
  bool HandleStatusFlags(uint32_t flags) override { return (flags & 0x2) != 0; }
  uint32_t ComputeClockConfig(StatusBlock* status, const ClockRoute& route, uint32_t rateIndex, uint32_t monitorWord,
                              uint32_t clockFlags) override;
  uint32_t ClockToInternal(uint32_t word) override { return word & ~3u; }
  void PrepareStart(StatusBlock*, uint32_t, const void*) override {}
  // The first generation's own hook.
  virtual bool IsFirstGeneration() { return true; }
  void SetOpticalInputMode(uint32_t mode) override;
  void SetOpticalOutputMode(uint32_t mode) override;
};

namespace first_generation {
// Stores a changed optical mode, sets `bit` of the configuration word for
// mode 2 (clears it otherwise), writes the word and reports both modes.
// Answers whether the mode changed.
bool ChangeOpticalMode(uint32_t& member, uint32_t mode, uint32_t bit, uint32_t& configWord);
}  // namespace first_generation
