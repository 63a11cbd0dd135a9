// The transmit module's push of a 1080-line 'v210' frame against a plain
// memcpy of the frame's bytes into the device frame (the anchor): the push
// should cost at most 1.3 times the copy.
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <vector>

#include "platform/hosts/premiere/PlaybackRecords.h"
#include "platform/hosts/premiere/PremiereHost.h"
#include "platform/hosts/premiere/TransmitHost.h"
#include "plugins/premiere/Transmit.h"
#include "plugins/premiere/tests/CaptureTestDevices.h"
#include "video/lib/PreferredDevice.h"
#include "video/lib/VideoFrame.h"
#include "video/lib/VideoMode.h"
#include "video/lib/testing/TestVideoMode.h"
#include "video/lib/testing/TestVideoService.h"

using namespace premiere_host;

namespace {

constexpr int32_t kWidth = 1920;
constexpr int32_t kHeight = 1080;
// The PCI family's dense 10-bit rows of 1920 pixels, as the module asks
// for them.
constexpr size_t kFrameBytes = 4800 * 1080;
constexpr int64_t k25 = 10160640000LL;

// One host frame that every push hands over again: its disposal keeps it.
std::vector<uint8_t> gPixels(kFrameBytes, 0x5A);
int gFrame;

int32_t Dispose(PPixHand) { return 0; }
int32_t GetPixels(PPixHand, int32_t, char** pixels) {
  *pixels = reinterpret_cast<char*>(gPixels.data());
  return 0;
}
int32_t GetBounds(PPixHand, FrameRect* bounds) {
  *bounds = FrameRect{0, 0, kWidth, kHeight};
  return 0;
}
int32_t GetRowBytes(PPixHand, int32_t* rowBytes) {
  *rowBytes = 4800;
  return 0;
}
int32_t GetAspect(PPixHand, uint32_t* numerator, uint32_t* denominator) {
  *numerator = *denominator = 1;
  return 0;
}
int32_t GetFormat(PPixHand, uint32_t* format) {
  *format = zarn::HostFormatOfLibraryFormat(0x76323130, kHeight);
  return 0;
}
int32_t GetSize(PPixHand, int64_t* bytes) {
  *bytes = static_cast<int64_t>(kFrameBytes);
  return 0;
}

int32_t Entry(void*, int32_t flag, void*, HostFunction* callbacks) { return zarn::TransmitEntry(flag, callbacks); }

struct Transmitter {
  Transmitter() {
    ppix[kPPixDispose] = reinterpret_cast<HostFunction>(&Dispose);
    ppix[kPPixGetPixels] = reinterpret_cast<HostFunction>(&GetPixels);
    ppix[kPPixGetBounds] = reinterpret_cast<HostFunction>(&GetBounds);
    ppix[kPPixGetRowBytes] = reinterpret_cast<HostFunction>(&GetRowBytes);
    ppix[kPPixGetPixelAspectRatio] = reinterpret_cast<HostFunction>(&GetAspect);
    ppix[kPPixGetPixelFormat] = reinterpret_cast<HostFunction>(&GetFormat);
    ppix2[kPPix2GetSize] = reinterpret_cast<HostFunction>(&GetSize);
    host.RegisterSuite(kPPixSuiteName, 1, ppix);
    host.RegisterSuite(kPPix2SuiteName, 1, ppix2);
    // A PCI card: its format table has the 1080-line 'v210' rows.
    auto device = std::make_shared<TestVideoDevice>();
    PreferredDevice::SetFactoryMaker([device] {
      return std::make_unique<premiere_test::FamilyServiceFactory>(
          std::vector<premiere_test::FamilyServiceFactory::Entry>{{device, premiere_test::Family::kPCI}});
    });
    transmit.Load();
    plugin = &transmit.NewPlugin();
    transmit.Startup(*plugin);
    std::memset(&instance, 0, sizeof(instance));
    instance.fWidth = kWidth;
    instance.fHeight = kHeight;
    instance.fAspectNumerator = instance.fAspectDenominator = 1;
    instance.fFrameDuration = k25;
    instance.fFieldType = 4;
    transmit.CreateInstance(*plugin, instance);
    transmit.Activate(*plugin, instance, true);
    Push();
    mode = static_cast<TestVideoMode*>(
        static_cast<zarn::TransmitInstance*>(instance.fInstancePrivate)->GetPlaybackMode());
    // The first push set the mode up; a mode that did not start is no
    // measure.
    if (mode && (!mode->IsActive() || mode->GetFormat().BytesPerFrame() != kFrameBytes)) mode = nullptr;
    if (mode) mode->Play(1);
  }
  ~Transmitter() {
    transmit.DisposeInstance(*plugin, instance);
    transmit.Shutdown(*plugin);
    transmit.Unload();
    PreferredDevice::SetFactoryMaker(nullptr);
  }
  void Push() { transmit.PushVideo(*plugin, instance, -1, {&gFrame}); }

  PremiereHost host;
  HostFunction ppix[kPPixFunctionCount] = {};
  HostFunction ppix2[kPPix2FunctionCount] = {};
  TransmitHost transmit{host, &Entry};
  TransmitHost::Plugin* plugin = nullptr;
  TransmitInstanceRecord instance{};
  TestVideoMode* mode = nullptr;
};

// The anchor: the frame's bytes into a device frame of the same ring.
void BM_CopyIntoDeviceFrame(benchmark::State& state) {
  Transmitter t;
  if (!t.mode) {
    state.SkipWithError("no playback mode");
    return;
  }
  for (auto _ : state) {
    auto frame = t.mode->GetFrame();
    if (!frame) {
      state.SkipWithError("no device frame");
      break;
    }
    std::memcpy(frame->Get()->GetFramePtr(), gPixels.data(), kFrameBytes);
    benchmark::ClobberMemory();
    frame->SetFrameEnable(false);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(kFrameBytes));
}
BENCHMARK(BM_CopyIntoDeviceFrame);

void BM_PushVideo1080V210(benchmark::State& state) {
  Transmitter t;
  if (!t.mode) {
    state.SkipWithError("no playback mode");
    return;
  }
  for (auto _ : state) {
    t.mode->Play(1);
    t.Push();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(kFrameBytes));
}
BENCHMARK(BM_PushVideo1080V210);

}  // namespace
