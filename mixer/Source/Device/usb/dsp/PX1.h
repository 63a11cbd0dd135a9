// The DSP model of device type 17: its constant address plan, an inverting
// preamp polarity, a stepped preamp register and no preset checksum.
#pragma once

#include "mixer/Source/Device/usb/dsp/PXBase.h"

namespace Pennaplex1 {

class PX1 : public Pennaplex::details::PXBase {
 public:
  PX1();

  void SetPreamp(double gainDb, bool pad, bool phantom, ParamWriteList& list) override;
  void SetPolarity(bool flag, ParamWriteList& list) override;
  void SetPreampPolarity(bool muted, bool invert, ParamWriteList& list) override;
  void SetInputCompressor(uint32_t channel, double thresholdDb, double kneeDb, double ratio, double makeupDb,
                          double attackMs, double releaseMs, bool enabled, ParamWriteList& list) override;
  void SetInputPairCompressor(uint32_t pair, bool linked, double threshold1, double knee1, double ratio1,
                              double makeup1, double attack1, double release1, bool enabled1, double threshold2,
                              double knee2, double ratio2, double makeup2, double attack2, double release2,
                              bool enabled2, ParamWriteList& list) override;
  void SetOutputCompressor(uint32_t pair, double thresholdDb, double kneeDb, double ratio, double makeupDb,
                           double attackMs, double releaseMs, bool enabled, ParamWriteList& list) override;
  void SetOutputSource(uint32_t pair, uint32_t source, ParamWriteList& list) override;
  void SetRouteSource(uint32_t slot, uint32_t source, ParamWriteList& list) override;
  bool QueryCapability(uint32_t a, uint32_t b, uint32_t c, uint32_t d) override;

  uint16_t PresetChecksum(const RealPresetState& state) const override;
  void FilterPresetPairs(RealPresetState& state) const override;
  uint32_t MeterBase() const override;
  std::vector<uint32_t> MeterMap() const override;
};

}  // namespace Pennaplex1
