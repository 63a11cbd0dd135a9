#include "video/lib/VideoService.h"

#include "video/lib/AudioClass.h"
#include "video/lib/VideoDeviceObjects.h"
#include "video/lib/VideoServiceImpl.h"

VideoService::VideoService(std::unique_ptr<VideoServiceImpl> impl) : fImpl(std::move(impl)) {}

VideoService::VideoService(const VideoService& other) : fImpl(other.fImpl ? other.fImpl->Clone() : nullptr) {}

VideoService& VideoService::operator=(const VideoService& other) {
  if (other.fImpl.get() == fImpl.get()) return *this;
  fImpl = other.fImpl ? other.fImpl->Clone() : nullptr;
  return *this;
}

VideoService::~VideoService() = default;

long VideoService::Get() const { return fImpl->GetServiceID(); }
uint32_t VideoService::GetSoftwareID() const { return fImpl->GetSoftwareID(); }
UString VideoService::GetName() const { return fImpl->GetName(); }
UString VideoService::GetShortName() const { return fImpl->GetShortName(); }
bool VideoService::InFirmwareUpdateMode() const { return fImpl->InFirmwareUpdateMode(); }
bool VideoService::IsHotSwappable() const { return fImpl->IsHotSwappable(); }
bool VideoService::IsThunderboltDevice() const { return fImpl->IsThunderboltDevice(); }
VideoConfigPtr VideoService::CreateVideoConfig() const { return fImpl->CreateVideoConfig(*this); }

VideoIsocPtr VideoService::CreateVideoIsoc(VideoConfigPtr config, unsigned long priority) const {
  return fImpl->CreateVideoIsoc(config, priority);
}

std::unique_ptr<VideoMode> VideoService::CreateCaptureMode(VideoIsoc& isoc) const {
  return fImpl->CreateCaptureMode(isoc);
}

std::unique_ptr<VideoMode> VideoService::CreatePlaybackMode(VideoIsoc& isoc) const {
  return fImpl->CreatePlaybackMode(isoc);
}

std::unique_ptr<VideoFormatImpl> VideoService::CreateVideoFormatImpl(unsigned long fourCC,
                                                                     VideoFormat::Flags flags) const {
  return fImpl->CreateVideoFormatImpl(fourCC, flags);
}

VideoFormat VideoService::GetNthPlaybackFormat(unsigned long n) const { return fImpl->GetNthPlaybackFormat(n); }
unsigned long VideoService::GetNumberOfPlaybackFormats() const { return fImpl->GetNumberOfPlaybackFormats(); }

std::unique_ptr<AudioClass> VideoService::CreateAudioObject(VideoConfigPtr config) const {
  return fImpl->CreateAudioObject(config);
}

std::unique_ptr<FirmwareUpdater> VideoService::CreateFirmwareUpdater() const {
  return fImpl->CreateFirmwareUpdater(*this);
}

std::unique_ptr<Sony9PinPort> VideoService::CreateSony9PinPort(VideoConfigPtr config) const {
  return fImpl->CreateSony9PinPort(config);
}
