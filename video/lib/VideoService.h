// A video service handle: one device the library found. It owns its own
// copy of the service's implementation, so it stays valid after the
// factory that listed it and after the first handle are gone.
#pragma once

#include <cstdint>
#include <memory>

#include "framework/core/UString.h"
#include "video/lib/AudioClassPtr.h"
#include "video/lib/VideoConfigPtr.h"
#include "video/lib/VideoFormat.h"
#include "video/lib/VideoIsocPtr.h"

class AudioClass;
class FirmwareUpdater;
class Sony9PinPort;
class VideoIsoc;
class VideoMode;
class VideoServiceImpl;

class VideoService {
 public:
  explicit VideoService(std::unique_ptr<VideoServiceImpl> impl);
  VideoService(const VideoService& other);
  VideoService& operator=(const VideoService& other);
  ~VideoService();

  long Get() const;
  uint32_t GetSoftwareID() const;
  UString GetName() const;
  UString GetShortName() const;
  bool InFirmwareUpdateMode() const;
  bool IsHotSwappable() const;
  bool IsThunderboltDevice() const;
  VideoConfigPtr CreateVideoConfig() const;
  VideoIsocPtr CreateVideoIsoc(VideoConfigPtr config, unsigned long priority) const;
  std::unique_ptr<VideoMode> CreateCaptureMode(VideoIsoc& isoc) const;
  std::unique_ptr<VideoMode> CreatePlaybackMode(VideoIsoc& isoc) const;
  std::unique_ptr<VideoFormatImpl> CreateVideoFormatImpl(unsigned long fourCC, VideoFormat::Flags flags) const;
  VideoFormat GetNthPlaybackFormat(unsigned long n) const;
  unsigned long GetNumberOfPlaybackFormats() const;
  std::unique_ptr<AudioClass> CreateAudioObject(VideoConfigPtr config) const;
  std::unique_ptr<FirmwareUpdater> CreateFirmwareUpdater() const;
  std::unique_ptr<Sony9PinPort> CreateSony9PinPort(VideoConfigPtr config) const;

  const VideoServiceImpl* GetImpl() const { return fImpl.get(); }

 private:
  std::unique_ptr<VideoServiceImpl> fImpl;
};
