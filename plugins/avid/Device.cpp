#include "plugins/avid/Device.h"

#include <new>

#include "video/lib/VideoService.h"

namespace AvidPlugIn {

Device::Device(acf::HostInstanceInfo* info, acf::HostComponentFactory* factory)
    : fInfo(info), fFactory(factory) {
  if (fInfo) fInfo->AddRef();
  if (fFactory) fFactory->AddRef();
}

Device::~Device() {
  fAdaptor.reset();
  if (fInfo) fInfo->Release();
  if (fFactory) fFactory->Release();
}

ACFRESULT Device::Create(const VideoService& service, acf::HostInstanceInfo* info,
                                   acf::HostComponentFactory* factory, acf::IHw_Control** control) {
  if (!control) return acf::kPointer;
  *control = nullptr;
  Device* instance = new (std::nothrow) Device(info, factory);
  if (!instance) return acf::kOutOfMemory;
  instance->CACFUnknown::AddRef();
  try {
    instance->fAdaptor = ZARNDevice::Create(service, instance);
  } catch (...) {
  }
  if (!instance->fAdaptor) {
    instance->CACFUnknown::Release();
    return acf::kFail;
  }
  *control = instance;
  return acf::kOK;
}

ACFRESULT Device::QueryInterface(const GUID& iid, void** object) {
  if (!object) return acf::kPointer;
  *object = nullptr;
  if (!(iid == acf::kIID_IHw_Control) && !(iid == acf::kIID_IUnknown)) return acf::kNoInterface;
  *object = static_cast<acf::IHw_Control*>(this);
  AddRef();
  return acf::kOK;
}

}  // namespace AvidPlugIn
