// One pass of the playback instance's I/O thread per played frame of a
// 1080i 'v210' sequence: the device has played a frame, the pump takes the
// next rendered 'bgra' frame, compresses it for the device and fills the
// device frame. Reported as a fraction of the frame period (goal: at most
// 0.3); the editor's own rendering is outside the measured time.
#include <benchmark/benchmark.h>

#include <memory>

#include "platform/hosts/premiere/PlaybackHost.h"
#include "platform/hosts/premiere/PremiereHost.h"
#include "platform/win32/clock.h"
#include "plugins/premiere/Player.h"
#include "plugins/premiere/tests/CaptureTestDevices.h"
#include "video/lib/PreferredDevice.h"
#include "video/lib/VideoIsoc.h"
#include "video/lib/VideoIsocPtr.h"
#include "video/lib/VideoServiceFactory.h"
#include "video/lib/testing/TestVideoMode.h"
#include "video/lib/testing/TestVideoService.h"

using namespace premiere_host;

namespace {

constexpr int64_t kD = 8475667200LL;  // ticks per frame at 30000/1001
constexpr double kFramePeriod = 1001.0 / 30000.0;

class PCIService : public TestVideoServiceImpl {
 public:
  PCIService(int32_t service, std::shared_ptr<TestVideoDevice> device) : TestVideoServiceImpl(service, device) {}
  std::unique_ptr<VideoServiceImpl> Clone() const override {
    return std::make_unique<PCIService>(fService, GetDevice());
  }
  VideoConfigPtr CreateVideoConfig(const VideoService& service) const override {
    return VideoConfigPtr(new premiere_test::FamilyTestConfig(service, GetDevice(), premiere_test::Family::kPCI));
  }
};

class PCIFactory : public VideoServiceFactory {
 public:
  explicit PCIFactory(std::shared_ptr<TestVideoDevice> device) : fDevice(std::move(device)) {}

 protected:
  void SetupList() override { Append(std::make_unique<PCIService>(1, fDevice)); }

 private:
  std::shared_ptr<TestVideoDevice> fDevice;
};

void BM_PumpPassPerFrame(benchmark::State& state) {
  // The I/O thread waits on a clock that stands: the passes are the
  // benchmark's.
  platform::Clock::SetManual(true);
  auto device = std::make_shared<TestVideoDevice>();
  device->softwareID = 2;
  PreferredDevice::SetFactoryMaker([device] { return std::make_unique<PCIFactory>(device); });
  {
    PremiereHost host;
    PlaybackHost playback(host);
    playback.SetRenderAnswer(PlaybackHost::RenderAnswer::kAtOnce);
    zarn::Player player(kPCIFamilyMask);
    zarn::PlayerOpenRecord record{};
    record.fRateNumerator = 30000;
    record.fRateDenominator = 1001;
    record.fPlaybackID = 3;
    record.fWidth = 1920;
    record.fHeight = 1080;
    record.fAspectNumerator = record.fAspectDenominator = 1;
    record.fFieldType = 1;
    record.fCodec = 0x76323130;  // 'v210'
    if (player.Open(&host.GetStandardParms(), &record) != 0) {
      state.SkipWithError("the sequence does not open");
      return;
    }
    player.SetDeviceOutput(0, 1);  // no stills while activating
    player.Activate(true);
    player.SetDeviceOutput(0, 0);
    const zarn::PlayRangeRecord range{0, 1000000 * kD, 0, 1, 1.0f, 0, 0};
    player.PrepareToPlay(&range);
    player.Play(0);
    VideoIsocPtr isoc = player.GetIsoc();
    auto* mode = isoc.get() ? static_cast<TestVideoMode*>(isoc->GetPlaybackMode()) : nullptr;
    if (!mode) {
      state.SkipWithError("no playback mode");
      return;
    }
    for (auto _ : state) {
      state.PauseTiming();
      mode->Play(1);
      // The editor's idle call between two frames: the frames the device
      // has shown leave the history, their buffers back to the pools.
      player.Idle();
      player.RequestRenders();
      state.ResumeTiming();
      player.PumpToDevice();
    }
    state.counters["period_fraction"] =
        benchmark::Counter(kFramePeriod, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    player.SetDeviceOutput(0, 1);
    player.Stop();
    player.Close();
  }
  PreferredDevice::SetFactoryMaker(nullptr);
  platform::Clock::SetManual(false);
}
BENCHMARK(BM_PumpPassPerFrame)->Unit(benchmark::kMillisecond);

}  // namespace
