// Fitting a 1920 x 1080 'bgra' frame of the editor's into a 1280 x 720
// output (centred, cropped) against a plain memcpy of the rows it copies
// (the anchor): the frame from the pool and the editor's calls around the
// copy should cost at most a fifth more.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "platform/hosts/premiere/PlaybackHost.h"
#include "platform/hosts/premiere/PremiereHost.h"
#include "plugins/premiere/Player.h"
#include "plugins/premiere/SafePPix.h"

using namespace premiere_host;

namespace {

constexpr int32_t kSourceWidth = 1920, kSourceHeight = 1080, kWidth = 1280, kHeight = 720;

void BM_CopyRows(benchmark::State& state) {
  std::vector<uint8_t> source(static_cast<size_t>(kSourceWidth) * 4 * kSourceHeight, 0x40);
  std::vector<uint8_t> target(static_cast<size_t>(kWidth) * 4 * kHeight);
  const size_t x = (kSourceWidth - kWidth) / 2 * 4, y = (kSourceHeight - kHeight) / 2;
  for (auto _ : state) {
    for (int32_t row = 0; row < kHeight; ++row)
      std::memcpy(target.data() + static_cast<size_t>(row) * kWidth * 4,
                  source.data() + (y + row) * kSourceWidth * 4 + x, static_cast<size_t>(kWidth) * 4);
    benchmark::DoNotOptimize(target.data());
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_CopyRows);

void BM_ScaleToOutput(benchmark::State& state) {
  PremiereHost host;
  PlaybackHost playback(host);
  zarn::Player player(0);
  zarn::PlayerOpenRecord record{};
  record.fRateNumerator = 30000;
  record.fRateDenominator = 1001;
  record.fWidth = kWidth;
  record.fHeight = kHeight;
  record.fAspectNumerator = record.fAspectDenominator = 1;
  player.Open(&host.GetStandardParms(), &record);
  PPixHand source = playback.NewFrame(kSourceWidth, kSourceHeight, zarn::HostPixelFormat("bgra"));
  const zarn::SafePPix editors(nullptr, zarn::SafePPix::kHostFrame, source);
  for (auto _ : state) {
    zarn::SafePPix scaled = player.ScaleToOutput(editors);
    benchmark::DoNotOptimize(scaled.Get());
  }
  player.Close();
  playback.Dispose(source);
}
BENCHMARK(BM_ScaleToOutput);

}  // namespace
