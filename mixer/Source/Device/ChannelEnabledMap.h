// ChannelEnabledMap: which input and output channels of an effects-mixer
// interface exist for its model, sample rate and optical-port modes, and the
// meter-stream layout that follows from them. One subclass per model family
// (ChannelEnabledMaps.h); the core device updates it whenever it re-reads the
// device state.
#pragma once

#include <cstdint>
#include <memory>

#include "mixer/Source/Device/MeterStreamLayout.h"

class ChannelEnabledMap {
 public:
  static constexpr uint8_t kAbsent = 0xFF;

  virtual ~ChannelEnabledMap();
  ChannelEnabledMap(const ChannelEnabledMap&) = delete;
  ChannelEnabledMap& operator=(const ChannelEnabledMap&) = delete;

  // Marks the present pairs for the state and lays out the meter stream;
  // returns the layout's trailing byte count. Modes: 0 off, 1 adds one pair,
  // 2 adds four pairs at the base rates and two at double rate.
  virtual int32_t Update(int32_t rateIndex, int32_t inputModeA, int32_t inputModeB,
                         int32_t outputModeA, int32_t outputModeB) = 0;

  bool IsInputPresent(uint32_t channel) const;
  bool IsOutputPresent(uint32_t channel) const;

  const MeterStreamLayout& Layout() const { return fLayout; }
  uint32_t InputChannelCount() const { return fInputCount; }
  uint32_t OutputChannelCount() const { return fOutputCount; }
  uint32_t InputPairsPresent() const { return fInputPairsPresent; }
  uint32_t OutputPairsPresent() const { return fOutputPairsPresent; }
  // Position of the pair among the present pairs, kAbsent when absent.
  uint8_t InputPairPosition(uint32_t pair) const;
  uint8_t OutputPairPosition(uint32_t pair) const;

  // The map of an effects-mixer device type; null for any other type.
  static std::unique_ptr<ChannelEnabledMap> ForDeviceType(int32_t deviceType);

 protected:
  ChannelEnabledMap(uint32_t inputs, uint32_t outputs, uint32_t extraWords, uint32_t extraX1,
                    uint32_t extraX2, uint32_t extraX4, uint32_t maxExtra);

  // Steps of Update for the subclasses: clear, mark pairs in position order,
  // then lay out the stream.
  void ClearPairs();
  void MarkInputPairs(uint32_t firstPair, uint32_t count);
  void MarkOutputPairs(uint32_t firstPair, uint32_t count);
  // An optical port adds its pairs from `firstPair` on at the next positions.
  void MarkOpticalInput(uint32_t firstPair, int32_t mode, uint32_t multiplier);
  void MarkOpticalOutput(uint32_t firstPair, int32_t mode, uint32_t multiplier);
  int32_t ComputeLayout(int32_t rateIndex);

  // The rate multiplier of a rate index; an unknown rate counts as a base rate.
  static uint32_t MultiplierOf(int32_t rateIndex);

 private:
  static uint32_t OpticalPairs(int32_t mode, uint32_t multiplier);
  static void MarkPairs(uint8_t* table, uint32_t tableSize, uint32_t& present,
                        uint32_t firstPair, uint32_t count);

  MeterStreamLayout fLayout;
  uint32_t fInputCount;
  uint32_t fOutputCount;
  uint8_t fInputPairs[16];
  uint8_t fOutputPairs[16];
  uint32_t fInputPairsPresent = 0;
  uint32_t fOutputPairsPresent = 0;
};
