// One numbered call through the interface library's dispatcher, the real
// control device and the driver's method switch, once the session exists.
#include <benchmark/benchmark.h>

#include "clientapi/fw/InterfaceApi.h"
#include "clientapi/fw/InterfaceOperations.h"
#include "clientapi/testing/RecordingMethodSwitch.h"
#include "drivers/interface/shell/ApiSession.h"
#include "drivers/interface/tests/InterfaceTestSupport.h"

namespace {

void BM_NumberedCall(benchmark::State& state) {
  interface_test::DriverMachine machine;
  clientapi_testing::RecordingMethodSwitch methodSwitch;
  methodSwitch.SetHandler([](ApiSession&, uint32_t, ParamBlockReader& reader) -> uint32_t {
    reader.Status();
    return 48000;
  });
  ApiSession::SetMethodHost(&methodSwitch);
  StatusBlock status{};
  zarnfw::GetSampleRate(&status);
  for (auto _ : state) benchmark::DoNotOptimize(zarnfw::GetDeviceModel(&status, 0x1234));
  zarnfw::DestroyApiSession();
  ApiSession::SetMethodHost(nullptr);
}
BENCHMARK(BM_NumberedCall);

}  // namespace
