// The module side of the COM base kit: a table of the module's classes
// {name, CLSID, creation function}, the class factory made for an entry,
// the two entry points over the table, and the module's object count
// (live objects and factories plus server locks).
#pragma once

#include <atomic>
#include <cstddef>

#include "platform/com/objbase.h"

namespace zarnkit {

// Makes an object with the given outer unknown (or none) and answers its
// non-delegating unknown without a reference; null when out of memory.
using CreateFunction = IUnknown* (*)(IUnknown* outer);

struct KitClassEntry {
  const char* name;
  const CLSID* clsid;
  CreateFunction create;
};

// The module's object count; the module may unload only while it is 0.
std::atomic<int32_t>& ModuleObjectCount();

// DllGetClassObject over a table: IID_IUnknown or IID_IClassFactory of a
// listed class gives a factory with one reference.
HRESULT GetClassObject(const KitClassEntry* table, size_t count, REFCLSID clsid, REFIID iid, void** object);
// DllCanUnloadNow: S_OK only with no live object, factory or lock.
HRESULT CanUnloadNow();

}  // namespace zarnkit
