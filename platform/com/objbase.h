// The component object model as in-process servers use it: IUnknown,
// IClassFactory, the apartment calls, CLSID texts and CoCreateInstance,
// which finds a class's module under the class's InprocServer32 key
// (HKEY_CLASSES_ROOT, CLSID, {...}) in the machine's registry, loads it and asks its
// DllGetClassObject. CoFreeUnusedLibraries (and CoUninitialize of the last
// apartment) unloads the modules whose DllCanUnloadNow answers S_OK.
#pragma once

#include "platform/win32/types.h"

typedef const GUID& REFCLSID;
typedef GUID CLSID;
typedef CLSID* LPCLSID;
typedef WCHAR OLECHAR;
typedef OLECHAR* LPOLESTR;
typedef const OLECHAR* LPCOLESTR;

#define STDMETHODCALLTYPE
#define CLSCTX_INPROC_SERVER 0x1
#define CLSCTX_INPROC_HANDLER 0x2
#define CLSCTX_LOCAL_SERVER 0x4
#define CLSCTX_ALL (CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER | CLSCTX_LOCAL_SERVER)

#define CLASS_E_NOAGGREGATION (static_cast<HRESULT>(0x80040110u))
#define CLASS_E_CLASSNOTAVAILABLE (static_cast<HRESULT>(0x80040111u))
#define REGDB_E_CLASSNOTREG (static_cast<HRESULT>(0x80040154u))
#define CO_E_NOTINITIALIZED (static_cast<HRESULT>(0x800401F0u))
#define CO_E_CLASSSTRING (static_cast<HRESULT>(0x800401F3u))
#define CO_E_DLLNOTFOUND (static_cast<HRESULT>(0x8004016Fu))
#define CO_E_ERRORINDLL (static_cast<HRESULT>(0x800401F9u))
#define RPC_E_CHANGED_MODE (static_cast<HRESULT>(0x80010106u))

struct IUnknown {
  virtual HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) = 0;
  virtual ULONG STDMETHODCALLTYPE AddRef() = 0;
  virtual ULONG STDMETHODCALLTYPE Release() = 0;

 protected:
  ~IUnknown() = default;
};

struct IClassFactory : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* outer, REFIID iid, void** object) = 0;
  virtual HRESULT STDMETHODCALLTYPE LockServer(BOOL lock) = 0;

 protected:
  ~IClassFactory() = default;
};

// {00000001-0000-0000-C000-000000000046} (IID_IUnknown stands beside GUID).
inline constexpr IID IID_IClassFactory = {0x00000001, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};

// The entries an in-process server exports (extern "C").
typedef HRESULT (*LPFNGETCLASSOBJECT)(REFCLSID clsid, REFIID iid, void** object);
typedef HRESULT (*LPFNCANUNLOADNOW)();

// Per thread, counted: S_OK the first time, S_FALSE again.
HRESULT CoInitialize(void* reserved);
void CoUninitialize();
// The same with a threading model; this layer has single-threaded
// apartments only, so COINIT_MULTITHREADED is refused (RPC_E_CHANGED_MODE)
// on a thread that has one already, as an apartment's model cannot change.
#define COINIT_MULTITHREADED 0x0
#define COINIT_APARTMENTTHREADED 0x2
#define COINIT_DISABLE_OLE1DDE 0x4
#ifndef RPC_E_CHANGED_MODE
#define RPC_E_CHANGED_MODE static_cast<HRESULT>(0x80010106L)
#endif
HRESULT CoInitializeEx(void* reserved, DWORD flags);
HRESULT CoCreateInstance(REFCLSID clsid, IUnknown* outer, DWORD context, REFIID iid, void** object);
void CoFreeUnusedLibraries();
// A class object of the process itself, found by CoCreateInstance before
// any registered server; counted until revoked by its cookie.
#define REGCLS_SINGLEUSE 0
#define REGCLS_MULTIPLEUSE 1
HRESULT CoRegisterClassObject(REFCLSID clsid, IUnknown* object, DWORD context, DWORD flags, LPDWORD cookie);
HRESULT CoRevokeClassObject(DWORD cookie);

// "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}", hexadecimal in either case.
HRESULT CLSIDFromString(LPCOLESTR text, LPCLSID clsid);
// Writes the braced upper-case form and its terminator (39 units); answers
// the units written with the terminator, 0 when `capacity` is too small.
int StringFromGUID2(REFIID guid, LPOLESTR buffer, int capacity);

#include <string_view>

namespace platform::com {
// Writes HKEY_CLASSES_ROOT\CLSID\{...}\InprocServer32 = the module's Windows
// path (what an installer or DllRegisterServer does); a Win32 error code.
LONG RegisterInprocServer(REFCLSID clsid, std::u16string_view modulePath);
// Modules CoCreateInstance holds loaded right now (for tests).
int LoadedServerCount();
// The calling thread's CoInitialize count not yet undone (for hosts that
// check a plug-in's pairing).
int ThreadApartmentCount();
}  // namespace platform::com
