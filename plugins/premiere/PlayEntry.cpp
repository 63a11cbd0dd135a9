#include "plugins/premiere/PlayEntry.h"

#include <cstring>
#include <memory>

#include "asio/consolemessage/InterAppMsgApi.h"
#include "framework/app/Application.h"
#include "framework/items/ResourceAccess.h"
#include "platform/hosts/premiere/PremiereHostRecords.h"
#include "plugins/premiere/ConfigurePlaybackWnd.h"
#include "plugins/premiere/PlaybackSetting.h"
#include "plugins/premiere/Player.h"
#include "video/lib/PreferredDevice.h"
#include "video/lib/VideoConfig.h"
#include "video/lib/VideoConfigPtr.h"

namespace zarn {

namespace ph = premiere_host;

namespace {

constexpr uint64_t kFireWireMask = 0x1000100000ULL;
constexpr uint64_t kPCIMask = 6;

struct FamilyNames {
  const char* fIdentifier;
  const char16_t* fName;
};
constexpr FamilyNames kFireWireNames{"F3A73DF9-E0D2-43e9-B0C6-1E04C2C7AE9E", u"ZARN FireWire Video"};
constexpr FamilyNames kPCINames{"F3B3377E-EC72-4FAE-8EFD-BD08DB72B959", u"ZARN PCI Video"};

constexpr uint32_t Code(const char (&t)[5]) {
  return (uint32_t(uint8_t(t[0])) << 24) | (uint32_t(uint8_t(t[1])) << 16) | (uint32_t(uint8_t(t[2])) << 8) |
         uint32_t(uint8_t(t[3]));
}

struct FormatRow {
  uint32_t fFileType, fSubtype, fCodec;
};
const FormatRow kFormats[] = {
    {Code("AVIV"), Code("UYVY"), Code("Ucmp")}, {Code("AVIV"), Code("v210"), Code("Ucmp")},
    {Code("MXF "), Code("dsvn"), Code("P2MX")}, {Code("AVIV"), Code("dvsd"), Code("Ucmp")},
    {Code("MXF "), Code("dsvp"), Code("P2MX")}, {Code("MXF "), Code("dvn5"), Code("P2MX")},
    {Code("MXF "), Code("dvp5"), Code("P2MX")}, {Code("MXF "), Code("dvn1"), Code("P2MX")},
    {Code("MXF "), Code("dvp1"), Code("P2MX")}, {Code("MXF "), Code("dvn7"), Code("P2MX")},
    {Code("MXF "), Code("dvp7"), Code("P2MX")},
};

// The attached device's name; empty without one.
std::u16string DeviceName(uint64_t mask) {
  PreferredDevice::Client client(1, mask);
  VideoConfigPtr config = client.GetConfig();
  if (!config.get()) return {};
  return std::u16string(config->GetName().c_str());
}

// The record is packed: its name may sit at an odd address, so it is
// written as bytes, never through a char16_t reference.
void CopyName(void* target, const std::u16string& name) {
  const size_t count = name.size() < 255 ? name.size() : 255;
  const char16_t end = 0;
  std::memcpy(target, name.data(), count * sizeof(char16_t));
  std::memcpy(static_cast<char*>(target) + count * sizeof(char16_t), &end, sizeof end);
}

int32_t Startup(const ph::StandardParms* stdParms, PlayModuleRecord* record, uint64_t mask) {
  if (!stdParms || stdParms->fInterfaceVersion < 1000 || !record) return kPlayOtherError;
  const FamilyNames* names = (mask & kFireWireMask) ? &kFireWireNames : (mask & kPCIMask) ? &kPCINames : nullptr;
  if (!names) return kPlayOtherError;
  std::memcpy(record->fIdentifier, names->fIdentifier, 37);
  std::u16string name = DeviceName(mask);
  CopyName(record->fName, name.empty() ? std::u16string(names->fName) : name);
  return kPlayOk;
}

int32_t GetFormat(PlayFormatRecord* record, intptr_t index) {
  if (!record || index < 0 || index >= static_cast<intptr_t>(std::size(kFormats))) return kPlayNoMoreFormats;
  const FormatRow& row = kFormats[index];
  *record = PlayFormatRecord{row.fFileType, row.fSubtype, row.fCodec, {4, 1, 4323456, 1000}};
  return kPlayOk;
}

// The module's own application object, kept for the process: the
// framework's windows need one.
Orvanta::Application* gModuleApplication = nullptr;

void EnsureApplication() {
  if (Orvanta::Application::GetApplication()) return;
  // None is current. Another part of the host's process may have made an
  // application after the module's and ended it, which leaves none: the
  // module's is then made anew.
  delete gModuleApplication;
  gModuleApplication = new Orvanta::Application(Orvanta::Application::StartRecord{});
  static const bool resources = [] {
    Orvanta::ResourceAccess::Instance().Initialize(UString(u"Video\\Adobe Support"));
    return true;
  }();
  (void)resources;
}

int32_t ShowOptions(const ph::StandardParms* stdParms, intptr_t param, uint64_t mask) {
  if (mask & kFireWireMask) {
    InterAppMsgApi::SendConsoleMessage(InterAppMsgApi::kVideoConsole,
                                       static_cast<uint32_t>(ConsoleMessageType::ShowConsole), 1, 0);
    return kPlayOk;
  }
  if (!(mask & kPCIMask) || !stdParms || !stdParms->fSuites) return kPlayOk;
  try {
    // The record's settings handle sits at byte 12, not on a pointer's
    // alignment: read as bytes.
    char** block = nullptr;
    if (param) std::memcpy(&block, reinterpret_cast<const void*>(param + 12), sizeof block);
    HWND parent = nullptr;
    if (stdParms->fSuites->fWindow)
      parent = static_cast<HWND>(
          ph::FunctionAt<ph::MainWindowFunction>(*stdParms->fSuites->fWindow, ph::kWindowMainWindow)());
    EnsureApplication();
    auto window = Orvanta::ConfigurePlaybackWnd::Create(UString(u"Configure ZARN Video Playback Settings"), parent);
    if (!window || !window->GetWindow()) return kPlayOk;
    window->SetScanningMode(static_cast<int32_t>(ReadScanSetting(stdParms->fSuites, block ? *block : nullptr)));
    if (!window->RunModal()) return kPlayOk;
    if (block) WriteScanSetting(stdParms->fSuites, block, static_cast<uint32_t>(window->GetScanningMode()));
    return kPlayOptionsStored;
  } catch (...) {
    return kPlayOk;
  }
}

int32_t GetDeviceName(PlayDeviceNameRecord* record, uint64_t mask) {
  if (!record) return kPlayOk;
  record->fCleared12 = 0;
  record->fCleared20 = 0;
  CopyName(record->fName, DeviceName(mask));
  return kPlayOk;
}

template <typename T>
T* At(intptr_t param, size_t offset) {
  return reinterpret_cast<T*>(param + static_cast<intptr_t>(offset));
}

int32_t Dispatch(int32_t selector, ph::StandardParms* stdParms, void* instance, intptr_t param, uint64_t mask) {
  auto* player = static_cast<Player*>(instance);
  switch (selector) {
    case 1:
      return Startup(stdParms, static_cast<PlayModuleRecord*>(instance), mask);
    case 2:
    case 45:
    case 66:
    case 75:
    case 78:
    case 84:
      return kPlayOk;
    case 14:
      return GetFormat(static_cast<PlayFormatRecord*>(instance), param);
    case 21: {
      if (!instance) return kPlayOtherError;
      auto made = std::make_unique<Player>(mask);
      const int32_t result = made->Open(stdParms, reinterpret_cast<const PlayerOpenRecord*>(param));
      if (result != kPlayOk) return result;
      *static_cast<Player**>(instance) = made.release();
      return kPlayOk;
    }
    case 34:
      return ShowOptions(stdParms, param, mask);
    case 74:
      return GetDeviceName(static_cast<PlayDeviceNameRecord*>(instance), mask);
    default:
      break;
  }
  if (!player) return kPlayUnsupported;
  switch (selector) {
    case 4:
      player->SetDisplayEnabled(*At<int32_t>(param, 8) == 1);
      return kPlayOk;
    case 5:
      player->SetMonitorWindow(reinterpret_cast<const MonitorWindowRecord*>(param));
      return kPlayOk;
    case 6:
      player->Refresh();
      return kPlayOk;
    case 10:
      player->Stop();
      return kPlayOk;
    case 11:
      return player->Idle();
    case 49:
      player->PushFrame(*At<void*>(param, 8), *At<int32_t>(param, 16));
      return kPlayOk;
    case 54:
      player->SetSpeed(*At<float>(param, 0));
      return kPlayOk;
    case 55:
      return player->Play(*At<int64_t>(param, 16));
    case 56:
      player->SetPosition(*At<int64_t>(param, 0));
      return kPlayOk;
    case 57:
      player->GetPosition(reinterpret_cast<PositionRecord*>(param));
      return kPlayOk;
    case 59:
      player->StepPosition(*At<int64_t>(param, 0));
      return kPlayOk;
    case 60:
      return player->PrepareToPlay(reinterpret_cast<const PlayRangeRecord*>(param));
    case 12: {
      const int32_t result = player->Close();
      delete player;
      return result;
    }
    case 46:
      if (mask & kPCIMask) player->SettingsChanged(reinterpret_cast<const char*>(param));
      return kPlayOk;
    case 53:
      player->SetQuality(static_cast<int32_t>(param));
      return kPlayOk;
    case 61:
      player->SetSafeAreas(reinterpret_cast<const SafeAreaRecord*>(param));
      return kPlayOk;
    case 65:
      player->SetCrop(reinterpret_cast<const float*>(param));
      return kPlayOk;
    case 69:
      player->SetDisplayType(reinterpret_cast<const void*>(param));
      return kPlayOk;
    case 63:
      player->BeginAudioScrub();
      return kPlayOk;
    case 64:
      player->EndAVSync();
      return kPlayOk;
    case 62:
      return player->Activate(*At<int32_t>(param, 0) != 0);
    case 67:
      player->GetPixelFormats(reinterpret_cast<PixelFormatsRecord*>(param));
      return kPlayOk;
    case 76:
      player->SetDeviceOutput(*At<int32_t>(param, 0), *At<int32_t>(param, 4));
      return kPlayOk;
    case 77:
      player->SetSoftwareOnly(static_cast<int32_t>(param));
      return kPlayOk;
    case 79:
      player->BuildCutList();
      return kPlayOk;
    case 80:
      player->QueryCutList(reinterpret_cast<CutListQueryRecord*>(param));
      return kPlayOk;
    default:
      return kPlayUnsupported;
  }
}

}  // namespace

int32_t PlayEntry(int32_t selector, ph::StandardParms* stdParms, void* instance, intptr_t param,
                  uint64_t softwareIDMask) {
  try {
    return Dispatch(selector, stdParms, instance, param, softwareIDMask);
  } catch (...) {
    return kPlayOtherError;
  }
}

}  // namespace zarn
