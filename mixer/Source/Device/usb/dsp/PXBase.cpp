#include "mixer/Source/Device/usb/dsp/PXBase.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <stdexcept>

#include "mixer/Source/Device/usb/PennaplexServiceClient.h"
#include "mixer/Source/Device/usb/dsp/PXCoefficients.h"
#include "mixer/Source/Device/usb/dsp/QuadletTransfers.h"

namespace Pennaplex::details {

namespace {

using dsp::Saturate;

constexpr uint32_t kControlByteRegister = 0xB20;
constexpr uint32_t kFirmwareVersionRegister = 0;
constexpr uint32_t kSerialRegister = 4;
constexpr double k2p29 = 536870912.0;
constexpr uint32_t kInputPairStride = 38;

uint32_t ReadRegister(PennaplexServiceClient* client, uint32_t address) {
  uint32_t value = 0;
  if (!client || !client->ReadQuadlet(address, &value)) return 0;
  return value;
}

void AppendShelf(uint32_t e0, uint32_t e1, uint32_t e2, uint32_t e3, const std::array<dsp::Word, 5>& w,
                 ParamWriteList& list) {
  list.Add(e0, w[0]);
  list.Add(e1, w[1]);
  list.Add(e2, w[2]);
  list.Add(e3, w[3]);
  list.Add(e3 + 1, w[4]);
}

float MeterValue(uint32_t word, int32_t kind) {
  const double v = double(int32_t(word)) * (1.0 / 2147483648.0);
  return float(kind == 0 || kind == 2 || kind == -1 ? std::sqrt(v) : v);
}

}  // namespace

void PXBase::SetSampleRate(double rate, ParamWriteList& list) {
  fRate = rate;
  const uint32_t s = dsp::SmoothingWord(rate);
  for (size_t k = 0; k < fPlan.fSmoothingCount; ++k) list.Add(fPlan.fSmoothing[k], s);
}

void PXBase::WriteControlByte(uint8_t value, ParamWriteList& list) { list.Add(kControlByteRegister, value); }

uint32_t PXBase::ReadSerialNumber(PennaplexServiceClient* client) { return ReadRegister(client, kSerialRegister); }

uint32_t PXBase::ReadFirmwareVersion(PennaplexServiceClient* client) {
  return ReadRegister(client, kFirmwareVersionRegister);
}

void PXBase::SetGainSmoothing(bool on, ParamWriteList& list) {
  list.Add(Table(0), on ? dsp::SmoothingWord(fRate) : 0x7FFFFFFFu);
}

void PXBase::SetTrimRegister(double trim, ParamWriteList& list) {
  const int32_t steps = int32_t(dsp::RoundHalfAway(trim));
  list.Add(Table(2), uint32_t(std::clamp(steps, 0, 32)));
}

void PXBase::SetInputPolarity(bool invert, ParamWriteList& list) {
  list.Add(Table(3), Saturate(invert ? k2p29 : -k2p29));
}

void PXBase::SetInputMatrix(double trimEvenDb, double trimOddDb, double width, bool stereo, bool midSide,
                            bool oddIsMidOrLeft, bool invertEven, bool invertOdd, ParamWriteList& list) {
  const auto w = dsp::InputMatrixWords(trimEvenDb, trimOddDb, width, stereo, midSide, oddIsMidOrLeft, invertEven,
                                       invertOdd);
  list.AddRun(Table(4), w.data(), w.size());
}

void PXBase::SetInputPassFilter(uint32_t channel, bool stereo, bool lowPass, double freqHz, uint32_t order,
                                bool enabled, ParamWriteList& list) {
  const uint32_t f = channel / 2;
  if (f > 1) return;
  const uint32_t h = lowPass ? 0 : 1;
  const bool odd = channel % 2;
  const auto w = dsp::PassFilterWords(freqHz, order, enabled, fRate);
  if (!odd) list.AddRun(Table(9 + h + kInputPairStride * f), w.data(), w.size());
  if (stereo != odd) list.AddRun(Table(28 + h + kInputPairStride * f), w.data(), w.size());
}

void PXBase::SetOutputPassFilter(uint32_t pair, bool lowPass, double freqHz, uint32_t order, bool enabled,
                                 ParamWriteList& list) {
  if (pair > 2) return;
  const uint32_t h = lowPass ? 0 : 1;
  const auto w = dsp::PassFilterWords(freqHz, order, enabled, fRate);
  list.AddRun(Table(91 + h + kInputPairStride * pair), w.data(), w.size());
  list.AddRun(Table(110 + h + kInputPairStride * pair), w.data(), w.size());
}

void PXBase::SetInputEQEnable(uint32_t evenChannel, uint32_t oddChannel, bool stereo, uint8_t enableEven,
                              uint8_t enableOdd, ParamWriteList& list) {
  if (evenChannel > 3 || oddChannel > 3) return;
  list.Add(Table(5 + evenChannel), enableEven);
  list.Add(Table(5 + oddChannel), stereo ? enableEven : enableOdd);
}

void PXBase::SetOutputEQEnable(uint32_t pair, uint8_t enable, ParamWriteList& list) {
  if (pair > 2) return;
  list.Add(Table(88 + pair), enable);
}

void PXBase::SetInputShelf(uint32_t channel, bool stereo, bool lowShelf, double freqHz, double gainDb, double q,
                           uint32_t type, bool enabled, ParamWriteList& list) {
  const uint32_t f = channel / 2;
  if (f > 1) return;
  const uint32_t s = lowShelf ? 0 : 4;
  const bool odd = channel % 2;
  const auto w = dsp::ShelfWords(lowShelf, freqHz, gainDb, q, type, enabled, fRate);
  for (const uint32_t first : {11u, 30u}) {
    if (first == 11 ? odd : stereo == odd) continue;
    const uint32_t e = first + s + kInputPairStride * f;
    AppendShelf(Table(e), Table(e + 1), Table(e + 2), Table(e + 3), w, list);
  }
}

void PXBase::SetOutputShelf(uint32_t pair, bool lowShelf, double freqHz, double gainDb, double q, uint32_t type,
                            bool enabled, ParamWriteList& list) {
  if (pair > 2) return;
  const uint32_t s = lowShelf ? 0 : 4;
  const auto w = dsp::ShelfWords(lowShelf, freqHz, gainDb, q, type, enabled, fRate);
  for (const uint32_t first : {93u, 112u}) {
    const uint32_t e = first + s + kInputPairStride * pair;
    AppendShelf(Table(e), Table(e + 1), Table(e + 2), Table(e + 3), w, list);
  }
}

void PXBase::SetInputBand(uint32_t channel, bool stereo, uint32_t band, double freqHz, double gainDb, double q,
                          uint32_t type, bool enabled, ParamWriteList& list) {
  const uint32_t f = channel / 2;
  if (f > 1 || band < 2 || band > 4) return;
  const bool odd = channel % 2;
  const auto w = dsp::BandWords(freqHz, gainDb, q, type, enabled, fRate);
  for (const uint32_t first : {13u, 32u}) {
    if (first == 13 ? odd : stereo == odd) continue;
    const uint32_t e = first + 3 * band + kInputPairStride * f;
    for (uint32_t k = 0; k < 3; ++k) list.Add(Table(e + k), w[k]);
  }
}

void PXBase::SetOutputBand(uint32_t pair, uint32_t band, double freqHz, double gainDb, double q, uint32_t type,
                           bool enabled, ParamWriteList& list) {
  if (pair > 2 || band < 2 || band > 4) return;
  const auto w = dsp::BandWords(freqHz, gainDb, q, type, enabled, fRate);
  for (const uint32_t first : {95u, 114u}) {
    const uint32_t e = first + 3 * band + kInputPairStride * pair;
    for (uint32_t k = 0; k < 3; ++k) list.Add(Table(e + k), w[k]);
  }
}

void PXBase::SetMonoSend(uint32_t input, uint32_t bus, double busGain, bool busMuted, double sendGain, double pan,
                         bool inputMuted, bool inputSolo, bool anySolo, ParamWriteList& list) {
  if (input > 5 || bus >= fPlan.fMonoBuses) return;
  const auto w = dsp::MonoSendWords(busGain, busMuted, sendGain, pan, inputMuted, inputSolo, anySolo);
  const uint32_t a = Model(fPlan.fSendBaseEntry) + 12 * bus + input;
  list.Add(a, w[0]);
  list.Add(a + 6, w[1]);
}

void PXBase::SetStereoSend(uint32_t pair, uint32_t bus, double busGain, bool busMuted, double sendGain,
                           double balance, double width, bool balanceMode, bool inputMuted, bool inputSolo,
                           bool anySolo, ParamWriteList& list) {
  if (pair >= fPlan.fStereoSends || bus >= fPlan.fStereoSends) return;
  const auto w = dsp::StereoSendWords(busGain, busMuted, sendGain, balance, width, balanceMode, inputMuted,
                                      inputSolo, anySolo);
  const uint32_t e = Model(fPlan.fSendBaseEntry) + 12 * bus + 2 * pair;
  list.Add(e, w[0]);
  list.Add(e + 6, w[1]);
  list.Add(e + 1, w[2]);
  list.Add(e + 7, w[3]);
}

void PXBase::SetSineFrequency(double hz, ParamWriteList& list) {
  list.Add(Table(85), dsp::SineFrequencyWord(hz, fRate));
}

void PXBase::SetSineLevel(double dB, ParamWriteList& list) { list.Add(Table(85) + 1, dsp::LevelWord(dB)); }
void PXBase::SetWhiteNoiseLevel(double dB, ParamWriteList& list) { list.Add(Table(86), dsp::LevelWord(dB)); }
void PXBase::SetPinkNoiseLevel(double dB, ParamWriteList& list) { list.Add(Table(87), dsp::LevelWord(dB)); }

void PXBase::AppendOutputPairGain(uint32_t pair, double gain, ParamWriteList& list) const {
  // The first two pairs' outputs invert the signal in the DSP.
  const uint32_t g = Saturate(gain * (pair < 2 ? -k2p29 : k2p29));
  list.Add(Table(205) + 2 * pair, g);
  list.Add(Table(205) + 2 * pair + 1, g);
}

void PXBase::SetOutputPairGain0(double gain, ParamWriteList& list) { AppendOutputPairGain(0, gain, list); }
void PXBase::SetOutputPairGain1(double gain, ParamWriteList& list) { AppendOutputPairGain(1, gain, list); }
void PXBase::SetOutputPairGain2(double gain, ParamWriteList& list) { AppendOutputPairGain(2, gain, list); }
void PXBase::SetOutputPairGain3(double gain, ParamWriteList& list) { AppendOutputPairGain(3, gain, list); }

void PXBase::SetTimeConstants(double aMs, double bMs, double cMs, ParamWriteList& list) {
  const auto w = dsp::TimeConstantWords(aMs, bMs, cMs, fRate);
  list.AddRun(Table(206), w.data(), w.size());
}

void PXBase::ReadMeters(const std::vector<MeterRequest>& requests, std::vector<float>& out,
                        PennaplexServiceClient* client) {
  out.assign(requests.size(), 0.0f);
  const std::vector<uint32_t> map = MeterMap();
  const uint32_t base = MeterBase();
  // Read address to request; of two requests for one address the first
  // keeps it.
  std::map<uint32_t, size_t> byAddress;
  for (size_t i = 0; i < requests.size(); ++i) {
    const MeterRequest& r = requests[i];
    uint32_t address;
    if (r.fKind == -1) {
      // A special meter the map does not have stays 0.0.
      if (r.fIndex < 0 || size_t(r.fIndex) >= map.size()) continue;
      address = map[size_t(r.fIndex)];
    } else {
      const int16_t offset = int16_t(uint16_t(uint32_t(r.fIndex) * 4 + uint32_t(r.fKind)));
      address = base + uint32_t(int32_t(offset));
    }
    byAddress.emplace(address | kMeterReadBit, i);
  }
  ParamWriteList sorted;
  std::vector<size_t> owner;
  for (const auto& [address, i] : byAddress) {
    sorted.Add(address, 0);
    owner.push_back(i);
  }
  uint32_t run[kMaxRunLength] = {};
  size_t next = 0;
  for (const QuadletRun& r : GroupQuadletRuns(sorted, true)) {
    if (r.fCount == 1) {
      uint32_t word = 0;
      if (!client || !client->ReadQuadlet(r.fFirst, &word)) word = 0;
      const size_t i = owner[next];
      out[i] = MeterValue(word, requests[i].fKind);
    } else {
      if (client) client->ReadQuadlets(0, r.fFirst, r.fStride, r.fCount, run);
      for (uint32_t k = 0; k < r.fCount; ++k) {
        const size_t i = owner[next + k];
        out[i] = MeterValue(run[k], requests[i].fKind);
      }
    }
    next += r.fCount;
  }
}

void PXBase::ReadPackedMeters(uint32_t first, int32_t kind, std::vector<float>& out,
                              PennaplexServiceClient* client) {
  const int64_t count = std::min<int64_t>(int64_t(fPlan.fPackedMeterLimit) - int64_t(first), 16);
  if (count <= 0) return;
  uint32_t buffer[kMaxRunLength] = {};
  if (client) {
    const uint32_t address = (MeterBase() | kMeterReadBit) + (uint32_t(kind) + 4 * first);
    if (!client->ReadQuadlets(1, address, 4, kMaxRunLength, buffer)) std::fill(buffer, buffer + kMaxRunLength, 0);
  }
  // Each word carries two 16-bit meters, the first in its upper half.
  for (int64_t i = 0; i < count; ++i) {
    const uint32_t w = buffer[i / 2];
    const uint32_t bits = i % 2 ? w << 16 : w & 0xFFFF0000u;
    const double v = double(int32_t(bits)) * (1.0 / 2147483648.0);
    out.push_back(kind == 0 || kind == 2 ? float(std::sqrt(v)) : float(v));
  }
}

void PXBase::WriteDSPParams(const ParamWriteList& list, PennaplexServiceClient* client) {
  ParamWriteList sorted;
  SortWriteList(list, sorted);
  WriteDSPRuns(sorted, client);
}

void PXBase::WriteDSPRuns(const ParamWriteList& sorted, PennaplexServiceClient* client) {
  WriteQuadletRuns(sorted, client, true);
}

void PXBase::WriteQuorlaParamsQuadlets(const ParamWriteList& list, PennaplexServiceClient* client) {
  ParamWriteList store = list;
  for (uint32_t& address : store.fAddresses) {
    if (address >= kStoreWords) throw std::range_error("WriteQuorlaParamsQuadlets");
    address = kStoreBase + 4 * address;
  }
  ParamWriteList sorted;
  SortWriteList(store, sorted);
  WriteQuadletRuns(sorted, client, false);
}

void PXBase::ReadQuorlaParamsQuadlets(uint32_t first, uint32_t count, uint32_t* destination,
                                      PennaplexServiceClient* client) {
  if (first >= kStoreWords || uint64_t(first) + count > kStoreWords) throw std::range_error("ReadQuorlaParamsQuadlets");
  if (count == 0 || !destination) return;
  uint32_t address = kStoreBase + 4 * first;
  uint32_t done = 0;
  for (; count - done >= kMaxRunLength; done += kMaxRunLength, address += 4 * kMaxRunLength)
    if (client) client->ReadQuadlets(0, address, 1, kMaxRunLength, destination + done);
  for (; done < count; ++done, address += 4) destination[done] = ReadRegister(client, address);
}

void PXBase::UnusedOperation44(uint32_t) {}
void PXBase::UnusedOperation47(uint32_t) {}

}  // namespace Pennaplex::details
