#include "asio/kit/KitUnknown.h"

#include "asio/kit/KitModule.h"

namespace zarnkit {

KitUnknown::KitUnknown(const char* name, IUnknown* outer) : fOwner(outer ? outer : &fInner), fName(name) {
  ++ModuleObjectCount();
}

KitUnknown::~KitUnknown() { --ModuleObjectCount(); }

HRESULT KitUnknown::NonDelegatingQueryInterface(REFIID iid, void** object) {
  if (iid == IID_IUnknown) return GetInterface(&fInner, object);
  *object = nullptr;
  return E_NOINTERFACE;
}

HRESULT KitUnknown::GetInterface(IUnknown* unknown, void** object) {
  *object = unknown;
  unknown->AddRef();
  return S_OK;
}

HRESULT KitUnknown::Inner::QueryInterface(REFIID iid, void** object) {
  if (!object) return E_POINTER;
  return fObject->NonDelegatingQueryInterface(iid, object);
}

ULONG KitUnknown::Inner::AddRef() { return ++fObject->fRefs; }

ULONG KitUnknown::Inner::Release() {
  const ULONG left = --fObject->fRefs;
  if (left == 0) delete fObject;
  return left;
}

}  // namespace zarnkit
