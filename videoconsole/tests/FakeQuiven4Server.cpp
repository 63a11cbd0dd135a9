#include "videoconsole/tests/FakeQuiven4Server.h"

#include <algorithm>
#include <atomic>

namespace videoconsole_test {

namespace {
void CopyText(const std::u16string& text, WCHAR* buffer, uint32_t capacity) {
  if (capacity == 0) return;
  const size_t n = std::min<size_t>(text.size(), capacity - 1);
  std::copy_n(text.data(), n, buffer);
  buffer[n] = 0;
}
}  // namespace

class FakeQuiven4Server::Object final : public Quiven4AudioControl {
 public:
  explicit Object(FakeQuiven4Server& server) : fServer(server) {}
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (iid == IID_IUnknown || iid == kQuiven4AudioControlClass)
      *out = static_cast<IUnknown*>(this);
    else if (iid == kQuiven4AudioControlInterface && !fServer.refuseInterface)
      *out = static_cast<Quiven4AudioControl*>(this);
    else
      return E_NOINTERFACE;
    AddRef();
    return S_OK;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++fReferences; }
  ULONG STDMETHODCALLTYPE Release() override { return --fReferences; }

  LONG STDMETHODCALLTYPE IsBankEnabled(uint32_t type, uint32_t direction, uint8_t* enabled) override {
    fServer.calls.push_back("IsBankEnabled " + std::to_string(type) + " " + std::to_string(direction));
    if (type > 3 || direction > 1) return -1;
    *enabled = (fServer.enabledBanks[direction] >> type) & 1;
    return 0;
  }
  LONG STDMETHODCALLTYPE SetEnabledBanks(uint32_t inputs, uint32_t outputs) override {
    fServer.calls.push_back("SetEnabledBanks " + std::to_string(inputs) + " " + std::to_string(outputs));
    fServer.enabledBanks[1] = inputs;
    fServer.enabledBanks[0] = outputs;
    return 0;
  }
  LONG STDMETHODCALLTYPE GetPhonesAssign(uint32_t* value) override {
    fServer.calls.push_back("GetPhonesAssign");
    *value = fServer.phones;
    return fServer.phonesStatus;
  }
  LONG STDMETHODCALLTYPE SetPhonesAssign(uint32_t value) override {
    fServer.calls.push_back("SetPhonesAssign " + std::to_string(value));
    fServer.phones = value;
    return 0;
  }
  LONG STDMETHODCALLTYPE GetOptionItemName(uint32_t option, uint32_t index, WCHAR* name, uint32_t capacity) override {
    fServer.calls.push_back("GetOptionItemName " + std::to_string(option) + " " + std::to_string(index) + " " +
                            std::to_string(capacity));
    const std::vector<std::u16string>& names = fServer.optionNames[option];
    CopyText(index < names.size() ? names[index] : std::u16string(), name, capacity);
    return 0;
  }
  LONG STDMETHODCALLTYPE GetOptionValue(uint32_t option, uint32_t* index) override {
    fServer.calls.push_back("GetOptionValue " + std::to_string(option));
    *index = fServer.optionValues[option];
    return fServer.optionStatus;
  }
  LONG STDMETHODCALLTYPE SetOptionValue(uint32_t option, uint32_t index) override {
    fServer.calls.push_back("SetOptionValue " + std::to_string(option) + " " + std::to_string(index));
    fServer.optionValues[option] = index;
    return 0;
  }
  LONG STDMETHODCALLTYPE SetListener(ZARNAsio::Quiven4AudioAPI::Listener* listener) override {
    fServer.calls.push_back(listener ? "SetListener set" : "SetListener null");
    std::lock_guard<std::mutex> lock(fServer.fLock);
    fServer.fListener = listener;
    return 0;
  }
  LONG STDMETHODCALLTYPE GetVersionString(uint32_t kind, WCHAR* text, uint32_t capacity) override {
    fServer.calls.push_back("GetVersionString " + std::to_string(kind) + " " + std::to_string(capacity));
    CopyText(kind < 2 ? fServer.versions[kind] : std::u16string(), text, capacity);
    return 0;
  }

  std::atomic<ULONG> fReferences{0};

 private:
  FakeQuiven4Server& fServer;
};

class FakeQuiven4Server::Factory final : public IClassFactory {
 public:
  explicit Factory(Object& object) : fObject(object) {}
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    if (iid != IID_IUnknown && iid != IID_IClassFactory) return E_NOINTERFACE;
    *out = static_cast<IClassFactory*>(this);
    AddRef();
    return S_OK;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++fReferences; }
  ULONG STDMETHODCALLTYPE Release() override { return --fReferences; }
  HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* outer, REFIID iid, void** out) override {
    if (outer) return CLASS_E_NOAGGREGATION;
    return fObject.QueryInterface(iid, out);
  }
  HRESULT STDMETHODCALLTYPE LockServer(BOOL) override { return S_OK; }

 private:
  Object& fObject;
  std::atomic<ULONG> fReferences{1};
};

FakeQuiven4Server::FakeQuiven4Server()
    : fObject(new Object(*this)), fFactory(new Factory(*fObject)), fThread([this] { ThreadMain(); }) {
  CoInitialize(nullptr);
  CoRegisterClassObject(kQuiven4AudioControlClass, fFactory, CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, &fCookie);
}

FakeQuiven4Server::~FakeQuiven4Server() {
  CoRevokeClassObject(fCookie);
  CoUninitialize();
  {
    std::lock_guard<std::mutex> lock(fLock);
    fQuit = true;
  }
  fWake.notify_all();
  fThread.join();
  delete fFactory;
  delete fObject;
}

ULONG FakeQuiven4Server::References() const { return fObject->fReferences.load(); }

bool FakeQuiven4Server::HasListener() {
  std::lock_guard<std::mutex> lock(fLock);
  return fListener != nullptr;
}

void FakeQuiven4Server::NotifyFromItsThread() {
  std::unique_lock<std::mutex> lock(fLock);
  const int ticket = ++fRequested;
  fWake.notify_all();
  fWake.wait(lock, [&] { return fDone >= ticket; });
}

void FakeQuiven4Server::ChangeOptionValue(uint32_t option, uint32_t value) {
  optionValues[option] = value;
  NotifyFromItsThread();
}

void FakeQuiven4Server::ThreadMain() {
  std::unique_lock<std::mutex> lock(fLock);
  for (;;) {
    fWake.wait(lock, [&] { return fQuit || fDone < fRequested; });
    if (fQuit) return;
    // The listener is called with the registration held, so that it cannot
    // be replaced (and its object go) while the call runs.
    if (fListener) fListener->Notify();
    ++fDone;
    fWake.notify_all();
  }
}

}  // namespace videoconsole_test
