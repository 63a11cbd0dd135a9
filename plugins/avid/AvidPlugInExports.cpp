#include "plugins/avid/AvidPlugInExports.h"

#include <exception>

#include "framework/core/UString.h"
#include "framework/items/ResourceAccess.h"
#include "platform/win32/locale.h"
#include "plugins/avid/AvidPlugInComponent.h"
#include "plugins/avid/AvidPlugInIdentifiers.h"
#include "plugins/videofamily/VideoFamilyAccess.h"

namespace AvidPlugIn {

namespace {

// A failing host call raises its code, which becomes the export's result;
// anything else thrown is unexpected.
struct HostFailure {
  ACFRESULT code;
};
void Check(ACFRESULT result) {
  if (result < 0) throw HostFailure{result};
}
template <typename Body>
ACFRESULT Guarded(Body body) {
  try {
    return body();
  } catch (const HostFailure& failure) {
    return failure.code;
  } catch (...) {
    return acf::kUnexpected;
  }
}

acf::HostComponentFactory* ComponentFactoryOf(acf::IACFUnknown* host) {
  acf::HostComponentFactory* factory = nullptr;
  Check(host->QueryInterface(acf::kIID_HostComponentFactory, reinterpret_cast<void**>(&factory)));
  return factory;
}

}  // namespace

ACFRESULT RegisterPlugin(acf::IACFUnknown* host, acf::HostPluginDefinition** definition) {
  if (!host || !definition) return acf::kPointer;
  *definition = nullptr;
  return Guarded([&] {
    acf::HostComponentFactory* factory = ComponentFactoryOf(host);
    acf::HostPluginDefinition* made = nullptr;
    const ACFRESULT created = factory->CreateInstance(acf::kCLSID_HostPluginDefinition, nullptr,
                                                      acf::kIID_HostPluginDefinition, reinterpret_cast<void**>(&made));
    factory->Release();
    Check(created);
    const ACFRESULT initialized = made->Initialize(kPluginID, 2, 0, kPluginName, kVendorID, kVendorName, 1, 1);
    if (initialized < 0) {
      made->Release();
      Check(initialized);
    }
    *definition = made;
    return acf::kOK;
  });
}

ACFRESULT RegisterComponent(acf::IACFUnknown* host, uint32_t index, acf::HostComponentDefinition** definition) {
  if (!host || !definition) return acf::kPointer;
  *definition = nullptr;
  if (index != 0) return acf::kInvalidArg;
  return Guarded([&] {
    acf::HostComponentFactory* factory = ComponentFactoryOf(host);
    acf::HostComponentDefinition* made = nullptr;
    const ACFRESULT created =
        factory->CreateInstance(acf::kCLSID_HostComponentDefinition, nullptr, acf::kIID_HostComponentDefinition,
                                reinterpret_cast<void**>(&made));
    factory->Release();
    Check(created);
    const ACFRESULT initialized =
        made->Initialize(kComponentID, kComponentTypeID, 2, 0, kComponentClassID, kComponentName);
    if (initialized < 0) {
      made->Release();
      Check(initialized);
    }
    *definition = made;
    return acf::kOK;
  });
}

ACFRESULT GetClassFactory(acf::IACFUnknown* host, const GUID&, const GUID&, void** object) {
  // The component is made at start-up and registered as a singleton, never
  // through a class factory.
  if (object) *object = nullptr;
  return host && object ? acf::kClassNotAvailable : acf::kInvalidArg;
}

ACFRESULT CanUnloadNow(acf::IACFUnknown* host) {
  if (!host) return acf::kPointer;
  return LiveObjects() > 0 ? acf::kFail : acf::kOK;
}

ACFRESULT Startup(acf::IACFUnknown* host) {
  if (!host) return acf::kInvalidArg;
  return Guarded([&] {
    acf::HostSingletonRegistry* registry = nullptr;
    if (host->QueryInterface(acf::kIID_HostSingletonRegistry, reinterpret_cast<void**>(&registry)) == acf::kOK &&
        registry) {
      acf::IACFUnknown* component = nullptr;
      const ACFRESULT created = Component::Create(host, &component);
      if (created < 0) {
        registry->Release();
        Check(created);
      }
      const ACFRESULT registered = registry->Register(kComponentID, kComponentClassID, component);
      component->Release();
      registry->Release();
      Check(registered);
    }
    SetUpResources();
    // The devices' cards and units answer their own family's queries.
    ZarnVideoFamily::UseLibraryFamilies();
    return acf::kOK;
  });
}

ACFRESULT Shutdown(acf::IACFUnknown*) {
  SetHostLog(nullptr);
  return acf::kOK;
}

void SetUpResources() {
  Orvanta::ResourceAccess& resources = Orvanta::ResourceAccess::Instance();
  resources.Initialize(UString(kResourceFolder));
  // Each name is two letters and its terminator: a buffer of two units
  // could never hold it, and the language would always be empty.
  const LCID locale = GetUserDefaultUILanguage();
  WCHAR language[3] = {};
  WCHAR country[3] = {};
  char code[5] = {};
  if (GetLocaleInfoW(locale, LOCALE_SISO639LANGNAME, language, 3) != 0 &&
      GetLocaleInfoW(locale, LOCALE_SISO3166CTRYNAME, country, 3) != 0) {
    code[0] = static_cast<char>(language[0]);
    code[1] = static_cast<char>(language[1]);
    code[2] = static_cast<char>(country[0]);
    code[3] = static_cast<char>(country[1]);
  }
  resources.SetLanguage(Orvanta::LanguageCode(code));
}

}  // namespace AvidPlugIn
