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

class Device final : public acf::IHw_Control,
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

  acf::HostInstanceInfo* fInfo;
  acf::HostComponentFactory* fFactory;
  std::unique_ptr<ZARNDevice> fAdaptor;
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
  VideoMode* fActiveMode = nullptr;
};

}  // namespace AvidPlugIn
