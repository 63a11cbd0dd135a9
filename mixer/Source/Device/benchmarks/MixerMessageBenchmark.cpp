// The mixer-message path of the effects-mixer interfaces: collecting a
// configuration's worth of parameter writes and cutting them into packets,
// and parsing a received stream. Reported as bytes per second.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "mixer/Source/Device/BufferedQuorlaParamTransceiver.h"
#include "mixer/Source/Device/QuorlaParamMsgParser.h"
#include "mixer/model/wire/QuorlaParamHandler.h"

namespace {

class CountingHandler : public QuorlaParamHandler {
 public:
  void BeginBatch() override { ++fCalls; }
  void BeginBatchB() override { ++fCalls; }
  void EndBatch() override { ++fCalls; }
  void All() override { ++fCalls; }
  void HandleByte(uint32_t, uint8_t) override { ++fCalls; }
  void HandleBytes(uint32_t, uint8_t count, const uint8_t*) override { fCalls += count; }
  void HandleFloat(uint32_t, float) override { ++fCalls; }
  void HandleFloats(uint32_t, uint8_t count, const float*) override { fCalls += count; }
  void HandleText(const char*) override { ++fCalls; }
  void HandleHash(uint32_t, uint8_t) override { ++fCalls; }
  uint64_t fCalls = 0;
};

// Brings the link up as a peer's packets [1, 0, 0, 0] and [2, 1, 0, 0] do.
void Link(FWMsgTransceiver& t) {
  const uint8_t sync[4] = {1, 0, 0, 0};
  const uint8_t linked[4] = {2, 1, 0, 0};
  t.ReceivePacket(sync, 4);
  t.ReceivePacket(linked, 4);
}

// A configuration load: every input's byte and float parameters in 28
// channels by 16 items, some in runs and some alone, inside one "B" burst.
void BM_BurstToPackets(benchmark::State& state) {
  CountingHandler handler;
  int64_t bytes = 0;
  for (auto _ : state) {
    BufferedQuorlaParamTransceiver t(std::make_unique<QuorlaParamMsgParser>(&handler));
    Link(t);
    t.BeginBurstB();
    for (uint32_t item = 0; item < 16; ++item)
      for (uint32_t channel = 0; channel < 28; channel += (item % 3 == 0 ? 2 : 1)) {
        t.WriteByte(0x01000000 | item << 8 | channel, uint8_t(channel));
        t.WriteFloat(0x01100000 | item << 8 | channel, float(channel) * 0.5f);
      }
    t.EndBurst();
    uint8_t packet[MixerMessagePacket::kMaxSize];
    uint32_t length = 0;
    while (t.BuildPacket(packet, &length)) bytes += length;
    bytes += length;
    benchmark::DoNotOptimize(packet);
  }
  state.SetBytesProcessed(bytes);
}
BENCHMARK(BM_BurstToPackets);

// A received stream of single messages and runs, parsed in packet-sized
// pieces.
void BM_ParseStream(benchmark::State& state) {
  std::vector<uint8_t> stream;
  auto u32 = [&](uint32_t v) {
    for (int i = 0; i < 4; ++i) stream.push_back(uint8_t(v >> (8 * i)));
  };
  stream.push_back('b');
  for (uint32_t n = 0; n < 200; ++n) {
    stream.push_back('i');
    stream.push_back(uint8_t(n));
    u32(0x01000000 | n);
    stream.push_back('f');
    u32(0x02000000 | n);
    u32(0x3F000000);
    if (n % 20 == 0) {
      stream.push_back('F');
      stream.push_back(16);
      u32(0x020A0000);
      for (int i = 0; i < 16; ++i) u32(0x3E800000);
    }
  }
  stream.push_back('e');
  CountingHandler handler;
  QuorlaParamMsgParser parser(&handler);
  for (auto _ : state) {
    for (size_t at = 0; at < stream.size(); at += MixerMessagePacket::kMaxPayload) {
      const size_t piece = std::min<size_t>(MixerMessagePacket::kMaxPayload, stream.size() - at);
      if (!parser.Parse(stream.data() + at, uint32_t(piece))) state.SkipWithError("parse failed");
    }
  }
  benchmark::DoNotOptimize(handler.fCalls);
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(stream.size()));
}
BENCHMARK(BM_ParseStream);

}  // namespace
