// The library's families behind the resolver: a PCI card's configuration
// answers the PCI queries, a FireWire unit's the FireWire ones. Each
// configuration gets one access object the first time it is asked for,
// kept for the rest of the process; the object listens to its
// configuration, so once that is gone it no longer reaches into it and
// answers as a device without a signal would.
#include <memory>
#include <vector>

#include "plugins/videofamily/VideoFamilyAccess.h"
#include "video/lib/GlobalMutex.h"
#include "video/lib/VideoConfig.h"
#include "video/lib/firewire/FireWireVideoConfig.h"
#include "video/lib/pci/PCIVideoConfig.h"

namespace ZarnVideoFamily {

namespace {

// Holds its configuration while the configuration lives.
template <typename Family>
class Attached : private VideoConfig::Listener {
 public:
  explicit Attached(Family* family) : fFamily(family) { BeginListening(family); }
  ~Attached() override = default;
  // The family's configuration; null once it is gone.
  Family* Live() const { return GetConfig() ? fFamily : nullptr; }
  bool Holds(const VideoConfig* config) const { return GetConfig() == config; }

 private:
  Family* fFamily;
};

class PCIAccess final : public PCIConfigAccess, public Attached<PCIVideoConfig> {
 public:
  using Attached::Attached;

  UString GetVideoClientName() override {
    PCIVideoConfig* pci = Live();
    return pci ? pci->GetVideoClientName() : UString();
  }
  bool GetDetectedInputFormat(uint32_t& code) override {
    PCIVideoConfig* pci = Live();
    return pci && pci->GetDetectedInputFormat(code);
  }
  uint32_t GetAudioInputRouting(int pair) override {
    PCIVideoConfig* pci = Live();
    return pci && (pair == 1 || pair == 2) ? pci->GetAudioInputBank(static_cast<uint32_t>(pair)) : 0;
  }
  uint32_t GetAudioOutputRouting(int bit) override {
    PCIVideoConfig* pci = Live();
    return pci && bit >= 0 ? pci->GetAudioFieldBits(static_cast<uint32_t>(bit)) : 0;
  }
  uint32_t GetSampleRate() override {
    PCIVideoConfig* pci = Live();
    return pci ? pci->GetAudioSampleRate() : 0;
  }
  bool GetDigitalInputRate(uint32_t& rate) override {
    PCIVideoConfig* pci = Live();
    return pci && pci->GetHDMIInputAudioRate(rate);
  }
  bool GetEmbeddedAudioRate(uint32_t& rate) override {
    PCIVideoConfig* pci = Live();
    return pci && pci->GetSDIInputAudioRate(rate);
  }
  uint32_t GetInputFlags() override {
    PCIVideoConfig* pci = Live();
    return pci ? pci->GetInputFlags() : 0;
  }
  uint32_t GetConfigModeWord() override {
    PCIVideoConfig* pci = Live();
    VideoConfig::PCIConfigMode* mode = pci ? pci->GetPCIConfigMode() : nullptr;
    return mode ? mode->GetValue() : 0;
  }
  uint32_t GetCaptureClock() override {
    PCIVideoConfig* pci = Live();
    return pci ? static_cast<uint32_t>(pci->GetCaptureClockSource()) : 0;
  }
  uint32_t GetCurrentFrame() override {
    PCIVideoConfig* pci = Live();
    return pci ? pci->GetCurrentFrame() : 0;
  }
  bool WaitForNthFrame(uint32_t frame, uint32_t timeoutMs) override {
    PCIVideoConfig* pci = Live();
    return pci && pci->WaitForNthFrame(static_cast<int32_t>(frame), timeoutMs);
  }
  uint64_t GetFrameTimeInfo(uint32_t frame) override {
    PCIVideoConfig* pci = Live();
    return pci ? pci->GetFrameTime(frame) : 0;
  }
  bool IsVideoRunning() override {
    PCIVideoConfig* pci = Live();
    return pci && pci->IsVideoRunning();
  }
  bool GetDetectedReferenceFormat(uint32_t& code) override {
    PCIVideoConfig* pci = Live();
    code = 0;
    return pci && pci->GetDetectedReferenceFormat(code);
  }
};

class FireWireAccess final : public FireWireConfigAccess, public Attached<FireWireVideoConfig> {
 public:
  using Attached::Attached;

  uint32_t GetAudioRoutingWord() override {
    FireWireVideoConfig* fw = Live();
    return fw ? fw->GetAudioRoutingWord() : 0;
  }
  uint32_t GetAudioBank(int pair, int direction) override {
    FireWireVideoConfig* fw = Live();
    return fw && (pair == 1 || pair == 2)
               ? static_cast<uint32_t>(fw->GetAudioBankSource(static_cast<unsigned long>(pair), direction == 1))
               : kNoBank;
  }
  void SetAudioBank(int pair, int direction, uint32_t code, int writeMode) override {
    FireWireVideoConfig* fw = Live();
    if (fw && (pair == 1 || pair == 2))
      fw->SetAudioBankSource(static_cast<unsigned long>(pair), direction == 1, code & 7, writeMode);
  }
  void SetAudioRoutingMode(uint32_t mode, int writeMode) override {
    if (FireWireVideoConfig* fw = Live()) fw->SetAudioBankMode(mode & 0x3000, writeMode);
  }
  void SetHDAudio(uint32_t value, int writeMode) override {
    if (FireWireVideoConfig* fw = Live()) fw->SetAudioBankLayout(value, writeMode);
  }
  void SetAvidMode(bool on) override {
    if (FireWireVideoConfig* fw = Live()) fw->SetAvidMode(on);
  }
  void SetPlaybackMode(bool on) override {
    if (FireWireVideoConfig* fw = Live()) fw->SetPlaybackOnly(on);
  }
  bool GetPlaybackModeFlags(uint32_t& flags) override {
    FireWireVideoConfig* fw = Live();
    flags = 0;
    return fw && fw->GetPlaybackModeFlags(flags);
  }
  uint32_t GetDeviceKind() override {
    FireWireVideoConfig* fw = Live();
    return fw ? fw->GetDeviceKind() : 0;
  }

 private:
  static constexpr uint32_t kNoBank = 4;
};

class LibraryResolver final : public Resolver {
 public:
  PCIConfigAccess* AsPCI(VideoConfig& config) override {
    PCIVideoConfig* pci = config.GetPCIVideoConfig(false);
    return pci ? Find(fPCI, pci) : nullptr;
  }
  FireWireConfigAccess* AsFireWire(VideoConfig& config) override {
    FireWireVideoConfig* fw = config.GetFireWireVideoConfig(false);
    return fw ? Find(fFireWire, fw) : nullptr;
  }

 private:
  // The live access object of the configuration, made when there is none.
  // One whose configuration is gone stays (a caller may still hold it) but
  // never answers for another one. Under the library's lock: listeners are
  // told of changes under it and may ask from there, and joining a
  // configuration takes it too.
  template <typename Access, typename Family>
  Access* Find(std::vector<std::unique_ptr<Access>>& made, Family* family) {
    Orvanta::GlobalMutex::WithLock lock;
    for (const auto& access : made)
      if (access->Holds(family) && access->Live() == family) return access.get();
    made.push_back(std::make_unique<Access>(family));
    return made.back().get();
  }

  std::vector<std::unique_ptr<PCIAccess>> fPCI;
  std::vector<std::unique_ptr<FireWireAccess>> fFireWire;
};

}  // namespace

void UseLibraryFamilies() {
  static LibraryResolver* const resolver = new LibraryResolver;
  SetFallbackResolver(resolver);
}

}  // namespace ZarnVideoFamily
