// The simulated "ZARN Audio ASIO" driver: a real in-process server (its own
// shared module) that stands in for the interface's stream driver. Its
// buffer thread runs on the machine clock; each input channel carries a
// known ramp, so hosts can check order and wrap-around. Tests configure it
// through the module's exported ZarnSimAsioConfigure.
#pragma once

#include <cstdint>
#include <string>

#include "platform/win32/types.h"

struct ASIOCallbacks;

namespace simasio {

inline constexpr char kDriverName[] = "ZARN Audio ASIO";
inline constexpr char16_t kModulePath[] = u"C:\\Program Files\\ZARN\\ASIO\\ZarnAudioAsio.dll";
// {5A524E41-5349-4F00-8000-000000000001}
inline constexpr GUID kClassID = {0x5A524E41, 0x5349, 0x4F00, {0x80, 0, 0, 0, 0, 0, 0, 1}};
inline constexpr int kMaxChannels = 120;

struct Config {
  int32_t inputs = 8;
  int32_t outputs = 8;
  // Every channel's type; channels from `otherTypeFrom` on report `otherType`.
  int32_t sampleType = 18;
  int32_t otherTypeFrom = -1;
  int32_t otherType = 19;
  int32_t minimumSize = 64;
  int32_t maximumSize = 2048;
  int32_t preferredSize = 1024;
  int32_t granularity = 64;
  double sampleRate = 48000.0;
  // Input c, frame k (counted from start) carries
  // rampStart + c * rampChannelStep + k * rampStep (32-bit wrap-around).
  int32_t rampStart = 0;
  int32_t rampChannelStep = 1 << 20;
  int32_t rampStep = 1;
  bool outputReadySupported = true;
  bool failCreateBuffers = false;
  // After this many buffer switches the driver asks for a reset
  // (asioMessage 3) from its buffer thread; 0: never.
  int32_t resetAfterSwitches = 0;
  // When 0 or more, every switch reports this buffer index (a faulty driver).
  int32_t forcedBufferIndex = -1;
  // Input names: "<prefix><n>" from 1; input 0's name fills all 32 bytes
  // with no terminator when `unterminatedFirstName` is set.
  char inputNamePrefix[16] = "Input ";
  bool unterminatedFirstName = false;
};

// What the driver did (for tests).
struct Counters {
  int32_t instances;
  int32_t bufferSwitches;
  int32_t createBuffersCalls;
  int32_t disposeBuffersCalls;
  int32_t outputReadyCalls;
  int32_t setSampleRateCalls;
  int32_t starts;
  double sampleRate;
  int32_t bufferSize;
};

using ConfigureFunction = void (*)(const Config*);
using CountersFunction = void (*)(Counters*);
using LastCallbacksFunction = ASIOCallbacks* (*)();

}  // namespace simasio

namespace platform::asio {
// Installs the built module into the machine, registers its class and
// lists it under "SOFTWARE\ASIO" as `name` ("ZARN Audio ASIO" unless the
// caller plays another driver of the package, e.g. "ZARN PCI ASIO"); false
// on failure.
bool InstallSimulatedDriver(const std::string& hostModule, const char16_t* name = u"ZARN Audio ASIO");
}  // namespace platform::asio
