#include "mixer/Source/Device/ChannelEnabledMaps.h"

// Every rule marks pairs in the order of their meter-stream positions; the
// optical pairs follow the fixed ones, those of port A before those of port B.
// Model constants: inputs, outputs, extra words, extra count at x1/x2/x4,
// maximum extra count.

ChannelEnabledMapTavrikmk3::ChannelEnabledMapTavrikmk3()
    : ChannelEnabledMap(28, 30, 2, 16, 16, 8, 16) {}

void ChannelEnabledMapTavrikmk3::MarkInputs(uint32_t m, int32_t modeA, int32_t modeB) {
  MarkInputPairs(0, 5);
  if (m != 4) MarkInputPairs(5, 1);
  MarkOpticalInput(6, modeA, m);
  MarkOpticalInput(10, modeB, m);
}

int32_t ChannelEnabledMapTavrikmk3::Update(int32_t rateIndex, int32_t inputModeA,
                                           int32_t inputModeB, int32_t outputModeA,
                                           int32_t outputModeB) {
  const uint32_t m = MultiplierOf(rateIndex);
  ClearPairs();
  MarkInputs(m, inputModeA, inputModeB);
  if (m == 4) {
    MarkOutputPairs(1, 4);
  } else {
    MarkOutputPairs(0, m == 1 ? 7 : 6);
    MarkOpticalOutput(7, outputModeA, m);
    MarkOpticalOutput(11, outputModeB, m);
  }
  return ComputeLayout(rateIndex);
}

int32_t ChannelEnabledMapTavrikmk3Hybrid::Update(int32_t rateIndex, int32_t inputModeA,
                                                 int32_t inputModeB, int32_t outputModeA,
                                                 int32_t outputModeB) {
  const uint32_t m = MultiplierOf(rateIndex);
  ClearPairs();
  MarkInputs(m, inputModeA, inputModeB);
  if (m == 4) {
    MarkOutputPairs(0, 5);
  } else {
    MarkOutputPairs(5, 1);
    MarkOutputPairs(0, 5);
    if (m == 1) MarkOutputPairs(6, 1);
    MarkOpticalOutput(7, outputModeA, m);
    MarkOpticalOutput(11, outputModeB, m);
  }
  return ComputeLayout(rateIndex);
}

ChannelEnabledMapVuvuzara3::ChannelEnabledMapVuvuzara3() : ChannelEnabledMapVuvuzara3(32, 8) {}

ChannelEnabledMapVuvuzara3::ChannelEnabledMapVuvuzara3(uint32_t outputs, uint32_t extraWords)
    : ChannelEnabledMap(28, outputs, extraWords, 16, 16, 8, 16) {}

void ChannelEnabledMapVuvuzara3::MarkInputs(uint32_t m, int32_t modeA, int32_t modeB) {
  MarkInputPairs(0, 4);
  if (m != 4) {
    MarkInputPairs(5, 1);
    MarkInputPairs(4, 1);
  }
  MarkOpticalInput(6, modeA, m);
  MarkOpticalInput(10, modeB, m);
}

int32_t ChannelEnabledMapVuvuzara3::Update(int32_t rateIndex, int32_t inputModeA,
                                           int32_t inputModeB, int32_t outputModeA,
                                           int32_t outputModeB) {
  const uint32_t m = MultiplierOf(rateIndex);
  ClearPairs();
  MarkInputs(m, inputModeA, inputModeB);
  if (m == 4) {
    MarkOutputPairs(0, 5);
  } else {
    MarkOutputPairs(6, 1);
    MarkOutputPairs(0, 6);
    if (m == 1) MarkOutputPairs(7, 1);
    MarkOpticalOutput(8, outputModeA, m);
    MarkOpticalOutput(12, outputModeB, m);
  }
  return ComputeLayout(rateIndex);
}

ChannelEnabledMapVavaraZo3::ChannelEnabledMapVavaraZo3() : ChannelEnabledMapVuvuzara3(30, 4) {}

int32_t ChannelEnabledMapVavaraZo3::Update(int32_t rateIndex, int32_t inputModeA,
                                           int32_t inputModeB, int32_t outputModeA,
                                           int32_t outputModeB) {
  const uint32_t m = MultiplierOf(rateIndex);
  ClearPairs();
  MarkInputs(m, inputModeA, inputModeB);
  if (m == 4) {
    MarkOutputPairs(0, 4);
    MarkOutputPairs(6, 1);
  } else {
    MarkOutputPairs(5, 1);
    MarkOutputPairs(0, 5);
    MarkOutputPairs(6, 1);
    MarkOpticalOutput(7, outputModeA, m);
    MarkOpticalOutput(11, outputModeB, m);
  }
  return ComputeLayout(rateIndex);
}

ChannelEnabledMapZudovaDu3::ChannelEnabledMapZudovaDu3()
    : ChannelEnabledMap(10, 14, 2, 16, 16, 8, 16) {}

int32_t ChannelEnabledMapZudovaDu3::Update(int32_t rateIndex, int32_t, int32_t, int32_t,
                                           int32_t) {
  const uint32_t m = MultiplierOf(rateIndex);
  ClearPairs();
  MarkInputPairs(0, 4);
  if (m != 4) MarkInputPairs(4, 1);
  if (m == 4) {
    MarkOutputPairs(0, 5);
    MarkOutputPairs(6, 1);
  } else {
    MarkOutputPairs(5, 1);
    MarkOutputPairs(0, 5);
    MarkOutputPairs(6, 1);
  }
  return ComputeLayout(rateIndex);
}

ChannelEnabledMapPlenn16::ChannelEnabledMapPlenn16()
    : ChannelEnabledMap(16, 14, 2, 16, 12, 8, 16) {}

int32_t ChannelEnabledMapPlenn16::Update(int32_t rateIndex, int32_t inputModeA, int32_t,
                                         int32_t outputModeA, int32_t) {
  const uint32_t m = MultiplierOf(rateIndex);
  ClearPairs();
  MarkInputPairs(0, 4);
  MarkOpticalInput(4, inputModeA, m);
  MarkOutputPairs(0, 1);
  MarkOutputPairs(2, 1);
  MarkOutputPairs(1, 1);
  MarkOpticalOutput(3, outputModeA, m);
  return ComputeLayout(rateIndex);
}
