// Fields of the packed wire records are compared as values (+field): gtest
// takes its arguments by reference, and a reference to a packed field may
// be misaligned.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "drivers/interface/shell/ApiSession.h"
#include "drivers/interface/tests/host/HostTestSupport.h"
#include "platform/wdm/pool.h"

namespace {

using namespace host_test;

constexpr uint32_t kSentinel = 0xA5A5A5A5;

class SelectorSwitchTest : public ::testing::Test {
 protected:
  HostMachine fMachine;
};

// The ParamBlock's shape follows each operation's arguments: the size of
// what is read, spot-checked against hand-counted layouts.
TEST(SelectorTable, ParamBlockLayouts) {
  struct Row {
    uint32_t selector;
    const char* name;
    uint32_t size;
    bool value;
  };
  const Row rows[] = {
      {3, "GetDriverVersion", 8 + 12, false},       {4, "GetDeviceModel", 16, true},
      {6, "RegisterClient", 8 + 4 + 24, true},      {12, "SetClientBufferTarget", 8 + 4 + 24, false},
      {15, "GetDeviceIdAtIndex", 8 + 12 + 4, false}, {28, "SetSampleRate", 8 + 4 + 4, false},
      {32, "GetClockSourceName", 8 + 4 + 12, false}, {61, "SetBufferSize", 8 + 4 + 4, false},
      {205, "GetClockSourceDeviceId", 8 + 4 + 12, false}, {207, "SetDeviceClockSource", 8 + 8 + 4, false},
      {45, "SetOpticalSource", 8 + 8 + 4 + 4, false}, {69, "GetMonitorInput", 8 + 8 * 4, false},
      {102, "SetMidiReceiver", 8 + 4 + 24, false},  {121, "Reserved121", 8, true},
      {129, "GetSMPTEDestName", 8 + 4 + 8 + 12, false}, {172, "SetMixInputStereo", 8 + 8 + 4 + 4 + 1, false},
      {174, "GetBankModeName", 8 + 8 + 4 + 1 + 12 + 4, true}, {184, "GetBankMode", 8 + 8 + 4 + 1, true},
      {202, "GetGenericItemName", 8 + 8 + 4 + 4 + 12 + 8, true}, {208, "SetInputFlagB", 8 + 8 + 4 + 4, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.selector);
    const SelectorSwitch::Entry* entry = SelectorSwitch::EntryOf(row.selector);
    ASSERT_NE(entry, nullptr);
    ASSERT_NE(entry->name, nullptr);
    EXPECT_STREQ(entry->name, row.name);
    EXPECT_EQ(SelectorSwitch::ParamBlockSize(row.selector), row.size);
    EXPECT_EQ(entry->returnsValue, row.value);
  }
  // Every selector up to 208 is served except 1 and 2; none above.
  for (uint32_t s = 0; s <= 208; ++s) {
    const bool served = s != 1 && s != 2;
    EXPECT_EQ(SelectorSwitch::EntryOf(s)->name != nullptr, served) << s;
  }
  EXPECT_EQ(SelectorSwitch::EntryOf(209), nullptr);
  EXPECT_EQ(SelectorSwitch::ParamBlockSize(1), 0u);
}

TEST_F(SelectorSwitchTest, UnservedSelectorsTouchNothing) {
  ApiClient client;
  for (uint32_t selector : {1u, 2u, 209u, 300u, 0xFFFFFFFFu}) {
    client.Status().code = kSentinel;
    BOOL ok = FALSE;
    EXPECT_EQ(client.Call(selector, Block().U64(DeviceIdOf(1)).U32(7).Done(), &ok), 0u) << selector;
    EXPECT_TRUE(ok);
    EXPECT_EQ(+client.Status().code, kSentinel) << selector;
  }
  // Not even the ParamBlock is read: an address without access is fine.
  interface_test::NoAccessPage page;
  BOOL ok = FALSE;
  EXPECT_EQ(client.CallAt(209, page.Address(), &ok), 0u);
  EXPECT_TRUE(ok);
}

TEST(SelectorVersion, CheckApiVersionGatesWithoutTheHost) {
  HostMachine machine;
  DriverHoster::DestroyInstance();
  ApiClient client;
  struct Row {
    uint64_t version;
    uint32_t result;
  };
  for (const Row& row : {Row{26, 0}, Row{25, 20}, Row{1, 20}, Row{27, 19}, Row{0x1'0000'001A, 0}}) {
    EXPECT_EQ(client.User().Send(3, 0, row.version), row.result) << row.version;
    // The switch answers operation 0 alike when it is handed one.
    ApiSession session(KernelMode);
    SelectorSwitch selectorSwitch;
    EXPECT_EQ(selectorSwitch.CallMethod(session, 0, row.version), row.result);
  }
  EXPECT_EQ(DriverHoster::Existing(), nullptr);
}

// Every served selector reads exactly its arguments: a ParamBlock that ends
// at memory without access works when it holds them all, and faults the
// request when it is one byte short. Unread trailing u32s may be missing.
TEST_F(SelectorSwitchTest, EverySelectorReadsItsArgumentsAndNoMore) {
  ApiClient client;
  GuardedPage page;
  for (uint32_t selector = 3; selector <= SelectorSwitch::kLastSelector; ++selector) {
    SCOPED_TRACE(selector);
    const SelectorSwitch::Entry* entry = SelectorSwitch::EntryOf(selector);
    uint32_t needed = SelectorSwitch::ParamBlockSize(selector);
    for (size_t k = std::strlen(entry->kinds); k > 0 && entry->kinds[k - 1] == 'x'; --k) needed -= 4;
    std::vector<uint8_t> bytes(needed, 0);
    const uint64_t status = reinterpret_cast<uint64_t>(&client.Status());
    std::memcpy(bytes.data(), &status, 8);

    client.Status().code = kSentinel;
    BOOL ok = FALSE;
    client.CallAt(selector, page.PlaceAtEnd(bytes), &ok);
    EXPECT_TRUE(ok);
    // The operation ran: the host cleared or set the code.
    EXPECT_NE(+client.Status().code, kSentinel);

    bytes.pop_back();
    client.Status().code = kSentinel;
    ok = TRUE;
    client.CallAt(selector, page.PlaceAtEnd(bytes), &ok);
    EXPECT_FALSE(ok);
    EXPECT_EQ(+client.Status().code, kSentinel);
  }
}

// Every selector reaches its own handler: with all-zero arguments and no
// device, each answers as its host method does without one, a missing
// device (27) or, naming none, no device attached (4).
TEST_F(SelectorSwitchTest, EverySelectorReachesItsHandler) {
  ApiClient client;
  struct Row {
    uint32_t selector;
    uint32_t result;
    uint32_t code;
  };
  const Row built[] = {
      {4, 0, 27},  {5, 0, 27},  {6, 0, 11},    {7, 0, 0},   {12, 0, 0},  {13, 0, 13}, {14, 0, 0},
      {15, 0, 0},  {16, 0, 27}, {17, 0, 0},     {18, 0, 27}, {120, 0, 0}, {121, 0, 0},
      // Audio: no device (4), unknown client (13); the depth opens and closes.
      {8, 0, 4},   {9, 0, 0},   {10, 0, 13},    {11, 0, 0},  {37, 1, 0},  {38, 1, 0},  {39, 1, 0},
      {40, 0, 0},  {136, 0, 0},
      // Rate, clock and buffer size with no device.
      {25, 44100, 0}, {26, 0, 0}, {27, 0, 27}, {28, 0, 10}, {29, 44100, 0}, {30, 0, 0}, {31, 0x100, 0},
      {32, 0, 0},  {33, 1, 0},  {34, 0, 0},     {35, 0x100, 0}, {36, 0, 11}, {60, 4, 0}, {61, 0, 11},
      {62, 32, 0}, {63, 2 + 38 + 16 * 32, 0}, {64, 1 + 32 * 32, 0}, {205, 0, 0}, {206, 0, 11}, {207, 0, 11},
      // Preferences and the wave driver's flags (2 when missing).
      {24, 0, 0},  {164, 2, 0}, {165, 0, 0},
  };
  for (const Row& row : built) {
    ASSERT_TRUE(SelectorSwitch::IsBuilt(row.selector)) << row.selector;
    client.Status().code = kSentinel;
    EXPECT_EQ(client.Call(row.selector, std::vector<uint8_t>(SelectorSwitch::ParamBlockSize(row.selector), 0)),
              row.result)
        << row.selector;
    EXPECT_EQ(+client.Status().code, row.code) << row.selector;
  }
  // Every served selector has its handler; the rest of them are checked
  // end to end from the client library.
  for (uint32_t selector = 3; selector <= SelectorSwitch::kLastSelector; ++selector)
    EXPECT_EQ(SelectorSwitch::IsBuilt(selector), selector != 1 && selector != 2) << selector;
}

TEST_F(SelectorSwitchTest, StatusBlockMustBeWritableCallerMemory) {
  ApiClient client;
  interface_test::NoAccessPage page;
  std::vector<uint8_t> block = Block().U64(DeviceIdOf(1)).Done();
  const uint64_t status = reinterpret_cast<uint64_t>(page.Address());
  std::memcpy(block.data(), &status, 8);
  BOOL ok = TRUE;
  client.CallAt(4, block.data(), &ok);
  EXPECT_FALSE(ok);
  // A kernel address is refused from user mode as well.
  void* kernel = DriverPool::Allocate(sizeof(StatusBlock));
  const uint64_t kernelStatus = reinterpret_cast<uint64_t>(kernel);
  std::memcpy(block.data(), &kernelStatus, 8);
  static_cast<StatusBlock*>(kernel)->code = kSentinel;
  ok = TRUE;
  client.CallAt(4, block.data(), &ok);
  EXPECT_FALSE(ok);
  EXPECT_EQ(static_cast<StatusBlock*>(kernel)->code, kSentinel);
  DriverPool::Free(kernel);
}

TEST(SelectorHostCreation, MissingMemoryAnswersCode13) {
  HostMachine machine;
  DriverHoster::DestroyInstance();
  ApiClient client;
  platform::wdm::Pool::SetFailureHook([](POOL_TYPE, SIZE_T bytes, ULONG) { return bytes >= sizeof(DriverHoster); });
  client.Status().code = kSentinel;
  EXPECT_EQ(client.Call(4, Block().U64(DeviceIdOf(1)).Done()), 0u);
  platform::wdm::Pool::SetFailureHook(nullptr);
  EXPECT_EQ(+client.Status().code, 13u);
  EXPECT_STREQ(client.Status().text, "Error 13 DriverHoster 191\n");
  EXPECT_EQ(DriverHoster::Existing(), nullptr);
  // Once memory is there the host is created and the operation runs.
  EXPECT_EQ(client.Call(17, Block().U64(DeviceIdOf(1)).Done()), 0u);
  EXPECT_EQ(+client.Status().code, 0u);
  EXPECT_NE(DriverHoster::Existing(), nullptr);
}

TEST(SelectorHostCreation, FirstCallersAtOnceShareOneHost) {
  HostMachine machine;
  DriverHoster::DestroyInstance();
  DriverHoster* seen[4] = {};
  std::vector<std::thread> threads;
  for (auto& slot : seen)
    threads.emplace_back([&slot] {
      StatusBlock status{};
      slot = DriverHoster::Instance(&status);
    });
  for (auto& t : threads) t.join();
  for (DriverHoster* host : seen) EXPECT_EQ(host, seen[0]);
  EXPECT_EQ(DriverHoster::Existing(), seen[0]);
}

TEST_F(SelectorSwitchTest, DeviceQueriesFollowTheList) {
  fMachine.Arrive(0x20, 12);
  fMachine.Arrive(0x10, 7);
  fMachine.Arrive(0x30, 4);
  ApiClient client;

  // GetDeviceIdAtIndex walks the list in unique-id order.
  const uint64_t expected[] = {DeviceIdOf(0x10), DeviceIdOf(0x20), DeviceIdOf(0x30), 0, 0};
  const uint32_t indices[] = {0, 1, 2, 3, 0xFFFFFFFF};
  for (int i = 0; i < 5; ++i) {
    uint64_t id = 0xDEAD;
    BufferDescriptor buffer{reinterpret_cast<uint64_t>(&id), 8};
    client.Call(15, Block().Bytes(&buffer, sizeof(buffer)).U32(indices[i]).Done());
    EXPECT_EQ(+client.Status().code, 0u);
    EXPECT_EQ(id, expected[i]) << indices[i];
  }

  struct Row {
    uint32_t selector;
    uint64_t device;
    uint32_t result;
    uint32_t code;
  };
  const Row rows[] = {
      {4, DeviceIdOf(0x10), 7, 0},  {4, DeviceIdOf(0x30), 4, 0},  {4, 0x1'0000'0000ULL | DeviceIdOf(0x10), 0, 27},
      {4, 0x999, 0, 27},            {16, DeviceIdOf(0x20), 1, 0}, {16, 0x999, 0, 27},
      {17, DeviceIdOf(0x20), 1, 0}, {17, 0x999, 0, 0},            {18, DeviceIdOf(0x20), 1, 0},
      {18, 0x999, 0, 27},
  };
  for (const Row& row : rows) {
    client.Status().code = kSentinel;
    EXPECT_EQ(client.Call(row.selector, Block().U64(row.device).Done()), row.result) << row.selector;
    EXPECT_EQ(+client.Status().code, row.code) << row.selector << " " << std::hex << row.device;
  }
  client.Call(4, Block().U64(0x999).Done());
  EXPECT_EQ(std::string(client.Status().text).rfind("Error 27 DriverHoster ", 0), 0u) << client.Status().text;

  EXPECT_EQ(client.Call(5, Block().U64(DeviceIdOf(0x20)).U32(20).Done()), 41u);
}

TEST_F(SelectorSwitchTest, DeviceIdBufferIsChecked) {
  fMachine.Arrive(0x10);
  ApiClient client;
  // Too small for the id: nothing is written.
  uint32_t small[2] = {0x11111111, 0x22222222};
  BufferDescriptor buffer{reinterpret_cast<uint64_t>(small), 4};
  client.Call(15, Block().Bytes(&buffer, sizeof(buffer)).U32(0).Done());
  EXPECT_EQ(+client.Status().code, 11u);
  EXPECT_EQ(small[0], 0x11111111u);
  EXPECT_EQ(small[1], 0x22222222u);
  // A buffer the caller cannot write faults the request.
  interface_test::NoAccessPage page;
  buffer = {reinterpret_cast<uint64_t>(page.Address()), 8};
  BOOL ok = TRUE;
  client.Call(15, Block().Bytes(&buffer, sizeof(buffer)).U32(0).Done(), &ok);
  EXPECT_FALSE(ok);
  // Address 0: nothing to write, no error.
  buffer = {0, 8};
  client.Call(15, Block().Bytes(&buffer, sizeof(buffer)).U32(0).Done(), &ok);
  EXPECT_TRUE(ok);
  EXPECT_EQ(+client.Status().code, 0u);
}

// The reserved operations run no host method at all and leave no error.
TEST_F(SelectorSwitchTest, ReservedOperationsRunNothing) {
  ApiClient client;
  // Reserved operations run nothing and clear the code.
  for (uint32_t selector : {14u, 120u, 121u}) {
    client.Status().code = kSentinel;
    EXPECT_EQ(client.Call(selector, std::vector<uint8_t>(12, 0)), 0u);
    EXPECT_EQ(+client.Status().code, 0u) << selector;
  }
}

TEST_F(SelectorSwitchTest, RegisterClientTargetCarriesTheCallingSession) {
  ApiClient client;
  ClientTarget target{0xCA11BAC4, 0xC0E7E47, 0xDEADBEEF};
  const uint32_t id = client.Call(6, Block().U32(1).Bytes(&target, sizeof(target)).Done());
  EXPECT_EQ(id, DriverHoster::kFirstClientId);
  fMachine.Host().PostEvent(32, 7, 9);
  std::vector<Event> events = client.Events();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(+events[0].callback, 0xCA11BAC4u);
  EXPECT_EQ(+events[0].context, 0xC0E7E47u);
  EXPECT_EQ(+events[0].code, 32u);
  EXPECT_EQ(+events[0].first, 7u);
  EXPECT_EQ(+events[0].second, 9u);
  DriverHoster::ClientHold record = fMachine.Host().LookupClient(id);
  ASSERT_TRUE(record);
  EXPECT_EQ(+record->eventTarget.session, +client.User().Block().driverSession);
  EXPECT_EQ(record->ownerSession, +client.User().Block().driverSession);
}

}  // namespace
