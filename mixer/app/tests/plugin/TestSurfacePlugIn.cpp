// A control-surface plug-in for the host's tests: a real in-process server
// with several classes, each object logging the calls it receives and
// calling the host's Query and Set back from its Idle.
#include <atomic>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <string>

#include "mixer/app/tests/plugin/TestSurfaceState.h"
#include "platform/com/objbase.h"
#include "platform/win32/errors.h"

using QuorlaPlugInApi::IControlSurfacePlugInInterface;
using QuorlaPlugInApi::PlugInCommandRequest;
using QuorlaPlugInApi::QuorlaPlugInHost;

namespace {

test_surface::State gState;
std::atomic<int> gLocks{0};

unsigned ClassNumber(REFCLSID clsid) {
  for (unsigned n = 1; n <= test_surface::kClassCount; ++n)
    if (clsid == test_surface::ClassID(n)) return n;
  return 0;
}

std::string NameOf(unsigned n) {
  switch (n) {
    case test_surface::kSurfaceA: return "Surface A";
    case test_surface::kSurfaceB: return "Surface B";
    case test_surface::kLongName: return std::string(100, 'L');
    default: return "Surface " + std::to_string(n);
  }
}

class Surface final : public IControlSurfacePlugInInterface {
 public:
  explicit Surface(unsigned n) : fNumber(n), fName(NameOf(n)) { ++gState.liveObjects; }
  ~Surface() { --gState.liveObjects; }

  HRESULT QueryInterface(REFIID iid, void** object) override {
    if (!object) return E_POINTER;
    *object = nullptr;
    if (!(iid == IID_IUnknown) && !(iid == QuorlaPlugInApi::IID_IControlSurfacePlugInInterface) &&
        !(iid == test_surface::ClassID(fNumber)))
      return E_NOINTERFACE;
    *object = static_cast<IControlSurfacePlugInInterface*>(this);
    AddRef();
    return S_OK;
  }
  ULONG AddRef() override { return ++fRefs; }
  ULONG Release() override {
    const ULONG left = --fRefs;
    if (left == 0) delete this;
    return left;
  }

  void AttachHost(QuorlaPlugInHost* host) override {
    Log("attach");
    fHost = host;
  }
  void DetachHost(QuorlaPlugInHost*) override {
    Log("detach");
    fHost = nullptr;
  }
  uint32_t GetApiVersion() override { return fNumber == test_surface::kVersionTwo ? 2 : 1; }
  uint8_t GetInfo(PlugInCommandRequest* request) override {
    if (!request || !request->sender || request->kind != 4) return false;
    if (request->parameter == 1) {
      std::snprintf(request->text, sizeof request->text, "%s", fName.c_str());
      return true;
    }
    if (request->parameter == 2) {
      request->value = fNumber == test_surface::kSurfaceB ? 1 : 0;
      return true;
    }
    return false;
  }
  void HandleCommand(PlugInCommandRequest* request) override {
    if (fNumber == test_surface::kThrower) throw std::runtime_error("surface lost");
    char line[160];
    std::snprintf(line, sizeof line, "command %u %u %u %u %u [%s]", request->kind, request->parameter, request->mix,
                  request->channel, request->value, std::string(request->text, strnlen(request->text, 64)).c_str());
    Log(line);
  }
  void Idle(QuorlaPlugInHost* host) override {
    Log("idle");
    for (auto request : gState.idleQueries) {
      gState.results.push_back(host->Query(&request));
      gState.answers.push_back(request);
    }
    for (auto request : gState.idleSets) {
      gState.results.push_back(host->Set(&request));
      gState.answers.push_back(request);
    }
  }

 private:
  void Log(const std::string& what) { gState.log.push_back(fName.substr(0, 12) + ": " + what); }

  std::atomic<ULONG> fRefs{1};
  unsigned fNumber;
  std::string fName;
  QuorlaPlugInHost* fHost = nullptr;
};

class Factory final : public IClassFactory {
 public:
  explicit Factory(unsigned n) : fNumber(n) {}
  HRESULT QueryInterface(REFIID iid, void** object) override {
    if (!object) return E_POINTER;
    if (!(iid == IID_IUnknown) && !(iid == IID_IClassFactory)) return E_NOINTERFACE;
    *object = static_cast<IClassFactory*>(this);
    AddRef();
    return S_OK;
  }
  ULONG AddRef() override { return ++fRefs; }
  ULONG Release() override {
    const ULONG left = --fRefs;
    if (left == 0) delete this;
    return left;
  }
  HRESULT CreateInstance(IUnknown* outer, REFIID iid, void** object) override {
    if (outer) return CLASS_E_NOAGGREGATION;
    auto* surface = new Surface(fNumber);
    const HRESULT hr = surface->QueryInterface(iid, object);
    surface->Release();
    return hr;
  }
  HRESULT LockServer(BOOL lock) override {
    gLocks += lock ? 1 : -1;
    return S_OK;
  }

 private:
  std::atomic<ULONG> fRefs{1};
  unsigned fNumber;
};

}  // namespace

extern "C" HRESULT DllGetClassObject(REFCLSID clsid, REFIID iid, void** object) {
  const unsigned n = ClassNumber(clsid);
  if (!object) return E_POINTER;
  *object = nullptr;
  if (n == 0) return CLASS_E_CLASSNOTAVAILABLE;
  auto* factory = new Factory(n);
  const HRESULT hr = factory->QueryInterface(iid, object);
  factory->Release();
  return hr;
}

extern "C" HRESULT DllCanUnloadNow() { return gState.liveObjects == 0 && gLocks == 0 ? S_OK : S_FALSE; }

extern "C" test_surface::State* TestSurfaceStateOf() { return &gState; }
