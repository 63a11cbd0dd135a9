// CoCreateInstance for in-process servers: the class's module comes from
// HKEY_CLASSES_ROOT\CLSID\{...}\InprocServer32 (its default value), is
// loaded once and kept until DllCanUnloadNow lets it go.
#include <cstdio>
#include <map>
#include <mutex>
#include <string>

#include "platform/com/libloaderapi.h"
#include "platform/com/objbase.h"
#include "platform/win32/errors.h"
#include "platform/win32/registry.h"
#include "platform/win32/threads.h"

namespace {

struct Server {
  HMODULE module = nullptr;
  LPFNGETCLASSOBJECT getClassObject = nullptr;
  LPFNCANUNLOADNOW canUnloadNow = nullptr;
};

struct ClassObject {
  CLSID clsid;
  IUnknown* object;
};

struct ComState {
  std::mutex lock;
  std::map<std::u16string, Server> servers;  // by upper-cased module path
  int apartments = 0;
  // The process's own class objects, by cookie.
  std::map<DWORD, ClassObject> classObjects;
  DWORD nextCookie = 1;
};

ComState& S() {
  static auto* state = new ComState;
  return *state;
}

thread_local int tApartmentCount = 0;

std::u16string Upper(std::u16string text) {
  for (auto& c : text)
    if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - u'a' + u'A');
  return text;
}

int HexDigit(char16_t c) {
  if (c >= u'0' && c <= u'9') return c - u'0';
  if (c >= u'a' && c <= u'f') return c - u'a' + 10;
  if (c >= u'A' && c <= u'F') return c - u'A' + 10;
  return -1;
}

bool ReadHex(const char16_t* text, int digits, uint64_t* value) {
  *value = 0;
  for (int i = 0; i < digits; ++i) {
    int d = HexDigit(text[i]);
    if (d < 0) return false;
    *value = (*value << 4) | static_cast<uint64_t>(d);
  }
  return true;
}

// Unloads the modules whose DllCanUnloadNow says so; under the lock.
void FreeUnusedLocked() {
  for (auto it = S().servers.begin(); it != S().servers.end();) {
    if (!it->second.canUnloadNow || it->second.canUnloadNow() == S_OK) {
      FreeLibrary(it->second.module);
      it = S().servers.erase(it);
    } else {
      ++it;
    }
  }
}

}  // namespace

HRESULT CoInitialize(void*) {
  std::lock_guard<std::mutex> lock(S().lock);
  ++S().apartments;
  return tApartmentCount++ == 0 ? S_OK : S_FALSE;
}

HRESULT CoInitializeEx(void* reserved, DWORD flags) {
  if (reserved) return E_INVALIDARG;
  if (!(flags & COINIT_APARTMENTTHREADED) && tApartmentCount > 0) return RPC_E_CHANGED_MODE;
  return CoInitialize(nullptr);
}

void CoUninitialize() {
  if (tApartmentCount == 0) return;
  --tApartmentCount;
  std::lock_guard<std::mutex> lock(S().lock);
  if (--S().apartments == 0) FreeUnusedLocked();
}

void CoFreeUnusedLibraries() {
  std::lock_guard<std::mutex> lock(S().lock);
  FreeUnusedLocked();
}

HRESULT CoCreateInstance(REFCLSID clsid, IUnknown* outer, DWORD context, REFIID iid, void** object) {
  if (!object) return E_POINTER;
  *object = nullptr;
  if (tApartmentCount == 0) return CO_E_NOTINITIALIZED;
  if (!(context & CLSCTX_INPROC_SERVER)) return REGDB_E_CLASSNOTREG;
  // A class object the process registered itself comes before the
  // registry's servers.
  IClassFactory* local = nullptr;
  {
    std::lock_guard<std::mutex> lock(S().lock);
    for (auto& [cookie, entry] : S().classObjects)
      if (entry.clsid == clsid) {
        void* factory = nullptr;
        if (SUCCEEDED(entry.object->QueryInterface(IID_IClassFactory, &factory)))
          local = static_cast<IClassFactory*>(factory);
        break;
      }
  }
  if (local) {
    HRESULT hr = local->CreateInstance(outer, iid, object);
    local->Release();
    return hr;
  }
  WCHAR name[39];
  StringFromGUID2(clsid, name, 39);
  const std::u16string key =
      u"HKEY_CLASSES_ROOT\\CLSID\\" + std::u16string(reinterpret_cast<const char16_t*>(name)) + u"\\InprocServer32";
  platform::RegistryValue value;
  if (platform::RegistryQueryValue(key, u"", &value) != ERROR_SUCCESS ||
      (value.type != REG_SZ && value.type != REG_EXPAND_SZ))
    return REGDB_E_CLASSNOTREG;
  const std::u16string path = platform::RegistryDataToString(value.data);
  if (path.empty()) return REGDB_E_CLASSNOTREG;

  LPFNGETCLASSOBJECT getClassObject = nullptr;
  {
    std::lock_guard<std::mutex> lock(S().lock);
    auto it = S().servers.find(Upper(path));
    if (it == S().servers.end()) {
      HMODULE module = LoadLibraryW(reinterpret_cast<LPCWSTR>(path.c_str()));
      if (!module) return CO_E_DLLNOTFOUND;
      Server server;
      server.module = module;
      server.getClassObject = reinterpret_cast<LPFNGETCLASSOBJECT>(GetProcAddress(module, "DllGetClassObject"));
      server.canUnloadNow = reinterpret_cast<LPFNCANUNLOADNOW>(GetProcAddress(module, "DllCanUnloadNow"));
      if (!server.getClassObject) {
        FreeLibrary(module);
        return CO_E_ERRORINDLL;
      }
      it = S().servers.emplace(Upper(path), server).first;
    }
    getClassObject = it->second.getClassObject;
  }
  IClassFactory* factory = nullptr;
  HRESULT hr = getClassObject(clsid, IID_IClassFactory, reinterpret_cast<void**>(&factory));
  if (FAILED(hr)) return hr;
  if (!factory) return CLASS_E_CLASSNOTAVAILABLE;
  hr = factory->CreateInstance(outer, iid, object);
  factory->Release();
  return hr;
}

HRESULT CLSIDFromString(LPCOLESTR text, LPCLSID clsid) {
  if (!clsid) return E_INVALIDARG;
  *clsid = GUID{};
  const auto* t = reinterpret_cast<const char16_t*>(text);
  if (!t) return CO_E_CLASSSTRING;
  std::u16string s(t);
  if (s.size() != 38 || s[0] != u'{' || s[37] != u'}' || s[9] != u'-' || s[14] != u'-' || s[19] != u'-' ||
      s[24] != u'-')
    return CO_E_CLASSSTRING;
  uint64_t v = 0;
  GUID g{};
  if (!ReadHex(&s[1], 8, &v)) return CO_E_CLASSSTRING;
  g.Data1 = static_cast<uint32_t>(v);
  if (!ReadHex(&s[10], 4, &v)) return CO_E_CLASSSTRING;
  g.Data2 = static_cast<uint16_t>(v);
  if (!ReadHex(&s[15], 4, &v)) return CO_E_CLASSSTRING;
  g.Data3 = static_cast<uint16_t>(v);
  const int offsets[8] = {20, 22, 25, 27, 29, 31, 33, 35};
  for (int i = 0; i < 8; ++i) {
    if (!ReadHex(&s[static_cast<size_t>(offsets[i])], 2, &v)) return CO_E_CLASSSTRING;
    g.Data4[i] = static_cast<uint8_t>(v);
  }
  *clsid = g;
  return S_OK;
}

int StringFromGUID2(REFIID guid, LPOLESTR buffer, int capacity) {
  if (!buffer || capacity < 39) return 0;
  char text[40];
  std::snprintf(text, sizeof text, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", guid.Data1, guid.Data2,
                guid.Data3, guid.Data4[0], guid.Data4[1], guid.Data4[2], guid.Data4[3], guid.Data4[4],
                guid.Data4[5], guid.Data4[6], guid.Data4[7]);
  for (int i = 0; i < 39; ++i) buffer[i] = static_cast<WCHAR>(text[i]);
  return 39;
}

namespace platform::com {

LONG RegisterInprocServer(REFCLSID clsid, std::u16string_view modulePath) {
  WCHAR name[39];
  StringFromGUID2(clsid, name, 39);
  const std::u16string key =
      u"HKEY_CLASSES_ROOT\\CLSID\\" + std::u16string(reinterpret_cast<const char16_t*>(name)) + u"\\InprocServer32";
  LONG status = platform::RegistryCreateKey(key);
  if (status != ERROR_SUCCESS) return status;
  auto path = platform::RegistryStringData(modulePath);
  status = platform::RegistrySetValue(key, u"", REG_SZ, path.data(), static_cast<DWORD>(path.size()));
  if (status != ERROR_SUCCESS) return status;
  auto model = platform::RegistryStringData(u"Both");
  return platform::RegistrySetValue(key, u"ThreadingModel", REG_SZ, model.data(), static_cast<DWORD>(model.size()));
}

int ThreadApartmentCount() { return tApartmentCount; }

int LoadedServerCount() {
  std::lock_guard<std::mutex> lock(S().lock);
  return static_cast<int>(S().servers.size());
}
}  // namespace platform::com

HRESULT CoRegisterClassObject(REFCLSID clsid, IUnknown* object, DWORD context, DWORD flags, LPDWORD cookie) {
  (void)flags;
  if (!object || !cookie) return E_INVALIDARG;
  if (!(context & CLSCTX_INPROC_SERVER)) return E_INVALIDARG;
  object->AddRef();
  std::lock_guard<std::mutex> lock(S().lock);
  *cookie = S().nextCookie++;
  S().classObjects[*cookie] = {clsid, object};
  return S_OK;
}

HRESULT CoRevokeClassObject(DWORD cookie) {
  IUnknown* object = nullptr;
  {
    std::lock_guard<std::mutex> lock(S().lock);
    auto it = S().classObjects.find(cookie);
    if (it == S().classObjects.end()) return E_INVALIDARG;
    object = it->second.object;
    S().classObjects.erase(it);
  }
  object->Release();
  return S_OK;
}
