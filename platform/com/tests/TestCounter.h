// The test server's interface, shared by the server and its tests. Not in
// an anonymous namespace: the tests only call it, and the compiler must not
// conclude that nothing implements it.
#pragma once

#include "platform/com/objbase.h"

inline constexpr CLSID kCounterClass = {0x5A4E0001, 0x0C0E, 0x4C0E, {0x9A, 0x11, 0, 0, 0, 0, 0, 1}};

struct ICounter : IUnknown {
  virtual int Next() = 0;

 protected:
  ~ICounter() = default;
};
