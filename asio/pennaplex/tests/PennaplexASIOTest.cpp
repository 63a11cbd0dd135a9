// The USB interface family's stream driver on the simulated service host:
// the driver without a service, each model's channels and rates, the buffer
// registration the service host takes, the start and stop modes, the
// connection's notifications, a stream period by period, and the release
// of the shared block only once nothing can write into it any more.
#include <cstring>
#include <thread>

#include "asio/pennaplex/PennaplexASIO.h"
#include "asio/pennaplex/tests/PennaplexBench.h"
#include "mixer/Source/Device/usb/PXUserServiceHost.h"
#include "mixer/Source/Device/usb/PennaplexAudioUserClient.h"
#include "mixer/Source/Device/usb/PennaplexServiceFactory.h"
#include "mixer/Source/Device/usb/ServiceListManager.h"
#include "mixer/Source/Device/usb/ServicePnPListener.h"
#include "platform/wdm/ke.h"
#include "platform/win32/clock.h"

using platform::Clock;
using zarnasio::PennaplexASIO;

namespace {

template <typename T>
T Field(const std::vector<uint8_t>& record, size_t at) {
  T value{};
  std::memcpy(&value, record.data() + at, sizeof value);
  return value;
}

uint64_t Address(const void* pointer) { return static_cast<uint64_t>(reinterpret_cast<uintptr_t>(pointer)); }

// A property write as the service takes it (method 4).
void SetProperty(hardware::PennaplexUnit& unit, uint32_t property, uint32_t value) {
  const uint32_t request[2] = {property, value};
  uint8_t out[4] = {};
  unit.CallMethod(4, reinterpret_cast<const uint8_t*>(request), sizeof request, out, sizeof out);
}

PennaplexAudioUserClient* ConnectionOf(IASIO* driver) {
  return static_cast<PennaplexASIO*>(driver)->Connection();
}

TEST_F(PennaplexDriverTest, WithoutAServiceTheDriverStaysLoadedAndAnswersNotPresent) {
  IASIO* driver = NewDriver();
  ASSERT_NE(driver, nullptr);
  EXPECT_EQ(driver->init(nullptr), ASIOTrue);
  int32_t inputs = -1, outputs = -1;
  EXPECT_EQ(driver->getChannels(&inputs, &outputs), ASE_NotPresent);
  EXPECT_EQ(CreateBuffers(driver, 1, 1, 192), ASE_NotPresent);
  int32_t minimum = 0, maximum = 0, preferred = 0, granularity = 0;
  EXPECT_EQ(driver->getBufferSize(&minimum, &maximum, &preferred, &granularity), ASE_OK);
  EXPECT_EQ((std::vector<int32_t>{minimum, maximum, preferred, granularity}), (std::vector<int32_t>{96, 960, 192, 96}));
  ASIOSampleRate rate = 0;
  EXPECT_EQ(driver->getSampleRate(&rate), ASE_NotPresent);
  EXPECT_EQ(driver->setSampleRate(48000), ASE_NotPresent);
  EXPECT_EQ(driver->start(), ASE_NotPresent);
  EXPECT_EQ(driver->stop(), ASE_OK);
  int32_t in = 0, out = 0;
  EXPECT_EQ(driver->getLatencies(&in, &out), ASE_OK);
  EXPECT_EQ(in, 192);
  EXPECT_EQ(out, 96 + 2 * 192);
  char name[32] = {};
  driver->getDriverName(name);
  EXPECT_STREQ(name, "ZARN Pennaplex ASIO");
  EXPECT_EQ(driver->getDriverVersion(), 2);
  char error[124] = {'x'};
  driver->getErrorMessage(error);
  EXPECT_STREQ(error, "");
  EXPECT_EQ(driver->future(kAsioCanTimeInfo, nullptr), ASE_NotPresent);
  EXPECT_EQ(driver->Release(), 0u);
}

TEST_F(PennaplexDriverTest, EachModelsChannelsNamesAndRates) {
  const struct {
    uint32_t model;
    int32_t inputs, outputs;
    struct {
      ASIOBool input;
      int32_t channel;
      const char* name;
    } names[3];
    bool highRates;
  } cases[] = {
      {50, 4, 2, {{ASIOTrue, 3, "Input 3-4"}, {ASIOFalse, 1, "Output 1-2"}, {ASIOTrue, 0, "Input 1-2"}}, false},
      {73, 6, 8, {{ASIOFalse, 5, "Phones 1-2"}, {ASIOTrue, 0, "Mic-Guitar 1-2"}, {ASIOTrue, 5, "Return 1-2"}}, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.model);
    auto unit = Plug(c.model);
    ASSERT_TRUE(unit);
    IASIO* driver = NewDriver();
    ASSERT_EQ(driver->init(nullptr), ASIOTrue);
    int32_t inputs = 0, outputs = 0;
    ASSERT_EQ(driver->getChannels(&inputs, &outputs), ASE_OK);
    EXPECT_EQ(inputs, c.inputs);
    EXPECT_EQ(outputs, c.outputs);
    for (const auto& n : c.names) {
      ASIOChannelInfo info{};
      info.channel = n.channel;
      info.isInput = n.input;
      ASSERT_EQ(driver->getChannelInfo(&info), ASE_OK);
      EXPECT_STREQ(info.name, n.name);
      EXPECT_EQ(info.type, ASIOSTInt32LSB);
      EXPECT_EQ(info.isActive, ASIOFalse);
    }
    for (const auto& [input, channel] : {std::pair{ASIOTrue, c.inputs}, std::pair{ASIOFalse, c.outputs},
                                         std::pair{ASIOTrue, -1}}) {
      ASIOChannelInfo info{};
      info.channel = channel;
      info.isInput = input;
      EXPECT_EQ(driver->getChannelInfo(&info), ASE_InvalidParameter) << channel;
    }
    EXPECT_EQ(driver->canSampleRate(44100), ASE_OK);
    EXPECT_EQ(driver->canSampleRate(48000), ASE_OK);
    EXPECT_EQ(driver->canSampleRate(88200), c.highRates ? ASE_OK : ASE_NoClock);
    EXPECT_EQ(driver->canSampleRate(96000), c.highRates ? ASE_OK : ASE_NoClock);
    EXPECT_EQ(driver->canSampleRate(32000), ASE_NoClock);
    EXPECT_EQ(driver->Release(), 0u);
    fBench.Pull(fBench.GetHardware().Units(hardware::BusFamily::kUsb).front().id);
    ServiceListManager::Clear();
    PXUserServiceHost::Instance().Close();
  }
}

// The buffer sizes come from the service: the unit times the rate's
// milliseconds (integer), the preferred multiple of that.
TEST_F(PennaplexDriverTest, BufferSizesRatesAndLatenciesComeFromTheService) {
  auto unit = Plug(73);
  SetProperty(*unit, 6, 44100);
  SetProperty(*unit, 7, 4);
  SetProperty(*unit, 8, 3);
  IASIO* driver = NewDriver();
  ASSERT_EQ(driver->init(nullptr), ASIOTrue);
  int32_t minimum = 0, maximum = 0, preferred = 0, granularity = 0;
  driver->getBufferSize(&minimum, &maximum, &preferred, &granularity);
  EXPECT_EQ((std::vector<int32_t>{minimum, maximum, preferred, granularity}),
            (std::vector<int32_t>{176, 1760, 528, 176}));
  int32_t in = 0, out = 0;
  driver->getLatencies(&in, &out);
  EXPECT_EQ(in, 528);
  EXPECT_EQ(out, 44100 / 500 + 2 * 528);
  ASIOSampleRate rate = 0;
  ASSERT_EQ(driver->getSampleRate(&rate), ASE_OK);
  EXPECT_EQ(rate, 44100);
  // Another rate is written and read back; the current one only marks the
  // time record.
  EXPECT_EQ(driver->setSampleRate(96000.7), ASE_NoClock) << "only the rates canSampleRate takes";
  EXPECT_EQ(driver->setSampleRate(96000), ASE_OK);
  EXPECT_FALSE(static_cast<PennaplexASIO*>(driver)->TimeRecord().timeInfo.flags & kSampleRateChanged);
  EXPECT_EQ(unit->Property(6), 96000u);
  EXPECT_EQ(driver->setSampleRate(96000), ASE_OK);
  EXPECT_TRUE(static_cast<PennaplexASIO*>(driver)->TimeRecord().timeInfo.flags & kSampleRateChanged);
  EXPECT_EQ(driver->setSampleRate(22050), ASE_NoClock);
  ASIOClockSource clocks[2] = {};
  int32_t count = 2;
  EXPECT_EQ(driver->getClockSources(clocks, &count), ASE_OK);
  EXPECT_EQ(count, 1);
  EXPECT_STREQ(clocks[0].name, "Internal");
  EXPECT_EQ(clocks[0].associatedChannel, -1);
  EXPECT_EQ(clocks[0].isCurrentSource, ASIOTrue);
  EXPECT_EQ(driver->setClockSource(1), ASE_NotPresent);
  EXPECT_EQ(driver->setClockSource(0), ASE_OK);
  EXPECT_TRUE(static_cast<PennaplexASIO*>(driver)->TimeRecord().timeInfo.flags & kClockSourceChanged);
  EXPECT_EQ(driver->Release(), 0u);
}

// The whole device is registered, whatever the host asked for: one block,
// inputs first, each channel's two halves in turn.
TEST_F(PennaplexDriverTest, CreateBuffersRegistersTheWholeDeviceInOneFortyEightByteRecord) {
  Plug(50);
  IASIO* driver = NewDriver();
  ASSERT_EQ(driver->init(nullptr), ASIOTrue);
  ASSERT_EQ(CreateBuffers(driver, 2, 1, 192), ASE_OK);
  PennaplexAudioUserClient* connection = ConnectionOf(driver);
  ASSERT_NE(connection, nullptr);
  const std::vector<uint8_t> record = ServiceHost().LastBufferRegistration();
  ASSERT_EQ(record.size(), 48u);
  ASSERT_NE(connection->BufferThread(), nullptr);
  EXPECT_EQ(Field<uint64_t>(record, 0), Address(connection->BufferThread()->Event()));
  EXPECT_EQ(Field<uint32_t>(record, 8), 4u);
  EXPECT_EQ(Field<uint32_t>(record, 12), 2u);
  EXPECT_EQ(Field<uint32_t>(record, 16), 192u * 8);
  EXPECT_EQ(Field<uint32_t>(record, 20), 6u * 192 * 8);
  EXPECT_EQ(Field<uint64_t>(record, 24), Address(connection->BufferBlock()));
  EXPECT_EQ(Field<uint64_t>(record, 32), Address(connection->BufferThread()->IndexWord()));
  EXPECT_EQ(Field<uint64_t>(record, 40), Address(connection->BufferThread()->PositionWord()));
  EXPECT_EQ(ServiceHost().BufferRegistrations(), 1u);
  const auto& infos = TheHost().infos;
  uint8_t* block = connection->BufferBlock();
  EXPECT_EQ(infos[0].buffers[0], block);
  EXPECT_EQ(infos[0].buffers[1], block + 192 * 4);
  EXPECT_EQ(infos[1].buffers[0], block + 192 * 8);
  EXPECT_EQ(infos[2].buffers[0], block + 4 * 192 * 8) << "output 0 follows the four inputs";
  EXPECT_EQ(infos[2].buffers[1], block + 4 * 192 * 8 + 192 * 4);
  ASIOChannelInfo info{};
  info.channel = 1;
  info.isInput = ASIOTrue;
  driver->getChannelInfo(&info);
  EXPECT_EQ(info.isActive, ASIOTrue);
  info.channel = 2;
  driver->getChannelInfo(&info);
  EXPECT_EQ(info.isActive, ASIOFalse);

  // A second createBuffers fails, and its clean-up releases the first.
  EXPECT_EQ(CreateBuffers(driver, 1, 1, 192), ASE_NotPresent);
  EXPECT_EQ(ServiceHost().BufferRegistrations(), 0u);
  EXPECT_EQ(connection->BufferBlock(), nullptr);
  EXPECT_EQ(driver->Release(), 0u);
}

TEST_F(PennaplexDriverTest, ABadChannelUndoesTheCallAndLeavesNoRegistration) {
  Plug(50);
  IASIO* driver = NewDriver();
  ASSERT_EQ(driver->init(nullptr), ASIOTrue);
  ASIOBufferInfo infos[2] = {{ASIOTrue, 0, {}}, {ASIOTrue, 4, {}}};
  EXPECT_EQ(driver->createBuffers(infos, 2, 192, Callbacks()), ASE_InvalidParameter);
  EXPECT_EQ(ServiceHost().BufferRegistrations(), 0u);
  EXPECT_EQ(ConnectionOf(driver)->BufferBlock(), nullptr);
  EXPECT_EQ(ConnectionOf(driver)->BufferThread(), nullptr);
  ASIOChannelInfo info{};
  info.channel = 0;
  info.isInput = ASIOTrue;
  driver->getChannelInfo(&info);
  EXPECT_EQ(info.isActive, ASIOFalse);
  EXPECT_EQ(driver->start(), ASE_InvalidMode) << "no host callbacks are kept";
  ASIOBufferInfo output[1] = {{ASIOFalse, 2, {}}};
  EXPECT_EQ(driver->createBuffers(output, 1, 192, Callbacks()), ASE_InvalidParameter);
  // A size whose block would not fit the registration's 32-bit total, or
  // no frames at all, registers nothing.
  for (const int32_t frames : {0, -96, 0x20000001}) {
    ASIOBufferInfo one[1] = {{ASIOTrue, 0, {}}};
    EXPECT_EQ(driver->createBuffers(one, 1, frames, Callbacks()), ASE_NotPresent) << frames;
    EXPECT_EQ(one[0].buffers[0], nullptr) << frames;
    EXPECT_EQ(ServiceHost().BufferRegistrations(), 0u) << frames;
    EXPECT_EQ(ConnectionOf(driver)->BufferBlock(), nullptr) << frames;
  }
  // Afterwards a good call registers as usual.
  EXPECT_EQ(CreateBuffers(driver, 4, 2, 96), ASE_OK);
  EXPECT_EQ(ServiceHost().BufferRegistrations(), 1u);
  EXPECT_EQ(driver->Release(), 0u);
  EXPECT_EQ(ServiceHost().BufferRegistrations(), 0u) << "the last release disposes the buffers";
}

TEST_F(PennaplexDriverTest, StartAndStopDriveTheServicesAudioOnlyInTheirModes) {
  auto unit = Plug(50);
  IASIO* driver = NewDriver();
  ASSERT_EQ(driver->init(nullptr), ASIOTrue);
  EXPECT_EQ(driver->start(), ASE_InvalidMode) << "before createBuffers";
  ASSERT_EQ(CreateBuffers(driver, 1, 1, 192), ASE_OK);
  EXPECT_EQ(driver->start(), ASE_OK);
  EXPECT_EQ(unit->Property(5), 1u);
  EXPECT_EQ(driver->start(), ASE_InvalidMode) << "a second start";
  EXPECT_EQ(driver->stop(), ASE_OK);
  EXPECT_EQ(unit->Property(5), 0u);
  EXPECT_EQ(driver->start(), ASE_OK) << "started again after a stop";
  EXPECT_EQ(driver->disposeBuffers(), ASE_OK);
  EXPECT_EQ(unit->Property(5), 0u) << "disposeBuffers stops";
  EXPECT_EQ(driver->outputReady(), ASE_OK);
  EXPECT_EQ(driver->Release(), 0u);
}

// The connection's notifications reach the host as its messages: a rate
// notification only when the rate is another than the time record's.
TEST_F(PennaplexDriverTest, TheConnectionsNotificationsBecomeTheHostsMessages) {
  Plug(50);
  IASIO* driver = NewDriver();
  ASSERT_EQ(driver->init(nullptr), ASIOTrue);
  ASSERT_EQ(CreateBuffers(driver, 1, 1, 192), ASE_OK);
  const uint32_t connection = ConnectionOf(driver)->ConnectionID();
  // Ordered in the ring: the equal rate, then a reset that shows it was read.
  ServiceHost().Notify(connection, 1, 48000);
  ServiceHost().Notify(connection, 0, 0);
  ASSERT_TRUE(WaitUntil([] { return Count(kAsioResetRequest) == 1; }));
  EXPECT_TRUE(TheHost().rateChanges.empty());
  ServiceHost().Notify(connection, 1, 44100);
  ASSERT_TRUE(WaitUntil([] { return Count(kAsioResetRequest) == 2; }));
  EXPECT_EQ(TheHost().rateChanges, std::vector<double>{44100});
  EXPECT_EQ(static_cast<PennaplexASIO*>(driver)->TimeRecord().timeInfo.sampleRate, 44100);
  ServiceHost().Notify(connection, 9, 1);
  ServiceHost().Notify(connection, 2, 0);
  ASSERT_TRUE(WaitUntil([] { return Count(kAsioResetRequest) == 3; }));
  EXPECT_EQ(Count(kAsioLatenciesChanged), 1u);
  {
    std::lock_guard<std::mutex> lock(TheHost().lock);
    EXPECT_EQ(TheHost().messages.back(), kAsioResetRequest) << "the latencies first, then the reset";
  }
  // Another interface in the service list: the host is asked for a reset.
  Plug(73);
  ServicePnPListener::ServiceList().PollServices();
  EXPECT_EQ(Count(kAsioResetRequest), 4u);
  EXPECT_EQ(driver->Release(), 0u);
}

// A second of streaming: every period the host gets the service host's half
// index with ASIOFalse and a sample position one buffer further; it reads
// the interface's input signal and what it plays reaches the capture, sample
// for sample.
TEST_F(PennaplexDriverTest, StreamingHandsEveryPeriodToTheHostAndItsOutputsToTheInterface) {
  auto unit = Plug(50);
  IASIO* driver = NewDriver();
  ASSERT_EQ(driver->init(nullptr), ASIOTrue);
  ASSERT_EQ(CreateBuffers(driver, 1, 2, 192), ASE_OK);
  ASSERT_EQ(driver->start(), ASE_OK);
  const uint32_t connection = ConnectionOf(driver)->ConnectionID();
  RunStreaming(1000, connection);
  driver->stop();
  Host& host = TheHost();
  // Let go before the release: the host's callbacks take this lock under
  // the driver's.
  std::unique_lock<std::mutex> lock(host.lock);
  const size_t periods = host.indexes.size();
  // The first millisecond's tick starts the count.
  EXPECT_GE(periods, 48000u / 192 - 1);
  EXPECT_LE(periods, 48000u / 192);
  EXPECT_EQ(periods, ServiceHost().Periods(connection));
  for (size_t p = 0; p < periods; ++p) {
    ASSERT_EQ(host.indexes[p], static_cast<int32_t>(p & 1)) << p;
    ASSERT_EQ(host.directs[p], ASIOFalse) << p;
    ASSERT_EQ(host.positions[p], 192 * (p + 1)) << p;
  }
  ASIOSamples position{};
  ASIOTimeStamp stamp{};
  driver->getSamplePosition(&position, &stamp);
  EXPECT_EQ((static_cast<uint64_t>(position.hi) << 32) | position.lo, 192u * periods);
  const uint64_t nanoseconds = (static_cast<uint64_t>(stamp.hi) << 32) | stamp.lo;
  EXPECT_EQ(nanoseconds % 1'000'000, 0u);
  EXPECT_GT(nanoseconds, 0u);
  // The input is the interface's sine, in order.
  ASSERT_EQ(host.recorded.size(), 1u);
  ASSERT_EQ(host.recorded[0].size(), 192u * periods);
  for (size_t n = 0; n < host.recorded[0].size(); n += 97)
    ASSERT_EQ(host.recorded[0][n], unit->InputSample(0, n, 48000)) << n;
  // Each period takes what the host played the period before.
  for (uint32_t output = 0; output < 2; ++output) {
    const std::vector<int32_t> captured = unit->Captured(output);
    ASSERT_EQ(captured.size(), 192u * (periods - 1)) << output;
    EXPECT_TRUE(std::equal(captured.begin(), captured.end(), host.playedSamples.begin())) << output;
  }
  lock.unlock();
  EXPECT_EQ(driver->Release(), 0u);
}

// Without the host's time info the plain buffer switch is called, with
// ASIOTrue.
TEST_F(PennaplexDriverTest, AHostWithoutTimeInfoGetsThePlainBufferSwitch) {
  Plug(73);
  TheHost().timeInfo = false;
  IASIO* driver = NewDriver();
  ASSERT_EQ(driver->init(nullptr), ASIOTrue);
  ASSERT_EQ(CreateBuffers(driver, 6, 8, 96), ASE_OK);
  ASSERT_EQ(driver->start(), ASE_OK);
  RunStreaming(20, ConnectionOf(driver)->ConnectionID());
  driver->stop();
  {
    std::lock_guard<std::mutex> lock(TheHost().lock);
    EXPECT_GE(TheHost().indexes.size(), 9u);
    EXPECT_LE(TheHost().indexes.size(), 10u);
    EXPECT_TRUE(TheHost().positions.empty());
    for (ASIOBool direct : TheHost().directs) EXPECT_EQ(direct, ASIOTrue);
    EXPECT_EQ(TheHost().recorded.size(), 6u);
  }
  EXPECT_EQ(driver->Release(), 0u);
}

// The block is freed only once the service host has let it go: a refused
// unregistration keeps it, and the next release tries again.
TEST_F(PennaplexDriverTest, ARefusedUnregistrationKeepsTheBlockUntilALaterReleaseSucceeds) {
  Plug(50);
  IASIO* driver = NewDriver();
  ASSERT_EQ(driver->init(nullptr), ASIOTrue);
  ASSERT_EQ(CreateBuffers(driver, 1, 1, 192), ASE_OK);
  ASSERT_EQ(driver->start(), ASE_OK);
  RunStreaming(10, ConnectionOf(driver)->ConnectionID());
  ServiceHost().FailUnregistrations(1);
  EXPECT_EQ(driver->disposeBuffers(), ASE_OK);
  PennaplexAudioUserClient* connection = ConnectionOf(driver);
  EXPECT_NE(connection->BufferBlock(), nullptr) << "the service host may still write into it";
  EXPECT_EQ(ServiceHost().BufferRegistrations(), 1u);
  EXPECT_EQ(CreateBuffers(driver, 1, 1, 192), ASE_NotPresent) << "the kept block is in the way";
  EXPECT_EQ(connection->BufferBlock(), nullptr) << "that call's clean-up released it";
  EXPECT_EQ(ServiceHost().BufferRegistrations(), 0u);
  EXPECT_EQ(driver->Release(), 0u);
}

// A buffer thread still inside the host's callback when the release's wait
// ends keeps the block: the callback may still be writing into it.
TEST_F(PennaplexDriverTest, ABufferThreadThatHasNotEndedKeepsTheBlock) {
  Plug(50);
  PennaplexServiceFactory factory;
  factory.EnumerateServices();
  ASSERT_EQ(factory.Count(), 1u);
  PennaplexAudioUserClient connection(factory.ServiceAt(0), nullptr, nullptr);
  ASSERT_TRUE(connection.Open());
  std::atomic<bool> inside{false}, release{false};
  struct Blocking {
    std::atomic<bool>* inside;
    std::atomic<bool>* release;
  } blocking{&inside, &release};
  connection.SetBufferCallback(
      [](PennaplexAudioUserClient*, void* user, uint32_t) {
        auto* b = static_cast<Blocking*>(user);
        *b->inside = true;
        while (!*b->release) std::this_thread::yield();
      },
      &blocking);
  ASSERT_TRUE(connection.RegisterBuffers(4, 2, 96 * 8));
  connection.StartAudio();
  // The first period reaches the callback, which does not return.
  for (int ms = 0; ms < 3 && !inside; ++ms) platform::wdm::AdvanceAndSettle(platform::kTicksPerMillisecond);
  ASSERT_TRUE(WaitUntil([&] { return inside.load(); }));
  connection.StopAudio();
  const int blocked = Clock::BlockedThreads();
  std::atomic<bool> released{true}, done{false};
  std::atomic<platform::Ticks> began{-1};
  std::thread releaser([&] {
    began = Clock::Now();
    released = connection.ReleaseBuffers();
    done = true;
  });
  // The clock moves a millisecond at a time, each once a thread more waits
  // (another may be the one waiting, so the clock can run ahead of the
  // releaser: the bound is real time).
  bool bounded = true;
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!done && bounded) {
    Clock::WaitForBlockedThreads(blocked + 1, 50);
    if (began.load() < 0 || done) continue;
    Clock::AdvanceMs(1);
    bounded = std::chrono::steady_clock::now() < end;
  }
  release = !bounded;
  releaser.join();
  ASSERT_TRUE(bounded) << "the release did not end";
  EXPECT_GE(Clock::Now() - began.load(), 2000 * platform::kTicksPerMillisecond)
      << "the release waits two seconds for the thread";
  EXPECT_FALSE(released.load());
  EXPECT_NE(connection.BufferBlock(), nullptr);
  EXPECT_NE(connection.BufferThread(), nullptr);
  EXPECT_EQ(ServiceHost().BufferRegistrations(), 0u) << "the service host let go of it";
  // Once the callback returned, the thread ends and the next release frees.
  release = true;
  EXPECT_TRUE(connection.ReleaseBuffers());
  EXPECT_EQ(connection.BufferBlock(), nullptr);
  EXPECT_EQ(connection.BufferThread(), nullptr);
}

}  // namespace
