// The Avid host as its Open I/O plug-in meets it: the host unknown with its
// component factory and singleton registry, the objects the factory makes
// (plug-in and component definitions, the instance enumerator with its
// registrar and instance descriptions, strings, video format descriptions),
// a log, and a loader that installs the plug-in module, calls its six
// exports in the host's order and counts every host object, so a test sees
// that each was released by shutdown.
#pragma once

#include <array>
#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/hosts/avid/ACFInterfaces.h"

namespace avidhost {

// Live host objects of every kind together.
int LiveHostObjects();

struct PluginDefinitionRecord {
  bool initialized = false;
  GUID pluginId{}, vendorId{};
  uint32_t major = 0, minor = 0, word1 = 0, word2 = 0;
  std::u16string name, vendorName;
};
struct ComponentDefinitionRecord {
  bool initialized = false;
  GUID componentId{}, typeId{}, classId{};
  uint32_t word1 = 0, word2 = 0;
  std::u16string name;
};
struct RegisteredInstance {
  std::string name, shortName, path;
  uint32_t index = 0;
  GUID componentId{};
};
struct LogEntry {
  int32_t code;
  std::string source;
  int32_t line;
  std::string message;
};
struct Singleton {
  GUID componentId{}, classId{};
  acf::IACFUnknown* object = nullptr;  // one reference, released by the host's shutdown
};

struct ClockTick {
  uint64_t time;
  int64_t frame;
  uint32_t dropped, expecting;
};

// Everything the host saw, shared by its objects.
struct HostRecord {
  std::vector<PluginDefinitionRecord> plugins;
  std::vector<ComponentDefinitionRecord> components;
  std::vector<RegisteredInstance> instances;
  std::vector<Singleton> singletons;
  std::vector<LogEntry> log;
  std::vector<GUID> createdClasses;
  // What the instance enumerator answers for the instance being opened
  // (index past the list: none).
  uint32_t openingIndex = 0;
  std::string openingNameOverride;  // not empty: the description's name instead
  // A registration (index) that the registrar refuses with kFail.
  int refuseRegistration = -1;
  // Number of factory creations to refuse from now on (kOutOfMemory).
  int refuseCreations = 0;
  // The host's video format descriptions made so far, with their values.
  std::vector<std::shared_ptr<std::array<int32_t, 27>>> formats;
  // The frame clocks' ticks, told on the plug-in's clock thread.
  std::mutex tickMutex;
  std::vector<ClockTick> ticks;
  std::vector<ClockTick> Ticks() {
    std::lock_guard<std::mutex> lock(tickMutex);
    return ticks;
  }
};

// The host's receiver of an instance's events: every post recorded.
class EventSink final : public acf::HostEventSink {
 public:
  struct Event {
    uint32_t event;
    int32_t code;
    bool withData;
  };
  acf::ACFRESULT QueryInterface(const GUID& iid, void** object) override;
  uint32_t AddRef() override { return ++fRefs; }
  uint32_t Release() override { return --fRefs; }
  acf::ACFRESULT Post(uint32_t event, int32_t code, acf::IACFUnknown* data) override;
  std::vector<Event> Events();
  size_t Count(uint32_t event);
  uint32_t Refs() const { return fRefs; }

 private:
  std::atomic<uint32_t> fRefs{1};
  std::mutex fMutex;
  std::vector<Event> fEvents;
};

// The host's log object: keeps what it is told in the record.
acf::HostLog* MakeLog(const std::shared_ptr<HostRecord>& record);
// A string of the host's kind with its text (for reading back).
std::string StringText(acf::HostString* string);
// A property of a host format description (setter number, 1-25).
int32_t FormatValue(acf::HostVideoFormat* format, int setter);

class AvidHost {
 public:
  // With `singletonRegistry` false the host answers no registry.
  explicit AvidHost(bool singletonRegistry = true);
  ~AvidHost();

  acf::IACFUnknown* Unknown() const { return fUnknown; }
  HostRecord& Record() { return *fRecord; }
  const std::shared_ptr<HostRecord>& SharedRecord() const { return fRecord; }
  // The registered component's interface, with a reference; null when
  // none was registered or it does not answer.
  template <typename T>
  T* Component(const GUID& iid) {
    if (fRecord->singletons.empty()) return nullptr;
    void* object = nullptr;
    if (fRecord->singletons.back().object->QueryInterface(iid, &object) != acf::kOK) return nullptr;
    return static_cast<T*>(object);
  }
  // Releases the registered components (the host's shutdown).
  void ReleaseSingletons();

 private:
  std::shared_ptr<HostRecord> fRecord;
  acf::IACFUnknown* fUnknown;
};

// The six exports, from a loaded module or given directly.
struct Exports {
  acf::ACFRegisterPluginProc registerPlugin = nullptr;
  acf::ACFRegisterComponentProc registerComponent = nullptr;
  acf::ACFGetClassFactoryProc getClassFactory = nullptr;
  acf::ACFCanUnloadNowProc canUnloadNow = nullptr;
  acf::ACFStartupProc startup = nullptr;
  acf::ACFShutdownProc shutdown = nullptr;
  bool Complete() const {
    return registerPlugin && registerComponent && getClassFactory && canUnloadNow && startup && shutdown;
  }
};

// Installs the built module at the Windows path and loads it, or loads the
// module installed there; the exports by name. Unloads it when destroyed.
class PluginModule {
 public:
  PluginModule(const std::string& builtModule, std::u16string_view windowsPath);
  explicit PluginModule(std::u16string_view installedPath);
  ~PluginModule();
  bool IsLoaded() const { return fModule != nullptr; }
  const Exports& GetExports() const { return fExports; }

 private:
  void Load(std::u16string_view windowsPath);

  HMODULE fModule = nullptr;
  Exports fExports;
};

// The host's order: register the plug-in and its one component, start up,
// hand the component its log (instances listed); then, at the end, release
// what the host holds and shut down.
struct SessionResult {
  acf::ACFRESULT registerPlugin = 0, registerComponent = 0, startup = 0, setup = 0;
};
SessionResult StartSession(AvidHost& host, const Exports& exports, acf::HostLog* log);
acf::ACFRESULT EndSession(AvidHost& host, const Exports& exports);

}  // namespace avidhost
