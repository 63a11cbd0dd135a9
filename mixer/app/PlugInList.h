// The control-surface plug-ins listed in the machine's registry, created as
// in-process COM objects: HKEY_LOCAL_MACHINE "SOFTWARE\ZARN\Quorla Control
// Surface" holds one sub-key per plug-in with its "clsid"; the class's
// module is HKEY_CLASSES_ROOT "clsid\{...}\InprocServer32". Each host makes
// its own list, so each plug-in object serves one host. UI thread only.
#pragma once

#include <vector>

#include "platform/com/objbase.h"
#include "platform/win32/registry.h"

class PlugInList {
 public:
  struct Entry {
    CLSID fClass;
    IUnknown* fObject;  // one reference held
  };

  PlugInList() = default;
  ~PlugInList() { Unload(); }
  PlugInList(const PlugInList&) = delete;
  PlugInList& operator=(const PlugInList&) = delete;

  // Initialises COM for the thread and creates every listed object whose
  // module exists. An object listed under two sub-keys is created once.
  void Load();
  // Releases every object and uninitialises COM.
  void Unload();
  const std::vector<Entry>& Entries() const { return fEntries; }

  // Whether the class text (braced) names a class whose InprocServer32 path
  // is an existing file. A registry text that fills its buffer is not read.
  static bool ServerExists(const char16_t* classText);

 private:
  void CreatePlugIn(HKEY subKey);

  std::vector<Entry> fEntries;
  bool fInitialised = false;
};
