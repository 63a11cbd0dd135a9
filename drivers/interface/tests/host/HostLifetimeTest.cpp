#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <string>

#include "drivers/interface/tests/host/HostTestSupport.h"
#include "platform/wdm/pool.h"
#include "platform/win32/testing/TestSupport.h"

namespace {

using namespace host_test;

TEST(HostErrors, TextIsCutToTheFieldAndTerminated) {
  StatusBlock status;
  std::memset(&status, 'x', sizeof(status));
  const std::string longName(200, 'N');
  DriverHoster::SetDriverError(&status, 27, longName.c_str(), 1234);
  EXPECT_EQ(status.code, 27u);
  EXPECT_EQ(status.text[79], '\0');
  EXPECT_EQ(std::string(status.text), ("Error 27 " + longName).substr(0, 79));
  // A name with format characters is copied as text.
  DriverHoster::SetDriverError(&status, 6, "%s%n%d", 7);
  EXPECT_STREQ(status.text, "Error 6 %s%n%d 7\n");
  DriverHoster::SetDriverError(nullptr, 6, "x", 1);  // no status: nothing to write
}

TEST(HostText, CopyWideStringAlwaysTerminatesWithinCount) {
  struct Row {
    const char16_t* text;
    uint32_t count;
    std::u16string expected;
  };
  const Row rows[] = {
      {u"Internal", 16, u"Internal"}, {u"Internal", 9, u"Internal"}, {u"Internal", 8, u"Interna"},
      {u"Internal", 1, u""},          {u"", 4, u""},
  };
  for (const Row& row : rows) {
    char16_t buffer[20];
    std::fill(std::begin(buffer), std::end(buffer), u'#');
    DriverHoster::CopyWideString(buffer, row.count, row.text);
    EXPECT_EQ(std::u16string(buffer), row.expected) << row.count;
    EXPECT_EQ(buffer[row.count], u'#');  // nothing beyond the count
  }
  char16_t untouched[2] = {u'a', u'b'};
  DriverHoster::CopyWideString(untouched, 0, u"x");
  DriverHoster::CopyWideString(untouched, 2, nullptr);
  DriverHoster::CopyWideString(nullptr, 2, u"x");
  EXPECT_EQ(untouched[0], u'a');
  EXPECT_EQ(untouched[1], u'b');
}

TEST(HostLifetime, ServiceKeyPathStartsEmpty) {
  HostMachine machine;
  EXPECT_EQ(std::u16string(machine.Host().ServiceKeyPath()), u"EMPTY");
  const char16_t* path = u"\\Registry\\Machine\\System\\CurrentControlSet\\Services\\ZarnFWA64";
  EXPECT_TRUE(machine.Host().SetServiceKeyPath(path));
  EXPECT_EQ(std::u16string(machine.Host().ServiceKeyPath()), path);
}

TEST(HostLifetime, DestroyingTheHostFreesDevicesClientsAndLists) {
  platform::testing::ScopedManualClock clock;
  HostMachine machine;
  DriverHoster::DestroyInstance();
  const size_t before = platform::wdm::Pool::Allocations(DriverPool::kTag);
  const int liveBefore = FakeAudioDevice::sLive;
  StatusBlock status{};
  DriverHoster* host = DriverHoster::Instance(&status);
  ASSERT_NE(host, nullptr);
  host->SetBusClient(&machine.Bus());
  ASSERT_TRUE(host->SetServiceKeyPath(u"ZarnFWA64"));
  for (uint64_t id = 1; id <= 12; ++id) host->AddDevice(ModelToken(1), id * 0x10, 12);
  host->RemoveDevice(host->FindDevice(DeviceIdOf(0x30)));
  for (int i = 0; i < 40; ++i) ASSERT_NE(host->RegisterClient(&status, i % 3, ClientTarget{1, 2, 0}), 0u);
  EXPECT_EQ(machine.Bus().references, 13);
  // Running audio with a mapped block goes too.
  const uint32_t streaming = host->RegisterClient(&status, 1, ClientTarget{1, 2, 0});
  RunOnManualClock([&] { host->StartClientAudio(&status, streaming); });
  host->MapClientBuffers(&status, streaming);
  ASSERT_EQ(status.code, 0u);
  ASSERT_TRUE(host->AudioRunning());
  ASSERT_EQ(host->MappedClients(), 1);
  EXPECT_GT(platform::wdm::Pool::Allocations(DriverPool::kTag), before);
  DriverHoster::DestroyInstance();
  EXPECT_EQ(DriverHoster::Existing(), nullptr);
  EXPECT_EQ(FakeAudioDevice::sLive, liveBefore);
  EXPECT_EQ(machine.Bus().references, 0);
  EXPECT_EQ(platform::wdm::Pool::Allocations(DriverPool::kTag), before);
}

}  // namespace
