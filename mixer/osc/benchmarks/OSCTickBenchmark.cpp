// The OSC tick's cost against its anchor, building the same bundle by hand
// with oscpack: a transaction of eight strips (six parameters each, every one
// changed once, as the tick collects the hardware's changes) and a full
// page's SendParameter outside a transaction (one bundle per parameter, as
// a page refresh sends them). The server's network is not started, so the
// packets are built and dropped: only the building is measured.
//   BM_HandBuiltBundle         the anchor: 48 messages in one bundle
//   BM_TransactionOf8Strips    ratio to the anchor = the transaction's cost
//   BM_HandBuiltBundles        the anchor of the next: 48 one-message bundles
//   BM_FullPageSendParameter   ratio to its anchor
#include <benchmark/benchmark.h>

#include <oscpack/osc/OscOutboundPacketStream.h>

#include <string>
#include <vector>

#include "mixer/model/params/ParamID.h"
#include "mixer/model/values/Value.h"
#include "mixer/osc/OSCDevice.h"
#include "mixer/osc/OSCPage.h"
#include "mixer/osc/OSCServer.h"
#include "mixer/osc/tests/OSCTestSupport.h"

namespace {

constexpr int kStrips = 8;
// Solo, mute, pan, fader, displayed pan, displayed fader of mix 0.
constexpr uint32_t kParameters[] = {1, 2, 3, 4, 8, 9};

std::vector<ParamID> Ids() {
  std::vector<ParamID> ids;
  for (int s = 0; s < kStrips; ++s)
    for (uint32_t p : kParameters) ids.push_back(BuildParamID(2, 0, uint32_t(s), p));
  return ids;
}

class Console {
 public:
  Console() : fDevice(u"uid-bench") {
    fServer.SetDevice(&fDevice);
    fDevice.SetOSCServer(&fServer);
    fClient = new OSCDevice(&fServer, fServer.GetNetwork(), osctest::LoopbackReceiver().Endpoint(), nullptr,
                            UString(u"bench"));
    fServer.AdoptClient(fClient);
    fPage = new OSCPage(fClient, UString(u"/1"));
    fClient->AddPage(fPage);
    fClient->SetCurrentPage(fPage);
    for (ParamID id : Ids()) {
      fDevice.AddValue(id)->SetInitialValue(0.5f);
      OSCBinding binding;
      binding.paramID = id;
      binding.flags = OSCBinding::kFloat;
      fPage->fBindings[id].push_back(binding);
    }
    for (ParamID id : Ids()) fAddresses.push_back(fClient->MakeURL(fPage->fBindings[id].front()).ToUTF8());
  }
  ~Console() { fDevice.SetOSCServer(nullptr); }

  osctest::TestRegistrar fRegistrar;
  osctest::OSCTestDevice fDevice;
  OSCServer fServer;
  OSCDevice* fClient = nullptr;
  OSCPage* fPage = nullptr;
  std::vector<std::string> fAddresses;
};

void BM_HandBuiltBundle(benchmark::State& state) {
  Console console;
  std::vector<char> buffer(8000);
  for (auto _ : state) {
    osc::OutboundPacketStream stream(buffer.data(), buffer.size());
    stream << osc::BeginBundleImmediate;
    for (const std::string& address : console.fAddresses)
      stream << osc::BeginMessage(address.c_str()) << 0.5f << osc::EndMessage;
    stream << osc::EndBundle;
    benchmark::DoNotOptimize(stream.Size());
  }
}
BENCHMARK(BM_HandBuiltBundle);

void BM_TransactionOf8Strips(benchmark::State& state) {
  Console console;
  const std::vector<ParamID> ids = Ids();
  for (auto _ : state) {
    console.fClient->BeginTransaction();
    for (ParamID id : ids) console.fClient->ParameterChanged(id);
    console.fClient->CompleteTransaction();
  }
}
BENCHMARK(BM_TransactionOf8Strips);

void BM_HandBuiltBundles(benchmark::State& state) {
  Console console;
  std::vector<char> buffer(8000);
  for (auto _ : state) {
    for (const std::string& address : console.fAddresses) {
      osc::OutboundPacketStream stream(buffer.data(), buffer.size());
      stream << osc::BeginBundleImmediate << osc::BeginMessage(address.c_str()) << 0.5f << osc::EndMessage
             << osc::EndBundle;
      benchmark::DoNotOptimize(stream.Size());
    }
  }
}
BENCHMARK(BM_HandBuiltBundles);

void BM_FullPageSendParameter(benchmark::State& state) {
  Console console;
  for (auto _ : state)
    for (const auto& [id, bindings] : console.fPage->fBindings) console.fClient->SendParameter(id, bindings, false);
}
BENCHMARK(BM_FullPageSendParameter);

}  // namespace
