// What the FireWire provider needs of the stream engine it creates for a
// unit: the engine's configuration for the stream (frames per packet,
// packets per period, channel layout, clocks, source ID) and the quadlets
// per frame of its two stream formats, from which the provider sizes the
// bus bandwidth and the isochronous resources. The FireWire stream engine
// derives from it.
#pragma once

#include <cstdint>

#include "drivers/interface/transports/IOManager.h"

class AudioDeviceHooks;
class CycleTimeSampler;
class Driver;
class ModelFactory;
class TimecodeEngine;
class TransportProvider;
struct StatusBlock;

struct FireWireEngineSetup {
  ModelFactory* factory;
  Driver* model;
  AudioDeviceHooks* audioDevice;
  uint32_t framesPerPacket;
  uint32_t packetsPerPeriod;
  const void* layout;
  uint32_t multiplier;
  PDEVICE_OBJECT lowerDevice;
  void* sharedStatus;
  ClockSourceSetting clockSource;
  TimecodeEngine* timecode;
  TransportProvider* provider;
  uint32_t rateCode;
  CycleTimeSampler* clock;
  uint32_t sourceId;  // the low 6 bits of the local node number
};

class FireWireStreamEngine : public IOManager {
 public:
  // Records a failure in the status.
  virtual void Configure(StatusBlock* status, const FireWireEngineSetup& setup) = 0;
  virtual uint32_t TransmitQuadletsPerFrame() = 0;
  virtual uint32_t ReceiveQuadletsPerFrame() = 0;
};
