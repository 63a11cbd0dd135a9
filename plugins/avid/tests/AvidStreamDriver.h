// A stream driver double for the audio engine: what the engine asked of it,
// and its buffer callback run when a test says; a class factory that hands
// it out, and its registration for the class a device's software ID names.
#pragma once

#include <cstring>
#include <string>
#include <vector>

#include "asio/pcivideo/PCIVideoASIO.h"
#include "platform/asio/asio.h"
#include "platform/com/objbase.h"

namespace avidtest {

inline constexpr CLSID kFireWireAudioClassID = {0x35E63F42, 0xC4BD, 0x11D1, {0x85, 0xB2, 0x00, 0x10, 0x4B, 0x2E, 0xDC, 0x4D}};

// A stream driver that records what the engine asks and runs its buffer
// callback when the test says.
struct StreamDriver final : IASIO, ZARNAsio::ASIOExtensions {
  HRESULT QueryInterface(REFIID iid, void** object) override {
    if (iid == IID_IUnknown || iid == clsid) {
      *object = static_cast<IASIO*>(this);
    } else if (iid == zarnasio::kASIOExtensionsID) {
      *object = static_cast<ZARNAsio::ASIOExtensions*>(this);
    } else {
      *object = nullptr;
      return E_NOINTERFACE;
    }
    ++refs;
    return S_OK;
  }
  ULONG AddRef() override { return ++refs; }
  ULONG Release() override { return --refs; }
  ASIOBool init(void*) override { return ASIOTrue; }
  void getDriverName(char* name) override { std::strcpy(name, "double"); }
  int32_t getDriverVersion() override { return 1; }
  void getErrorMessage(char* text) override { text[0] = 0; }
  ASIOError start() override {
    calls.push_back("start");
    return ASE_OK;
  }
  ASIOError stop() override {
    calls.push_back("stop");
    return ASE_OK;
  }
  ASIOError getChannels(int32_t* in, int32_t* out) override {
    *in = inputs;
    *out = outputs;
    return ASE_OK;
  }
  ASIOError getLatencies(int32_t* in, int32_t* out) override {
    *in = *out = 0;
    return ASE_OK;
  }
  ASIOError getBufferSize(int32_t* minimum, int32_t* maximum, int32_t* preferred, int32_t* granularity) override {
    *minimum = *maximum = *preferred = frames;
    *granularity = 0;
    return ASE_OK;
  }
  ASIOError canSampleRate(ASIOSampleRate) override { return ASE_OK; }
  ASIOError getSampleRate(ASIOSampleRate* r) override {
    *r = rate;
    return ASE_OK;
  }
  ASIOError setSampleRate(ASIOSampleRate r) override {
    calls.push_back("rate " + std::to_string(static_cast<int>(r)) + (created ? " with buffers" : ""));
    rate = r;
    return ASE_OK;
  }
  ASIOError getClockSources(ASIOClockSource*, int32_t* count) override {
    *count = 0;
    return ASE_OK;
  }
  ASIOError setClockSource(int32_t) override { return ASE_OK; }
  ASIOError getSamplePosition(ASIOSamples*, ASIOTimeStamp*) override { return ASE_NotPresent; }
  ASIOError getChannelInfo(ASIOChannelInfo*) override { return ASE_OK; }
  ASIOError createBuffers(ASIOBufferInfo* infos, int32_t channels, int32_t size, ASIOCallbacks* cb) override {
    calls.push_back("create " + std::to_string(channels));
    records.assign(infos, infos + channels);
    memory.assign(static_cast<size_t>(channels) * 2 * static_cast<size_t>(size), 0x55555555);
    for (int32_t i = 0; i < channels; ++i)
      for (int half = 0; half < 2; ++half)
        infos[i].buffers[half] = memory.data() + (static_cast<size_t>(i) * 2 + half) * static_cast<size_t>(size);
    records.assign(infos, infos + channels);
    callbacks = cb;
    created = true;
    return ASE_OK;
  }
  ASIOError disposeBuffers() override {
    calls.push_back("dispose");
    created = false;
    return ASE_OK;
  }
  ASIOError controlPanel() override { return ASE_OK; }
  ASIOError future(int32_t, void*) override { return ASE_InvalidParameter; }
  ASIOError outputReady() override { return ASE_OK; }
  ASIOError SetMixMatrix(int32_t in, int32_t out, const float* gains) override {
    matrices.push_back({in, out, gains ? std::vector<float>(gains, gains + in * out) : std::vector<float>()});
    return ASE_OK;
  }
  int32_t Reserved() override { return 0; }

  // Runs one buffer half at a sample position and counter time.
  void Switch(int32_t half, int64_t position, uint64_t time) {
    ASIOTime info{};
    info.timeInfo.flags = kSystemTimeValid | kSamplePositionValid;
    info.timeInfo.samplePosition = {static_cast<uint32_t>(position >> 32), static_cast<uint32_t>(position)};
    info.timeInfo.systemTime = {static_cast<uint32_t>(time >> 32), static_cast<uint32_t>(time)};
    callbacks->bufferSwitchTimeInfo(&info, half, ASIOTrue);
  }
  // The output channel's samples of a half.
  const int32_t* Output(int32_t channel, int half) {
    for (const ASIOBufferInfo& r : records)
      if (!r.isInput && r.channelNum == channel) return static_cast<const int32_t*>(r.buffers[half]);
    return nullptr;
  }

  struct Matrix {
    int32_t inputs, outputs;
    std::vector<float> gains;
  };
  CLSID clsid{};
  uint32_t refs = 0;
  int32_t inputs = 8, outputs = 8, frames = 64;
  double rate = 48000;
  bool created = false;
  std::vector<std::string> calls;
  std::vector<ASIOBufferInfo> records;
  std::vector<int32_t> memory;
  ASIOCallbacks* callbacks = nullptr;
  std::vector<Matrix> matrices;
};

struct DriverFactory final : IClassFactory {
  explicit DriverFactory(StreamDriver& d) : driver(d) {}
  HRESULT QueryInterface(REFIID iid, void** object) override {
    if (iid == IID_IUnknown || iid == IID_IClassFactory) {
      *object = this;
      return S_OK;
    }
    return E_NOINTERFACE;
  }
  ULONG AddRef() override { return 2; }
  ULONG Release() override { return 1; }
  HRESULT CreateInstance(IUnknown*, REFIID iid, void** object) override { return driver.QueryInterface(iid, object); }
  HRESULT LockServer(BOOL) override { return S_OK; }
  StreamDriver& driver;
};


// Registered for both device families' classes while it lives, on a thread
// that has COM.
struct DriverRegistration {
  DriverRegistration() {
    CoInitialize(nullptr);
    pci.clsid = zarnasio::kPCIVideoClassID;
    fireWire.clsid = kFireWireAudioClassID;
    CoRegisterClassObject(pci.clsid, &pciFactory, CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, &cookies[0]);
    CoRegisterClassObject(fireWire.clsid, &fireWireFactory, CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, &cookies[1]);
  }
  ~DriverRegistration() {
    CoRevokeClassObject(cookies[0]);
    CoRevokeClassObject(cookies[1]);
    CoUninitialize();
  }
  StreamDriver pci, fireWire;
  DriverFactory pciFactory{pci}, fireWireFactory{fireWire};
  DWORD cookies[2] = {0, 0};
};

}  // namespace avidtest
