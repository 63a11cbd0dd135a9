// The channel-presence rules of each effects-mixer model family: which pairs
// exist at which rate multiplier, in which meter-stream order, and where the
// optical ports' pairs begin. Models that share their inputs derive from the
// family whose input rules they share.
#pragma once

#include "mixer/Source/Device/ChannelEnabledMap.h"

// Device type 12.
class ChannelEnabledMapTavrikmk3 : public ChannelEnabledMap {
 public:
  ChannelEnabledMapTavrikmk3();
  int32_t Update(int32_t rateIndex, int32_t inputModeA, int32_t inputModeB,
                 int32_t outputModeA, int32_t outputModeB) override;

 protected:
  void MarkInputs(uint32_t multiplier, int32_t modeA, int32_t modeB);
};

// Device types 18 and 24.
class ChannelEnabledMapTavrikmk3Hybrid : public ChannelEnabledMapTavrikmk3 {
 public:
  int32_t Update(int32_t rateIndex, int32_t inputModeA, int32_t inputModeB,
                 int32_t outputModeA, int32_t outputModeB) override;
};

// Device type 13.
class ChannelEnabledMapVuvuzara3 : public ChannelEnabledMap {
 public:
  ChannelEnabledMapVuvuzara3();
  int32_t Update(int32_t rateIndex, int32_t inputModeA, int32_t inputModeB,
                 int32_t outputModeA, int32_t outputModeB) override;

 protected:
  ChannelEnabledMapVuvuzara3(uint32_t outputs, uint32_t extraWords);
  void MarkInputs(uint32_t multiplier, int32_t modeA, int32_t modeB);
};

// Device type 20: the outputs of type 13.
class ChannelEnabledMapVuvuzara3Hybrid : public ChannelEnabledMapVuvuzara3 {};

// Device type 15: the inputs of type 13, outputs of its own.
class ChannelEnabledMapVavaraZo3 : public ChannelEnabledMapVuvuzara3 {
 public:
  ChannelEnabledMapVavaraZo3();
  int32_t Update(int32_t rateIndex, int32_t inputModeA, int32_t inputModeB,
                 int32_t outputModeA, int32_t outputModeB) override;
};

// Device type 14.
class ChannelEnabledMapZudovaDu3 : public ChannelEnabledMap {
 public:
  ChannelEnabledMapZudovaDu3();
  int32_t Update(int32_t rateIndex, int32_t inputModeA, int32_t inputModeB,
                 int32_t outputModeA, int32_t outputModeB) override;
};

// Device type 16: the rules of type 14.
class ChannelEnabledMapZudovaDu3Hybrid : public ChannelEnabledMapZudovaDu3 {};

// Device type 22: one optical port per side.
class ChannelEnabledMapPlenn16 : public ChannelEnabledMap {
 public:
  ChannelEnabledMapPlenn16();
  int32_t Update(int32_t rateIndex, int32_t inputModeA, int32_t inputModeB,
                 int32_t outputModeA, int32_t outputModeB) override;
};
