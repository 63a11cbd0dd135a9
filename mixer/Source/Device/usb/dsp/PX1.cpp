#include "mixer/Source/Device/usb/dsp/PX1.h"

#include <cmath>

#include "mixer/Source/Device/usb/dsp/PXAddressPlans.h"
#include "mixer/Source/Device/usb/dsp/PXCoefficients.h"

namespace Pennaplex1 {

namespace {

using Pennaplex::dsp::Saturate;
constexpr double k2p29 = 536870912.0;

// (L, R) of the output sources 0 to 12.
constexpr uint32_t kOutputSources[13][2] = {{0, 0},   {1, 2},   {3, 4},   {5, 6},   {7, 8},   {9, 10},  {11, 11},
                                            {12, 12}, {13, 14}, {15, 16}, {17, 17}, {18, 18}, {19, 19}};

}  // namespace

PX1::PX1()
    : PXBase(Plan{kAddressTable.data(), kModelTable.data(), kSmoothingList.data(), kSmoothingList.size(), 26, 10, 5,
                  36}) {}

void PX1::SetPreamp(double gainDb, bool pad, bool phantom, ParamWriteList& list) {
  // 3 dB steps from 1; the register takes 1 to 18.
  double steps = 1 - std::trunc(gainDb / -3.0);
  if (!(steps >= 1)) steps = 1;
  if (steps > 18) steps = 18;
  list.Add(Model(0), 0x200000u | (pad ? 0u : 0x800u) | (phantom ? 0x400u : 0u) | uint32_t(steps));
}

void PX1::SetPolarity(bool flag, ParamWriteList& list) { list.Add(Table(1), Saturate(flag ? k2p29 : -k2p29)); }

void PX1::SetPreampPolarity(bool muted, bool invert, ParamWriteList& list) {
  list.Add(Table(1), muted ? 0u : Saturate(invert ? k2p29 : -k2p29));
}

void PX1::SetInputCompressor(uint32_t channel, double thresholdDb, double kneeDb, double ratio, double makeupDb,
                             double attackMs, double releaseMs, bool enabled, ParamWriteList& list) {
  if (channel > 1) return;
  const auto c = Pennaplex::dsp::CompressorWords(thresholdDb, kneeDb, ratio, makeupDb, attackMs, releaseMs, enabled,
                                                 fRate);
  list.AddRun(Model(1 + 3 * channel), c.data(), 6);
  list.Add(Model(2 + 3 * channel), c[6]);
  list.Add(Model(3 + 3 * channel), c[7]);
}

void PX1::SetInputPairCompressor(uint32_t pair, bool linked, double threshold1, double knee1, double ratio1,
                                 double makeup1, double attack1, double release1, bool enabled1, double threshold2,
                                 double knee2, double ratio2, double makeup2, double attack2, double release2,
                                 bool enabled2, ParamWriteList& list) {
  if (pair != 1) return;
  const auto a = Pennaplex::dsp::CompressorWords(threshold1, knee1, ratio1, makeup1, attack1, release1, enabled1,
                                                 fRate);
  const auto b = Pennaplex::dsp::CompressorWords(threshold2, knee2, ratio2, makeup2, attack2, release2, enabled2,
                                                 fRate);
  if (!linked) {
    list.AddRun(Model(8), a.data(), 6);
    list.Add(Model(9), a[6]);
    list.Add(Model(10), a[7]);
    list.AddRun(Model(11), b.data(), 6);
    list.Add(Model(12), b[6]);
    list.Add(Model(13), b[7]);
    const uint32_t mode[2] = {1, 2};
    list.AddRun(Model(7), mode, 2);
    list.AddRun(Model(14), a.data(), 6);
  } else {
    list.AddRun(Model(14), a.data(), 6);
    const uint32_t makeup[2] = {a[6], a[6]};
    list.AddRun(Model(15), makeup, 2);
    const uint32_t second[2] = {a[7], a[7]};
    list.AddRun(Model(16), second, 2);
    const uint32_t mode[2] = {3, 4};
    list.AddRun(Model(7), mode, 2);
    list.AddRun(Model(8), a.data(), 6);
    list.AddRun(Model(11), b.data(), 6);
  }
}

void PX1::SetOutputCompressor(uint32_t pair, double thresholdDb, double kneeDb, double ratio, double makeupDb,
                              double attackMs, double releaseMs, bool enabled, ParamWriteList& list) {
  if (pair > 2) return;
  const auto c = Pennaplex::dsp::CompressorWords(thresholdDb, kneeDb, ratio, makeupDb, attackMs, releaseMs, enabled,
                                                 fRate);
  list.AddRun(Model(17 + 3 * pair), c.data(), 6);
  const uint32_t first[2] = {c[6], c[6]};
  list.AddRun(Model(18 + 3 * pair), first, 2);
  const uint32_t second[2] = {c[7], c[7]};
  list.AddRun(Model(19 + 3 * pair), second, 2);
}

void PX1::SetOutputSource(uint32_t pair, uint32_t source, ParamWriteList& list) {
  if (pair > 5 || source > 12) return;
  list.Add(Model(27) + 2 * pair, kOutputSources[source][0]);
  list.Add(Model(27) + 2 * pair + 1, kOutputSources[source][1]);
}

void PX1::SetRouteSource(uint32_t slot, uint32_t source, ParamWriteList& list) {
  if (slot > 3 || source > 35) return;
  list.Add(Model(28) + slot, source + 1);
}

bool PX1::QueryCapability(uint32_t, uint32_t, uint32_t, uint32_t) { return true; }

uint16_t PX1::PresetChecksum(const RealPresetState&) const { return 0; }

void PX1::FilterPresetPairs(RealPresetState&) const {}

uint32_t PX1::MeterBase() const { return Model(29); }

std::vector<uint32_t> PX1::MeterMap() const { return {kModelTable.begin() + 30, kModelTable.begin() + 38}; }

}  // namespace Pennaplex1
