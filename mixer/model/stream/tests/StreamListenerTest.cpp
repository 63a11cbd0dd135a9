// The analysis stream listener hosting the simulated stream driver: the
// choices it makes while opening, the dispatch slots, the rings on the
// manual clock, the sources and their parameters, the channel names, a
// driver's reset request and teardown.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <memory>
#include <thread>
#include <vector>

#include "mixer/controls/UndoListManager.h"
#include "mixer/model/params/ParamID.h"
#include "mixer/model/stream/StreamListener.h"
#include "mixer/model/stream/tests/StreamTestSupport.h"
#include "mixer/model/values/ValueString.h"
#include "mixer/model/tests/ModelTestSupport.h"
#include "mixer/osc/OSCServer.h"
#include "platform/asio/asio.h"
#include "platform/asio/simdriver/SimulatedAsio.h"
#include "platform/com/libloaderapi.h"
#include "platform/win32/clock.h"
#include "platform/win32/errors.h"
#include "platform/win32/registry.h"
#include "platform/win32/dispatcher.h"
#include "platform/win32/testing/TestSupport.h"

namespace {

using model_test::TestDevice;

constexpr double kRate = 50000.0;  // 200 ticks of 100 ns per sample
constexpr float kScale = 1.0f / 2147483648.0f;

class StreamDevice : public TestDevice {
 public:
  StreamDevice() : TestDevice(12, 8, 4, 8, 4) {}
  uint32_t HostInputStripCount() override { return fHostStrips; }
  uint32_t fHostStrips = 4;
};

class RecordingProcessor : public StreamListener::AudioProcessor {
 public:
  void Process(float* left, float* right, bool leftValid, bool rightValid, int channels, int offset,
               int frames) override {
    ++fCalls;
    fLeft.assign(left, left + frames);
    fRight.assign(right, right + frames);
    fValid = leftValid && rightValid;
    fChannels = channels;
    fOffset = offset;
    if (fHold) {
      fEntered.Set();
      platform::Dispatcher::WaitOne(&fRelease, platform::kNever);
    }
  }
  int fCalls = 0;
  std::vector<float> fLeft, fRight;
  bool fValid = false;
  int fChannels = 0, fOffset = -1;
  bool fHold = false;
  platform::DispatcherObject fEntered{platform::DispatcherObject::Kind::NotificationEvent};
  platform::DispatcherObject fRelease{platform::DispatcherObject::Kind::NotificationEvent};
};

class RecordingSelector : public StreamListener::Selector {
 public:
  void ChannelListChanged(const std::vector<StreamListener::ChannelInfo>& channels) override {
    fSizes.push_back(channels.size());
  }
  std::vector<size_t> fSizes;
};

class StreamListenerTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    ASSERT_TRUE(stream_test::InstallDrivers());
    sModule = LoadLibraryW(reinterpret_cast<LPCWSTR>(simasio::kModulePath));
    ASSERT_NE(sModule, nullptr);
    sConfigure = reinterpret_cast<simasio::ConfigureFunction>(GetProcAddress(sModule, "ZarnSimAsioConfigure"));
    sCounters = reinterpret_cast<simasio::CountersFunction>(GetProcAddress(sModule, "ZarnSimAsioCounters"));
  }

  StreamListenerTest() {
    fConfig.sampleRate = kRate;
    fConfig.inputs = 4;
    fConfig.outputs = 2;
    fLeftSelector = fDevice.AddValue(BuildParamID(kDeviceProperty, 0, 0, kScopeLHostInID));
    fRightSelector = fDevice.AddValue(BuildParamID(kDeviceProperty, 0, 0, kScopeRHostInID));
    // Stored choices: inputs 1 and 2.
    fRightSelector->SetInitialValue(1.0f);
    for (uint32_t i = 0; i < 4; ++i)
      fNames.push_back(
          fDevice.Add(new ValueString(&fDevice, BuildParamID(kHostInputProperty, i, 0, 2), -1, -1, -1, -1)));
  }

  void Configure() { sConfigure(&fConfig); }
  simasio::Counters Counters() {
    simasio::Counters c{};
    sCounters(&c);
    return c;
  }
  std::unique_ptr<StreamListener> OpenListener() {
    Configure();
    auto listener = std::make_unique<StreamListener>(&fDevice);
    listener->SetAudioProcessor(&fProcessor);
    return listener;
  }
  // The driver, or its n-th extra entry (2 to 5).
  static DeviceInfo Driver(int n = 1) {
    DeviceInfo info;
    info.fName = UString(u"ZARN Audio ASIO");
    if (n > 1) info.fName += UString(u" ") + UString(std::u16string(1, static_cast<char16_t>(u'0' + n)));
    return info;
  }
  // Lets the running driver make `count` more buffer switches.
  void Switches(StreamListener& listener, int count) {
    ASSERT_TRUE(platform::Clock::WaitForBlockedThreads(1));
    platform::Clock::Advance(static_cast<platform::Ticks>(count) * listener.BufferSize() * 200);
    ASSERT_TRUE(platform::Clock::WaitForBlockedThreads(1));
  }

  static inline HMODULE sModule = nullptr;
  static inline simasio::ConfigureFunction sConfigure = nullptr;
  static inline simasio::CountersFunction sCounters = nullptr;
  platform::testing::ScopedManualClock fClock;
  simasio::Config fConfig;
  StreamDevice fDevice;
  Value* fLeftSelector;
  Value* fRightSelector;
  std::vector<Value*> fNames;
  RecordingProcessor fProcessor;
};

TEST_F(StreamListenerTest, ListsTheInstalledDriverAndOpensIt) {
  auto listener = OpenListener();
  ASSERT_EQ(listener->DriverList().size(), 5u);
  EXPECT_EQ(listener->DriverList()[0].fName, UString(u"ZARN Audio ASIO"));
  EXPECT_EQ(listener->DriverList()[0].fUniqueID, UString(u"ZARN Audio ASIO"));
  EXPECT_EQ(listener->DriverList()[0].fFound, -1);
  EXPECT_EQ(listener->CurrentDriver().fName, UString(u"ZARN Audio ASIO"));
  EXPECT_TRUE(listener->ChannelList().empty());
  DeviceInfo unknown;
  unknown.fName = UString(u"Other");
  EXPECT_FALSE(listener->Open(unknown));
  EXPECT_EQ(listener->State(), 0);
  // Channels 0 and 1, then what the selector Values hold (0 and 3).
  fRightSelector->SetInitialValue(3.0f);
  ASSERT_TRUE(listener->Open(Driver()));
  EXPECT_EQ(listener->State(), 4);
  ASSERT_EQ(listener->ChannelList().size(), 4u);
  EXPECT_EQ(listener->ChannelList()[2].fName, UString(u"Input 3"));
  EXPECT_EQ(listener->ChannelList()[2].fChannel[0], 2);
  EXPECT_TRUE(listener->LeftSource().SameChannel(listener->ChannelList()[0]));
  EXPECT_TRUE(listener->RightSource().SameChannel(listener->ChannelList()[3]));
  EXPECT_EQ(listener->Close(), false);
  EXPECT_EQ(listener->State(), 0);
  EXPECT_EQ(StreamListener::BusySlots(), 0);
  EXPECT_EQ(Counters().instances, 0);
}

TEST_F(StreamListenerTest, BufferSizeAndSampleRateChoices) {
  struct Case {
    int32_t minimum, preferred, granularity;
    double rate;
    long size;
    double runsAt;
  };
  const Case cases[] = {
      {64, 2048, 64, 48000, 1024, 48000},  // lowered to the largest step not above 1024
      {64, 2048, -1, 48000, 2048, 48000},  // no granularity: the preferred size
      {64, 512, 64, 48000, 512, 48000},    // below 1024 already
      {2048, 2048, 64, 48000, 2048, 48000},  // preferred equals the minimum
      {64, 2048, 64, 0, 1024, 44100},
      {64, 2048, 64, 192000, 1024, 44100},
      {64, 2048, 64, 96000, 1024, 96000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.minimum << "/" << c.preferred << "/" << c.granularity << " at " << c.rate);
    fConfig.minimumSize = c.minimum;
    fConfig.preferredSize = c.preferred;
    fConfig.maximumSize = 4096;
    fConfig.granularity = c.granularity;
    fConfig.sampleRate = c.rate;
    auto listener = OpenListener();
    const int rateCallsBefore = Counters().setSampleRateCalls;
    ASSERT_TRUE(listener->Open(Driver()));
    EXPECT_EQ(listener->BufferSize(), c.size);
    EXPECT_EQ(Counters().bufferSize, c.size);
    EXPECT_EQ(listener->SampleRate(), c.runsAt);
    // The rate is set before the buffers exist.
    EXPECT_EQ(Counters().setSampleRateCalls - rateCallsBefore, c.runsAt == c.rate ? 0 : 1);
    EXPECT_EQ(Counters().sampleRate, c.runsAt);
  }
}

TEST_F(StreamListenerTest, AtMost96ChannelsAndFourStreams) {
  fConfig.inputs = 120;
  fConfig.outputs = 120;
  std::vector<std::unique_ptr<StreamListener>> running;
  for (int i = 0; i < 4; ++i) {
    running.push_back(OpenListener());
    ASSERT_TRUE(running.back()->Open(Driver(i + 1)));
  }
  EXPECT_EQ(running[0]->ChannelList().size(), 96u);
  EXPECT_EQ(running[0]->ChannelList().back().fName, UString(u"Input 96"));
  EXPECT_EQ(StreamListener::BusySlots(), 4);
  const int created = Counters().createBuffersCalls;
  auto fifth = OpenListener();
  EXPECT_FALSE(fifth->Open(Driver(5)));
  EXPECT_EQ(Counters().createBuffersCalls, created);
  EXPECT_EQ(fifth->State(), 2);
  running.pop_back();
  EXPECT_TRUE(fifth->Open(Driver(5)));
}

TEST_F(StreamListenerTest, ADriverInUseIsNotOpenedByASecondListener) {
  auto first = OpenListener();
  ASSERT_TRUE(first->Open(Driver()));
  const int created = Counters().createBuffersCalls;
  auto second = OpenListener();
  EXPECT_FALSE(second->Open(Driver()));
  EXPECT_EQ(second->State(), 0);
  EXPECT_EQ(Counters().createBuffersCalls, created) << "the first listener's buffers stay";
  EXPECT_EQ(first->State(), 4);
  // Closing the one that failed leaves the running one alone; once the
  // first lets go, the second opens.
  second->Close();
  EXPECT_EQ(first->State(), 4);
  Switches(*first, 2);
  first.reset();
  EXPECT_TRUE(second->Open(Driver()));
  EXPECT_EQ(second->State(), 4);
}

TEST_F(StreamListenerTest, FailedBufferCreationGivesItsSlotBack) {
  fConfig.failCreateBuffers = true;
  std::vector<std::unique_ptr<StreamListener>> failing;
  for (int i = 0; i < 5; ++i) {
    failing.push_back(OpenListener());
    EXPECT_FALSE(failing.back()->Open(Driver(i + 1)));
  }
  EXPECT_EQ(StreamListener::BusySlots(), 0);
  failing.clear();
  fConfig.failCreateBuffers = false;
  auto good = OpenListener();
  EXPECT_TRUE(good->Open(Driver()));
}

TEST_F(StreamListenerTest, DeliversOnlyWhenSixteenSamplesWaitAndScalesByTwoToTheMinus31) {
  fConfig.minimumSize = 8;
  fConfig.preferredSize = 8;
  fConfig.granularity = -1;
  fConfig.rampStart = 1 << 30;
  fConfig.rampStep = 0;
  fConfig.rampChannelStep = 1 << 29;
  auto listener = OpenListener();
  ASSERT_TRUE(listener->Open(Driver()));
  ASSERT_EQ(listener->BufferSize(), 8);
  Switches(*listener, 1);
  listener->TimerFired();
  EXPECT_EQ(fProcessor.fCalls, 0);
  Switches(*listener, 1);
  listener->TimerFired();
  ASSERT_EQ(fProcessor.fCalls, 1);
  ASSERT_EQ(fProcessor.fLeft.size(), 16u);
  EXPECT_EQ(fProcessor.fLeft[0], 0.5f);
  EXPECT_EQ(fProcessor.fLeft[15], 0.5f);
  EXPECT_EQ(fProcessor.fRight[0], 0.75f);
  EXPECT_TRUE(fProcessor.fValid);
  EXPECT_EQ(fProcessor.fChannels, 2);
  EXPECT_EQ(fProcessor.fOffset, 0);
  // Nothing new: nothing delivered.
  listener->TimerFired();
  EXPECT_EQ(fProcessor.fCalls, 1);
}

TEST_F(StreamListenerTest, RingsKeepOrderAcrossTheWrapAndLoseWhatWasOverwritten) {
  fConfig.minimumSize = 1024;
  fConfig.preferredSize = 1024;
  fConfig.rampStep = 256;
  fConfig.rampChannelStep = 0;
  auto listener = OpenListener();
  ASSERT_TRUE(listener->Open(Driver()));
  auto expectRamp = [&](int64_t firstFrame, size_t count) {
    ASSERT_EQ(fProcessor.fLeft.size(), count);
    for (size_t i = 0; i < count; ++i) {
      const float want = static_cast<float>((firstFrame + static_cast<int64_t>(i)) * 256) * kScale;
      if (fProcessor.fLeft[i] != want || fProcessor.fRight[i] != want) {
        ADD_FAILURE() << "sample " << i << " of a delivery from frame " << firstFrame;
        return;
      }
    }
  };
  Switches(*listener, 31);
  listener->TimerFired();
  expectRamp(0, 31 * 1024);
  // Two more buffers run past the ring's end.
  Switches(*listener, 2);
  listener->TimerFired();
  expectRamp(31 * 1024, 2048);
  // 40 buffers at once: more than the ring holds; the newest 8192 arrive.
  Switches(*listener, 40);
  listener->TimerFired();
  expectRamp(65 * 1024, 8192);
}

TEST_F(StreamListenerTest, OtherSampleTypesAndBadBufferIndicesCopyNothing) {
  {
    fConfig.otherTypeFrom = 1;
    fConfig.otherType = ASIOSTFloat32LSB;
    auto listener = OpenListener();
    ASSERT_TRUE(listener->Open(Driver()));
    Switches(*listener, 2);
    listener->TimerFired();
    EXPECT_EQ(fProcessor.fCalls, 0);
    // Both sources of the integer type: audio again.
    fConfig.otherTypeFrom = 2;
    Configure();
    ASSERT_TRUE(listener->Open(Driver()));
    Switches(*listener, 2);
    listener->TimerFired();
    EXPECT_EQ(fProcessor.fCalls, 1);
  }
  fConfig.otherTypeFrom = -1;
  fConfig.forcedBufferIndex = 2;
  auto listener = OpenListener();
  ASSERT_TRUE(listener->Open(Driver()));
  Switches(*listener, 2);
  listener->TimerFired();
  EXPECT_EQ(fProcessor.fCalls, 1);
}

TEST_F(StreamListenerTest, SourcesFollowTheListAndTheSelectorValues) {
  UndoListManager undo;
  fDevice.SetUndoListManager(&undo);
  fLeftSelector->SetUndoName(UString(u"Scope"));
  fDevice.ForAllValues(Device::kAttachUndoListManager);
  auto listener = OpenListener();
  listener->AttachSelectorValues();
  EXPECT_EQ(fLeftSelector->ListenerCount(), 1);
  ASSERT_TRUE(listener->Open(Driver()));
  const auto channels = listener->ChannelList();

  StreamListener::ChannelInfo stranger = channels[2];
  stranger.fName = UString(u"Elsewhere");
  EXPECT_FALSE(listener->SetLeftSource(stranger, true));
  EXPECT_TRUE(listener->LeftSource().SameChannel(channels[0]));

  // Stored through the Value as a control would set it: one undo step.
  EXPECT_TRUE(listener->SetLeftSource(channels[3], true));
  EXPECT_EQ(fLeftSelector->GetValue(), 3.0f);
  undo.EndGroupedAction();
  EXPECT_EQ(undo.GetUndoStack().size(), 1u);
  // Not stored: the Value keeps its index.
  EXPECT_TRUE(listener->SetRightSource(channels[2], false));
  EXPECT_EQ(fRightSelector->GetValue(), 1.0f);

  // The selector Values choose; a position past the list changes nothing.
  fRightSelector->SetFromControl(1.0f, 0, nullptr);
  EXPECT_TRUE(listener->RightSource().SameChannel(channels[1]));
  fRightSelector->SetFromControl(5.0f, 0, nullptr);
  EXPECT_TRUE(listener->RightSource().SameChannel(channels[1]));

  EXPECT_TRUE(listener->SetLeftSourceByName(UString(u"Input 2")));
  EXPECT_EQ(fLeftSelector->GetValue(), 1.0f);
  EXPECT_FALSE(listener->SetRightSourceByName(UString(u"Input 9")));

  // A reopen starts from channels 0 and 1, then takes the stored indices.
  fLeftSelector->SetFromControl(2.0f, 0, nullptr);
  fRightSelector->SetFromControl(3.0f, 0, nullptr);
  ASSERT_TRUE(listener->Open(Driver()));
  EXPECT_TRUE(listener->LeftSource().SameChannel(channels[2]));
  EXPECT_TRUE(listener->RightSource().SameChannel(channels[3]));

  listener.reset();
  EXPECT_EQ(fLeftSelector->ListenerCount(), 0);
  EXPECT_EQ(fRightSelector->ListenerCount(), 0);
  fDevice.SetUndoListManager(nullptr);
  fDevice.ForAllValues(Device::kAttachUndoListManager);
}

TEST_F(StreamListenerTest, PublishesChannelNamesToTheHostInputTextsAndTheirListeners) {
  model_test::CallLog log;
  OSCServer osc;
  model_test::RecordingOSCDevice client(&log, "c");
  osc.AdoptClient(&client);
  fDevice.SetOSCServer(&osc);
  fConfig.inputs = 6;
  fConfig.unterminatedFirstName = true;
  fDevice.fHostStrips = 3;
  RecordingSelector selector;
  auto listener = OpenListener();
  listener->SetSelector(&selector);
  ASSERT_TRUE(listener->Open(Driver()));
  EXPECT_EQ(selector.fSizes, std::vector<size_t>{6});
  // A name that fills its 32 bytes is read to 32 bytes, no further.
  EXPECT_EQ(fNames[0]->GetStoredText(), UString(u"NNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNN"));
  EXPECT_EQ(fNames[1]->GetStoredText(), UString(u"Input 2"));
  EXPECT_EQ(fNames[2]->GetStoredText(), UString(u"Input 3"));
  // Only as many as the device has host-input strips.
  EXPECT_EQ(fNames[3]->GetStoredText(), UString());
  int announced = 0;
  for (const std::string& entry : log)
    for (int i = 0; i < 3; ++i)
      if (entry.rfind("osc:c " + std::to_string(fNames[i]->GetParamID()), 0) == 0) ++announced;
  EXPECT_EQ(announced, 3);
  listener.reset();
  fDevice.SetOSCServer(nullptr);
  osc.ReleaseClient(&client);
}

TEST_F(StreamListenerTest, ResetRequestReopensOnTheTimerNotInTheDriversCallback) {
  fConfig.resetAfterSwitches = 1;
  fConfig.minimumSize = 64;
  fConfig.preferredSize = 64;
  auto listener = OpenListener();
  ASSERT_TRUE(listener->Open(Driver()));
  const int starts = Counters().starts;
  Switches(*listener, 1);
  EXPECT_EQ(Counters().starts, starts);
  EXPECT_EQ(listener->State(), 4);
  listener->TimerFired();
  EXPECT_EQ(Counters().starts, starts + 1);
  EXPECT_EQ(listener->State(), 4);
  EXPECT_EQ(StreamListener::BusySlots(), 1);
}

TEST_F(StreamListenerTest, DestructionWaitsForADeliveryInProgress) {
  fConfig.minimumSize = 64;
  fConfig.preferredSize = 64;
  auto listener = OpenListener();
  ASSERT_TRUE(listener->Open(Driver()));
  Switches(*listener, 1);
  listener->Close();
  fProcessor.fHold = true;
  std::thread timer([&] { listener->TimerFired(); });
  platform::Dispatcher::WaitOne(&fProcessor.fEntered, platform::kNever);
  std::atomic<bool> destroyed{false};
  std::thread owner([&] {
    listener.reset();
    destroyed = true;
  });
  // The timer's thread in the processor and the owner in the remove lock.
  ASSERT_TRUE(platform::Clock::WaitForBlockedThreads(2));
  EXPECT_FALSE(destroyed);
  fProcessor.fRelease.Set();
  timer.join();
  owner.join();
  EXPECT_TRUE(destroyed);
  EXPECT_EQ(fProcessor.fCalls, 1);
}

}  // namespace
