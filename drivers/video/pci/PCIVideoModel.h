// The rules of one card model: its name, its audio endpoints, optional
// features, the filter every configuration write passes and the input pair
// swap. Chosen by the model id the card reports (configuration key 0).
#pragma once

#include <cstdint>

namespace pcivideo {

class PCIVideoDevice;

struct EndpointEntry {
  uint8_t direction;  // 1 input, 0 output
  uint8_t reserved[3];
  uint32_t offset;  // of the first channel inside a card frame
  const char* name;
  uint32_t firstChannel;
  uint32_t reserved2;
  const char* pinName;
};

// What the filter needs of the card: the video format word and the audio
// sample rate; it hands the output meter mask to the audio side.
class ModelHost {
 public:
  virtual uint32_t FormatWord() const = 0;
  virtual uint32_t SampleRate() const = 0;
  virtual void SetOutputMeterMask(uint32_t mask) = 0;

 protected:
  ~ModelHost() = default;
};

class PCIVideoModel {
 public:
  PCIVideoModel(ModelHost* host, uint32_t bit6) : fHost(host), fBit6(bit6) {}
  virtual ~PCIVideoModel() = default;

  // The model for the id (key 0's low 9 bits), null when no driver knows it.
  static PCIVideoModel* Create(uint32_t id, ModelHost* host);

  virtual const char* Name() const = 0;
  const char* DisplayName() const { return Name(); }
  virtual uint32_t EndpointCount() const = 0;
  virtual const EndpointEntry* Endpoint(uint32_t index) const = 0;
  virtual bool Feature(uint32_t index) const = 0;
  // False refuses the write; the values may be adjusted.
  virtual bool FilterValue(uint32_t key, uint32_t* value0, uint32_t* value1, uint32_t* value2) = 0;
  // Configuration keys go to the card every time, without cache.
  virtual bool NoCopy() const = 0;
  uint32_t Bit6() const { return fBit6; }
  virtual uint32_t PairSwap() const = 0;

 protected:
  ModelHost* fHost;
  uint32_t fBit6;
};

}  // namespace pcivideo
