#include "platform/hosts/premiere/PremiereHost.h"

#include <dlfcn.h>

#include <cstring>
#include <stdexcept>

#include "platform/com/libloaderapi.h"
#include "platform/ui/window.h"
#include "platform/win32/thread_origins.h"

namespace premiere_host {

namespace {

PremiereHost* gCurrent = nullptr;

constexpr const char16_t* kMainWindowClass = u"ZarnEditorHostMain";

PremiereHost& Host() { return *gCurrent; }

// The host's functions: plain C calls without a context, so they reach the
// one host that stands.
int32_t HostBlockSize(BlockPtr block) { return Host().BlockSize(block); }
void HostFreeBlock(BlockPtr block) { Host().FreeBlock(block); }
BlockHandle HostNewHandle(uint32_t size) { return Host().NewHandle(size); }
void HostDisposeHandle(BlockHandle handle) { Host().DisposeHandle(handle); }
BlockPtr HostNewClearBlock(uint32_t size) { return Host().NewClearBlock(size); }
void* HostMainWindow() { return Host().GetMainWindow(); }
BasicSuite* HostBasicSuite() { return &Host().GetBasicSuite(); }
int32_t HostTicksPerSecond(int64_t* ticks) {
  if (!ticks) return -1;
  *ticks = kTicksPerSecond;
  return 0;
}
int32_t HostAcquireSuite(const char* name, int32_t version, const void** suite) {
  return Host().AcquireSuite(name, version, suite);
}
int32_t HostReleaseSuite(const char* name, int32_t version) { return Host().ReleaseSuite(name, version); }
// A position the plug-in has no business calling: the call is a fault.
template <int Table, int Position>
void Unexpected() {
  static const char* const kTables[] = {"memory", "window", "utility"};
  Host().AddFault(std::string("unexpected call of ") + kTables[Table] + " function " + std::to_string(Position));
}

template <int Table, size_t... P>
void FillUnexpected(HostFunction* functions, std::index_sequence<P...>) {
  ((functions[P] = &Unexpected<Table, P>), ...);
}

template <typename F>
HostFunction AsHostFunction(F function) {
  return reinterpret_cast<HostFunction>(function);
}

std::string Narrow(const std::u16string& text) { return std::string(text.begin(), text.end()); }

// The base of the loaded image that holds the code at `address` (null when
// none does).
const void* ImageBaseOf(const void* address) {
  Dl_info info{};
  return address && dladdr(address, &info) ? info.dli_fbase : nullptr;
}

}  // namespace

PremiereHost* PremiereHost::Current() { return gCurrent; }

PremiereHost::PremiereHost() {
  if (gCurrent) throw std::logic_error("a video editor host stands already");
  gCurrent = this;
  FillUnexpected<0>(fMemory.fFunctions, std::make_index_sequence<kMemoryFunctionCount>());
  FillUnexpected<1>(fWindow.fFunctions, std::make_index_sequence<kWindowFunctionCount>());
  FillUnexpected<2>(fUtility.fFunctions, std::make_index_sequence<kUtilityFunctionCount>());
  fMemory.fFunctions[kMemoryBlockSize] = AsHostFunction(&HostBlockSize);
  fMemory.fFunctions[kMemoryFreeBlock] = AsHostFunction(&HostFreeBlock);
  fMemory.fFunctions[kMemoryNewHandle] = AsHostFunction(&HostNewHandle);
  fMemory.fFunctions[kMemoryDisposeHandle] = AsHostFunction(&HostDisposeHandle);
  fMemory.fFunctions[kMemoryNewClearBlock] = AsHostFunction(&HostNewClearBlock);
  fWindow.fFunctions[kWindowMainWindow] = AsHostFunction(&HostMainWindow);
  fBasic.fFunctions[kBasicAcquireSuite] = AsHostFunction(&HostAcquireSuite);
  fBasic.fFunctions[kBasicReleaseSuite] = AsHostFunction(&HostReleaseSuite);
  fUtility.fFunctions[kUtilityBasicSuite] = AsHostFunction(&HostBasicSuite);
  fTime.fFunctions[0] = AsHostFunction(&HostTicksPerSecond);
  RegisterSuite(kTimeSuiteName, kTimeSuiteVersion, &fTime);
  fSuites.fVersion = 1;
  fSuites.fMemory = &fMemory;
  fSuites.fWindow = &fWindow;
  fSuites.fUtility = &fUtility;
  fStandardParms.fInterfaceVersion = 1;
  fStandardParms.fSuites = &fSuites;
  fTransmitParms.fInterfaceVersion = 1;
  fTransmitParms.fSuites = &fSuites;
  fDeviceRecord.fSuites = &fSuites;

  WNDCLASSEXW windowClass{};
  windowClass.cbSize = sizeof(windowClass);
  windowClass.lpfnWndProc = DefWindowProcW;
  windowClass.lpszClassName = kMainWindowClass;
  RegisterClassExW(&windowClass);
  fMainWindow = CreateWindowExW(0, kMainWindowClass, u"Video Editor", WS_OVERLAPPEDWINDOW, 40, 40, 1280, 800,
                                nullptr, nullptr, nullptr, nullptr);
  if (!fMainWindow) AddFault("the host's main window could not be made");
}

PremiereHost::~PremiereHost() {
  if (fModule) UnloadModule();
  if (fMainWindow) DestroyWindow(fMainWindow);
  UnregisterClassW(kMainWindowClass, nullptr);
  gCurrent = nullptr;
}

// ---- memory ----

BlockPtr PremiereHost::NewClearBlock(uint32_t size) {
  std::lock_guard<std::recursive_mutex> lock(fLock);
  Block block;
  block.fSize = size;
  block.fBytes = std::make_unique<char[]>(size ? size : 1);
  std::memset(block.fBytes.get(), 0, size ? size : 1);
  BlockPtr address = block.fBytes.get();
  fBlocks.emplace(address, std::move(block));
  ++fBlocksMade;
  return address;
}

void PremiereHost::FreeBlock(BlockPtr block) {
  std::lock_guard<std::recursive_mutex> lock(fLock);
  auto found = fBlocks.find(block);
  if (found == fBlocks.end() || found->second.fHandle) {
    AddFault("free of a block the host does not know (freed twice or never made)");
    return;
  }
  fBlocks.erase(found);
}

int32_t PremiereHost::BlockSize(BlockPtr block) {
  std::lock_guard<std::recursive_mutex> lock(fLock);
  auto found = fBlocks.find(block);
  if (found == fBlocks.end() || found->second.fHandle) {
    AddFault("size asked of a block the host does not know");
    return 0;
  }
  return static_cast<int32_t>(found->second.fSize);
}

BlockHandle PremiereHost::NewHandle(uint32_t size) {
  std::lock_guard<std::recursive_mutex> lock(fLock);
  Block block;
  block.fSize = size;
  block.fHandle = true;
  block.fBytes = std::make_unique<char[]>(size ? size : 1);
  block.fMaster = std::make_unique<char*>(block.fBytes.get());
  BlockHandle handle = block.fMaster.get();
  fBlocks.emplace(handle, std::move(block));
  ++fBlocksMade;
  return handle;
}

void PremiereHost::DisposeHandle(BlockHandle handle) {
  std::lock_guard<std::recursive_mutex> lock(fLock);
  auto found = fBlocks.find(handle);
  if (found == fBlocks.end() || !found->second.fHandle) {
    AddFault("dispose of a handle the host does not know (disposed twice or never made)");
    return;
  }
  fBlocks.erase(found);
}

void PremiereHost::CheckNoBlocksLeft(const std::string& when) {
  std::lock_guard<std::recursive_mutex> lock(fLock);
  for (const auto& [address, block] : fBlocks)
    AddFault(std::string(block.fHandle ? "handle" : "block") + " of " + std::to_string(block.fSize) +
             " bytes still held at " + when);
}

// ---- suites ----

void PremiereHost::RegisterSuite(const std::string& name, int32_t version, const void* table) {
  std::lock_guard<std::recursive_mutex> lock(fLock);
  fSuiteTable[SuiteKey(name, version)].fTable = table;
}

int32_t PremiereHost::AcquireSuite(const char* name, int32_t version, const void** suite) {
  std::lock_guard<std::recursive_mutex> lock(fLock);
  if (suite) *suite = nullptr;
  if (!name || !suite) return -1;
  auto found = fSuiteTable.find(SuiteKey(name, version));
  if (found == fSuiteTable.end()) return -1;
  ++found->second.fHolds;
  ++fAcquired;
  *suite = found->second.fTable;
  return 0;
}

int32_t PremiereHost::ReleaseSuite(const char* name, int32_t version) {
  std::lock_guard<std::recursive_mutex> lock(fLock);
  auto found = name ? fSuiteTable.find(SuiteKey(name, version)) : fSuiteTable.end();
  if (found == fSuiteTable.end() || found->second.fHolds == 0) {
    AddFault(std::string("release of a suite not held: ") + (name ? name : "(null)") + " " +
             std::to_string(version));
    return -1;
  }
  --found->second.fHolds;
  ++fReleased;
  return 0;
}

int PremiereHost::Holds(const std::string& name, int32_t version) const {
  std::lock_guard<std::recursive_mutex> lock(fLock);
  auto found = fSuiteTable.find(SuiteKey(name, version));
  return found == fSuiteTable.end() ? 0 : found->second.fHolds;
}

void PremiereHost::CheckNoSuitesHeld(const std::string& closing) {
  std::lock_guard<std::recursive_mutex> lock(fLock);
  for (const auto& [key, entry] : fSuiteTable)
    if (entry.fHolds > 0)
      AddFault(closing + " closed holding " + key.first + " " + std::to_string(key.second) + " (" +
               std::to_string(entry.fHolds) + ")");
}

// ---- the module ----

bool PremiereHost::InstallModule(const std::string& builtFile, const std::u16string& fileName) {
  return platform::com::InstallModule(builtFile, std::u16string(kPluginFolder) + u"\\" + fileName);
}

bool PremiereHost::LoadModule(const std::u16string& fileName) {
  if (fModule) UnloadModule();
  const std::u16string path = std::u16string(kPluginFolder) + u"\\" + fileName;
  fModule = LoadLibraryW(path.c_str());
  if (!fModule) {
    AddFault("the module " + Narrow(fileName) + " does not load");
    return false;
  }
  fModuleName = fileName;
  fRecorder = reinterpret_cast<RecorderEntry>(GetProcAddress(fModule, kRecorderEntryName));
  fPlayer = reinterpret_cast<PlayerEntry>(GetProcAddress(fModule, kPlayerEntryName));
  fDevice = reinterpret_cast<DeviceEntry>(GetProcAddress(fModule, kDeviceEntryName));
  fTransmit = reinterpret_cast<TransmitEntry>(GetProcAddress(fModule, kTransmitEntryName));
  bool all = true;
  const std::pair<const char*, bool> entries[] = {{kRecorderEntryName, fRecorder != nullptr},
                                                  {kPlayerEntryName, fPlayer != nullptr},
                                                  {kDeviceEntryName, fDevice != nullptr},
                                                  {kTransmitEntryName, fTransmit != nullptr}};
  for (const auto& [name, found] : entries)
    if (!found) {
      AddFault(std::string("the module exports no ") + name);
      all = false;
    }
  // Any entry lies in the module's image; so does every routine of its own.
  for (const void* entry : {reinterpret_cast<const void*>(fRecorder), reinterpret_cast<const void*>(fPlayer),
                            reinterpret_cast<const void*>(fDevice), reinterpret_cast<const void*>(fTransmit)})
    if (!fModuleBase) fModuleBase = ImageBaseOf(entry);
  return all;
}

int PremiereHost::ModuleThreads() const { return static_cast<int>(ModuleThreadStarts().size()); }

std::vector<std::string> PremiereHost::ModuleThreadStarts() const {
  std::vector<std::string> starts;
  if (!fModule || !fModuleBase) return starts;
  const void* host = ImageBaseOf(reinterpret_cast<const void*>(&HostFreeBlock));
  for (const std::vector<const void*>& origin : platform::RunningThreadOrigins()) {
    // The module made the thread when its start routine is the module's,
    // or when the module's code comes within kThreadMakerDepth calls of
    // other libraries (their thread classes, the object that owns the
    // thread) outside this program and the system's: a thread a library
    // service makes for itself, deep in a call the module merely used
    // (the session its device discovery opens), is the library's.
    int depth = 0;
    bool made = false;
    for (const void* address : origin) {
      const void* base = ImageBaseOf(address);
      if (base == fModuleBase) {
        made = true;
        break;
      }
      Dl_info info{};
      const bool system = dladdr(address, &info) && info.dli_fname &&
                          (std::strncmp(info.dli_fname, "/lib", 4) == 0 || std::strncmp(info.dli_fname, "/usr/", 5) == 0);
      if (base != host && !system && ++depth > kThreadMakerDepth) break;
    }
    if (!made) continue;
    Dl_info info{};
    const bool named = !origin.empty() && dladdr(origin.front(), &info) && info.dli_sname;
    starts.push_back(named ? info.dli_sname : "a routine without a name");
  }
  return starts;
}

void PremiereHost::UnloadModule() {
  if (!fModule) return;
  const std::string name = Narrow(fModuleName);
  CheckNoSuitesHeld("the module " + name);
  CheckNoBlocksLeft("the unload of " + name);
  if (const std::vector<std::string> threads = ModuleThreadStarts(); !threads.empty()) {
    std::string started;
    for (const std::string& start : threads) started += (started.empty() ? "" : ", ") + start;
    AddFault(std::to_string(threads.size()) + " thread(s) of the module still run at the unload of " + name + " (" +
             started + ")");
  }
  FreeLibrary(fModule);
  fModule = nullptr;
  fModuleBase = nullptr;
  fRecorder = nullptr;
  fPlayer = nullptr;
  fDevice = nullptr;
  fTransmit = nullptr;
}

int32_t PremiereHost::CallRecorder(uint64_t swidMask, int32_t presetIndex, int32_t selector, intptr_t param1,
                                   intptr_t param2) {
  if (!fRecorder) {
    AddFault("the capture entry was called without a module");
    return -1;
  }
  return fRecorder(selector, &fStandardParms, param1, param2, swidMask, presetIndex);
}

int32_t PremiereHost::CallPlayer(uint64_t swidMask, int32_t selector, void* instance, intptr_t param) {
  if (!fPlayer) {
    AddFault("the playback entry was called without a module");
    return -1;
  }
  return fPlayer(selector, &fStandardParms, instance, param, swidMask);
}

int32_t PremiereHost::CallDevice(int16_t selector, BlockHandle record, int32_t kind) {
  if (!fDevice) {
    AddFault("the device control entry was called without a module");
    return -1;
  }
  return fDevice(selector, record, kind);
}

int32_t PremiereHost::CallTransmit(int32_t flag, HostFunction* callbacks) {
  if (!fTransmit) {
    AddFault("the transmit entry was called without a module");
    return -1;
  }
  return fTransmit(nullptr, flag, nullptr, callbacks);
}

}  // namespace premiere_host
