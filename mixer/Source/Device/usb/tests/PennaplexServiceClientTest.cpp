// The service clients of a plugged interface: what each method sends and
// keeps, the calls a precondition saves, the audio client's stop on close,
// and the factory's list.
#include <cstring>
#include <vector>

#include "mixer/Source/Device/usb/PennaplexAudioUserClient.h"
#include "mixer/Source/Device/usb/PennaplexServiceClient.h"
#include "mixer/Source/Device/usb/PennaplexServiceFactory.h"
#include "mixer/Source/Device/usb/tests/UsbServiceBench.h"

namespace {

class ServiceClient : public UsbServiceTest {
 protected:
  void SetUp() override {
    UsbServiceTest::SetUp();
    fSlot = fBench.Plug(73, 0x00C0FFEE, 0x160004);
    fFactory.EnumerateServices();
    ASSERT_EQ(fFactory.Count(), 1u);
    fUnit = fBench.Unit(fSlot);
  }
  uint32_t fSlot = 0;
  PennaplexServiceFactory fFactory;
  std::shared_ptr<hardware::PennaplexUnit> fUnit;
};

TEST_F(ServiceClient, OpenOnAnOpenClientOpensNothingMore) {
  PennaplexServiceClient client(fFactory.ServiceAt(0));
  ASSERT_TRUE(client.Open());
  EXPECT_NE(client.ConnectionID(), 0u);
  EXPECT_FALSE(client.Open());
  EXPECT_EQ(Host().Requests(3), 1u);
  client.Close();
  EXPECT_EQ(client.ConnectionID(), 0u);
  EXPECT_TRUE(client.Open()) << "a closed client opens again";
}

TEST_F(ServiceClient, MethodsSendTheirWordsAndKeepOnlyWhatTheServiceAnswered) {
  PennaplexServiceClient client(fFactory.ServiceAt(0));
  uint32_t value = 0x1234;
  EXPECT_FALSE(client.ReadQuadlet(0, &value)) << "not open";
  ASSERT_TRUE(client.Open());
  ASSERT_TRUE(client.ReadQuadlet(0, &value));
  EXPECT_EQ(value, 0x160004u);
  ASSERT_TRUE(client.WriteQuadlet(0x30000010, 99));
  EXPECT_EQ(fUnit->Quadlet(0x30000010), 99u);

  fUnit->FailMethod(0, 1);
  value = 0x1234;
  EXPECT_FALSE(client.ReadQuadlet(0x30000010, &value)) << "status 1 with a call that succeeded";
  EXPECT_EQ(value, 0x1234u);

  uint32_t block[8] = {};
  EXPECT_FALSE(client.ReadQuadlets(1, 0x30000000, 1, 4, block));
  EXPECT_FALSE(client.ReadQuadlets(0, 0x30000000, 1, 9, block));
  EXPECT_FALSE(client.ReadQuadlets(0, 0x30000000, 1, 2, nullptr));
  EXPECT_EQ(fUnit->Calls(2), 0u) << "no call for a refused read";

  const uint32_t values[8] = {11, 12, 13, 14, 15, 16, 17, 18};
  ASSERT_TRUE(client.WriteQuadlets(0xF0000020, 1, 3, values));
  const std::vector<uint8_t> sent = fUnit->LastRequest(3);
  ASSERT_EQ(sent.size(), 44u);
  uint32_t words[11];
  std::memcpy(words, sent.data(), 44);
  EXPECT_EQ(words[0], 0xF0000020u);
  EXPECT_EQ(words[2], 3u);
  EXPECT_EQ(words[5], 13u);
  for (int k = 6; k < 11; ++k) EXPECT_EQ(words[k], 0u) << "value word " << k - 3;
  EXPECT_FALSE(client.WriteQuadlets(0xF0000020, 1, 9, values));
  EXPECT_EQ(fUnit->Calls(3), 1u);

  uint32_t read[8] = {};
  ASSERT_TRUE(client.ReadQuadlets(0, 0xF0000020, 1, 3, read));
  EXPECT_EQ(read[2], 13u);
  EXPECT_EQ(read[3], 0u) << "only the words asked for are stored";

  ASSERT_TRUE(client.CallSelector5(4, &value));
  EXPECT_EQ(value, 73u);
  ASSERT_TRUE(client.CallSelector5(0, &value));
  EXPECT_EQ(value, 0x00C0FFEEu);
  client.Close();
  EXPECT_FALSE(client.CallSelector5(4, &value)) << "made on a closed client, failed by the host";
  EXPECT_EQ(fUnit->Calls(5), 2u);
}

void Ignore(void*, uint32_t, uint32_t) {}

TEST_F(ServiceClient, TheAudioClientStopsTheStreamOnlyWhenItWasStarted) {
  int owner = 0;
  {
    PennaplexAudioUserClient client(fFactory.ServiceAt(0), &owner, &Ignore);
    ASSERT_TRUE(client.Open());
  }
  EXPECT_EQ(fUnit->Calls(4), 0u) << "not started: no method 4";
  EXPECT_EQ(Host().Requests(4), 1u) << "destruction closed it";
  {
    PennaplexAudioUserClient client(fFactory.ServiceAt(0), &owner, &Ignore);
    ASSERT_TRUE(client.Open());
    fUnit->SetQuadlet(0, 0x160004);
    client.SetStarted(true);
    client.Close();
    EXPECT_FALSE(client.IsStarted());
  }
  ASSERT_EQ(fUnit->Calls(4), 1u);
  const std::vector<uint8_t> sent = fUnit->LastRequest(4);
  uint32_t words[2];
  std::memcpy(words, sent.data(), 8);
  EXPECT_EQ(words[0], 5u);
  EXPECT_EQ(words[1], 0u);
}

TEST_F(ServiceClient, TheFactoryListsTheHostsServicesAndAnswersNoneBeyond) {
  fBench.Plug(50, 2);
  PennaplexServiceFactory factory;
  factory.EnumerateServices();
  ASSERT_EQ(factory.Count(), 2u);
  EXPECT_EQ(factory.ServiceAt(0).ServiceID(), Host().ServiceIds()[0]);
  EXPECT_EQ(factory.ServiceAt(1).ServiceID(), Host().ServiceIds()[1]);
  EXPECT_EQ(factory.ServiceAt(2).ServiceID(), 0xFFFFFFFFu);
  // A host whose device cannot be opened yields none.
  Client().Close();
  EXPECT_EQ(fBench.Unload(), "") << "the closed host left nothing behind";
  PennaplexServiceFactory none;
  none.EnumerateServices();
  EXPECT_EQ(none.Count(), 0u);
  EXPECT_FALSE(Client().IsOpen());
}

}  // namespace
