#include <gtest/gtest.h>

#include <cstring>
#include <thread>
#include <vector>

#include "drivers/wave/client/KernelClient.h"
#include "drivers/wave/common/ParentCalls.h"
#include "drivers/wave/tests/WaveTestSupport.h"
#include "platform/wdm/pool.h"

namespace {

using namespace wave_test;

constexpr uint32_t kGetOutputChannelCount = 53;

uint32_t Call(KernelDispatchFunction dispatch, uint32_t selector, StatusBlock* status) {
  return wave::CallParent(dispatch, status, selector);
}

TEST(KernelClientTest, WithoutTheInterfaceDriverEveryCallAnswersNothingUntilItLoads) {
  {
    platform::wdm::Machine bare;
    StatusBlock status{};
    std::memset(status.text, 'x', sizeof(status.text));
    EXPECT_EQ(Call(&ZFWAKernelDispatch, kGetOutputChannelCount, &status), 0u);
    EXPECT_EQ(status.code, kErrorNoParentSession);
    EXPECT_EQ(status.text[0], 0);
    EXPECT_EQ(ZFWAKernelCurrentClient(), nullptr);
  }
  InterfaceParent parent;
  parent.SetAnswer(kGetOutputChannelCount, 18);
  StatusBlock status{};
  EXPECT_EQ(Call(&ZFWAKernelDispatch, kGetOutputChannelCount, &status), 18u);
  EXPECT_EQ(status.code, 0u);
  ParentKernelClient* client = ZFWAKernelCurrentClient();
  ASSERT_NE(client, nullptr);
  EXPECT_FALSE(client->IsNotOpen());

  // The session's block, byte for byte where the parent reads it.
  const auto* bytes = reinterpret_cast<const uint8_t*>(&client->Block());
  auto u32 = [&](size_t at) {
    uint32_t v;
    std::memcpy(&v, bytes + at, 4);
    return v;
  };
  auto u64 = [&](size_t at) {
    uint64_t v;
    std::memcpy(&v, bytes + at, 8);
    return v;
  };
  EXPECT_EQ(std::memcmp(bytes, "NRAZ", 4), 0);
  EXPECT_EQ(u32(4), 96u);
  EXPECT_EQ(u32(8), 1u);
  EXPECT_NE(u64(60), 0u);
  EXPECT_EQ(u64(68), reinterpret_cast<uint64_t>(bytes));
  EXPECT_EQ(u64(76), reinterpret_cast<uint64_t>(client));
  EXPECT_NE(u64(84), 0u);  // the driver's session
  EXPECT_EQ(std::memcmp(bytes + 92, "ZARN", 4), 0);
  EXPECT_EQ(parent.Selectors(), (std::vector<uint32_t>{kGetOutputChannelCount}));
}

TEST(KernelClientTest, RefusedVersionKeepsEveryOperationFromTheParentUntilANewClientPasses) {
  FakeCardParent card;
  card.SetVersionAnswer(20);
  for (int i = 0; i < 2; ++i) {
    StatusBlock status{};
    EXPECT_EQ(Call(&SLKernelDispatch, 21, &status), 0u);
    EXPECT_EQ(status.code, 20u);
    EXPECT_EQ(SLKernelCurrentClient(), nullptr);
  }
  // Each refused client closed the session it had opened.
  EXPECT_EQ(card.Opens(), 2);
  EXPECT_EQ(card.Closes(), 2);
  EXPECT_TRUE(card.Calls().empty());

  card.SetVersionAnswer(0);
  card.SetAnswer(21, 48000);
  StatusBlock status{};
  EXPECT_EQ(Call(&SLKernelDispatch, 21, &status), 48000u);
  EXPECT_EQ(status.code, 0u);
  EXPECT_EQ(card.Selectors(), (std::vector<uint32_t>{21}));
}

TEST(KernelClientTest, DisabledDispatcherReachesNothingEvenWithAClient) {
  FakeCardParent card;
  card.SetAnswer(21, 44100);
  StatusBlock status{};
  ASSERT_EQ(Call(&SLKernelDispatch, 21, &status), 44100u);
  ASSERT_NE(SLKernelCurrentClient(), nullptr);
  SLKernelSetEnabled(false);
  status.code = 77;
  EXPECT_EQ(Call(&SLKernelDispatch, 21, &status), 0u);
  EXPECT_EQ(status.code, 77u);  // untouched
  EXPECT_EQ(card.Calls().size(), 1u);
  SLKernelSetEnabled(true);
  EXPECT_EQ(Call(&SLKernelDispatch, 21, &status), 44100u);
}

TEST(KernelClientTest, ShortPoolForTheClientAnswersZeroWithError15) {
  FakeCardParent card;
  const ULONG tag = ZARN_POOL_TAG("ZARN");
  platform::wdm::Pool::SetFailureHook([tag](POOL_TYPE, SIZE_T, ULONG t) { return t == tag; });
  StatusBlock status{};
  EXPECT_EQ(Call(&SLKernelDispatch, 21, &status), 0u);
  platform::wdm::Pool::SetFailureHook(nullptr);
  EXPECT_EQ(status.code, kErrorNoParentSession);
  EXPECT_EQ(SLKernelCurrentClient(), nullptr);
  EXPECT_EQ(card.Opens(), 0);
  card.SetAnswer(21, 96000);
  EXPECT_EQ(Call(&SLKernelDispatch, 21, &status), 96000u);
}

TEST(KernelClientTest, CallersOnSeveralThreadsAtOnceShareOneClient) {
  FakeCardParent card;
  card.SetAnswer(21, 48000);
  std::vector<std::thread> threads;
  std::vector<uint32_t> results(8);
  for (int i = 0; i < 8; ++i)
    threads.emplace_back([i, &results] {
      StatusBlock status{};
      results[i] = Call(&SLKernelDispatch, 21, &status);
    });
  for (auto& t : threads) t.join();
  for (uint32_t r : results) EXPECT_EQ(r, 48000u);
  EXPECT_EQ(card.Opens(), 1);
  EXPECT_EQ(card.Calls().size(), 8u);
}

struct Seen {
  uint64_t context = 0, a = 0, b = 0, c = 0;
  int calls = 0;
};
Seen gSeen;
void Record(uint64_t context, uint64_t a, uint64_t b, uint64_t c) {
  gSeen = Seen{context, a, b, c, gSeen.calls + 1};
}

TEST(KernelClientTest, NotificationsReachTheTargetWithTheirKindsArguments) {
  FakeCardParent card;
  StatusBlock status{};
  Call(&SLKernelDispatch, 21, &status);
  ParentKernelClient* client = SLKernelCurrentClient();
  ASSERT_NE(client, nullptr);
  auto entry = reinterpret_cast<void (*)(uint64_t, uint32_t, const void*, uint32_t)>(client->Block().kernelCallback);
  const uint64_t block = client->Block().self;
  const ClientTarget target{reinterpret_cast<uint64_t>(&Record), 0x5150, 0};

  BufferSwitchPayload period{target, {}, 0x1000, 0x2000};
  gSeen = {};
  entry(block, kNotifyBufferSwitch, &period, sizeof(period));
  EXPECT_EQ(gSeen.calls, 1);
  EXPECT_EQ(gSeen.context, 0x5150u);
  EXPECT_EQ(gSeen.a, reinterpret_cast<uint64_t>(&period) + offsetof(BufferSwitchPayload, stamp));
  EXPECT_EQ(gSeen.b, 0x1000u);
  EXPECT_EQ(gSeen.c, 0x2000u);

  EventPayload event{target, 8, 1, 2};
  entry(block, kNotifyEvent, &event, sizeof(event));
  EXPECT_EQ(gSeen.calls, 2);
  EXPECT_EQ(gSeen.a, 8u);
  EXPECT_EQ(gSeen.c, 2u);

  // A null callback and an unknown kind do nothing.
  BufferSwitchPayload none{ClientTarget{0, 1, 0}, {}, 1, 2};
  entry(block, kNotifyBufferSwitch, &none, sizeof(none));
  entry(block, 9, &period, sizeof(period));
  EXPECT_EQ(gSeen.calls, 2);
}

}  // namespace
