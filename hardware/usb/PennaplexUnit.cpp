#include "hardware/usb/PennaplexUnit.h"

#include <cmath>
#include <cstring>

namespace hardware {

namespace {

constexpr uint32_t kRegisterLimit = 0x1000;
constexpr uint32_t kStoreWords = 1000;
constexpr uint32_t kPresetBytes = 0x100000;
constexpr uint32_t kDspWords = 0x10000;
constexpr uint32_t kVersionQuadlet = 0;
constexpr uint32_t kSerialQuadlet = 4;
constexpr uint32_t kImageVersionOffset = 0x2000;
constexpr uint32_t kBlockWords = 8;

// Request and response sizes of methods 0 to 5, in bytes.
constexpr uint32_t kRequestBytes[6] = {4, 8, 16, 44, 8, 4};
constexpr uint32_t kResponseBytes[6] = {8, 4, 36, 4, 4, 8};

bool IsDsp(uint32_t address) { return address >= PennaplexUnit::kDspBase; }

// A meter word: the DSP parameter's address with the meter bit or'ed in.
bool IsMeter(uint32_t address) {
  return IsDsp(address) && address - PennaplexUnit::kDspBase - PennaplexUnit::kMeterReadBit < kDspWords;
}

}  // namespace

PennaplexUnit::PennaplexUnit(std::string name, const DeviceDescriptor& descriptor, uint64_t unique, uint32_t model,
                             uint32_t serial, uint32_t firmware)
    : UsbUnit(std::move(name), descriptor, unique), fModel(model), fSerial(serial) {
  fMemory[kVersionQuadlet] = firmware;
  fMemory[kSerialQuadlet] = serial;
}

uint32_t PennaplexUnit::RequestBytes(uint32_t selector) { return selector < 6 ? kRequestBytes[selector] : 0; }
uint32_t PennaplexUnit::ResponseBytes(uint32_t selector) { return selector < 6 ? kResponseBytes[selector] : 0; }

bool PennaplexUnit::IsServiceAddress(uint32_t address) {
  if (IsDsp(address)) return address - kDspBase < kDspWords;
  // The second model's front-panel registers sit at consecutive addresses,
  // one per control.
  if (address >= kFrontPanelFirst && address <= kFrontPanelLast) return true;
  if (address % 4) return false;
  if (address < kRegisterLimit) return true;
  if (address >= kStoreBase && address < kStoreBase + 4 * kStoreWords) return true;
  if (address >= kPresetBase && address < kPresetBase + kPresetBytes) return true;
  return address >= kFlashBase && address < kFlashBase + kFlashBytes;
}

bool PennaplexUnit::Read(uint32_t address, uint32_t* value) const {
  if (!IsServiceAddress(address) && !IsMeter(address)) return false;
  auto it = fMemory.find(address);
  *value = it == fMemory.end() ? 0 : it->second;
  return true;
}

bool PennaplexUnit::Write(uint32_t address, uint32_t value) {
  if (!IsServiceAddress(address)) return false;
  const bool flash = !IsDsp(address) && address >= kFlashBase;
  if (flash) {
    auto mode = fMemory.find(kUpdateModeRegister);
    if (mode == fMemory.end() || mode->second != kUpdateModeOn) return false;
    fFlashWritten = true;
  }
  // The serial register is read-only: the serial lives in the flash.
  if (address == kSerialQuadlet || address == kVersionQuadlet) return false;
  fMemory[address] = value;
  if (address == kUpdateModeRegister && value == 0 && fFlashWritten) {
    // Leaving update mode starts the new image: its version word becomes
    // the running firmware's.
    fFlashWritten = false;
    const uint32_t version = fMemory[kFlashBase + kImageVersionOffset];
    if ((version & 0xFFF00000u) == 0x100000u) fMemory[kVersionQuadlet] = version;
  }
  return true;
}

uint32_t PennaplexUnit::Step(uint32_t address, uint32_t stride) const {
  return IsDsp(address) ? stride : 4 * stride;
}

uint32_t PennaplexUnit::Dispatch(uint32_t selector, const uint32_t* w, uint32_t* response) {
  switch (selector) {
    case 0:
      return Read(w[0], &response[1]) ? kStatusDone : kStatusRefused;
    case 1:
      return Write(w[0], w[1]) ? kStatusDone : kStatusRefused;
    case 2: {
      const uint32_t mode = w[0], address = w[1], stride = w[2], count = w[3];
      if (count > kBlockWords || ((mode & 1) && count != kBlockWords)) return kStatusRefused;
      const uint32_t step = Step(address, stride);
      for (uint32_t k = 0; k < count; ++k)
        if (!Read(address + k * step, &response[1 + k])) return kStatusRefused;
      return kStatusDone;
    }
    case 3: {
      const uint32_t address = w[0], stride = w[1], count = w[2];
      if (count > kBlockWords) return kStatusRefused;
      const uint32_t step = Step(address, stride);
      for (uint32_t k = 0; k < count; ++k)
        if (!Write(address + k * step, w[3 + k])) return kStatusRefused;
      return kStatusDone;
    }
    case 4:
      fProperties[w[0]] = w[1];
      return kStatusDone;
    case 5:
      if (w[0] == 4) response[1] = fModel;
      else if (w[0] == 0) response[1] = fSerial;
      else if (fProperties.count(w[0])) response[1] = fProperties[w[0]];
      else if (w[0] == kPropertyRate) response[1] = kDefaultRate;
      else if (w[0] == 7) response[1] = kDefaultBufferUnit;
      else if (w[0] == 8) response[1] = kDefaultBufferMultiple;
      else response[1] = 0;
      return kStatusDone;
  }
  return kStatusRefused;
}

bool PennaplexUnit::CallMethod(uint32_t selector, const uint8_t* in, uint32_t inSize, uint8_t* out,
                               uint32_t outSize) {
  if (selector >= 6 || inSize < kRequestBytes[selector] || outSize < kResponseBytes[selector] || !out ||
      (inSize && !in))
    return false;
  uint32_t words[11] = {};
  std::memcpy(words, in, kRequestBytes[selector]);
  uint32_t response[9] = {};
  std::lock_guard<std::mutex> lock(fLock);
  fCalls[selector]++;
  fLastRequests[selector].assign(in, in + inSize);
  auto failure = fFailures.find(selector);
  if (failure != fFailures.end() && failure->second.fCount != 0 && failure->second.fAfter > 0) {
    failure->second.fAfter--;
    response[0] = Dispatch(selector, words, response);
  } else if (failure != fFailures.end() && failure->second.fCount != 0) {
    if (failure->second.fCount > 0) failure->second.fCount--;
    response[0] = kStatusRefused;
  } else {
    response[0] = Dispatch(selector, words, response);
  }
  MethodCall call{selector, std::vector<uint32_t>(words, words + kRequestBytes[selector] / 4), response[0]};
  fMethodLog.push_back(std::move(call));
  if (fMethodLog.size() > kMethodLogLimit) fMethodLog.pop_front();
  std::memcpy(out, response, kResponseBytes[selector]);
  return true;
}

void PennaplexUnit::FailMethod(uint32_t selector, int count, uint32_t after) {
  std::lock_guard<std::mutex> lock(fLock);
  fFailures[selector] = Failure{count, after};
}

uint32_t PennaplexUnit::Quadlet(uint32_t address) const {
  std::lock_guard<std::mutex> lock(fLock);
  auto it = fMemory.find(address);
  return it == fMemory.end() ? 0 : it->second;
}

void PennaplexUnit::SetQuadlet(uint32_t address, uint32_t value) {
  std::lock_guard<std::mutex> lock(fLock);
  fMemory[address] = value;
}

uint32_t PennaplexUnit::Calls(uint32_t selector) const {
  std::lock_guard<std::mutex> lock(fLock);
  auto it = fCalls.find(selector);
  return it == fCalls.end() ? 0 : it->second;
}

std::vector<uint8_t> PennaplexUnit::LastRequest(uint32_t selector) const {
  std::lock_guard<std::mutex> lock(fLock);
  auto it = fLastRequests.find(selector);
  return it == fLastRequests.end() ? std::vector<uint8_t>{} : it->second;
}

std::vector<PennaplexUnit::MethodCall> PennaplexUnit::MethodLog() const {
  std::lock_guard<std::mutex> lock(fLock);
  return {fMethodLog.begin(), fMethodLog.end()};
}

void PennaplexUnit::ClearMethodLog() {
  std::lock_guard<std::mutex> lock(fLock);
  fMethodLog.clear();
}

uint32_t PennaplexUnit::Property(uint32_t number) const {
  std::lock_guard<std::mutex> lock(fLock);
  auto it = fProperties.find(number);
  return it == fProperties.end() ? 0 : it->second;
}

uint32_t PennaplexUnit::SampleRate() const {
  std::lock_guard<std::mutex> lock(fLock);
  auto it = fProperties.find(kPropertyRate);
  return it == fProperties.end() || it->second == 0 ? kDefaultRate : it->second;
}

void PennaplexUnit::SetInputSine(uint32_t channel, double hz, double dbfs) {
  std::lock_guard<std::mutex> lock(fLock);
  fSines[channel] = Sine{hz, std::pow(10.0, dbfs / 20)};
}

int32_t PennaplexUnit::InputSample(uint32_t channel, uint64_t n, uint32_t rate) const {
  std::lock_guard<std::mutex> lock(fLock);
  auto it = fSines.find(channel);
  if (it == fSines.end() || rate == 0) return 0;
  // The phase from the sample number modulo the sine's period in samples
  // keeps its precision over hours of streaming.
  const double t = std::fmod(static_cast<double>(n) * it->second.fHz, static_cast<double>(rate)) / rate;
  return static_cast<int32_t>(std::lround(it->second.fAmplitude * 2147483647.0 * std::sin(2 * M_PI * t)));
}

void PennaplexUnit::Capture(uint32_t channel, const int32_t* samples, uint32_t count) {
  std::lock_guard<std::mutex> lock(fLock);
  auto& captured = fCaptured[channel];
  captured.insert(captured.end(), samples, samples + count);
}

std::vector<int32_t> PennaplexUnit::Captured(uint32_t channel) const {
  std::lock_guard<std::mutex> lock(fLock);
  auto it = fCaptured.find(channel);
  return it == fCaptured.end() ? std::vector<int32_t>{} : it->second;
}

void PennaplexUnit::ClearCaptures() {
  std::lock_guard<std::mutex> lock(fLock);
  fCaptured.clear();
}

}  // namespace hardware
