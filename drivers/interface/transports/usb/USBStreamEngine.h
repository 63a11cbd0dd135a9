// What a USB provider hands its stream engine when streaming starts: the
// engine classes of the USB transports derive from this.
#pragma once

#include <cstdint>

#include "drivers/interface/transports/IOManager.h"

class AudioDeviceHooks;
class Driver;
class ModelFactory;
class TimecodeEngine;
class USBProvider;
class USBProviderTavrikmk2;
struct SharedStreamStatus;
struct StatusBlock;

struct USBEngineSetup {
  ModelFactory* factory;
  Driver* model;
  AudioDeviceHooks* audioDevice;
  uint32_t framesPerPacket;
  uint32_t packetsPerPeriod;
  const uint32_t* layout;  // the model's nine words
  uint32_t multiplier;
  PDEVICE_OBJECT lowerDevice;
  SharedStreamStatus* sharedStatus;
  ClockSourceSetting clockSource;
  TimecodeEngine* timecode;
  USBProvider* provider;
  uint32_t rateCode;
  // The second generation's provider (its clock, input ring, output
  // buffer sets, pipes, I/O guard and start lead); null on the first.
  USBProviderTavrikmk2* secondGeneration;
};

class USBStreamEngine : public IOManager {
 public:
  // Reports a failure into `status` (the engine's own source name).
  virtual void SetUp(StatusBlock* status, const USBEngineSetup& setup) = 0;
  // The provider's notification pipe: one big-endian position word (the
  // second generation's engine takes each one as its tick, whatever it
  // holds).
  virtual void OnPositionWord(uint32_t word) = 0;
};
