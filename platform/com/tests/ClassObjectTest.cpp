// Class objects of the process itself: CoCreateInstance finds one before
// looking in the registry, each creation goes through its factory, and a
// revoked class is gone and released.
#include <gtest/gtest.h>

#include "platform/com/objbase.h"

namespace {

constexpr CLSID kLocalClass = {0x5A4E0002, 0x0C0E, 0x4C0E, {0x9A, 0x11, 0, 0, 0, 0, 0, 0x02}};

struct Object : IUnknown {
  ULONG references = 1;
  HRESULT QueryInterface(REFIID iid, void** out) override {
    if (iid != IID_IUnknown) return E_NOINTERFACE;
    *out = this;
    AddRef();
    return S_OK;
  }
  ULONG AddRef() override { return ++references; }
  ULONG Release() override { return --references; }
};

struct Factory : IClassFactory {
  ULONG references = 1;
  int created = 0;
  Object object;
  HRESULT QueryInterface(REFIID iid, void** out) override {
    if (iid != IID_IUnknown && iid != IID_IClassFactory) return E_NOINTERFACE;
    *out = static_cast<IClassFactory*>(this);
    AddRef();
    return S_OK;
  }
  ULONG AddRef() override { return ++references; }
  ULONG Release() override { return --references; }
  HRESULT CreateInstance(IUnknown* outer, REFIID iid, void** out) override {
    if (outer) return CLASS_E_NOAGGREGATION;
    ++created;
    return object.QueryInterface(iid, out);
  }
  HRESULT LockServer(BOOL) override { return S_OK; }
};

TEST(ClassObjects, AProcessClassIsCreatedThroughItsFactoryUntilRevoked) {
  ASSERT_EQ(CoInitialize(nullptr), S_OK);
  Factory factory;
  void* out = nullptr;
  EXPECT_EQ(CoCreateInstance(kLocalClass, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, &out), REGDB_E_CLASSNOTREG);
  DWORD cookie = 0;
  ASSERT_EQ(CoRegisterClassObject(kLocalClass, &factory, CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, &cookie), S_OK);
  EXPECT_EQ(factory.references, 2u);
  ASSERT_EQ(CoCreateInstance(kLocalClass, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, &out), S_OK);
  EXPECT_EQ(out, &factory.object);
  EXPECT_EQ(factory.created, 1);
  EXPECT_EQ(factory.references, 2u);  // the lookup's reference is given back
  EXPECT_EQ(CoCreateInstance(kLocalClass, &factory.object, CLSCTX_INPROC_SERVER, IID_IUnknown, &out),
            CLASS_E_NOAGGREGATION);
  EXPECT_EQ(CoCreateInstance(kLocalClass, nullptr, CLSCTX_LOCAL_SERVER, IID_IUnknown, &out), REGDB_E_CLASSNOTREG);
  ASSERT_EQ(CoRevokeClassObject(cookie), S_OK);
  EXPECT_EQ(factory.references, 1u);
  EXPECT_EQ(CoRevokeClassObject(cookie), E_INVALIDARG);
  EXPECT_EQ(CoCreateInstance(kLocalClass, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, &out), REGDB_E_CLASSNOTREG);
  CoUninitialize();
}

}  // namespace
