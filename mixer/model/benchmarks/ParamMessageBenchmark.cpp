// The receiving road of the effects-mixer messages on a real type-12 table:
// a wire address resolved to its Value (FindWireParam), the lookup by ParamID
// the meters and the sender use, and whole float messages through the
// parameter handler. Reported as items per second.
#include <benchmark/benchmark.h>

#include <vector>

#include "mixer/model/models/DeviceTavrikmk3.h"
#include "mixer/model/tests/ModelTestSupport.h"
#include "mixer/model/wire/ParamHandler.h"
#include "mixer/model/wire/ParamHandlerClient.h"
#include "mixer/model/wire/ParamIDTavrikmk3Converter.h"

namespace {

class NullClient : public ParamHandlerClient {
 public:
  void MixInputPanChanged(uint32_t, uint32_t) override { ++fCalls; }
  void BusAssignChanged(uint32_t, uint32_t) override { ++fCalls; }
  void AddChangeFlags(uint32_t) override { ++fCalls; }
  void HashMessage(uint8_t, uint32_t) override { ++fCalls; }
  void ActiveIOChanged(float) override { ++fCalls; }
  uint64_t fCalls = 0;
};

// The wire address of every parameter of the table that has one.
std::vector<uint32_t> AllAddresses(Device& device) {
  std::vector<uint32_t> addresses;
  auto add = [&](ParamID id) {
    if (!device.GetValueByID(id)) return;
    const uint32_t address = ParamIDToWireAddress(id);
    if (address != kNoWireAddress) addresses.push_back(address);
  };
  for (uint32_t c = 0; c < 28; ++c)
    for (uint32_t s = 0; s <= 12; ++s)
      for (uint32_t p = 1; p <= 29; ++p) add(BuildParamID(kInputProperty, c, s, p));
  for (uint32_t m = 0; m < 8; ++m)
    for (uint32_t i = 0; i < 28; ++i)
      for (uint32_t p = 1; p <= 7; ++p) add(BuildParamID(kBusInputProperty, m, i, p));
  for (uint32_t o = 0; o < 30; o += 2)
    for (uint32_t s = 0; s <= 13; ++s)
      for (uint32_t p = 1; p <= 13; ++p) add(BuildParamID(kOutputProperty, o, s, p));
  return addresses;
}

void BM_FindWireParam(benchmark::State& state) {
  DeviceTavrikmk3 device(model_test::TestDevice::MakeInfo(12));
  ParamIDTavrikmk3Converter converter(&device);
  const std::vector<uint32_t> addresses = AllAddresses(device);
  size_t n = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(converter.FindWireParam(addresses[n]));
    if (++n == addresses.size()) n = 0;
  }
  state.SetItemsProcessed(int64_t(state.iterations()));
}
BENCHMARK(BM_FindWireParam);

void BM_GetValueByID(benchmark::State& state) {
  DeviceTavrikmk3 device(model_test::TestDevice::MakeInfo(12));
  std::vector<ParamID> ids;
  for (uint32_t m = 0; m < 8; ++m)
    for (uint32_t i = 0; i < 28; ++i)
      for (uint32_t p = 1; p <= 11; ++p) ids.push_back(BuildParamID(kBusInputProperty, m, i, p));
  for (uint32_t c = 0; c < 28; ++c)
    for (uint32_t p = 25; p <= 28; ++p) ids.push_back(BuildParamID(kInputProperty, c, 0, p));
  size_t n = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(device.GetValueByID(ids[n]));
    if (++n == ids.size()) n = 0;
  }
  state.SetItemsProcessed(int64_t(state.iterations()));
}
BENCHMARK(BM_GetValueByID);

// Float messages whose value alternates, so every message stores and
// announces (no listener is attached, so the announcement is the test only).
void BM_HandleFloat(benchmark::State& state) {
  DeviceTavrikmk3 device(model_test::TestDevice::MakeInfo(12));
  ParamIDTavrikmk3Converter converter(&device);
  NullClient client;
  ParamHandler handler(&client, &converter);
  const std::vector<uint32_t> addresses = AllAddresses(device);
  size_t n = 0;
  float v = 0.0f;
  for (auto _ : state) {
    handler.HandleFloat(addresses[n], v);
    if (++n == addresses.size()) {
      n = 0;
      v = v == 0.0f ? 1.0f : 0.0f;
    }
  }
  benchmark::DoNotOptimize(client.fCalls);
  state.SetItemsProcessed(int64_t(state.iterations()));
}
BENCHMARK(BM_HandleFloat);

}  // namespace
