// The module's six entries (the module exports them under their own names)
// and the resource set-up of the start-up.
#pragma once

#include "plugins/avid/AvidPlugInModule.h"

namespace AvidPlugIn {

ACFRESULT RegisterPlugin(acf::IACFUnknown* host, acf::HostPluginDefinition** definition);
ACFRESULT RegisterComponent(acf::IACFUnknown* host, uint32_t index, acf::HostComponentDefinition** definition);
ACFRESULT GetClassFactory(acf::IACFUnknown* host, const GUID& clsid, const GUID& iid, void** object);
ACFRESULT CanUnloadNow(acf::IACFUnknown* host);
ACFRESULT Startup(acf::IACFUnknown* host);
ACFRESULT Shutdown(acf::IACFUnknown* host);

// The framework's resources of "Video\ZARN Video" in the user's interface
// language ("enUS": ISO 639 language and ISO 3166 country, two letters each).
void SetUpResources();

}  // namespace AvidPlugIn
