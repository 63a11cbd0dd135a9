// The plug-in's one component: it lists every usable PCI video device to
// the host as one hardware instance and opens the instance the host asks
// for.
#pragma once

#include <memory>

#include "plugins/avid/AvidPlugInModule.h"

class VideoServiceFactory;

namespace AvidPlugIn {

class Component final : public acf::IHw_InstanceEnumeration,
                        public acf::IPlugin_Setup,
                        public acf::IACFSingleton,
                        public CACFUnknown {
 public:
  // Makes the component for ACFStartup: its IUnknown into `object`.
  static ACFRESULT Create(acf::IACFUnknown* host, acf::IACFUnknown** object);

  ACFRESULT QueryInterface(const GUID& iid, void** object) override;
  uint32_t AddRef() override { return CACFUnknown::AddRef(); }
  uint32_t Release() override { return CACFUnknown::Release(); }

  // IHw_InstanceEnumeration: forwarded to the host's enumerator.
  ACFRESULT GetCount(uint32_t* count) override;
  ACFRESULT GetInstance(uint32_t index, acf::HostInstanceInfo** info) override;
  ACFRESULT Reset() override;
  ACFRESULT GetOpeningInstance(acf::HostInstanceInfo** info) override;
  ACFRESULT SetOpeningInstance(uint32_t index) override;

  // IPlugin_Setup.
  ACFRESULT Setup(acf::HostLog* log) override;
  ACFRESULT OpenInstance(acf::IHw_Control** control) override;
  ACFRESULT CloseInstance() override;

  // IACFSingleton.
  ACFRESULT GetState() override { return static_cast<ACFRESULT>(fSingletonState); }
  ACFRESULT Activate() override {
    fSingletonState = 2;
    return acf::kOK;
  }
  ACFRESULT Deactivate() override {
    fSingletonState = 4;
    return acf::kOK;
  }

  ACFRESULT InitializeHook(acf::IACFUnknown* host) override;

 private:
  Component();
  ~Component() override;

  ACFRESULT ListDevices();

  int32_t fSingletonState = 0;
  acf::IACFUnknown* fHost = nullptr;
  acf::HostComponentFactory* fComponentFactory = nullptr;
  std::unique_ptr<VideoServiceFactory> fServiceFactory;
  acf::IHw_InstanceEnumeration* fInstanceEnumerator = nullptr;
  acf::IHw_Control* fHardwareInstance = nullptr;
};

}  // namespace AvidPlugIn
