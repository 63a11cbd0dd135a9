// A USB interface of the family that the service host publishes: its
// quadlet memory and the six methods its service answers. The memory, by
// byte address:
//   0x00000000-0x00000FFC  registers (quadlet 0 the firmware version,
//                          quadlet 4 the serial, 0xB1C the update mode)
//   0x10000000 + 8i        the preset store
//   0x30000000 + 4n        the parameter store (n < 1000)
//   0x50000000 + 4i        flash (16384 quadlets), written only while
//                          register 0xB1C holds 0x10000
//   0xF0000000 + n         DSP parameters (one word per n)
//   0xF0C00000 + n         the meter word of DSP parameter n (read only:
//                          the DSP's own levels)
// A stride of 1 steps one quadlet (4 bytes), for DSP addresses one
// parameter. Method status words: 0 done, 1 refused (an address outside
// the map, flash while not in update mode, a bad count, a made failure).
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <vector>

#include "hardware/usb/UsbUnit.h"

namespace hardware {

class PennaplexUnit : public UsbUnit {
 public:
  static constexpr uint32_t kModelFirst = 50;
  static constexpr uint32_t kModelSecond = 73;
  static constexpr uint32_t kUpdateModeRegister = 0xB1C;
  static constexpr uint32_t kUpdateModeOn = 0x10000;
  static constexpr uint32_t kFlashBase = 0x50000000;
  static constexpr uint32_t kFlashBytes = 65536;
  static constexpr uint32_t kDspBase = 0xF0000000;
  static constexpr uint32_t kMeterReadBit = 0x00C00000;
  static constexpr uint32_t kStoreBase = 0x30000000;
  static constexpr uint32_t kPresetBase = 0x10000000;
  // The second model's change bits and its front-panel registers (input 0
  // trim, input 0 pad and phantom, outputs 0 and 4 faders, input 1 trim).
  static constexpr uint32_t kTopPanelChanges = 0xB18;
  static constexpr uint32_t kFrontPanelFirst = 0xC1C;
  static constexpr uint32_t kFrontPanelLast = 0xC20;
  static constexpr uint32_t kStatusDone = 0;
  static constexpr uint32_t kStatusRefused = 1;
  // The USB product numbers the two models carry.
  static constexpr uint16_t kProductFirst = 0x0132;
  static constexpr uint16_t kProductSecond = 0x0149;

  // `model` 50 or 73 (any other code is answered as it is).
  PennaplexUnit(std::string name, const DeviceDescriptor& descriptor, uint64_t unique, uint32_t model,
                uint32_t serial, uint32_t firmware);

  uint32_t Model() const { return fModel; }
  uint32_t Serial() const { return fSerial; }

  // One method of the service: `in` the request words' bytes, `out` the
  // response (zeroed by the caller, at least ResponseBytes long). False
  // when the sizes do not fit the method (the host then fails the call).
  bool CallMethod(uint32_t selector, const uint8_t* in, uint32_t inSize, uint8_t* out, uint32_t outSize);
  static uint32_t RequestBytes(uint32_t selector);
  static uint32_t ResponseBytes(uint32_t selector);

  // ---- for tests and the machine ----
  // The next `count` calls of the method answer status 1 (count < 0: every
  // call until set again with 0), after `after` more calls answered as
  // usual.
  void FailMethod(uint32_t selector, int count, uint32_t after = 0);
  // The quadlet at a byte address (0 for one never written).
  uint32_t Quadlet(uint32_t address) const;
  void SetQuadlet(uint32_t address, uint32_t value);
  // Calls of a method so far, and the request bytes of the last one.
  uint32_t Calls(uint32_t selector) const;
  std::vector<uint8_t> LastRequest(uint32_t selector) const;
  // Every method call in order, as the service took it: the selector, the
  // request's words and the status it answered. Holds the last
  // kMethodLogLimit calls, so a machine that runs for hours keeps a
  // bounded log.
  struct MethodCall {
    uint32_t fSelector;
    std::vector<uint32_t> fWords;
    uint32_t fStatus;
    bool operator==(const MethodCall&) const = default;
  };
  static constexpr size_t kMethodLogLimit = 65536;
  std::vector<MethodCall> MethodLog() const;
  void ClearMethodLog();
  // The value a method 4 call with this first argument set last (0 when
  // none); method 5 answers it for arguments other than 0 and 4.
  uint32_t Property(uint32_t number) const;

  static bool IsServiceAddress(uint32_t address);

  // ---- the audio side the service host streams ----
  // Properties 4-8 as the service answers them: 4 the model, 5 audio
  // running (1 start, 0 stop), 6 the sample rate (48000 until written), 7
  // the buffer length unit (minimum buffer frames = rate / 1000 x unit), 8
  // the preferred buffer multiple; 7 and 8 answer 2 until written.
  static constexpr uint32_t kPropertyRunning = 5;
  static constexpr uint32_t kPropertyRate = 6;
  static constexpr uint32_t kDefaultRate = 48000;
  static constexpr uint32_t kDefaultBufferUnit = 2;
  static constexpr uint32_t kDefaultBufferMultiple = 2;
  uint32_t Inputs() const { return fModel == kModelSecond ? 6 : 4; }
  uint32_t Outputs() const { return fModel == kModelSecond ? 8 : 2; }
  bool AudioRunning() const { return Property(kPropertyRunning) == 1; }
  uint32_t SampleRate() const;
  // What an input carries: a sine of that frequency and level (dBFS, a
  // full-scale sine at 0), or silence (the default).
  void SetInputSine(uint32_t channel, double hz, double dbfs);
  // Input `channel`'s 32-bit sample number `n` at `rate`.
  int32_t InputSample(uint32_t channel, uint64_t n, uint32_t rate) const;
  // What the host played into an output, in order; kept from the first
  // period after buffers were registered until Clear.
  void Capture(uint32_t channel, const int32_t* samples, uint32_t count);
  std::vector<int32_t> Captured(uint32_t channel) const;
  void ClearCaptures();

 private:
  // Under fLock.
  bool Read(uint32_t address, uint32_t* value) const;
  bool Write(uint32_t address, uint32_t value);
  uint32_t Step(uint32_t address, uint32_t stride) const;
  uint32_t Dispatch(uint32_t selector, const uint32_t* words, uint32_t* response);

  mutable std::mutex fLock;
  uint32_t fModel;
  uint32_t fSerial;
  std::map<uint32_t, uint32_t> fMemory;
  std::map<uint32_t, uint32_t> fProperties;
  struct Failure {
    int fCount;
    uint32_t fAfter;
  };
  std::map<uint32_t, Failure> fFailures;
  std::map<uint32_t, uint32_t> fCalls;
  std::map<uint32_t, std::vector<uint8_t>> fLastRequests;
  std::deque<MethodCall> fMethodLog;
  bool fFlashWritten = false;
  struct Sine {
    double fHz;
    double fAmplitude;
  };
  std::map<uint32_t, Sine> fSines;
  std::map<uint32_t, std::vector<int32_t>> fCaptured;
};

}  // namespace hardware
