// The module's own handle, as the entry point of a Windows module keeps it:
// the loader's handle of the shared library this code is part of.
#include <dlfcn.h>

#include "surface/PlugIn.h"

namespace {
const char kAnchor = 0;  // an address inside this module
}

HMODULE ModuleHandle() {
  static HMODULE handle = [] {
    Dl_info info{};
    if (!dladdr(&kAnchor, &info) || !info.dli_fname) return HMODULE{};
    // The loader's own handle of this module; the extra reference is
    // dropped at once, the module stays loaded by its loader.
    void* self = dlopen(info.dli_fname, RTLD_NOW | RTLD_NOLOAD);
    if (self) dlclose(self);
    return static_cast<HMODULE>(self);
  }();
  return handle;
}

