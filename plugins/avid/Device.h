// The object the host holds for one opened video device: it owns the
// device's adaptor and keeps the host's description of the instance and
// the component factory.
#pragma once

#include <memory>

#include "plugins/avid/AvidPlugInModule.h"
#include "plugins/avid/ZARNDevice.h"

class VideoService;

namespace AvidPlugIn {

class Device final : public acf::IHw_Control, public CACFUnknown, public ZARNDevice::Client {
 public:
  // The instance of a service; kFail when the service has no adaptor.
  static ACFRESULT Create(const VideoService& service, acf::HostInstanceInfo* info,
                          acf::HostComponentFactory* factory, acf::IHw_Control** control);

  ACFRESULT QueryInterface(const GUID& iid, void** object) override;
  uint32_t AddRef() override { return CACFUnknown::AddRef(); }
  uint32_t Release() override { return CACFUnknown::Release(); }

  void ConfigurationChanged() override {}
  void AudioStarted() override {}

  ZARNDevice& Adaptor() { return *fAdaptor; }

 private:
  Device(acf::HostInstanceInfo* info, acf::HostComponentFactory* factory);
  ~Device() override;

  acf::HostInstanceInfo* fInfo;
  acf::HostComponentFactory* fFactory;
  std::unique_ptr<ZARNDevice> fAdaptor;
};

}  // namespace AvidPlugIn
