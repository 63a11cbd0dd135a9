// The service of a test-family device: its configuration, isoc and modes
// are the family's over the device's state; formats come from the PCI or
// the FireWire table, as the device says.
#pragma once

#include <memory>
#include <vector>

#include "video/lib/VideoServiceFactory.h"
#include "video/lib/VideoServiceImpl.h"
#include "video/lib/testing/TestVideoDevice.h"

class TestVideoServiceImpl : public VideoServiceImpl {
 public:
  TestVideoServiceImpl(int32_t service, std::shared_ptr<TestVideoDevice> device);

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

  const std::shared_ptr<TestVideoDevice>& GetDevice() const { return fDevice; }

 private:
  std::shared_ptr<TestVideoDevice> fDevice;
};

// A handle of a test device's service.
VideoService MakeTestVideoService(std::shared_ptr<TestVideoDevice> device, int32_t service = 1);

// A factory that lists the given test devices in order.
class TestVideoServiceFactory : public VideoServiceFactory {
 public:
  explicit TestVideoServiceFactory(std::vector<std::shared_ptr<TestVideoDevice>> devices);

 protected:
  void SetupList() override;

 private:
  std::vector<std::shared_ptr<TestVideoDevice>> fDevices;
};
