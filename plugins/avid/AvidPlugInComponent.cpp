#include "plugins/avid/AvidPlugInComponent.h"

#include <new>
#include <string>

#include "platform/win32/files.h"
#include "plugins/avid/AvidPlugInIdentifiers.h"
#include "plugins/avid/Device.h"
#include "video/lib/VideoServiceFactory.h"

namespace AvidPlugIn {

namespace {
constexpr char kSource[] = "AvidPlugInComponent";

template <typename T>
void ReleaseAndClear(T*& object) {
  if (object) object->Release();
  object = nullptr;
}
}  // namespace

Component::Component() = default;

Component::~Component() {
  ReleaseAndClear(fHardwareInstance);
  ReleaseAndClear(fInstanceEnumerator);
  fServiceFactory.reset();
  ReleaseAndClear(fComponentFactory);
  ReleaseAndClear(fHost);
}

ACFRESULT Component::Create(acf::IACFUnknown* host, acf::IACFUnknown** object) {
  if (!object) return acf::kPointer;
  *object = nullptr;
  Component* component = new (std::nothrow) Component;
  if (!component) return acf::kOutOfMemory;
  component->CACFUnknown::AddRef();
  const ACFRESULT initialized = component->InitializeHook(host);
  if (initialized != acf::kOK) {
    component->CACFUnknown::Release();
    return initialized;
  }
  const ACFRESULT result = component->QueryInterface(acf::kIID_IUnknown, reinterpret_cast<void**>(object));
  component->CACFUnknown::Release();
  return result;
}

ACFRESULT Component::QueryInterface(const GUID& iid, void** object) {
  if (!object) return acf::kPointer;
  *object = nullptr;
  if (iid == acf::kIID_IHw_InstanceEnumeration) *object = static_cast<acf::IHw_InstanceEnumeration*>(this);
  else if (iid == acf::kIID_IPlugin_Setup) *object = static_cast<acf::IPlugin_Setup*>(this);
  else if (iid == acf::kIID_IACFSingleton) *object = static_cast<acf::IACFSingleton*>(this);
  else if (iid == acf::kIID_IUnknown) *object = static_cast<acf::IACFUnknown*>(static_cast<CACFUnknown*>(this));
  else return acf::kNoInterface;
  AddRef();
  return acf::kOK;
}

ACFRESULT Component::InitializeHook(acf::IACFUnknown* host) {
  if (!host) return acf::kInvalidArg;
  if (host != fHost) {
    host->AddRef();
    ReleaseAndClear(fHost);
    fHost = host;
  }
  ReleaseAndClear(fComponentFactory);
  return fHost->QueryInterface(acf::kIID_HostComponentFactory, reinterpret_cast<void**>(&fComponentFactory));
}

// ---- the instance enumeration, forwarded ----

ACFRESULT Component::GetCount(uint32_t* count) {
  return fInstanceEnumerator ? fInstanceEnumerator->GetCount(count) : acf::kPointer;
}
ACFRESULT Component::GetInstance(uint32_t index, acf::HostInstanceInfo** info) {
  return fInstanceEnumerator ? fInstanceEnumerator->GetInstance(index, info) : acf::kPointer;
}
ACFRESULT Component::Reset() { return fInstanceEnumerator ? fInstanceEnumerator->Reset() : acf::kPointer; }
ACFRESULT Component::GetOpeningInstance(acf::HostInstanceInfo** info) {
  return fInstanceEnumerator ? fInstanceEnumerator->GetOpeningInstance(info) : acf::kPointer;
}
ACFRESULT Component::SetOpeningInstance(uint32_t index) {
  return fInstanceEnumerator ? fInstanceEnumerator->SetOpeningInstance(index) : acf::kPointer;
}

// ---- set-up ----

ACFRESULT Component::Setup(acf::HostLog* log) {
  if (!log) return acf::kPointer;
  SetHostLog(log);
  if (!fComponentFactory) return ReportError(acf::kPointer, kSource, __LINE__, "Error Code: result");
  acf::IHw_InstanceEnumeration* enumerator = nullptr;
  ACFRESULT result = fComponentFactory->CreateInstance(kCLSID_HostInstanceEnumerator, nullptr,
                                                       acf::kIID_IHw_InstanceEnumeration,
                                                       reinterpret_cast<void**>(&enumerator));
  if (result != acf::kOK) {
    ReportError(result, kSource, __LINE__, "Error Code: result");
    return result;
  }
  ReleaseAndClear(fInstanceEnumerator);
  fInstanceEnumerator = enumerator;
  result = ListDevices();
  if (result != acf::kOK) ReportError(result, kSource, __LINE__, "Error Code: result");
  return result;
}

ACFRESULT Component::ListDevices() {
  acf::HostInstanceRegistrar* registrar = nullptr;
  ACFRESULT result =
      fInstanceEnumerator->QueryInterface(acf::kIID_HostInstanceRegistrar, reinterpret_cast<void**>(&registrar));
  if (result != acf::kOK) return result;

  std::u16string path(1024, u'\0');
  const DWORD length = GetModuleFileNameW(GetModuleHandle(), reinterpret_cast<LPWSTR>(path.data()), 1024);
  if (length == 0 || length >= 1024) path = u"OpenIO_ZARN.acf";
  else path.resize(length);
  const std::string pathText = UString(path.c_str()).ToUTF8();

  try {
    fServiceFactory = MakeServiceFactory();
    for (unsigned long i = 0; fServiceFactory && i < fServiceFactory->GetNumServices(); ++i) {
      VideoService service = fServiceFactory->GetNthService(i);
      if (service.InFirmwareUpdateMode() || service.GetSoftwareID() == 20) continue;
      result = registrar->Add(service.GetName().ToUTF8().c_str(), service.GetShortName().ToUTF8().c_str(),
                              pathText.c_str(), static_cast<uint32_t>(i), kComponentID);
      if (result != acf::kOK) {
        ReportError(result, kSource, __LINE__, "Error Code: result");
        break;
      }
    }
  } catch (...) {
    result = acf::kUnexpected;
  }
  registrar->Release();
  return result;
}

// ---- opening and closing ----

ACFRESULT Component::OpenInstance(acf::IHw_Control** control) {
  if (!control) return acf::kPointer;
  *control = nullptr;
  if (!fHardwareInstance) {
    acf::HostInstanceInfo* info = nullptr;
    if (GetOpeningInstance(&info) != acf::kOK || !info) return acf::kPointer;
    ACFRESULT result = acf::kOK;
    uint32_t index = 0;
    const char* name = nullptr;
    if (info->GetIndex(&index) != acf::kOK || !fServiceFactory || index >= fServiceFactory->GetNumServices()) {
      result = acf::kInvalidArg;
      ReportError(result, kSource, __LINE__, "Error Code: ACF_E_INVALIDARG");
    } else {
      try {
        VideoService service = fServiceFactory->GetNthService(index);
        if (info->GetName(&name) != acf::kOK || !name || service.GetName().ToUTF8() != name) {
          result = acf::kInvalidArg;
          ReportError(result, kSource, __LINE__, "Error Code: ACF_E_INVALIDARG");
        } else {
          result = Device::Create(service, info, fComponentFactory, &fHardwareInstance);
          if (result != acf::kOK) {
            fHardwareInstance = nullptr;
            ReportError(result, kSource, __LINE__, "Error Code: acfErr");
          }
        }
      } catch (...) {
        result = acf::kUnexpected;
      }
    }
    info->Release();
    if (result != acf::kOK) return result;
  }
  fHardwareInstance->AddRef();
  *control = fHardwareInstance;
  return acf::kOK;
}

ACFRESULT Component::CloseInstance() {
  ReleaseAndClear(fHardwareInstance);
  return acf::kOK;
}

}  // namespace AvidPlugIn
