// One video device the library found, as its family sees it. Its virtual
// operations are in a fixed slot order (clients call them by slot), which
// is part of the library's interface: new operations go at the end.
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
class VideoService;

// Thrown (as unsigned long) for an index out of range, an unknown format
// or rate code, or a wrong object type.
inline constexpr unsigned long kVideoParameterError = static_cast<unsigned long>(-50) & 0xFFFFFFFFul;

class VideoServiceImpl {
 public:
  VideoServiceImpl(int32_t service, uint32_t softwareID);
  virtual ~VideoServiceImpl();

  virtual std::unique_ptr<VideoServiceImpl> Clone() const = 0;
  virtual UString GetName() const = 0;
  virtual UString GetShortName() const = 0;
  virtual bool InFirmwareUpdateMode() const = 0;
  virtual bool IsHotSwappable() const = 0;
  virtual bool IsThunderboltDevice() const = 0;
  virtual VideoConfigPtr CreateVideoConfig(const VideoService& service) const = 0;
  virtual VideoIsocPtr CreateVideoIsoc(VideoConfigPtr config, unsigned long priority) const = 0;
  virtual std::unique_ptr<VideoMode> CreateCaptureMode(VideoIsoc& isoc) const = 0;
  virtual std::unique_ptr<VideoMode> CreatePlaybackMode(VideoIsoc& isoc) const = 0;
  virtual std::unique_ptr<VideoFormatImpl> CreateVideoFormatImpl(unsigned long fourCC,
                                                                 VideoFormat::Flags flags) const = 0;
  virtual VideoFormat GetNthPlaybackFormat(unsigned long n) const = 0;
  virtual unsigned long GetNumberOfPlaybackFormats() const = 0;
  virtual std::unique_ptr<AudioClass> CreateAudioObject(VideoConfigPtr config) const = 0;
  virtual std::unique_ptr<FirmwareUpdater> CreateFirmwareUpdater(const VideoService& service) const = 0;
  virtual std::unique_ptr<Sony9PinPort> CreateSony9PinPort(VideoConfigPtr config) const = 0;

  int32_t GetServiceID() const { return fService; }
  uint32_t GetSoftwareID() const { return fSoftwareID; }

 protected:
  int32_t fService;
  uint32_t fSoftwareID;
};

// A PCI or Thunderbolt video card behind the PCI video driver's service
// host.
class PCIVideoServiceImpl : public VideoServiceImpl {
 public:
  static constexpr unsigned long kPlaybackFormats = 14;

  PCIVideoServiceImpl(int32_t service, uint32_t softwareID, bool firmwareUpdateMode, bool thunderbolt);

  std::unique_ptr<VideoServiceImpl> Clone() const override;
  UString GetName() const override;
  UString GetShortName() const override;
  bool InFirmwareUpdateMode() const override;
  bool IsHotSwappable() const override;
  bool IsThunderboltDevice() const override;
  VideoConfigPtr CreateVideoConfig(const VideoService& service) const override;
  VideoIsocPtr CreateVideoIsoc(VideoConfigPtr config, unsigned long priority) const override;
  std::unique_ptr<VideoMode> CreateCaptureMode(VideoIsoc& isoc) const override;
  std::unique_ptr<VideoMode> CreatePlaybackMode(VideoIsoc& isoc) const override;
  std::unique_ptr<VideoFormatImpl> CreateVideoFormatImpl(unsigned long fourCC, VideoFormat::Flags flags) const override;
  VideoFormat GetNthPlaybackFormat(unsigned long n) const override;
  unsigned long GetNumberOfPlaybackFormats() const override;
  std::unique_ptr<AudioClass> CreateAudioObject(VideoConfigPtr config) const override;
  std::unique_ptr<FirmwareUpdater> CreateFirmwareUpdater(const VideoService& service) const override;
  std::unique_ptr<Sony9PinPort> CreateSony9PinPort(VideoConfigPtr config) const override;

 private:
  bool fFirmwareUpdateMode;
  bool fThunderbolt;
  // Computed once; no card of the family can be pulled while running.
  mutable int fHotSwappable = -1;
};

// A FireWire video interface: a configuration node of the FireWire video
// driver.
class FireWireVideoServiceImpl : public VideoServiceImpl {
 public:
  static constexpr unsigned long kPlaybackFormats = 22;

  FireWireVideoServiceImpl(int32_t node, uint32_t softwareID);

  std::unique_ptr<VideoServiceImpl> Clone() const override;
  UString GetName() const override;
  UString GetShortName() const override;
  bool InFirmwareUpdateMode() const override;
  bool IsHotSwappable() const override;
  bool IsThunderboltDevice() const override;
  VideoConfigPtr CreateVideoConfig(const VideoService& service) const override;
  VideoIsocPtr CreateVideoIsoc(VideoConfigPtr config, unsigned long priority) const override;
  std::unique_ptr<VideoMode> CreateCaptureMode(VideoIsoc& isoc) const override;
  std::unique_ptr<VideoMode> CreatePlaybackMode(VideoIsoc& isoc) const override;
  std::unique_ptr<VideoFormatImpl> CreateVideoFormatImpl(unsigned long fourCC, VideoFormat::Flags flags) const override;
  VideoFormat GetNthPlaybackFormat(unsigned long n) const override;
  unsigned long GetNumberOfPlaybackFormats() const override;
  std::unique_ptr<AudioClass> CreateAudioObject(VideoConfigPtr config) const override;
  std::unique_ptr<FirmwareUpdater> CreateFirmwareUpdater(const VideoService& service) const override;
  std::unique_ptr<Sony9PinPort> CreateSony9PinPort(VideoConfigPtr config) const override;
};
