// The plug-in's six exports as the host harness calls them, taken from the
// linked classes rather than a loaded module.
#pragma once

#include "platform/hosts/avid/AvidHost.h"
#include "plugins/avid/AvidPlugInExports.h"

namespace avidtest {

inline avidhost::Exports InProcessExports() {
  avidhost::Exports exports;
  exports.registerPlugin = AvidPlugIn::RegisterPlugin;
  exports.registerComponent = AvidPlugIn::RegisterComponent;
  exports.getClassFactory = AvidPlugIn::GetClassFactory;
  exports.canUnloadNow = AvidPlugIn::CanUnloadNow;
  exports.startup = AvidPlugIn::Startup;
  exports.shutdown = AvidPlugIn::Shutdown;
  return exports;
}

}  // namespace avidtest
