#include "video/lib/PreferredDevice.h"

#include <algorithm>

#include "video/lib/AudioClass.h"
#include "video/lib/GlobalMutex.h"
#include "video/lib/VideoConfig.h"
#include "video/lib/VideoIsoc.h"
#include "video/lib/VideoService.h"
#include "video/lib/VideoServiceFactory.h"

namespace {

std::vector<PreferredDevice*>& Registry() {
  static std::vector<PreferredDevice*> devices;
  return devices;
}

PreferredDevice::FactoryMaker& Maker() {
  static PreferredDevice::FactoryMaker maker;
  return maker;
}

bool Accepts(uint64_t mask, unsigned long softwareID) { return (mask >> (softwareID % 64)) & 1; }

}  // namespace

// ---- the shared device ----

PreferredDevice::~PreferredDevice() = default;

void PreferredDevice::SetFactoryMaker(FactoryMaker maker) {
  Orvanta::GlobalMutex::WithLock lock;
  Maker() = std::move(maker);
}

size_t PreferredDevice::DeviceCount() {
  Orvanta::GlobalMutex::WithLock lock;
  return Registry().size();
}

std::unique_ptr<VideoServiceFactory> PreferredDevice::MakeFactory() {
  FactoryMaker maker;
  {
    Orvanta::GlobalMutex::WithLock lock;
    maker = Maker();
  }
  return maker ? maker() : std::make_unique<CompleteVideoServiceFactory>();
}

VideoConfigPtr PreferredDevice::FindConfig(uint64_t mask) {
  std::unique_ptr<VideoServiceFactory> factory = MakeFactory();
  if (!factory) return VideoConfigPtr();
  const unsigned long count = factory->GetNumServices();
  for (unsigned long i = 0; i < count; ++i) {
    const VideoService service = factory->GetNthService(i);
    if (Accepts(mask, service.GetSoftwareID()) && !service.InFirmwareUpdateMode()) return service.CreateVideoConfig();
  }
  return VideoConfigPtr();
}

VideoConfigPtr& PreferredDevice::RefreshConfig(uint64_t mask) {
  if (!fConfig.get() || !fConfig->IsConnected()) fConfig = FindConfig(mask);
  return fConfig;
}

AudioClassPtr& PreferredDevice::AudioObject(uint64_t mask) {
  if (!fAudio.get()) {
    VideoConfigPtr& config = RefreshConfig(mask);
    if (config.get()) fAudio = config->GetVideoService().CreateAudioObject(config).release();
  }
  return fAudio;
}

void PreferredDevice::DropAll() {
  fIsoc.reset();
  fAudio.reset();
  fConfig.reset();
}

// ---- clients ----

PreferredDevice::Client::Client(unsigned long isocPriority, uint64_t softwareIDMask)
    : fIsocPriority(static_cast<uint32_t>(isocPriority)), fSWIDMask(softwareIDMask) {}

PreferredDevice::Client::Client(const Client& other)
    : fIsocPriority(other.fIsocPriority), fSWIDMask(other.fSWIDMask) {
  Orvanta::GlobalMutex::WithLock lock;
  fDevice = other.fDevice;
  if (fDevice) fDevice->fClients.push_back(this);
}

PreferredDevice::Client::~Client() {
  try {
    Orvanta::GlobalMutex::WithLock lock;
    if (!fDevice) return;
    GiveUpVideo();
    if (fDevice->fAudioHolder == this) {
      fDevice->fAudioHolder = nullptr;
      fDevice->fAudio.reset();
    }
    auto& clients = fDevice->fClients;
    clients.erase(std::remove(clients.begin(), clients.end(), this), clients.end());
    if (clients.empty()) {
      fDevice->DropAll();
      auto& registry = Registry();
      registry.erase(std::remove(registry.begin(), registry.end(), fDevice), registry.end());
      delete fDevice;
    }
    fDevice = nullptr;
  } catch (...) {
    // Nothing leaves a destructor.
  }
}

bool PreferredDevice::Client::FindDevice() {
  Orvanta::GlobalMutex::WithLock lock;
  if (fDevice) return true;
  PreferredDevice* device = nullptr;
  for (PreferredDevice* shared : Registry()) {
    if (shared->fConfig.get() && Accepts(fSWIDMask, shared->fConfig->GetSoftwareID())) {
      device = shared;
      break;
    }
  }
  if (!device) {
    auto made = std::unique_ptr<PreferredDevice>(new PreferredDevice);
    made->fConfig = FindConfig(fSWIDMask);
    if (!made->fConfig.get()) return false;
    device = made.release();
    Registry().push_back(device);
  }
  if (std::find(device->fClients.begin(), device->fClients.end(), this) == device->fClients.end())
    device->fClients.push_back(this);
  fDevice = device;
  return true;
}

void PreferredDevice::Client::FailVideo() {
  // Only what this client held is cleaned up: while another client holds
  // video, its engine and configuration stay with it.
  if (fDevice->fVideoHolder && fDevice->fVideoHolder != this) return;
  fDevice->fVideoHolder = nullptr;
  fDevice->fIsoc.reset();
  fDevice->fConfig.reset();
}

void PreferredDevice::Client::AcquireVideo(bool) {
  Orvanta::GlobalMutex::WithLock lock;
  if (!FindDevice()) return;
  PreferredDevice& device = *fDevice;
  if (device.fConfig.get() && device.fIsoc.get() && device.fIsoc->IsClaimed() && device.fConfig->IsConnected() &&
      device.fVideoHolder == this)
    return;
  try {
    VideoConfigPtr config = device.RefreshConfig(fSWIDMask);
    if (!config.get() || !config->IsVideoEnabled() || fIsocPriority == 0) return FailVideo();
    Client* holder = device.fVideoHolder;
    if (holder && holder != this) {
      if (holder->fIsocPriority >= fIsocPriority) return;
      holder->ReleaseVideo();
      if (device.fVideoHolder && device.fVideoHolder != this) return FailVideo();
      // Giving video up may have dropped a configuration that went away.
      config = device.RefreshConfig(fSWIDMask);
      if (!config.get()) return FailVideo();
    }
    if (!device.fIsoc.get() || !device.fIsoc->IsClaimed()) {
      device.fIsoc.reset();
      device.fAudio.reset();
      VideoIsocPtr isoc = config->GetVideoService().CreateVideoIsoc(config, fIsocPriority);
      if (isoc.get() && isoc->Claim()) device.fIsoc = isoc;
    }
    if (!device.fIsoc.get()) return FailVideo();
    device.fVideoHolder = this;
  } catch (...) {
    FailVideo();
  }
}

void PreferredDevice::Client::GiveUpVideo() {
  if (!fDevice || fDevice->fVideoHolder != this) return;
  fDevice->fVideoHolder = nullptr;
  const bool lostClaim = fDevice->fIsoc.get() && !fDevice->fIsoc->IsClaimed();
  const bool gone = fDevice->fConfig.get() && !fDevice->fConfig->IsConnected();
  if (lostClaim || gone) {
    fDevice->fIsoc.reset();
    fDevice->fConfig.reset();
  }
}

void PreferredDevice::Client::ReleaseVideo() {
  Orvanta::GlobalMutex::WithLock lock;
  GiveUpVideo();
}

bool PreferredDevice::Client::AcquiredVideo() {
  Orvanta::GlobalMutex::WithLock lock;
  return fDevice && fDevice->fConfig.get() && fDevice->fIsoc.get() && fDevice->fIsoc->IsClaimed() &&
         fDevice->fConfig->IsConnected() && fDevice->fVideoHolder == this;
}

VideoIsocPtr PreferredDevice::Client::GetIsoc() {
  Orvanta::GlobalMutex::WithLock lock;
  return AcquiredVideo() ? fDevice->fIsoc : VideoIsocPtr();
}

VideoIsocPtr PreferredDevice::Client::GetOtherClientIsoc() {
  Orvanta::GlobalMutex::WithLock lock;
  if (!FindDevice()) return VideoIsocPtr();
  return fDevice->fIsoc;
}

VideoConfigPtr PreferredDevice::Client::GetConfig() {
  Orvanta::GlobalMutex::WithLock lock;
  if (!FindDevice()) return VideoConfigPtr();
  try {
    return fDevice->RefreshConfig(fSWIDMask);
  } catch (...) {
    return VideoConfigPtr();
  }
}

AudioClassPtr PreferredDevice::Client::GetAudioDevice() {
  Orvanta::GlobalMutex::WithLock lock;
  if (!fDevice) return AudioClassPtr();
  try {
    return fDevice->AudioObject(fSWIDMask);
  } catch (...) {
    return AudioClassPtr();
  }
}

void PreferredDevice::Client::FailAudio() {
  fDevice->fAudioHolder = nullptr;
  fDevice->fAudio.reset();
}

void PreferredDevice::Client::AcquireAudio() {
  Orvanta::GlobalMutex::WithLock lock;
  if (!FindDevice()) return;
  PreferredDevice& device = *fDevice;
  if (device.fAudio.get() && device.fAudioHolder == this) return;
  try {
    if (device.fAudioHolder && device.fAudioHolder != this) {
      device.fAudioHolder->ReleaseAudio();
      if (device.fAudioHolder) return FailAudio();
    }
    if (!device.AudioObject(fSWIDMask).get()) return FailAudio();
    device.fAudioHolder = this;
  } catch (...) {
    FailAudio();
  }
}

void PreferredDevice::Client::ReleaseAudio() {
  Orvanta::GlobalMutex::WithLock lock;
  if (!fDevice || fDevice->fAudioHolder != this) return;
  fDevice->fAudioHolder = nullptr;
  fDevice->fAudio.reset();
}

bool PreferredDevice::Client::AcquiredAudio() {
  Orvanta::GlobalMutex::WithLock lock;
  return fDevice && fDevice->fAudio.get() && fDevice->fAudioHolder == this;
}
