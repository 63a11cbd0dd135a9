#include "video/lib/testing/TestVideoService.h"

#include <algorithm>
#include <cstring>
#include <mutex>

#include "video/lib/AudioClass.h"
#include "video/lib/FireWireVideoFormat.h"
#include "video/lib/PCIVideoFormat.h"
#include "video/lib/VideoDeviceObjects.h"
#include "video/lib/testing/TestAudioClass.h"
#include "video/lib/testing/TestVideoConfig.h"
#include "video/lib/testing/TestVideoIsoc.h"
#include "video/lib/testing/TestVideoMode.h"

TestVideoServiceImpl::TestVideoServiceImpl(int32_t service, std::shared_ptr<TestVideoDevice> device)
    : VideoServiceImpl(service, device->softwareID), fDevice(std::move(device)) {}

std::unique_ptr<VideoServiceImpl> TestVideoServiceImpl::Clone() const {
  return std::make_unique<TestVideoServiceImpl>(fService, fDevice);
}

UString TestVideoServiceImpl::GetName() const { return UString(fDevice->name); }
UString TestVideoServiceImpl::GetShortName() const { return UString(u"Test Device"); }
bool TestVideoServiceImpl::InFirmwareUpdateMode() const { return fDevice->firmwareUpdateMode; }
bool TestVideoServiceImpl::IsHotSwappable() const { return false; }
bool TestVideoServiceImpl::IsThunderboltDevice() const { return false; }

VideoConfigPtr TestVideoServiceImpl::CreateVideoConfig(const VideoService& service) const {
  if (fDevice->firmwareUpdateMode) return VideoConfigPtr();
  return VideoConfigPtr(new TestVideoConfig(service, fDevice));
}

VideoIsocPtr TestVideoServiceImpl::CreateVideoIsoc(VideoConfigPtr config, unsigned long priority) const {
  return VideoIsocPtr(new TestVideoIsoc(config, priority, fDevice));
}

std::unique_ptr<VideoMode> TestVideoServiceImpl::CreateCaptureMode(VideoIsoc& isoc) const {
  return std::make_unique<TestVideoMode>(isoc, true);
}

std::unique_ptr<VideoMode> TestVideoServiceImpl::CreatePlaybackMode(VideoIsoc& isoc) const {
  return std::make_unique<TestVideoMode>(isoc, false);
}

std::unique_ptr<VideoFormatImpl> TestVideoServiceImpl::CreateVideoFormatImpl(unsigned long fourCC,
                                                                             VideoFormat::Flags flags) const {
  if (fDevice->fireWireFormats) return std::make_unique<FireWireVideoFormat>(fourCC, flags);
  return std::make_unique<PCIVideoFormat>(fourCC, flags);
}

VideoFormat TestVideoServiceImpl::GetNthPlaybackFormat(unsigned long n) const {
  return fDevice->fireWireFormats ? FireWireVideoFormat::GetNthPlaybackFormat(n)
                                  : PCIVideoFormat::GetNthPlaybackFormat(n);
}

unsigned long TestVideoServiceImpl::GetNumberOfPlaybackFormats() const {
  return fDevice->fireWireFormats ? FireWireVideoFormat::GetNumberOfPlaybackFormats()
                                  : PCIVideoFormat::GetNumberOfPlaybackFormats();
}

std::unique_ptr<AudioClass> TestVideoServiceImpl::CreateAudioObject(VideoConfigPtr) const {
  ++fDevice->audioObjectsMade;
  return std::make_unique<TestAudioClass>();
}

std::unique_ptr<FirmwareUpdater> TestVideoServiceImpl::CreateFirmwareUpdater(const VideoService&) const {
  return nullptr;
}

namespace {

// The family's deck port: its writes and reads are the device's.
class TestSony9PinPort : public Sony9PinPort {
 public:
  explicit TestSony9PinPort(std::shared_ptr<TestVideoDevice> device) : fDevice(std::move(device)) {}
  bool Open() override { return fDevice->portOpens; }
  void Write(const void* data, uint32_t length, bool atFrameEdge) override {
    const auto* bytes = static_cast<const uint8_t*>(data);
    std::lock_guard<std::mutex> lock(fDevice->mutex);
    fDevice->portWrites.emplace_back(std::vector<uint8_t>(bytes, bytes + length), atFrameEdge);
  }
  uint32_t Read(void* buffer, uint32_t capacity) override {
    std::lock_guard<std::mutex> lock(fDevice->mutex);
    if (fDevice->portReads.empty()) return 0;
    std::vector<uint8_t>& next = fDevice->portReads.front();
    const uint32_t n = std::min<uint32_t>(capacity, static_cast<uint32_t>(next.size()));
    std::memcpy(buffer, next.data(), n);
    fDevice->portReads.pop_front();
    return n;
  }

 private:
  std::shared_ptr<TestVideoDevice> fDevice;
};

}  // namespace

std::unique_ptr<Sony9PinPort> TestVideoServiceImpl::CreateSony9PinPort(VideoConfigPtr) const {
  ++fDevice->portsMade;
  return std::make_unique<TestSony9PinPort>(fDevice);
}

VideoService MakeTestVideoService(std::shared_ptr<TestVideoDevice> device, int32_t service) {
  return VideoService(std::make_unique<TestVideoServiceImpl>(service, std::move(device)));
}

TestVideoServiceFactory::TestVideoServiceFactory(std::vector<std::shared_ptr<TestVideoDevice>> devices)
    : fDevices(std::move(devices)) {}

void TestVideoServiceFactory::SetupList() {
  int32_t service = 1;
  for (const auto& device : fDevices) Append(std::make_unique<TestVideoServiceImpl>(service++, device));
}
