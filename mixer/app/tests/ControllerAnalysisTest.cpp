// The device controller's live analysis: which families get an analysis
// controller and from which source, that the windows find it while they
// are built and still find it while they are taken down; the stream
// listener that feeds the analysis of the families without a unit poll.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "mixer/analysis/live/VCEQAnalysisController.h"
#include "mixer/app/DeviceController.h"
#include "mixer/app/DeviceListManager.h"
#include "mixer/app/QuorlaAppClient.h"
#include "mixer/app/tests/AppTestSupport.h"
#include "mixer/model/stream/StreamListener.h"

namespace {

using app_testing::FakeWindowManager;
using app_testing::TestParts;

class NoQuit : public QuorlaAppClient {
 public:
  void Quit() override {}
};

// A window manager that notes the analysis controller its windows would
// take, when built and when taken down.
struct Seen {
  VCEQAnalysisController* built = nullptr;
  bool aliveAtTeardown = false;
  StreamListener* listener = nullptr;
  bool listenerAtTeardown = false;
};

class AnalysisWindows : public FakeWindowManager {
 public:
  AnalysisWindows(DeviceControllerClient* client, Seen* seen) : FakeWindowManager(client), fSeen(seen) {
    fSeen->built = client->GetAnalysisController();
    fSeen->listener = client->GetStreamListener();
  }
  ~AnalysisWindows() override {
    // The windows stop their views before the controller goes.
    VCEQAnalysisController* analysis = fClient->GetAnalysisController();
    fSeen->aliveAtTeardown = analysis != nullptr && analysis == fSeen->built;
    fSeen->listenerAtTeardown = fClient->GetStreamListener() != nullptr && fClient->GetStreamListener() == fSeen->listener;
    if (analysis) analysis->SetRunning(false);
  }
  Seen* fSeen;
};

class AnalysisParts : public TestParts {
 public:
  std::unique_ptr<WindowManager> MakeWindowManager(TransportKind, DeviceControllerClient* client,
                                                   Orvanta::RequestHandler*, Device*) override {
    fSeen.push_back(std::make_unique<Seen>());
    return std::make_unique<AnalysisWindows>(client, fSeen.back().get());
  }
  std::vector<std::unique_ptr<Seen>> fSeen;
};

class ControllerAnalysisTest : public app_testing::ConsoleTest {
 protected:
  ControllerAnalysisTest() { ControllerParts::Install(&fAnalysisParts); }
  ~ControllerAnalysisTest() override { ControllerParts::Install(&fParts); }
  AnalysisParts fAnalysisParts;
  NoQuit fApp;
};

TEST_F(ControllerAnalysisTest, EveryFamilyButTheOlderFireWireOnesHasAnalysisBeforeItsWindows) {
  struct Case {
    int32_t type;
    bool analysis;
    int source;
    bool listener;  // a stream listener feeds the analysis
  };
  const Case cases[] = {
      {2, false, 0, false},                                       // older FireWire
      {6, true, VCEQAnalysisController::kStream, true},           // Lorvak family
      {12, true, VCEQAnalysisController::kHardwarePoll, false},   // effects mixer: the unit's samples
      {13, true, VCEQAnalysisController::kHardwarePoll, false},
      {17, true, VCEQAnalysisController::kStream, true},          // first USB interface
      {19, true, VCEQAnalysisController::kStream, true},          // PCI card
      {23, true, VCEQAnalysisController::kStream, true},          // second USB interface
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    fAnalysisParts.fSeen.clear();
    fAnalysisParts.fAttached = {TestParts::Unit(c.type, u"unit")};
    auto list = std::make_unique<DeviceListManager>(nullptr, nullptr, &fApp);
    ASSERT_EQ(list->GetControllers().size(), 1u);
    DeviceController& controller = *list->GetControllers()[0];
    ASSERT_TRUE(controller.GetDevice());
    VCEQAnalysisController* analysis = controller.GetAnalysisController();
    ASSERT_EQ(analysis != nullptr, c.analysis);
    ASSERT_EQ(fAnalysisParts.fSeen.size(), 1u);
    Seen& seen = *fAnalysisParts.fSeen[0];
    EXPECT_EQ(seen.built, analysis) << "the windows are built with the controller's analysis";
    EXPECT_EQ(controller.GetStreamListener() != nullptr, c.listener);
    EXPECT_EQ(seen.listener, controller.GetStreamListener()) << "the listener is there before the windows";
    if (c.listener) {
      // No stream driver is installed here: the listener stays closed.
      EXPECT_EQ(controller.GetStreamListener()->State(), 0);
    }
    if (analysis) {
      EXPECT_EQ(analysis->GetSourceMode(), c.source);
      EXPECT_FALSE(analysis->IsRunning());
    }
    list.reset();
    EXPECT_EQ(seen.aliveAtTeardown, c.analysis) << "the analysis outlives the windows";
    EXPECT_EQ(seen.listenerAtTeardown, c.listener) << "the listener outlives the windows";
  }
}

TEST_F(ControllerAnalysisTest, AnUpdaterUnitHasNoAnalysis) {
  fAnalysisParts.fAttached = {TestParts::Unit(5, u"updater", u"ZARN Updater")};
  DeviceListManager list(nullptr, nullptr, &fApp);
  ASSERT_EQ(list.GetControllers().size(), 1u);
  EXPECT_EQ(list.GetControllers()[0]->GetAnalysisController(), nullptr);
  EXPECT_TRUE(fAnalysisParts.fSeen.empty());
}

}  // namespace
