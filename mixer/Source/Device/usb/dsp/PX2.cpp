#include "mixer/Source/Device/usb/dsp/PX2.h"

#include "mixer/Source/Device/usb/dsp/PXAddressPlans.h"
#include "mixer/Source/Device/usb/dsp/PXCoefficients.h"

namespace Pennaplex2 {

namespace {

using Pennaplex::dsp::Saturate;
constexpr double k2p29 = 536870912.0;
constexpr uint32_t kRegisterLimit = 4096;

// (L, R) of the output sources 0 and 5 to 14 (1 to 4 take the selector).
constexpr uint32_t kOutputSources[15][2] = {{0, 0},   {0, 0},   {0, 0},   {0, 0},   {0, 0},
                                            {9, 9},   {10, 10}, {11, 12}, {13, 14}, {15, 16},
                                            {17, 18}, {19, 20}, {21, 21}, {22, 22}, {23, 23}};

}  // namespace

PX2::PX2()
    : PXBase(Plan{kAddressTable.data(), kModelTable.data(), kSmoothingList.data(), kSmoothingList.size(), 41, 8, 4,
                  46}),
      fModelTable(kModelTable) {
  SetModelTable(fModelTable.data());
}

void PX2::SetPreamp(double gainDb, bool pad, bool phantom, ParamWriteList& list) {
  list.Add(Model(0), Pennaplex::dsp::RoundHalfAway(gainDb));
  // The switches' register follows the gain's.
  list.Add(Model(0) + 1, (pad ? 0u : 2u) | (phantom ? 1u : 0u) | 8u);
}

void PX2::SetPolarity(bool flag, ParamWriteList& list) { list.Add(Table(1), Saturate(flag ? -k2p29 : k2p29)); }

void PX2::SetPreampPolarity(bool muted, bool invert, ParamWriteList& list) {
  list.Add(Table(1), muted ? 0u : Saturate(invert ? -k2p29 : k2p29));
}

void PX2::SetInputCompressor(uint32_t channel, double thresholdDb, double kneeDb, double ratio, double makeupDb,
                             double attackMs, double releaseMs, bool enabled, ParamWriteList& list) {
  if (channel > 1) return;
  const auto c = Pennaplex::dsp::CompressorWords(thresholdDb, kneeDb, ratio, makeupDb, attackMs, releaseMs, enabled,
                                                 fRate);
  list.AddRun(Model(7 + 3 * channel), c.data(), 6);
  list.Add(Model(8 + 3 * channel), c[6]);
  list.Add(Model(9 + 3 * channel), c[7]);
  list.Add(Model(3 + channel), enabled ? 1u : 0u);
}

void PX2::SetInputPairCompressor(uint32_t pair, bool linked, double threshold1, double knee1, double ratio1,
                                 double makeup1, double attack1, double release1, bool enabled1, double threshold2,
                                 double knee2, double ratio2, double makeup2, double attack2, double release2,
                                 bool enabled2, ParamWriteList& list) {
  if (pair != 1) return;
  const auto a = Pennaplex::dsp::CompressorWords(threshold1, knee1, ratio1, makeup1, attack1, release1, enabled1,
                                                 fRate);
  const auto b = Pennaplex::dsp::CompressorWords(threshold2, knee2, ratio2, makeup2, attack2, release2, enabled2,
                                                 fRate);
  list.AddRun(Model(13), a.data(), 6);
  list.Add(Model(14), a[6]);
  list.Add(Model(15), a[7]);
  // Linked, the right compressor runs on the left one's settings.
  const auto& r = linked ? a : b;
  list.AddRun(Model(16), r.data(), 6);
  list.Add(Model(17), r[6]);
  list.Add(Model(18), r[7]);
  const uint32_t mode[2] = {linked ? 2u : 1u, linked ? 2u : 3u};
  list.AddRun(Model(19), mode, 2);
  list.Add(Model(5), enabled1 ? 1u : 0u);
  list.Add(Model(6), (linked ? enabled1 : enabled2) ? 1u : 0u);
}

void PX2::SetOutputCompressor(uint32_t pair, double thresholdDb, double kneeDb, double ratio, double makeupDb,
                              double attackMs, double releaseMs, bool enabled, ParamWriteList& list) {
  if (pair > 2) return;
  const auto c = Pennaplex::dsp::CompressorWords(thresholdDb, kneeDb, ratio, makeupDb, attackMs, releaseMs, enabled,
                                                 fRate);
  for (const uint32_t block : {23u, 26u}) {
    list.AddRun(Model(block + 6 * pair), c.data(), 6);
    list.Add(Model(block + 1 + 6 * pair), c[6]);
    list.Add(Model(block + 2 + 6 * pair), c[7]);
  }
  list.Add(Model(20 + pair), enabled ? 1u : 0u);
}

void PX2::SetOutputPairGain0(double gain, ParamWriteList& list) { list.Add(Model(1), Saturate(gain * k2p29)); }
void PX2::SetOutputPairGain2(double gain, ParamWriteList& list) { list.Add(Model(2), Saturate(gain * k2p29)); }

void PX2::SetOutputSource(uint32_t pair, uint32_t source, ParamWriteList& list) {
  if (pair > 5 || source > 14) return;
  uint32_t left = kOutputSources[source][0], right = kOutputSources[source][1];
  if (source >= 1 && source <= 4) {
    // Sources 1 to 4 reach the output through the pair's own selector.
    list.Add(Model(42) + 2 * pair, 2 * source - 1);
    list.Add(Model(42) + 2 * pair + 1, 2 * source);
    left = 2 * pair + 1;
    right = 2 * pair + 2;
  }
  list.Add(Model(43) + 2 * pair, left);
  list.Add(Model(43) + 2 * pair + 1, right);
}

void PX2::SetRouteSource(uint32_t slot, uint32_t source, ParamWriteList& list) {
  if (slot > 5 || source > 45) return;
  list.Add(Model(44) + slot, source + 1);
}

bool PX2::QueryCapability(uint32_t, uint32_t, uint32_t, uint32_t) { return false; }

uint16_t PX2::PresetChecksum(const RealPresetState& state) const {
  std::vector<uint8_t> bytes;
  bytes.reserve(8 * state.fAddresses.size());
  const auto put = [&](uint32_t w) {
    for (int shift = 24; shift >= 0; shift -= 8) bytes.push_back(uint8_t(w >> shift));
  };
  for (size_t i = 0; i < state.fAddresses.size(); ++i) {
    put(state.fAddresses[i]);
    put(state.fValues[i]);
  }
  return Pennaplex::details::Crc16Xmodem(bytes.data(), bytes.size());
}

void PX2::FilterPresetPairs(RealPresetState& state) const {
  // Registers are not kept in this model's preset.
  size_t kept = 0;
  for (size_t i = 0; i < state.fAddresses.size(); ++i) {
    if (state.fAddresses[i] < kRegisterLimit) continue;
    state.fAddresses[kept] = state.fAddresses[i];
    state.fValues[kept] = state.fValues[i];
    ++kept;
  }
  state.fAddresses.resize(kept);
  state.fValues.resize(kept);
}

uint32_t PX2::MeterBase() const { return Model(45); }

std::vector<uint32_t> PX2::MeterMap() const { return {fModelTable.begin() + 46, fModelTable.end()}; }

void PX2::UnusedSecondModelOperation(uint32_t, uint32_t) {}

}  // namespace Pennaplex2
