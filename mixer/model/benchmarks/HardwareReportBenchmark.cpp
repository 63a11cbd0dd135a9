// Hardware reports into a table the size of the effects mixer's (7,760
// Values): each report is looked up by ParamID and stored, silently or with
// its announcement to a listening control. Reported as reports per second.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "mixer/model/fx/ValueFaderFX.h"
#include "mixer/model/fx/ValuePanFX.h"
#include "mixer/model/tests/ModelTestSupport.h"

namespace {

using namespace model_test;

constexpr size_t kTableSize = 7760;

class CountingControl : public UIControl {
 public:
  void PositionChanged(Value*, float position) override { fSum += position; }
  float fSum = 0.0f;
};

// 28 inputs of 13 sections of 15 parameters, 16 mixes of 28 inputs of 5
// parameters, 16 buses of 3 parameters and 12 device parameters.
struct Table {
  Table() : fDevice(12, 28, 16, 30) {
    for (uint32_t c = 0; c < 28; ++c)
      for (uint32_t s = 0; s < 13; ++s)
        for (uint32_t p = 1; p <= 15; ++p)
          Add(new Value(&fDevice, BuildParamID(kInputProperty, c, s, p), -1, -1, -1, -1));
    for (uint32_t m = 0; m < 16; ++m)
      for (uint32_t i = 0; i < 28; ++i)
        for (uint32_t p = 1; p <= 5; ++p) {
          const ParamID id = BuildParamID(kBusInputProperty, m, i, p);
          if (p == kInputPan) {
            Add(new ValuePanFX(&fDevice, id, 1, 2, int(m), int(i)));
          } else if (p == kInputFader) {
            Add(new ValueFaderFX(&fDevice, id, 1, 3, int(m), int(i)));
          } else {
            Add(new Value(&fDevice, id, -1, -1, -1, -1));
          }
        }
    for (uint32_t m = 0; m < 16; ++m)
      for (uint32_t p = 1; p <= 3; ++p)
        Add(new Value(&fDevice, BuildParamID(kBusProperty, m, kMix, p), -1, -1, -1, -1));
    for (uint32_t p = 1; p <= 12; ++p)
      Add(new Value(&fDevice, BuildParamID(kDeviceProperty, 0, 0, p), -1, -1, -1, -1));
  }
  void Add(Value* value) {
    fDevice.Add(value);
    value->SetStored(true);
    value->AddListener(&fControl);
    fIDs.push_back(value->GetParamID());
  }
  TestDevice fDevice;
  CountingControl fControl;
  std::vector<ParamID> fIDs;
};

void BM_SilentHardwareReports(benchmark::State& state) {
  Table table;
  if (table.fIDs.size() != kTableSize) state.SkipWithError("table size");
  float v = 0.0f;
  for (auto _ : state) {
    v += 0.001f;
    for (ParamID id : table.fIDs) {
      if (Value* value = table.fDevice.GetValueByID(id)) value->UpdateFromHardware(v, 0);
    }
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(table.fIDs.size()));
}
BENCHMARK(BM_SilentHardwareReports);

void BM_AnnouncedHardwareReports(benchmark::State& state) {
  Table table;
  if (table.fIDs.size() != kTableSize) state.SkipWithError("table size");
  float v = 0.0f;
  for (auto _ : state) {
    v += 0.001f;
    for (ParamID id : table.fIDs) {
      if (Value* value = table.fDevice.GetValueByID(id)) value->UpdateFromHardwareAndNotify(v, 0);
    }
  }
  benchmark::DoNotOptimize(table.fControl.fSum);
  state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(table.fIDs.size()));
}
BENCHMARK(BM_AnnouncedHardwareReports);

}  // namespace
