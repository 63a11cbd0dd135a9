// A simulated older DSP FireWire unit (the Tavrikmk2, product 3; the
// KeldorHD, 5; the Ostrel, 9; the Vindle, 13; the Sollen8, 15; the Lorvak,
// 51; the Sollen4, 69, whose rate code sits in bits 8-10): its
// configuration word at 0x0B14 carries the rate code in bits 3-4 (3-5 on
// the KeldorHD and the Ostrel, which also run at the quadrupled rates),
// its frames follow the rate and its optical modes, and its on-board mixer
// (DspMixer) acts on the mix entries the host writes and reports its state
// and meters in the frames it talks.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "hardware/dspmixer/DspMixer.h"
#include "hardware/firewire/FireWireUnit.h"

namespace hardware {

class DspMixerUnit final : public FireWireUnit {
 public:
  // The products whose units carry the older DSP mixer.
  static bool HasDspMixer(uint32_t productId);

  DspMixerUnit(std::string name, const ConfigRom::Fields& fields);
  ~DspMixerUnit() override;

  DspMixer& Mixer() { return *fMixer; }

 private:
  static Profile MakeProfile(DspMixerUnit* self, const DspMixer::Model& model);

  std::unique_ptr<DspMixer> fMixer;
};

}  // namespace hardware
