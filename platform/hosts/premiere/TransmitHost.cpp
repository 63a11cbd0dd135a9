#include "platform/hosts/premiere/TransmitHost.h"

#include <cstring>

#include "platform/hosts/premiere/PremiereHost.h"

namespace premiere_host {

namespace {

constexpr uint8_t kGuardByte = 0xA5;
constexpr size_t kGuardBytes = 64;

}  // namespace

TransmitHost::TransmitHost(PremiereHost& host, Entry entry) : fHost(host), fEntry(entry) {}

TransmitHost::~TransmitHost() { FreeSettings(); }

int32_t TransmitHost::Load() {
  std::memset(&fCallbacks, 0, sizeof(fCallbacks));
  const int32_t result = fEntry ? fEntry(nullptr, 1, nullptr, fCallbacks.fFunctions)
                                : fHost.CallTransmit(1, fCallbacks.fFunctions);
  for (int i = 0; i < kTransmitCallbackCount; ++i)
    if (!fCallbacks.fFunctions[i]) fHost.AddFault("the transmit module left callback " + std::to_string(i) + " empty");
  return result;
}

int32_t TransmitHost::Unload() {
  return fEntry ? fEntry(nullptr, 0, nullptr, fCallbacks.fFunctions) : fHost.CallTransmit(0, fCallbacks.fFunctions);
}

template <typename F>
F TransmitHost::Callback(int position) {
  return FunctionAt<F>(fCallbacks, position);
}

TransmitHost::Plugin& TransmitHost::NewPlugin() {
  auto plugin = std::make_unique<Plugin>();
  plugin->fParms.fInterfaceVersion = 1;
  plugin->fParms.fSuites = &fHost.GetSuites();
  fPlugins.push_back(std::move(plugin));
  return *fPlugins.back();
}

int32_t TransmitHost::Startup(Plugin& plugin) {
  // The information lies between guard bytes that the module must leave.
  std::vector<uint8_t> space(kGuardBytes + sizeof(TransmitPluginInfo) + kGuardBytes, kGuardByte);
  auto* info = reinterpret_cast<TransmitPluginInfo*>(space.data() + kGuardBytes);
  std::memset(info, 0, sizeof(*info));
  const int32_t result = Callback<TransmitStartupFunction>(kTransmitStartup)(&plugin.fParms, info);
  for (size_t i = 0; i < kGuardBytes; ++i) {
    if (space[i] != kGuardByte || space[kGuardBytes + sizeof(TransmitPluginInfo) + i] != kGuardByte) {
      fHost.AddFault("Startup wrote outside the plug-in information");
      break;
    }
  }
  std::memcpy(&plugin.fInfo, info, sizeof(*info));
  plugin.fName.clear();
  for (size_t i = 0; i < kTransmitNameUnits && info->fName[i]; ++i) plugin.fName.push_back(info->fName[i]);
  return result;
}

int32_t TransmitHost::Shutdown(Plugin& plugin) {
  return Callback<TransmitShutdownFunction>(kTransmitShutdown)(&plugin.fParms);
}

int32_t TransmitHost::SetupDialog(Plugin& plugin, void* parentWindow) {
  return Callback<TransmitSetupDialogFunction>(kTransmitSetupDialog)(&plugin.fParms, parentWindow);
}

int32_t TransmitHost::NeedsReset(Plugin& plugin, int32_t* flag) {
  return Callback<TransmitNeedsResetFunction>(kTransmitNeedsReset)(&plugin.fParms, flag);
}

void TransmitHost::SetSettings(Plugin& plugin, const std::string& bytes) {
  if (plugin.fParms.fSettings) fHost.FreeBlock(plugin.fParms.fSettings);
  plugin.fParms.fSettings = nullptr;
  plugin.fParms.fSettingsSize = 0;
  if (bytes.empty()) return;
  plugin.fParms.fSettings = fHost.NewClearBlock(static_cast<uint32_t>(bytes.size()));
  std::memcpy(plugin.fParms.fSettings, bytes.data(), bytes.size());
  plugin.fParms.fSettingsSize = static_cast<int64_t>(bytes.size());
}

std::string TransmitHost::Settings(const Plugin& plugin) const {
  if (!plugin.fParms.fSettings || plugin.fParms.fSettingsSize <= 0) return {};
  return std::string(plugin.fParms.fSettings, static_cast<size_t>(plugin.fParms.fSettingsSize));
}

void TransmitHost::FreeSettings() {
  for (auto& plugin : fPlugins) {
    if (plugin->fParms.fSettings) fHost.FreeBlock(plugin->fParms.fSettings);
    plugin->fParms.fSettings = nullptr;
    plugin->fParms.fSettingsSize = 0;
  }
}

int32_t TransmitHost::CreateInstance(Plugin& plugin, TransmitInstanceRecord& instance) {
  return Callback<TransmitInstanceFunction>(kTransmitCreateInstance)(&plugin.fParms, &instance);
}

int32_t TransmitHost::DisposeInstance(Plugin& plugin, TransmitInstanceRecord& instance) {
  return Callback<TransmitInstanceFunction>(kTransmitDisposeInstance)(&plugin.fParms, &instance);
}

int32_t TransmitHost::QueryAudioMode(Plugin& plugin, TransmitInstanceRecord& instance, TransmitAudioMode& mode) {
  return Callback<TransmitAudioModeFunction>(kTransmitQueryAudioMode)(&plugin.fParms, &instance, 0, &mode);
}

int32_t TransmitHost::QueryVideoMode(Plugin& plugin, TransmitInstanceRecord& instance, TransmitVideoMode& mode) {
  return Callback<TransmitVideoModeFunction>(kTransmitQueryVideoMode)(&plugin.fParms, &instance, 0, &mode);
}

int32_t TransmitHost::Activate(Plugin& plugin, TransmitInstanceRecord& instance, bool videoActive) {
  return Callback<TransmitActivateFunction>(kTransmitActivateDeactivate)(&plugin.fParms, &instance, 0, 0,
                                                                         videoActive ? 1 : 0);
}

int32_t TransmitHost::StartPlaybackClock(Plugin& plugin, TransmitInstanceRecord& instance, int64_t time) {
  TransmitClockRecord clock{};
  clock.fTime = time;
  return Callback<TransmitStartClockFunction>(kTransmitStartPlaybackClock)(&plugin.fParms, &instance, &clock);
}

int32_t TransmitHost::StopPlaybackClock(Plugin& plugin, TransmitInstanceRecord& instance) {
  return Callback<TransmitStopClockFunction>(kTransmitStopPlaybackClock)(&plugin.fParms, &instance);
}

int32_t TransmitHost::PushVideo(Plugin& plugin, TransmitInstanceRecord& instance, int64_t time,
                                const std::vector<void*>& frames) {
  std::vector<TransmitPushedFrame> entries(frames.size());
  for (size_t i = 0; i < frames.size(); ++i) entries[i].fFrame = frames[i];
  TransmitPushRecord push{};
  push.fTime = time;
  push.fFrames = entries.data();
  push.fCount = static_cast<int64_t>(entries.size());
  return Callback<TransmitPushVideoFunction>(kTransmitPushVideo)(&plugin.fParms, &instance, &push);
}

}  // namespace premiere_host
