#include "hardware/firewire/profiles/FirstGenerationUnits.h"

namespace hardware {

FireWireUnit::Profile TavrikUnit::UnitProfile() {
  Profile profile;
  profile.rateFieldMask = kRateFieldMask;
  profile.rateFieldShift = kRateFieldShift;
  profile.configRegister = kControlQuadlet;
  // Clock bits 3 (the host's stream, for SMPTE) in bits 0-1; every other
  // source carries bit 5.
  profile.hostClockMask = 0x23;
  profile.hostClockCode = 3;
  // Ten channels (analog and the digital pair) from byte 0 of the frame;
  // the two slots after the inputs carry the sample-position word and its
  // flag byte in a packet's first frame.
  profile.stream = {12, 0, 10, 10, 0, 10};
  return profile;
}

TavrikUnit::TavrikUnit(std::string name, const ConfigRom::Fields& fields)
    : FireWireUnit(std::move(name), fields, UnitProfile()) {}

FireWireUnit::Profile KeldorUnit::UnitProfile() {
  Profile profile;
  profile.rateFieldMask = kRateFieldMask;
  profile.rateFieldShift = kRateFieldShift;
  // Clock source 3 (the host's stream, also for SMPTE) in bits 0-2.
  profile.hostClockMask = 0x7;
  profile.hostClockCode = 3;
  // Ten channels from byte 0 both ways; bit 0 of a frame's last byte
  // carries the serial sample position.
  profile.stream = {10, 0, 10, 10, 0, 10};
  profile.stream.positionBit = StreamLayout::PositionBit::kLastByte;
  return profile;
}

KeldorUnit::KeldorUnit(std::string name, const ConfigRom::Fields& fields)
    : FireWireUnit(std::move(name), fields, UnitProfile()) {
  // A unit without a word clock or optical signal measures nothing.
  Compose(0, 0);
}

void KeldorUnit::Compose(uint32_t boot, uint32_t period) {
  SetRegister(kMeasureRegister, ((boot & 0xF) << 24) | (period & 0xFFFF));
}

void KeldorUnit::SetBootVersion(uint32_t version) { Compose(version, MeasureWord() & 0xFFFF); }

void KeldorUnit::SetWordClockPeriod(uint32_t period) { Compose((MeasureWord() >> 24) & 0xF, period); }

void KeldorUnit::SetOpticalLevel(uint8_t level) {
  const uint32_t word = MeasureWord();
  Compose((word >> 24) & 0xF, (word & 0xFF00) | level);
}

std::shared_ptr<FireWireUnit> MakeFirstGenerationUnit(uint32_t productId, const std::string& name,
                                                       const ConfigRom::Fields& fields) {
  switch (productId) {
    case TavrikUnit::kProductId:
      return std::make_shared<TavrikUnit>(name, fields);
    case KeldorUnit::kProductId:
      return std::make_shared<KeldorUnit>(name, fields);
    default:
      return nullptr;
  }
}

}  // namespace hardware
