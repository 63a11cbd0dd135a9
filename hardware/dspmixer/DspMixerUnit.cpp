#include "hardware/dspmixer/DspMixerUnit.h"

namespace hardware {

bool DspMixerUnit::HasDspMixer(uint32_t productId) { return DspMixer::IsModel(productId); }

FireWireUnit::Profile DspMixerUnit::MakeProfile(DspMixerUnit* self, const DspMixer::Model& model) {
  Profile profile = DefaultProfile(model.productId);
  profile.rateFieldMask = model.rateFieldMask;
  profile.rateFieldShift = model.rateFieldShift;
  // The mixer's channels and slots in the frames the product's unit has
  // (its MIDI places and timecode edge word).
  profile.layoutFor = [self, frame = profile.stream](uint32_t rateCode) {
    StreamLayout l = self->fMixer->LayoutFor(rateCode);
    l.listenMidiFlag = frame.listenMidiFlag;
    l.listenMidiData = frame.listenMidiData;
    l.positionBit = frame.positionBit;
    l.edgeWord = frame.edgeWord;
    return l;
  };
  return profile;
}

DspMixerUnit::DspMixerUnit(std::string name, const ConfigRom::Fields& fields)
    : FireWireUnit(std::move(name), fields, MakeProfile(this, DspMixer::ModelOf(fields.softwareVersion))) {
  fMixer = std::make_unique<DspMixer>(*this, DspMixer::ModelOf(fields.softwareVersion));
}

DspMixerUnit::~DspMixerUnit() { fMixer.reset(); }

}  // namespace hardware
