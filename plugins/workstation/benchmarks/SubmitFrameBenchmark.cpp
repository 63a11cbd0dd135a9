// SubmitFrame of a 1080-line 'v210' frame against a plain copy of its bytes
// into a ring of frames as large as the device's (the anchor): the
// plug-in's own work per frame should stay within 1.3 times the copy the
// frame needs anyway.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "platform/com/objbase.h"
#include "platform/hosts/sequencer/SequencerHost.h"
#include "plugins/workstation/Module.h"
#include "plugins/workstation/RJVideoPlugInInterfaces.h"
#include "plugins/workstation/tests/WorkstationTestFamily.h"
#include "video/lib/VideoFormat.h"
#include "video/lib/testing/TestVideoMode.h"

namespace {

struct Bench {
  Bench() {
    CoInitialize(nullptr);
    IClassFactory* factory = nullptr;
    RJVideoPlugIn::GetClassObject(RJVideoPlugIn::CLSID_PlugIn, IID_IClassFactory, reinterpret_cast<void**>(&factory));
    CoRegisterClassObject(RJVideoPlugIn::CLSID_PlugIn, factory, CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, &cookie);
    factory->Release();
    auto s = state;
    RJVideoPlugIn::SetServiceFactoryMaker([s] { return std::make_unique<workstationtest::Factory>(std::vector{s}); });
    sequencer::CreatePlugIn(plugIn);
    plugIn.CreateDeviceList(list);
    list.GetDevice(0, device);
    for (sequencer::HostFormat& f : device.Formats())
      if (f.FourCC() == FourCC("v210") && f.Height() == 1080) {
        format = f;
        break;
      }
    picture.assign(format.BytesPerFrame(), 0x5A);
    device.StartPlayback(format, 29.97);
  }
  ~Bench() {
    device = sequencer::HostDevice();
    list = sequencer::HostDeviceList();
    plugIn = sequencer::HostPlugIn();
    format = sequencer::HostFormat();
    CoRevokeClassObject(cookie);
    CoUninitialize();
  }
  std::shared_ptr<workstationtest::DeviceState> state = std::make_shared<workstationtest::DeviceState>();
  DWORD cookie = 0;
  sequencer::HostPlugIn plugIn;
  sequencer::HostDeviceList list;
  sequencer::HostDevice device;
  sequencer::HostFormat format;
  std::vector<uint8_t> picture;
};

void BM_CopyOfA1080V210Frame(benchmark::State& s) {
  Bench bench;
  // Into a ring of frames as large as the device's, as SubmitFrame copies.
  std::vector<std::vector<uint8_t>> ring(TestVideoMode::kRingFrames, std::vector<uint8_t>(bench.picture.size()));
  size_t next = 0;
  for (auto _ : s) {
    std::vector<uint8_t>& frame = ring[next++ % ring.size()];
    std::memcpy(frame.data(), bench.picture.data(), bench.picture.size());
    benchmark::DoNotOptimize(frame.data());
  }
  s.SetBytesProcessed(static_cast<int64_t>(s.iterations() * bench.picture.size()));
}
BENCHMARK(BM_CopyOfA1080V210Frame);

void BM_SubmitFrameOfA1080V210Frame(benchmark::State& s) {
  Bench bench;
  bench.state->canSendTimecode = true;
  bench.state->keepQueued = false;
  int32_t number = 0;
  for (auto _ : s) {
    const HRESULT result = bench.device.SubmitFrame(bench.picture.data(), static_cast<uint32_t>(bench.picture.size()),
                                                    number++, false, nullptr);
    if (result != S_OK) {
      s.SkipWithError("SubmitFrame failed");
      break;
    }
    if (number % TestVideoMode::kRingFrames == 0) {
      // The ring is full: the device has played it out.
      s.PauseTiming();
      bench.state->timecodes.clear();
      bench.device.StartPlayback(bench.format, 29.97);
      s.ResumeTiming();
    }
  }
  s.SetBytesProcessed(static_cast<int64_t>(s.iterations() * bench.picture.size()));
}
BENCHMARK(BM_SubmitFrameOfA1080V210Frame);

}  // namespace
