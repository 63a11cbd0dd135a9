// The object the host holds for one opened video device: it owns the
// device's adaptor, answers the host's control, sharing, capability and
// input-name requests, and keeps what the host configured of its two
// streams. The adaptor's callbacks arrive on the video library's timer
// thread while host threads acquire, release and configure, so the state
// they share is guarded by one device lock, never held across a call into
// the host.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "framework/app/Mutex.h"
#include "plugins/avid/AvidPlugInModule.h"
#include "plugins/avid/ZARNDevice.h"

class VideoService;
class VideoMode;

namespace AvidPlugIn {

class Compressor;
class Formats;
class HardwareQueue;
class TOFThread;
class WinAudio;

class Device final : public acf::IHw_Control,
                     public acf::IVideo_Stream,
                     public acf::IAudio_Stream,
                     public acf::IHw_Capabilities,
                     public acf::IHw_Sharing,
                     public acf::IAudio_HostInputNameEnumerator,
                     public CACFUnknown,
                     public ZARNDevice::Client {
 public:
  // The instance of a service; kFail when the service has no adaptor.
  static ACFRESULT Create(const VideoService& service, acf::HostInstanceInfo* info,
                          acf::HostComponentFactory* factory, acf::IHw_Control** control);

  ACFRESULT QueryInterface(const GUID& iid, void** object) override;
  uint32_t AddRef() override { return CACFUnknown::AddRef(); }
  uint32_t Release() override { return CACFUnknown::Release(); }

  // IHw_Control
  ACFRESULT SetEventSink(acf::HostEventSink* sink) override;
  ACFRESULT GetInstance(acf::IACFUnknown** instance) override;
  ACFRESULT GetCapabilities(acf::IHw_Capabilities** capabilities) override;
  ACFRESULT ShowSettings(uint32_t first, uint32_t second) override;
  ACFRESULT SetState(uint32_t stream, uint32_t state, uint32_t extra) override;
  ACFRESULT SetStreamMode(uint32_t index, uint32_t mode) override;
  ACFRESULT StartStreams(int64_t startFrame, int64_t* actualFrame) override;
  ACFRESULT RequestStop(uint32_t index) override;
  ACFRESULT PerformStops() override;
  ACFRESULT GetClockSource(acf::HostString** text) override;
  ACFRESULT GetQueueDepth(uint32_t* frames) override;
  ACFRESULT Control(uint32_t kind, uint32_t* out) override;

  // IVideo_Stream
  ACFRESULT QueueCaptureBuffer(acf::IVideo_Buffer* buffer) override;
  ACFRESULT GetSkippedFrames(uint32_t* count) override;
  ACFRESULT GetVideoInputName(acf::HostString** name) override;
  ACFRESULT QueuePlaybackBuffer(acf::IVideo_Buffer* buffer) override;
  ACFRESULT GetSkippedPlaybackFrames(uint32_t* count) override;
  ACFRESULT GetFormats(acf::IVideo_FormatEnumerator** formats) override;
  ACFRESULT SetCaptureFormat(acf::HostVideoFormat* format) override;
  ACFRESULT SetPlaybackFormat(acf::HostVideoFormat* format) override;

  // IAudio_Stream
  ACFRESULT GetAudioInputName(acf::HostString** name) override;
  ACFRESULT HasInputSignal(uint32_t channel, uint32_t* present) override;
  ACFRESULT GetInputChannels(uint32_t* count) override;
  ACFRESULT GetSampleRate(double* rate) override;
  ACFRESULT GetOutputChannels(uint32_t* count) override;
  ACFRESULT GetSampleRateCode(int32_t* code) override;
  ACFRESULT GetSampleRates(acf::IAudio_SampleRateEnumerator** rates) override;
  ACFRESULT SetSampleRateCode(int32_t code) override;
  ACFRESULT SetAudioClient(acf::HostAudioClient* client) override;
  ACFRESULT SetupChannels(uint32_t playback, uint32_t* playbackSize, uint32_t playbackWanted,
                          uint32_t* playbackChannels, uint32_t capture, uint32_t* captureSize, uint32_t captureWanted,
                          uint32_t* captureChannels) override;
  ACFRESULT PrepareAudio() override;
  ACFRESULT StopAudio() override;
  ACFRESULT GetFiveZeros(uint32_t* a, uint32_t* b, uint32_t* c, uint32_t* d, uint32_t* e) override;
  ACFRESULT GetSamplePosition(int64_t* position) override;
  ACFRESULT GetLevels(float* inputs, float* outputs) override;
  ACFRESULT GetSupport(uint32_t* a, uint32_t* b, uint32_t* c, uint32_t* d, uint32_t* e, float* f) override;
  ACFRESULT SetExtension(uint32_t flag) override;
  ACFRESULT SetMixMatrix(const float* gains, uint32_t rows, uint32_t columns) override;
  ACFRESULT GetMixMatrix(float* gains, uint32_t rows, uint32_t columns) override;
  ACFRESULT Method20() override { return acf::kNotImplemented; }
  ACFRESULT Method21() override { return acf::kNotImplemented; }
  ACFRESULT Method22() override { return acf::kNotImplemented; }
  ACFRESULT Method23() override { return acf::kNotImplemented; }

  // IHw_Capabilities
  ACFRESULT First() override { return acf::kOK; }
  ACFRESULT Second() override { return acf::kOK; }
  ACFRESULT GetCount(uint32_t kind, uint32_t* out) override;
  ACFRESULT Supports(uint32_t kind, uint32_t* out) override;

  // IHw_Sharing
  ACFRESULT IsShareable() override { return 1; }
  ACFRESULT AcquireHardware() override;
  ACFRESULT ReleaseHardware() override;

  // IAudio_HostInputNameEnumerator: the engine names no input.
  ACFRESULT HasNames(uint32_t* any) override;
  ACFRESULT NextName(acf::HostString** name) override;

  // ZARNDevice::Client, on the library's timer thread.
  void ConfigurationChanged() override;
  void AudioStarted() override;

  ZARNDevice& Adaptor() { return *fAdaptor; }
  acf::IHw_Sharing* Sharing() { return this; }
  bool IsOpened();
  HardwareQueue& Queue() { return *fQueue; }
  TOFThread& Clock() { return *fClock; }

 private:
  struct StreamConfiguration {
    uint32_t state = 0;  // 0 idle, 1 running
    uint32_t mode = 0;
    bool stopRequested = false;
    bool pending = false;
  };
  struct AudioSnapshot {
    uint32_t word = 0;
    uint16_t inputMask = 0;
    uint32_t inputs = 0;
    uint32_t outputs = 0;
    bool operator==(const AudioSnapshot&) const = default;
  };
  struct Event {
    uint32_t event;
    int32_t code;
  };
  // Events gathered under the device lock and posted after it is left.
  using Events = std::vector<Event>;

  Device(acf::HostInstanceInfo* info, acf::HostComponentFactory* factory);
  ~Device() override;

  AudioSnapshot TakeSnapshot();
  // Under the device lock.
  ACFRESULT AcquireLocked(Events& events);
  void ConfigurationChangedLocked(Events& events);
  void CheckGenlock(Events& events);
  void Post(const Events& events);
  ACFRESULT NameResult(const UString& text, acf::HostString** out);
  ACFRESULT Initialize();
  // Under the device lock: the active mode given the direction's format.
  ACFRESULT ApplyConfiguration(Events& events);
  ACFRESULT StartPending(int64_t startFrame, int64_t* actualFrame, Events& events);
  void PerformStopsLocked();
  ACFRESULT SetFormat(acf::HostVideoFormat* format, int direction);
  ACFRESULT QueueBuffer(acf::IVideo_Buffer* buffer, bool capture);

  acf::HostInstanceInfo* fInfo;
  acf::HostComponentFactory* fFactory;
  std::unique_ptr<ZARNDevice> fAdaptor;
  Formats* fFormats = nullptr;
  acf::HostFrameClock* fHostClock = nullptr;
  std::unique_ptr<TOFThread> fClock;
  std::unique_ptr<HardwareQueue> fQueue;
  std::unique_ptr<Compressor> fCompressor;
  std::unique_ptr<WinAudio> fEngine;
  StreamConfiguration fStreams[2];
  acf::HostEventSink* fSink = nullptr;

  // Guards what the adaptor's callbacks share with the host's threads.
  Orvanta::Mutex fDeviceLock;
  bool fOpened = false;
  bool fStatusPending = true;
  bool fConfigured[2] = {false, false};
  bool fFirstStart = true;
  AudioSnapshot fSnapshot;
  bool fGenlock = false;
  bool fConvert = false;
  VideoMode* fActiveMode = nullptr;
};

}  // namespace AvidPlugIn
