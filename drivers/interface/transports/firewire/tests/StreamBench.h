// The FireWire stream engine on the simulated bus: the default machine's
// unit streaming to and from a minimal model class through the real
// provider and the real engine, the manual clock stepped a millisecond at
// a time with the bus and the engine's callback queue settled after each
// step, and a stand-in audio device that does what the shell does each
// period (reads the input into alternating halves of a client block and
// writes the output).
#pragma once

#include <functional>
#include <mutex>
#include <vector>

#include "drivers/interface/models/AudioDeviceHooks.h"
#include "drivers/interface/transports/SharedStreamStatus.h"
#include "drivers/interface/transports/firewire/IOManagerFireWire.h"
#include "drivers/interface/transports/firewire/tests/FireWireTestSupport.h"

namespace fw_test {

class StreamDevice final : public AudioDeviceHooks {
 public:
  uint32_t GetDeviceId() override { return 7; }
  void RequestEngineReset(uint32_t reason) override {
    std::lock_guard<std::mutex> lock(fLock);
    resets.push_back(reason);
  }
  void OnPedal(bool) override {}
  void OnMachineControlMessage(const uint8_t*, uint32_t) override {}
  void ReloadTalkbackConfig() override {}
  void OnFrontPanelRate(uint32_t, bool) override {}
  void RequestRemoval() override {}
  void OnEngineEvent(uint32_t event, uint32_t time) override {
    if (event == 0) {
      ++periods;
      lastTime = time;
      if (onPeriod) onPeriod();
    } else {
      ++unlockedEvents;
    }
  }
  void RefreshClock() override { ++clockRefreshes; }

  std::mutex fLock;
  std::vector<uint32_t> resets;
  std::function<void()> onPeriod;
  uint64_t periods = 0;
  uint64_t unlockedEvents = 0;
  uint32_t lastTime = 0;
  int clockRefreshes = 0;
};

class StreamBench : public FireWireBench {
 protected:
  void SetUp() override;
  void TearDown() override;

  struct Options {
    uint32_t rateCode = 1;
    uint32_t blocks = 16;
    double driftPpm = 0;
    std::vector<std::string> sources;
    std::string timecode;  // the unit's timecode input
    bool publish = true;
    int32_t clockSource = 0;
    bool withDevice = true;
  };
  // Starts the unit's streams and the engine; false when a step failed.
  bool StartStream(const Options& options);
  // The same for another unit's model and provider; its engine is settled
  // with the first one's.
  IOManagerFireWire* StartStreamOf(const std::shared_ptr<hardware::FireWireUnit>& unit, MinimalModel* model,
                                   TestFactory* factory, StreamDevice* device, uint32_t* layout, ClockRoute* route,
                                   const Options& options);
  void StopStreamOf(Driver* model, IOManagerFireWire** engine);
  // Advances the machine clock by `ms` milliseconds, one at a time.
  void Run(int64_t ms);
  // Runs until the engine reaches `state` or `ms` pass; answers whether it did.
  bool RunUntilState(uint32_t state, int64_t ms);
  void StopStream();
  IOManagerFireWire* Engine() const { return fEngine; }

  // The shell's part each period: the input into alternating halves (the
  // check sees each completed half), the output from `fOutput`.
  // `produce` fills the output area before each write.
  void ServePeriods(std::function<void(const int32_t* half)> check,
                    std::function<void(int32_t* output)> produce = nullptr);

  StreamDevice fDevice;
  SharedStreamStatus fStatus{};
  uint32_t fLayout[9] = {};
  ClockRoute fRoute = {0, 1};
  IOManagerFireWire* fEngine = nullptr;
  std::vector<IOManagerFireWire*> fOtherEngines;
  TimecodeEngine* fTimecode = nullptr;  // lent to the stream when set
  std::vector<int32_t> fHalves[2];
  std::vector<int32_t> fOutput;
  int fCurrentHalf = 0;
  // What the last ReadInput reported.
  uint64_t fLastPosition = 0;
  uint64_t fLastStamp = 0;
};

}  // namespace fw_test
