// Checks a kit module's class object through its exports, as every module
// built on the kit answers: the factory counts its own references, keeps
// the module loaded while it lives, and a lock is the module's, not the
// factory's, so a new factory takes it off; and the owner that counts an
// aggregated object's references.
#pragma once

#include <gtest/gtest.h>

#include "platform/com/objbase.h"

namespace zarnkit::testing {

// An aggregating object: counts what reaches its own unknown.
struct CountingOuter final : IUnknown {
  HRESULT QueryInterface(REFIID, void** object) override {
    *object = nullptr;
    return E_NOINTERFACE;
  }
  ULONG AddRef() override { return ++refs; }
  ULONG Release() override { return --refs; }
  ULONG refs = 1;
};

inline void ExpectFactoryCountsAndLocksTheModule(LPFNGETCLASSOBJECT getClassObject, LPFNCANUNLOADNOW canUnloadNow,
                                                 REFCLSID clsid) {
  auto factoryOf = [&] {
    void* object = nullptr;
    EXPECT_EQ(getClassObject(clsid, IID_IClassFactory, &object), S_OK);
    return static_cast<IClassFactory*>(object);
  };
  IClassFactory* factory = factoryOf();
  ASSERT_NE(factory, nullptr);
  EXPECT_EQ(factory->AddRef(), 2u);
  EXPECT_EQ(factory->Release(), 1u);
  EXPECT_EQ(canUnloadNow(), S_FALSE);
  EXPECT_EQ(factory->LockServer(TRUE), S_OK);
  EXPECT_EQ(factory->Release(), 0u);
  EXPECT_EQ(canUnloadNow(), S_FALSE) << "locked";
  factory = factoryOf();
  ASSERT_NE(factory, nullptr);
  EXPECT_EQ(factory->LockServer(FALSE), S_OK);
  factory->Release();
  EXPECT_EQ(canUnloadNow(), S_OK);
}

}  // namespace zarnkit::testing
