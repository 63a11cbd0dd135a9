// The video editor as its capture, playback, device control and transmit
// modules see it: the host's main window, its memory functions over a block
// table, the basic suite with the suites registered on it, and the module
// loaded from the host's plug-in folder with its four entries. Whatever a
// module does that the host would not forgive (a block freed twice, an
// unknown handle, a block or a suite still held or a thread of its own
// still running when the module goes) is written down as a fault, which
// the tests read.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "platform/hosts/premiere/PremiereHostRecords.h"
#include "platform/ui/ui_types.h"

namespace premiere_host {

// The software-ID masks with which the per-device host modules call the
// capture and playback entries.
inline constexpr uint64_t kFireWireFamilyMask = 0x1000100000ULL;
inline constexpr uint64_t kPCIFamilyMask = 6;

// The module's entries.
using RecorderEntry = int32_t (*)(int32_t selector, StandardParms* stdParms, intptr_t param1, intptr_t param2,
                                  uint64_t swidMask, int32_t presetIndex);
using PlayerEntry = int32_t (*)(int32_t selector, StandardParms* stdParms, void* instance, intptr_t param,
                                uint64_t swidMask);
using DeviceEntry = int32_t (*)(int16_t selector, BlockHandle record, int32_t kind);
using TransmitEntry = int32_t (*)(void* unused, int32_t flag, void* unused2, HostFunction* callbacks);

inline constexpr const char* kRecorderEntryName = "CommonRecEntry";
inline constexpr const char* kPlayerEntryName = "CommonPlayEntry";
inline constexpr const char* kDeviceEntryName = "CommonDeviceEntry";
inline constexpr const char* kTransmitEntryName = "xTransmitEntry";

class PremiereHost {
 public:
  // The host's plug-in folder on the machine.
  static constexpr const char16_t* kPluginFolder = u"C:\\Program Files\\Adobe\\Common\\Plug-ins\\7.0\\MediaCore";

  // Opens the main window and becomes the process's host (one at a time).
  PremiereHost();
  // Unloads a loaded module and closes the main window.
  ~PremiereHost();
  PremiereHost(const PremiereHost&) = delete;
  PremiereHost& operator=(const PremiereHost&) = delete;

  // The faults seen so far, in order.
  const std::vector<std::string>& Faults() const { return fFaults; }
  void ClearFaults() {
    std::lock_guard<std::recursive_mutex> lock(fLock);
    fFaults.clear();
  }
  void AddFault(std::string text) {
    std::lock_guard<std::recursive_mutex> lock(fLock);
    fFaults.push_back(std::move(text));
  }

  HWND GetMainWindow() const { return fMainWindow; }
  StandardParms& GetStandardParms() { return fStandardParms; }
  TransmitStandardParms& GetTransmitParms() { return fTransmitParms; }
  DeviceRecordHead& GetDeviceRecordHead() { return fDeviceRecord; }
  SuitesRecord& GetSuites() { return fSuites; }
  BasicSuite& GetBasicSuite() { return fBasic; }

  // ---- memory ----
  // The memory functions as the module calls them.
  BlockPtr NewClearBlock(uint32_t size);
  void FreeBlock(BlockPtr block);
  int32_t BlockSize(BlockPtr block);
  BlockHandle NewHandle(uint32_t size);
  void DisposeHandle(BlockHandle handle);
  // Blocks and handles not yet given back, and all made so far.
  size_t LiveBlocks() const {
    std::lock_guard<std::recursive_mutex> lock(fLock);
    return fBlocks.size();
  }
  size_t BlocksMade() const {
    std::lock_guard<std::recursive_mutex> lock(fLock);
    return fBlocksMade;
  }
  // A fault for each block still held, naming `when`.
  void CheckNoBlocksLeft(const std::string& when);

  // ---- suites ----
  // Makes a suite acquirable by name and version. The host's own time
  // suite stands from the start.
  void RegisterSuite(const std::string& name, int32_t version, const void* table);
  int32_t AcquireSuite(const char* name, int32_t version, const void** suite);
  int32_t ReleaseSuite(const char* name, int32_t version);
  // Holds not yet released of a suite.
  int Holds(const std::string& name, int32_t version) const;
  // Acquisitions and releases of every suite so far (those the host
  // answered with a suite, and those of a suite held).
  int SuitesAcquired() const {
    std::lock_guard<std::recursive_mutex> lock(fLock);
    return fAcquired;
  }
  int SuitesReleased() const {
    std::lock_guard<std::recursive_mutex> lock(fLock);
    return fReleased;
  }
  // A fault for each suite still held when a module or instance closes.
  void CheckNoSuitesHeld(const std::string& closing);

  // ---- the module ----
  // Copies the built module into the plug-in folder under `fileName`.
  bool InstallModule(const std::string& builtFile, const std::u16string& fileName);
  // Loads the installed module and finds its four entries; a missing entry
  // or a module that does not load is a fault and answers false.
  bool LoadModule(const std::u16string& fileName);
  // Frees the module; blocks and suites still held, and threads the
  // module started that still run, are faults.
  void UnloadModule();
  bool IsModuleLoaded() const { return fModule != nullptr; }
  // The threads the loaded module made that still run their start
  // routine; 0 without a module. A thread is the module's when its start
  // routine lies in the module's image, or when the call that made it came
  // from the module through at most kThreadMakerDepth calls of other
  // libraries (a library's thread class and the object owning the thread);
  // threads a library service makes for itself deeper down are the
  // library's.
  static constexpr int kThreadMakerDepth = 4;
  int ModuleThreads() const;
  // The start routines (their symbols) of those threads.
  std::vector<std::string> ModuleThreadStarts() const;

  // The per-family, per-preset callers of the capture entry and the other
  // modules' entry calls.
  int32_t CallRecorder(uint64_t swidMask, int32_t presetIndex, int32_t selector, intptr_t param1 = 0,
                       intptr_t param2 = 0);
  int32_t CallPlayer(uint64_t swidMask, int32_t selector, void* instance = nullptr, intptr_t param = 0);
  int32_t CallDevice(int16_t selector, BlockHandle record, int32_t kind);
  int32_t CallTransmit(int32_t flag, HostFunction* callbacks);

  // The process's host, null when none stands.
  static PremiereHost* Current();

 private:
  struct Block {
    uint32_t fSize = 0;
    bool fHandle = false;
    std::unique_ptr<char[]> fBytes;
    std::unique_ptr<char*> fMaster;
  };
  struct SuiteEntry {
    const void* fTable = nullptr;
    int fHolds = 0;
  };
  using SuiteKey = std::pair<std::string, int32_t>;

  HWND fMainWindow = nullptr;
  // The module calls the host from several threads at once (its startups,
  // its I/O and render threads): the records below are taken under it.
  mutable std::recursive_mutex fLock;
  std::vector<std::string> fFaults;
  std::map<const void*, Block> fBlocks;
  std::map<SuiteKey, SuiteEntry> fSuiteTable;
  size_t fBlocksMade = 0;
  int fAcquired = 0;
  int fReleased = 0;
  MemoryFunctions fMemory{};
  WindowFunctions fWindow{};
  UtilityFunctions fUtility{};
  BasicSuite fBasic{};
  TimeSuite fTime{};
  SuitesRecord fSuites{};
  StandardParms fStandardParms{};
  TransmitStandardParms fTransmitParms{};
  DeviceRecordHead fDeviceRecord{};
  HMODULE fModule = nullptr;
  std::u16string fModuleName;
  // The base address of the module's image, which its code lies in.
  const void* fModuleBase = nullptr;
  RecorderEntry fRecorder = nullptr;
  PlayerEntry fPlayer = nullptr;
  DeviceEntry fDevice = nullptr;
  TransmitEntry fTransmit = nullptr;
};

}  // namespace premiere_host
