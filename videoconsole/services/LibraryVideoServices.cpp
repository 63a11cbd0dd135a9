#include "videoconsole/services/LibraryVideoServices.h"

#include "video/lib/FWVideoApi.h"
#include "video/lib/PCIVideoUserServiceHost.h"
#include "video/lib/VideoConfigPtr.h"
#include "video/lib/firewire/FireWireVideoConfig.h"
#include "video/lib/pci/PCIVideoConfig.h"

namespace Orvanta {

namespace {

// A library configuration as the console sees it. Its poll and its change
// notices are the library's: what the configuration tells its listeners
// reaches the console's.
class LibraryVideoConfig : public ConsoleVideoConfig, public VideoConfig::Listener {
 public:
  explicit LibraryVideoConfig(VideoConfigPtr config)
      : fConfig(std::move(config)),
        fFireWire(fConfig->GetFireWireVideoConfig(false)),
        fPCI(fConfig->GetPCIVideoConfig(false) != nullptr) {
    BeginListening(fConfig.get());
  }
  ~LibraryVideoConfig() override { EndListening(); }

  bool IsFireWire() const override { return fFireWire != nullptr; }
  bool IsPCI() const override { return fPCI; }
  uint32_t GetSoftwareID() override { return static_cast<uint32_t>(fConfig->GetSoftwareID()); }
  UString GetName() override { return fConfig->GetShortName(); }
  uint32_t GetStatus() override { return static_cast<uint32_t>(fConfig->GetStatus()); }
  bool IsPlaybackOnly() override { return fConfig->IsPlaybackOnly(); }
  void SetPlaybackOnly(bool on) override {
    if (fFireWire) fFireWire->SetPlaybackOnly(on);
  }
  uint32_t GetPlaybackClockSource() override { return static_cast<uint32_t>(fConfig->GetPlaybackClockSource()); }
  void SetPlaybackClockSource(uint32_t value, int writeMode) override {
    fConfig->SetPlaybackClockSource(value, writeMode);
  }
  uint32_t GetUpConvertSharpness() override {
    return fFireWire ? static_cast<uint32_t>(fFireWire->GetUpConvertSharpness()) : 0;
  }
  void SetUpConvertSharpness(uint32_t value, int writeMode) override {
    if (fFireWire) fFireWire->SetUpConvertSharpness(value, writeMode);
  }
  uint32_t GetSDDeinterlacing() override {
    return fFireWire ? static_cast<uint32_t>(fFireWire->GetSDDeinterlacing()) : 0;
  }
  void SetSDDeinterlacing(uint32_t value, int writeMode) override {
    if (fFireWire) fFireWire->SetSDDeinterlacing(value, writeMode);
  }

  VideoConfig* GetLibraryConfig() override { return fConfig.get(); }

  // VideoConfig::Listener
  void ConfigChanged() override { TellListeners(); }

 private:
  VideoConfigPtr fConfig;
  FireWireVideoConfig* fFireWire;
  bool fPCI;
};

}  // namespace

LibraryVideoServices::LibraryVideoServices() = default;
LibraryVideoServices::~LibraryVideoServices() = default;

ConsoleVideoService LibraryVideoServices::ServiceOf(const VideoService& service) {
  ConsoleVideoService out;
  out.id = static_cast<uint64_t>(service.Get());
  out.name = service.GetShortName();
  out.softwareID = service.GetSoftwareID();
  out.firmwareUpdateMode = service.InFirmwareUpdateMode();
  out.createConfig = [service]() -> ConsoleVideoConfigPtr {
    VideoConfigPtr config = service.CreateVideoConfig();
    // A card in firmware-update mode has none.
    if (!config.get()) return nullptr;
    return std::make_shared<LibraryVideoConfig>(config);
  };
  return out;
}

void LibraryVideoServices::CloseDriverClients() {
  PCIVideoUserServiceHost::Instance().Close();
  DestroyFWVideoSession();
}

void LibraryVideoServices::UpdateServiceList() { fFactory.UpdateServiceList(); }

int LibraryVideoServices::GetNumServices() { return static_cast<int>(fFactory.GetNumServices()); }

ConsoleVideoService LibraryVideoServices::GetNthService(int index) {
  if (index < 0 || index >= GetNumServices()) throw static_cast<unsigned>(-50);
  return ServiceOf(fFactory.GetNthService(static_cast<unsigned long>(index)));
}

}  // namespace Orvanta
