// The names the console pages call the parameter model by, and the model's
// own names for them. The pages' descriptions spell several model calls
// differently from the model; every page goes through this one table so
// both spellings stay side by side in one place:
//
//   page name                      model call
//   HasFeature(n)                  Device::Supports(n)
//   StripAction(strip, bits)       Device::InputStripHasFeature(strip, bits)
//   MeterHasOverRange(c, out, post) Device::ChannelHasMeter(c, out, post)
//   MeterParamHasOverRange(id)     Device::HasMeter(id)
//   IsFeatureAvailable(n)          (not in the model) Device::Supports(n)
//
// Feature numbers the pages ask: 2 compressor, 3 leveler, 4 reverb, 5 and 6
// the scope input selector (shown when 5 is true and 6 false), 7 the output
// panel (MONITOR), 8 talkback and listenback, 9 the mix master shows the
// output name, 10 the mix routing indicator, 13 and 14 the PCI card's DSP,
// 15 the PCI card, 16 symmetric pan width on the legacy models.
//
// Where the descriptions disagree the model's answer holds: DevicePlenn16
// supports only feature 7 (one description gives it 0-9 except 7, another
// 0-8 except 7). Its parameter table is built from that answer (no reverb,
// talkback or signal generator, but the scope host-input selectors), so the
// pages must not show controls for Values the model never made. The table
// test in mixer/pages/tests pins every model's answers.
#pragma once

#include <cstdint>

#include "mixer/model/device/Device.h"
#include "mixer/model/params/ParamID.h"

namespace page_model {

inline bool HasFeature(Device& device, int feature) { return device.Supports(feature); }
inline bool StripAction(Device& device, uint32_t strip, uint32_t bits) {
  return device.InputStripHasFeature(strip, bits);
}
inline bool MeterHasOverRange(Device& device, uint32_t channel, int outputFlag, bool postFader) {
  return device.ChannelHasMeter(channel, outputFlag, postFader);
}
inline bool MeterParamHasOverRange(Device& device, ParamID id) { return device.HasMeter(id); }
// Whether a feature works now. The model keeps no live availability (the
// sample-rate limits of the effects mixer are not modelled), so a feature
// is available when the model has it.
inline bool IsFeatureAvailable(Device& device, int feature) { return device.Supports(feature); }

}  // namespace page_model
