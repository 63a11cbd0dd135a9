// The host-side model of a USB interface's DSP mixer: every setter turns
// console values into fixed-point words and appends (address, value) pairs
// to the caller's ParamWriteList, which WriteDSPParams later sends. The
// operations that reach the hardware take the service client, which may be
// null: they then do nothing or answer 0. Index arguments outside their
// bounds make a setter append nothing.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "mixer/Source/Device/usb/dsp/ParamWriteList.h"

class PennaplexServiceClient;

namespace Pennaplex {

// A meter to read: kind -1 names entry `index` of the model's meter map;
// any other kind the word MeterBase + (index × 4 + kind).
struct MeterRequest {
  int32_t fIndex;
  int32_t fKind;
};
static_assert(sizeof(MeterRequest) == 8);

// The owner's handle on a preset stored in the interface.
class PresetState {
 public:
  virtual ~PresetState();
};

class PX {
 public:
  virtual ~PX();

  // Stores the rate and rewrites the smoothing word of every
  // rate-dependent parameter.
  virtual void SetSampleRate(double rate, ParamWriteList& list) = 0;
  virtual void WriteControlByte(uint8_t value, ParamWriteList& list) = 0;
  virtual uint32_t ReadSerialNumber(PennaplexServiceClient* client) = 0;
  virtual void SetGainSmoothing(bool on, ParamWriteList& list) = 0;
  virtual void SetPreamp(double gainDb, bool pad, bool phantom, ParamWriteList& list) = 0;
  virtual void SetPolarity(bool flag, ParamWriteList& list) = 0;
  virtual void SetPreampPolarity(bool muted, bool invert, ParamWriteList& list) = 0;
  virtual void SetTrimRegister(double trim, ParamWriteList& list) = 0;
  virtual void SetInputPolarity(bool invert, ParamWriteList& list) = 0;
  virtual void SetInputMatrix(double trimEvenDb, double trimOddDb, double width, bool stereo, bool midSide,
                              bool oddIsMidOrLeft, bool invertEven, bool invertOdd, ParamWriteList& list) = 0;
  virtual void SetInputPassFilter(uint32_t channel, bool stereo, bool lowPass, double freqHz, uint32_t order,
                                  bool enabled, ParamWriteList& list) = 0;
  virtual void SetOutputPassFilter(uint32_t pair, bool lowPass, double freqHz, uint32_t order, bool enabled,
                                   ParamWriteList& list) = 0;
  virtual void SetInputEQEnable(uint32_t evenChannel, uint32_t oddChannel, bool stereo, uint8_t enableEven,
                                uint8_t enableOdd, ParamWriteList& list) = 0;
  virtual void SetOutputEQEnable(uint32_t pair, uint8_t enable, ParamWriteList& list) = 0;
  virtual void SetInputShelf(uint32_t channel, bool stereo, bool lowShelf, double freqHz, double gainDb, double q,
                             uint32_t type, bool enabled, ParamWriteList& list) = 0;
  virtual void SetOutputShelf(uint32_t pair, bool lowShelf, double freqHz, double gainDb, double q, uint32_t type,
                              bool enabled, ParamWriteList& list) = 0;
  // `band` 2, 3 or 4: the three middle bands.
  virtual void SetInputBand(uint32_t channel, bool stereo, uint32_t band, double freqHz, double gainDb, double q,
                            uint32_t type, bool enabled, ParamWriteList& list) = 0;
  virtual void SetOutputBand(uint32_t pair, uint32_t band, double freqHz, double gainDb, double q, uint32_t type,
                             bool enabled, ParamWriteList& list) = 0;
  virtual void SetInputCompressor(uint32_t channel, double thresholdDb, double kneeDb, double ratio, double makeupDb,
                                  double attackMs, double releaseMs, bool enabled, ParamWriteList& list) = 0;
  // Only input pair 1 has a pair compressor.
  virtual void SetInputPairCompressor(uint32_t pair, bool linked, double threshold1, double knee1, double ratio1,
                                      double makeup1, double attack1, double release1, bool enabled1,
                                      double threshold2, double knee2, double ratio2, double makeup2, double attack2,
                                      double release2, bool enabled2, ParamWriteList& list) = 0;
  virtual void SetOutputCompressor(uint32_t pair, double thresholdDb, double kneeDb, double ratio, double makeupDb,
                                   double attackMs, double releaseMs, bool enabled, ParamWriteList& list) = 0;
  virtual void SetMonoSend(uint32_t input, uint32_t bus, double busGain, bool busMuted, double sendGain, double pan,
                           bool inputMuted, bool inputSolo, bool anySolo, ParamWriteList& list) = 0;
  virtual void SetStereoSend(uint32_t pair, uint32_t bus, double busGain, bool busMuted, double sendGain,
                             double balance, double width, bool balanceMode, bool inputMuted, bool inputSolo,
                             bool anySolo, ParamWriteList& list) = 0;
  virtual void SetSineFrequency(double hz, ParamWriteList& list) = 0;
  virtual void SetSineLevel(double dB, ParamWriteList& list) = 0;
  virtual void SetWhiteNoiseLevel(double dB, ParamWriteList& list) = 0;
  virtual void SetPinkNoiseLevel(double dB, ParamWriteList& list) = 0;
  // The output pairs' gains, one operation per pair.
  virtual void SetOutputPairGain0(double gain, ParamWriteList& list) = 0;
  virtual void SetOutputPairGain1(double gain, ParamWriteList& list) = 0;
  virtual void SetOutputPairGain2(double gain, ParamWriteList& list) = 0;
  virtual void SetOutputPairGain3(double gain, ParamWriteList& list) = 0;
  virtual void SetOutputSource(uint32_t pair, uint32_t source, ParamWriteList& list) = 0;
  virtual void SetRouteSource(uint32_t slot, uint32_t source, ParamWriteList& list) = 0;
  virtual void SetTimeConstants(double aMs, double bMs, double cMs, ParamWriteList& list) = 0;
  // `out` becomes one value per request (0.0 for one not read).
  virtual void ReadMeters(const std::vector<MeterRequest>& requests, std::vector<float>& out,
                          PennaplexServiceClient* client) = 0;
  // Appends up to 16 packed meters from meter `first`.
  virtual void ReadPackedMeters(uint32_t first, int32_t kind, std::vector<float>& out,
                                PennaplexServiceClient* client) = 0;
  virtual void WriteDSPParams(const ParamWriteList& list, PennaplexServiceClient* client) = 0;
  virtual void WriteDSPRuns(const ParamWriteList& sorted, PennaplexServiceClient* client) = 0;
  // Stores the list as the interface's preset; `stored` (when given) tells
  // whether the interface now holds it with a valid header.
  virtual std::unique_ptr<PresetState> CreatePresetState(const ParamWriteList& list, PennaplexServiceClient* client,
                                                         bool* stored = nullptr) = 0;
  // Brings a stored preset up to date with the list; false when a write
  // failed (the interface is then left with header 0, no valid preset, and
  // the state empty, so the next update stores the whole list again).
  virtual bool UpdatePresetState(PresetState& state, const ParamWriteList& list,
                                 PennaplexServiceClient* client) = 0;
  virtual void PresetStateHook(PresetState* state, PennaplexServiceClient* client) = 0;
  // The interface's parameter store, by parameter number 0 to 999; a number
  // outside throws std::range_error before anything is read or written.
  virtual void ReadQuorlaParamsQuadlets(uint32_t first, uint32_t count, uint32_t* destination,
                                        PennaplexServiceClient* client) = 0;
  virtual void WriteQuorlaParamsQuadlets(const ParamWriteList& list, PennaplexServiceClient* client) = 0;
  virtual void UnusedOperation44(uint32_t argument) = 0;
  virtual uint32_t ReadFirmwareVersion(PennaplexServiceClient* client) = 0;
  virtual bool QueryCapability(uint32_t a, uint32_t b, uint32_t c, uint32_t d) = 0;
  virtual void UnusedOperation47(uint32_t argument) = 0;

  // The pair's own operation of the four output-pair gains.
  void SetOutputPairGain(uint32_t pair, double gain, ParamWriteList& list);
};

// The model of device type 17 (Pennaplex1::PX1) or 23 (Pennaplex2::PX2);
// null for any other type.
std::unique_ptr<PX> MakePX(uint32_t deviceType);

}  // namespace Pennaplex
