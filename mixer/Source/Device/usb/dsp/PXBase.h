// The body both USB interface models share: the setters whose words differ
// only in their addresses, the transfers, the parameter store, the meter
// reads and the hardware preset store. A model gives its address plan and
// overrides what its hardware does differently.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "mixer/Source/Device/usb/dsp/PX.h"

namespace Pennaplex::details {

class PXBase : public PX {
 public:
  // The image of the record table last written to the interface: sorted by
  // address, one entry per address.
  class RealPresetState : public PresetState {
   public:
    std::vector<uint32_t> fAddresses;
    std::vector<uint32_t> fValues;
    // False while the interface does not hold this image under a valid
    // header (a write of it failed): the next update writes it whole.
    bool fCommitted = false;
  };

  static constexpr uint32_t kPresetHeader = 8;
  static constexpr uint32_t kPresetRecords = 0x10000000;
  static constexpr uint32_t kMaxPresetBytes = 5544;
  static constexpr uint32_t kStoreBase = 0x30000000;
  static constexpr uint32_t kStoreWords = 1000;
  static constexpr uint32_t kMeterReadBit = 0x00C00000;

  double SampleRate() const { return fRate; }

  void SetSampleRate(double rate, ParamWriteList& list) override;
  void WriteControlByte(uint8_t value, ParamWriteList& list) override;
  uint32_t ReadSerialNumber(PennaplexServiceClient* client) override;
  void SetGainSmoothing(bool on, ParamWriteList& list) override;
  void SetTrimRegister(double trim, ParamWriteList& list) override;
  void SetInputPolarity(bool invert, ParamWriteList& list) override;
  void SetInputMatrix(double trimEvenDb, double trimOddDb, double width, bool stereo, bool midSide,
                      bool oddIsMidOrLeft, bool invertEven, bool invertOdd, ParamWriteList& list) override;
  void SetInputPassFilter(uint32_t channel, bool stereo, bool lowPass, double freqHz, uint32_t order, bool enabled,
                          ParamWriteList& list) override;
  void SetOutputPassFilter(uint32_t pair, bool lowPass, double freqHz, uint32_t order, bool enabled,
                           ParamWriteList& list) override;
  void SetInputEQEnable(uint32_t evenChannel, uint32_t oddChannel, bool stereo, uint8_t enableEven,
                        uint8_t enableOdd, ParamWriteList& list) override;
  void SetOutputEQEnable(uint32_t pair, uint8_t enable, ParamWriteList& list) override;
  void SetInputShelf(uint32_t channel, bool stereo, bool lowShelf, double freqHz, double gainDb, double q,
                     uint32_t type, bool enabled, ParamWriteList& list) override;
  void SetOutputShelf(uint32_t pair, bool lowShelf, double freqHz, double gainDb, double q, uint32_t type,
                      bool enabled, ParamWriteList& list) override;
  void SetInputBand(uint32_t channel, bool stereo, uint32_t band, double freqHz, double gainDb, double q,
                    uint32_t type, bool enabled, ParamWriteList& list) override;
  void SetOutputBand(uint32_t pair, uint32_t band, double freqHz, double gainDb, double q, uint32_t type,
                     bool enabled, ParamWriteList& list) override;
  void SetMonoSend(uint32_t input, uint32_t bus, double busGain, bool busMuted, double sendGain, double pan,
                   bool inputMuted, bool inputSolo, bool anySolo, ParamWriteList& list) override;
  void SetStereoSend(uint32_t pair, uint32_t bus, double busGain, bool busMuted, double sendGain, double balance,
                     double width, bool balanceMode, bool inputMuted, bool inputSolo, bool anySolo,
                     ParamWriteList& list) override;
  void SetSineFrequency(double hz, ParamWriteList& list) override;
  void SetSineLevel(double dB, ParamWriteList& list) override;
  void SetWhiteNoiseLevel(double dB, ParamWriteList& list) override;
  void SetPinkNoiseLevel(double dB, ParamWriteList& list) override;
  void SetOutputPairGain0(double gain, ParamWriteList& list) override;
  void SetOutputPairGain1(double gain, ParamWriteList& list) override;
  void SetOutputPairGain2(double gain, ParamWriteList& list) override;
  void SetOutputPairGain3(double gain, ParamWriteList& list) override;
  void SetTimeConstants(double aMs, double bMs, double cMs, ParamWriteList& list) override;
  void ReadMeters(const std::vector<MeterRequest>& requests, std::vector<float>& out,
                  PennaplexServiceClient* client) override;
  void ReadPackedMeters(uint32_t first, int32_t kind, std::vector<float>& out,
                        PennaplexServiceClient* client) override;
  void WriteDSPParams(const ParamWriteList& list, PennaplexServiceClient* client) override;
  void WriteDSPRuns(const ParamWriteList& sorted, PennaplexServiceClient* client) override;
  std::unique_ptr<PresetState> CreatePresetState(const ParamWriteList& list, PennaplexServiceClient* client,
                                                 bool* stored = nullptr) override;
  bool UpdatePresetState(PresetState& state, const ParamWriteList& list, PennaplexServiceClient* client) override;
  void PresetStateHook(PresetState* state, PennaplexServiceClient* client) override;
  void ReadQuorlaParamsQuadlets(uint32_t first, uint32_t count, uint32_t* destination,
                                PennaplexServiceClient* client) override;
  void WriteQuorlaParamsQuadlets(const ParamWriteList& list, PennaplexServiceClient* client) override;
  void UnusedOperation44(uint32_t argument) override;
  uint32_t ReadFirmwareVersion(PennaplexServiceClient* client) override;
  void UnusedOperation47(uint32_t argument) override;

  // Has no effect in either model; called on a preset's pairs after the
  // filter.
  virtual void PreparePresetPairs(RealPresetState& state);
  // Writes the header word (8 × records) | (checksum << 16); true when the
  // interface took it. Nothing without a client.
  virtual bool CommitPreset(const RealPresetState& state, PennaplexServiceClient* client);
  virtual uint16_t PresetChecksum(const RealPresetState& state) const = 0;
  // Removes the pairs the model does not keep in its preset.
  virtual void FilterPresetPairs(RealPresetState& state) const = 0;
  virtual uint32_t MeterBase() const = 0;
  virtual std::vector<uint32_t> MeterMap() const = 0;

 protected:
  struct Plan {
    const uint32_t* fTable;        // 207 entries
    const uint32_t* fModel;        // the model table
    const uint32_t* fSmoothing;
    size_t fSmoothingCount;
    uint32_t fSendBaseEntry;       // the model entry of the send matrix
    uint32_t fMonoBuses;
    uint32_t fStereoSends;         // pairs and buses of a stereo send
    uint32_t fPackedMeterLimit;
  };
  explicit PXBase(const Plan& plan) : fPlan(plan) {}
  void SetModelTable(const uint32_t* model) { fPlan.fModel = model; }

  uint32_t Table(size_t k) const { return fPlan.fTable[k]; }
  uint32_t Model(size_t k) const { return fPlan.fModel[k]; }
  // Two equal gain words at the pair's entries of the output-gain block.
  void AppendOutputPairGain(uint32_t pair, double gain, ParamWriteList& list) const;

  double fRate = 48000.0;

 private:
  // Sorts, filters and writes the list as the whole record table, header
  // last and only once every record was written; the state becomes the
  // image (empty when the table is too long).
  bool StorePreset(RealPresetState& state, const ParamWriteList& list, PennaplexServiceClient* client);

  Plan fPlan;
};

// The CRC-16 with polynomial 0x1021, initial value 0 and no reflection or
// final XOR, over bytes.
uint16_t Crc16Xmodem(const uint8_t* bytes, size_t count);

}  // namespace Pennaplex::details
