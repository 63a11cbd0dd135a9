#include "platform/hosts/avid/AvidHost.h"

#include "platform/com/libloaderapi.h"

namespace avidhost {

namespace {

using acf::ACFRESULT;
std::atomic<int> gLive{0};

template <typename I>
class HostObject : public I {
 public:
  HostObject(std::shared_ptr<HostRecord> record, const GUID& iid) : fRecord(std::move(record)), fIID(iid) { ++gLive; }
  virtual ~HostObject() { --gLive; }
  HostObject(const HostObject&) = delete;
  HostObject& operator=(const HostObject&) = delete;

  ACFRESULT QueryInterface(const GUID& iid, void** object) override {
    if (!object) return acf::kPointer;
    *object = nullptr;
    if (iid == acf::kIID_IUnknown || iid == fIID) {
      *object = static_cast<I*>(this);
      this->AddRef();
      return acf::kOK;
    }
    return QueryOther(iid, object);
  }
  uint32_t AddRef() override { return ++fRefs; }
  uint32_t Release() override {
    const uint32_t left = --fRefs;
    if (left == 0) delete this;
    return left;
  }

 protected:
  virtual ACFRESULT QueryOther(const GUID&, void**) { return acf::kNoInterface; }
  std::shared_ptr<HostRecord> fRecord;

 private:
  GUID fIID;
  std::atomic<uint32_t> fRefs{1};
};

class PluginDefinition final : public HostObject<acf::HostPluginDefinition> {
 public:
  explicit PluginDefinition(std::shared_ptr<HostRecord> r) : HostObject(std::move(r), acf::kIID_HostPluginDefinition) {}
  ACFRESULT GetID(GUID* id) override {
    if (id) *id = fDefinition.pluginId;
    return acf::kOK;
  }
  ACFRESULT GetName(const char16_t** name) override {
    if (name) *name = fDefinition.name.c_str();
    return acf::kOK;
  }
  ACFRESULT GetVersion(uint32_t* major, uint32_t* minor) override {
    if (major) *major = fDefinition.major;
    if (minor) *minor = fDefinition.minor;
    return acf::kOK;
  }
  ACFRESULT Initialize(const GUID& pluginId, uint32_t major, uint32_t minor, const char16_t* name, const GUID& vendorId,
                       const char16_t* vendorName, uint32_t word1, uint32_t word2) override {
    fDefinition = {true, pluginId, vendorId, major, minor, word1, word2, name ? name : u"", vendorName ? vendorName : u""};
    fRecord->plugins.push_back(fDefinition);
    return acf::kOK;
  }

 private:
  PluginDefinitionRecord fDefinition;
};

class ComponentDefinition final : public HostObject<acf::HostComponentDefinition> {
 public:
  explicit ComponentDefinition(std::shared_ptr<HostRecord> r)
      : HostObject(std::move(r), acf::kIID_HostComponentDefinition) {}
  ACFRESULT GetID(GUID* id) override {
    if (id) *id = fDefinition.componentId;
    return acf::kOK;
  }
  ACFRESULT GetName(const char16_t** name) override {
    if (name) *name = fDefinition.name.c_str();
    return acf::kOK;
  }
  ACFRESULT GetTypeID(GUID* id) override {
    if (id) *id = fDefinition.typeId;
    return acf::kOK;
  }
  ACFRESULT Initialize(const GUID& componentId, const GUID& typeId, uint32_t word1, uint32_t word2, const GUID& classId,
                       const char16_t* name) override {
    fDefinition = {true, componentId, typeId, classId, word1, word2, name ? name : u""};
    fRecord->components.push_back(fDefinition);
    return acf::kOK;
  }

 private:
  ComponentDefinitionRecord fDefinition;
};

class InstanceInfo final : public HostObject<acf::HostInstanceInfo> {
 public:
  InstanceInfo(std::shared_ptr<HostRecord> r, RegisteredInstance instance)
      : HostObject(std::move(r), GUID{}), fInstance(std::move(instance)) {}
  ACFRESULT GetShortName(const char** text) override { return Text(fInstance.shortName, text); }
  ACFRESULT GetName(const char** text) override { return Text(fInstance.name, text); }
  ACFRESULT GetPath(const char** text) override { return Text(fInstance.path, text); }
  ACFRESULT GetComponentID(GUID* id) override {
    if (!id) return acf::kPointer;
    *id = fInstance.componentId;
    return acf::kOK;
  }
  ACFRESULT GetIndex(uint32_t* index) override {
    if (!index) return acf::kPointer;
    *index = fInstance.index;
    return acf::kOK;
  }

 private:
  static ACFRESULT Text(const std::string& value, const char** text) {
    if (!text) return acf::kPointer;
    *text = value.c_str();
    return acf::kOK;
  }
  RegisteredInstance fInstance;
};

class Registrar final : public HostObject<acf::HostInstanceRegistrar> {
 public:
  explicit Registrar(std::shared_ptr<HostRecord> r) : HostObject(std::move(r), acf::kIID_HostInstanceRegistrar) {}
  ACFRESULT Add(const char* name, const char* shortName, const char* path, uint32_t index,
                const GUID& componentId) override {
    if (!name || !shortName || !path) return acf::kPointer;
    if (fRecord->refuseRegistration == static_cast<int>(fRecord->instances.size())) return acf::kFail;
    fRecord->instances.push_back({name, shortName, path, index, componentId});
    return acf::kOK;
  }
};

class InstanceEnumerator final : public HostObject<acf::IHw_InstanceEnumeration> {
 public:
  explicit InstanceEnumerator(std::shared_ptr<HostRecord> r)
      : HostObject(std::move(r), acf::kIID_IHw_InstanceEnumeration) {}
  ACFRESULT GetCount(uint32_t* count) override {
    if (!count) return acf::kPointer;
    *count = static_cast<uint32_t>(fRecord->instances.size());
    return acf::kOK;
  }
  ACFRESULT GetInstance(uint32_t index, acf::HostInstanceInfo** info) override {
    if (!info) return acf::kPointer;
    *info = nullptr;
    if (index >= fRecord->instances.size()) return acf::kInvalidArg;
    *info = new InstanceInfo(fRecord, fRecord->instances[index]);
    return acf::kOK;
  }
  ACFRESULT Reset() override { return acf::kOK; }
  ACFRESULT GetOpeningInstance(acf::HostInstanceInfo** info) override {
    if (!info) return acf::kPointer;
    *info = nullptr;
    // The host describes the instance it opens; a test may make that
    // description stale (an index past the list, another name).
    RegisteredInstance opening;
    if (fRecord->openingIndex < fRecord->instances.size()) opening = fRecord->instances[fRecord->openingIndex];
    else if (fRecord->instances.empty()) return acf::kFail;
    else opening = fRecord->instances.back();
    opening.index = fRecord->openingIndex;
    if (!fRecord->openingNameOverride.empty()) opening.name = fRecord->openingNameOverride;
    *info = new InstanceInfo(fRecord, opening);
    return acf::kOK;
  }
  ACFRESULT SetOpeningInstance(uint32_t index) override {
    fRecord->openingIndex = index;
    return acf::kOK;
  }

 protected:
  ACFRESULT QueryOther(const GUID& iid, void** object) override {
    if (!(iid == acf::kIID_HostInstanceRegistrar)) return acf::kNoInterface;
    *object = static_cast<acf::HostInstanceRegistrar*>(new Registrar(fRecord));
    return acf::kOK;
  }
};

class LogObject final : public HostObject<acf::HostLog> {
 public:
  explicit LogObject(std::shared_ptr<HostRecord> r) : HostObject(std::move(r), GUID{}) {}
  ACFRESULT GetLevel(int32_t* level) override {
    if (level) *level = 0;
    return acf::kOK;
  }
  ACFRESULT Log(int32_t code, const char* source, int32_t line, const char* message) override {
    fRecord->log.push_back({code, source ? source : "", line, message ? message : ""});
    return acf::kOK;
  }
};

class String final : public HostObject<acf::HostString> {
 public:
  explicit String(std::shared_ptr<HostRecord> r) : HostObject(std::move(r), acf::kIID_HostString) {}
  ACFRESULT Get(const char** text) override {
    if (!text) return acf::kPointer;
    *text = fText.c_str();
    return acf::kOK;
  }
  ACFRESULT Set(int32_t encoding, const char* text, uint32_t length) override {
    if (encoding != 1 || (!text && length)) return acf::kInvalidArg;
    fText.assign(text ? text : "", length ? length - 1 : 0);
    return acf::kOK;
  }

 private:
  std::string fText;
};

// The host's frame clock: keeps every tick in the record.
class FrameClock final : public HostObject<acf::HostFrameClock> {
 public:
  explicit FrameClock(std::shared_ptr<HostRecord> r) : HostObject(std::move(r), acf::kIID_HostFrameClock) {}
  ACFRESULT Tick(uint64_t time, int64_t frame, uint32_t dropped, uint32_t expecting) override {
    std::lock_guard<std::mutex> lock(fRecord->tickMutex);
    fRecord->ticks.push_back({time, frame, dropped, expecting});
    return acf::kOK;
  }
};

class VideoFormat final : public HostObject<acf::HostVideoFormat> {
 public:
  explicit VideoFormat(std::shared_ptr<HostRecord> r)
      : HostObject(std::move(r), acf::kIID_HostVideoFormat), fValues(std::make_shared<std::array<int32_t, 27>>()) {
    fValues->fill(0);
    fRecord->formats.push_back(fValues);
  }
#define HOST_FORMAT_PROPERTY(n, m)                  \
  ACFRESULT Set##n(int32_t value) override {       \
    (*fValues)[n] = value;                         \
    return acf::kOK;                               \
  }                                                \
  ACFRESULT Get##m(int32_t* value) override {      \
    if (!value) return acf::kPointer;              \
    *value = (*fValues)[n];                        \
    return acf::kOK;                               \
  }
  HOST_FORMAT_PROPERTY(1, 2)
  HOST_FORMAT_PROPERTY(3, 4)
  HOST_FORMAT_PROPERTY(5, 6)
  HOST_FORMAT_PROPERTY(7, 8)
  HOST_FORMAT_PROPERTY(9, 10)
  HOST_FORMAT_PROPERTY(11, 12)
  HOST_FORMAT_PROPERTY(13, 14)
  HOST_FORMAT_PROPERTY(15, 16)
  HOST_FORMAT_PROPERTY(17, 18)
  HOST_FORMAT_PROPERTY(19, 20)
  HOST_FORMAT_PROPERTY(21, 22)
  HOST_FORMAT_PROPERTY(23, 24)
  HOST_FORMAT_PROPERTY(25, 26)
#undef HOST_FORMAT_PROPERTY
  int32_t Value(int setter) const { return setter >= 1 && setter <= 25 ? (*fValues)[setter] : 0; }

 private:
  std::shared_ptr<std::array<int32_t, 27>> fValues;
};

class ComponentFactory final : public HostObject<acf::HostComponentFactory> {
 public:
  explicit ComponentFactory(std::shared_ptr<HostRecord> r) : HostObject(std::move(r), acf::kIID_HostComponentFactory) {}
  ACFRESULT CreateInstance(const GUID& clsid, acf::IACFUnknown* outer, const GUID& iid, void** object) override {
    if (!object) return acf::kPointer;
    *object = nullptr;
    if (outer) return acf::kInvalidArg;
    fRecord->createdClasses.push_back(clsid);
    if (fRecord->refuseCreations > 0) {
      --fRecord->refuseCreations;
      return acf::kOutOfMemory;
    }
    acf::IACFUnknown* made = nullptr;
    if (clsid == acf::kCLSID_HostPluginDefinition) made = static_cast<acf::HostPluginDefinition*>(new PluginDefinition(fRecord));
    else if (clsid == acf::kCLSID_HostComponentDefinition)
      made = static_cast<acf::HostComponentDefinition*>(new ComponentDefinition(fRecord));
    else if (clsid == acf::kCLSID_HostInstanceEnumerator)
      made = static_cast<acf::IHw_InstanceEnumeration*>(new InstanceEnumerator(fRecord));
    else if (clsid == acf::kCLSID_HostString) made = static_cast<acf::HostString*>(new String(fRecord));
    else if (clsid == acf::kCLSID_HostVideoFormat) made = static_cast<acf::HostVideoFormat*>(new VideoFormat(fRecord));
    else if (clsid == acf::kCLSID_HostFrameClock) made = static_cast<acf::HostFrameClock*>(new FrameClock(fRecord));
    if (!made) return acf::kClassNotAvailable;
    const ACFRESULT result = made->QueryInterface(iid, object);
    made->Release();
    return result;
  }
};

class SingletonRegistry final : public HostObject<acf::HostSingletonRegistry> {
 public:
  explicit SingletonRegistry(std::shared_ptr<HostRecord> r)
      : HostObject(std::move(r), acf::kIID_HostSingletonRegistry) {}
  ACFRESULT Count(uint32_t* count) override {
    if (count) *count = static_cast<uint32_t>(fRecord->singletons.size());
    return acf::kOK;
  }
  ACFRESULT Lookup(const GUID& id, acf::IACFUnknown** object) override {
    if (!object) return acf::kPointer;
    *object = nullptr;
    for (const Singleton& s : fRecord->singletons)
      if (s.componentId == id) {
        s.object->AddRef();
        *object = s.object;
        return acf::kOK;
      }
    return acf::kFail;
  }
  ACFRESULT Unregister(const GUID&) override { return acf::kFail; }
  ACFRESULT Register(const GUID& componentId, const GUID& classId, acf::IACFUnknown* object) override {
    if (!object) return acf::kPointer;
    object->AddRef();
    fRecord->singletons.push_back({componentId, classId, object});
    return acf::kOK;
  }
};

class HostUnknown final : public HostObject<acf::IACFUnknown> {
 public:
  HostUnknown(std::shared_ptr<HostRecord> r, bool registry) : HostObject(r, acf::kIID_IUnknown) {
    fFactory = new ComponentFactory(r);
    if (registry) fRegistry = new SingletonRegistry(r);
  }
  ~HostUnknown() override {
    fFactory->Release();
    if (fRegistry) fRegistry->Release();
  }

 protected:
  ACFRESULT QueryOther(const GUID& iid, void** object) override {
    acf::IACFUnknown* answer = nullptr;
    if (iid == acf::kIID_HostComponentFactory) answer = static_cast<acf::HostComponentFactory*>(fFactory);
    else if (iid == acf::kIID_HostSingletonRegistry && fRegistry)
      answer = static_cast<acf::HostSingletonRegistry*>(fRegistry);
    if (!answer) return acf::kNoInterface;
    answer->AddRef();
    *object = answer;
    return acf::kOK;
  }

 private:
  ComponentFactory* fFactory = nullptr;
  SingletonRegistry* fRegistry = nullptr;
};

}  // namespace

int LiveHostObjects() { return gLive; }

acf::HostLog* MakeLog(const std::shared_ptr<HostRecord>& record) { return new LogObject(record); }

acf::ACFRESULT EventSink::QueryInterface(const GUID& iid, void** object) {
  if (!object) return acf::kPointer;
  *object = nullptr;
  if (!(iid == acf::kIID_IUnknown)) return acf::kNoInterface;
  *object = static_cast<acf::HostEventSink*>(this);
  AddRef();
  return acf::kOK;
}

acf::ACFRESULT EventSink::Post(uint32_t event, int32_t code, acf::IACFUnknown* data) {
  std::lock_guard<std::mutex> lock(fMutex);
  fEvents.push_back({event, code, data != nullptr});
  return acf::kOK;
}

std::vector<EventSink::Event> EventSink::Events() {
  std::lock_guard<std::mutex> lock(fMutex);
  return fEvents;
}

size_t EventSink::Count(uint32_t event) {
  std::lock_guard<std::mutex> lock(fMutex);
  size_t count = 0;
  for (const Event& e : fEvents) count += e.event == event;
  return count;
}

std::string StringText(acf::HostString* string) {
  const char* text = nullptr;
  if (!string || string->Get(&text) != acf::kOK || !text) return std::string();
  return text;
}

int32_t FormatValue(acf::HostVideoFormat* format, int setter) {
  auto* own = static_cast<VideoFormat*>(format);
  return own ? own->Value(setter) : 0;
}

AvidHost::AvidHost(bool singletonRegistry)
    : fRecord(std::make_shared<HostRecord>()), fUnknown(new HostUnknown(fRecord, singletonRegistry)) {}

AvidHost::~AvidHost() {
  ReleaseSingletons();
  fUnknown->Release();
}

void AvidHost::ReleaseSingletons() {
  for (Singleton& s : fRecord->singletons)
    if (s.object) {
      s.object->Release();
      s.object = nullptr;
    }
  fRecord->singletons.clear();
}

PluginModule::PluginModule(const std::string& builtModule, std::u16string_view windowsPath) {
  if (platform::com::InstallModule(builtModule, windowsPath)) Load(windowsPath);
}

PluginModule::PluginModule(std::u16string_view installedPath) { Load(installedPath); }

void PluginModule::Load(std::u16string_view windowsPath) {
  const std::u16string path(windowsPath);
  fModule = LoadLibraryW(reinterpret_cast<LPCWSTR>(path.c_str()));
  if (!fModule) return;
  fExports.registerPlugin = reinterpret_cast<acf::ACFRegisterPluginProc>(GetProcAddress(fModule, "ACFRegisterPlugin"));
  fExports.registerComponent =
      reinterpret_cast<acf::ACFRegisterComponentProc>(GetProcAddress(fModule, "ACFRegisterComponent"));
  fExports.getClassFactory = reinterpret_cast<acf::ACFGetClassFactoryProc>(GetProcAddress(fModule, "ACFGetClassFactory"));
  fExports.canUnloadNow = reinterpret_cast<acf::ACFCanUnloadNowProc>(GetProcAddress(fModule, "ACFCanUnloadNow"));
  fExports.startup = reinterpret_cast<acf::ACFStartupProc>(GetProcAddress(fModule, "ACFStartup"));
  fExports.shutdown = reinterpret_cast<acf::ACFShutdownProc>(GetProcAddress(fModule, "ACFShutdown"));
}

PluginModule::~PluginModule() {
  if (fModule) FreeLibrary(fModule);
}

SessionResult StartSession(AvidHost& host, const Exports& exports, acf::HostLog* log) {
  SessionResult result;
  acf::HostPluginDefinition* plugin = nullptr;
  result.registerPlugin = exports.registerPlugin(host.Unknown(), &plugin);
  if (plugin) plugin->Release();
  acf::HostComponentDefinition* component = nullptr;
  result.registerComponent = exports.registerComponent(host.Unknown(), 0, &component);
  if (component) component->Release();
  result.startup = exports.startup(host.Unknown());
  if (acf::IPlugin_Setup* setup = host.Component<acf::IPlugin_Setup>(acf::kIID_IPlugin_Setup)) {
    result.setup = setup->Setup(log);
    setup->Release();
  }
  return result;
}

acf::ACFRESULT EndSession(AvidHost& host, const Exports& exports) {
  host.ReleaseSingletons();
  return exports.shutdown(host.Unknown());
}

}  // namespace avidhost
