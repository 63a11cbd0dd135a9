// The video editor's side of a transmit module: it has the module fill its
// table of callbacks, keeps one standard parameter record per plug-in (with
// the settings block the host stores in its project) and calls the
// callbacks as the editor does. The plug-in information lies between guard
// bytes, so a name written past its field is a fault; a callback missing
// from the table is a fault too.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/hosts/premiere/TransmitRecords.h"

namespace premiere_host {

class PremiereHost;

class TransmitHost {
 public:
  // The module's entry; null calls the module the host has loaded.
  using Entry = int32_t (*)(void* unused, int32_t flag, void* unused2, HostFunction* callbacks);

  struct Plugin {
    TransmitStandardParms fParms{};
    std::u16string fName;
    TransmitPluginInfo fInfo{};
  };

  explicit TransmitHost(PremiereHost& host, Entry entry = nullptr);
  ~TransmitHost();
  TransmitHost(const TransmitHost&) = delete;
  TransmitHost& operator=(const TransmitHost&) = delete;

  // The entry with a non-zero flag: the module fills the table.
  int32_t Load();
  // The entry with flag 0: the module is unloaded.
  int32_t Unload();
  const TransmitCallbacks& Callbacks() const { return fCallbacks; }

  // A plug-in record of the host's, with an empty settings block.
  Plugin& NewPlugin();
  int32_t Startup(Plugin& plugin);
  int32_t Shutdown(Plugin& plugin);
  int32_t SetupDialog(Plugin& plugin, void* parentWindow);
  int32_t NeedsReset(Plugin& plugin, int32_t* flag);

  // The settings block as the host keeps it, given by the test or read back.
  void SetSettings(Plugin& plugin, const std::string& bytes);
  std::string Settings(const Plugin& plugin) const;

  int32_t CreateInstance(Plugin& plugin, TransmitInstanceRecord& instance);
  int32_t DisposeInstance(Plugin& plugin, TransmitInstanceRecord& instance);
  int32_t QueryAudioMode(Plugin& plugin, TransmitInstanceRecord& instance, TransmitAudioMode& mode);
  int32_t QueryVideoMode(Plugin& plugin, TransmitInstanceRecord& instance, TransmitVideoMode& mode);
  int32_t Activate(Plugin& plugin, TransmitInstanceRecord& instance, bool videoActive);
  int32_t StartPlaybackClock(Plugin& plugin, TransmitInstanceRecord& instance, int64_t time);
  int32_t StopPlaybackClock(Plugin& plugin, TransmitInstanceRecord& instance);
  // Pushes host frames (PPix handles) for a time.
  int32_t PushVideo(Plugin& plugin, TransmitInstanceRecord& instance, int64_t time, const std::vector<void*>& frames);

  // Frees the plug-ins' settings blocks.
  void FreeSettings();

 private:
  template <typename F>
  F Callback(int position);

  PremiereHost& fHost;
  Entry fEntry;
  TransmitCallbacks fCallbacks{};
  std::vector<std::unique_ptr<Plugin>> fPlugins;
};

}  // namespace premiere_host
