// Fields of the packed wire records are compared as values (+field): gtest
// takes its arguments by reference, and a reference to a packed field may
// be misaligned.

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

#include "drivers/interface/shell/ApiGateway.h"
#include "drivers/interface/tests/host/HostTestSupport.h"
#include "platform/win32/clock.h"
#include "platform/win32/testing/TestSupport.h"

namespace {

using namespace host_test;

class ClientTest : public ::testing::Test {
 protected:
  DriverHoster& Host() { return fMachine.Host(); }
  uint32_t Register(uint32_t kind, uint64_t context = 1) {
    fStatus.code = 0;
    return Host().RegisterClient(&fStatus, kind, ClientTarget{0x1111, context, 0});
  }

  platform::testing::ScopedManualClock fClock;
  HostMachine fMachine;
  StatusBlock fStatus{};
};

TEST_F(ClientTest, FreedIdsAreReusedOnlyAfterTheOthers) {
  ApiClient client;
  const uint32_t a = client.Register(1);
  const uint32_t b = client.Register(1);
  EXPECT_EQ(a, 0x8000u);
  EXPECT_EQ(b, 0x8001u);
  client.Call(7, Block().U32(a).Done());
  EXPECT_EQ(+client.Status().code, 0u);
  EXPECT_FALSE(Host().LookupClient(a));
  EXPECT_EQ(client.Register(2), 0x8002u);
  EXPECT_EQ(Host().ClientCount(), 2u);
}


TEST_F(ClientTest, TheTableHoldsAtMost128Clients) {
  for (uint32_t i = 0; i < DriverHoster::kMaxClients; ++i) ASSERT_EQ(Register(1), 0x8000u + i);
  EXPECT_EQ(Register(1), 0u);
  EXPECT_EQ(+fStatus.code, 13u);
  EXPECT_EQ(Host().ClientCount(), 128u);
  Host().UnregisterClient(&fStatus, 0x8005);
  EXPECT_EQ(Register(0), 0x8005u);
}

TEST_F(ClientTest, RefusedRegistrationsTakeNoId) {
  struct Row {
    uint32_t kind;
    bool busClosing;
    uint32_t code;
  };
  const Row rows[] = {{4, false, 11}, {0xFFFFFFFF, false, 11}, {0, true, 4}, {3, true, 4}};
  for (const Row& row : rows) {
    fMachine.Bus().closing = row.busClosing;
    EXPECT_EQ(Register(row.kind), 0u) << row.kind;
    EXPECT_EQ(+fStatus.code, row.code) << row.kind;
  }
  fMachine.Bus().closing = false;
  EXPECT_EQ(Host().ClientCount(), 0u);
  EXPECT_EQ(Register(1), 0x8000u);
  EXPECT_EQ(+fStatus.code, 0u);
}

TEST_F(ClientTest, BusCountedClientsHoldTheBusClient) {
  const uint32_t counted = Register(2);
  const uint32_t plain = Register(1);
  EXPECT_EQ(fMachine.Bus().references, 1);
  Host().UnregisterClient(&fStatus, plain);
  EXPECT_EQ(fMachine.Bus().references, 1);
  Host().UnregisterClient(&fStatus, counted);
  EXPECT_EQ(fMachine.Bus().references, 0);
  // An unknown id changes nothing and records nothing.
  fStatus.code = 0;
  Host().UnregisterClient(&fStatus, counted);
  EXPECT_EQ(fMachine.Bus().references, 0);
  EXPECT_EQ(+fStatus.code, 0u);
}

TEST_F(ClientTest, TickAndBufferTargets) {
  ApiClient client;
  const uint32_t id = client.Register(1);
  ClientTarget none{0, 5, 0};
  client.Call(13, Block().U32(id).Bytes(&none, sizeof(none)).Done());
  EXPECT_EQ(+client.Status().code, 13u);
  EXPECT_EQ(Host().TickClients(), 0);

  ClientTarget tick{0x7777, 6, 0xBAD};
  for (int i = 0; i < 2; ++i) {
    client.Call(13, Block().U32(id).Bytes(&tick, sizeof(tick)).Done());
    EXPECT_EQ(+client.Status().code, 0u);
  }
  EXPECT_EQ(Host().TickClients(), 1);
  client.Call(13, Block().U32(0x8055).Bytes(&tick, sizeof(tick)).Done());
  EXPECT_EQ(+client.Status().code, 0u);
  EXPECT_EQ(Host().TickClients(), 1);

  ClientTarget buffer{0x8888, 7, 0xBAD};
  client.Call(12, Block().U32(id).Bytes(&buffer, sizeof(buffer)).Done());
  {
    DriverHoster::ClientHold record = Host().LookupClient(id);
    ASSERT_TRUE(record);
    EXPECT_EQ(+record->tickTarget.callback, 0x7777u);
    EXPECT_EQ(+record->bufferTarget.callback, 0x8888u);
    EXPECT_EQ(+record->bufferTarget.context, 7u);
    // The session word names the caller, whatever the caller sent.
    EXPECT_EQ(+record->bufferTarget.session, +client.User().Block().driverSession);
    EXPECT_EQ(+record->tickTarget.session, +client.User().Block().driverSession);
  }
  client.Call(7, Block().U32(id).Done());
  EXPECT_EQ(Host().TickClients(), 0);
}

TEST_F(ClientTest, DetachAndHandleCloseDropTheirClients) {
  ApiClient stays;
  const uint32_t kept = stays.Register(1);
  {
    ApiClient leaves;
    leaves.Register(1);
    leaves.Register(2);
    EXPECT_EQ(Host().ClientCount(), 3u);
    EXPECT_EQ(leaves.User().Send(2, 0, 0), 1u);  // ApiDetach without unregistering
    EXPECT_EQ(Host().ClientCount(), 1u);
    EXPECT_EQ(fMachine.Bus().references, 0);
    // Attached again through the same handle, then the handle closes.
    ASSERT_EQ(leaves.User().Attach(), 1u);
    leaves.Register(1);
    EXPECT_EQ(Host().ClientCount(), 2u);
  }
  EXPECT_EQ(Host().ClientCount(), 1u);
  EXPECT_TRUE(Host().LookupClient(kept));
}

// Kernel clients are handed kernel addresses of the buffer block: a user
// program cannot register one, and no id is taken.
TEST_F(ClientTest, UserProgramsCannotRegisterKernelClients) {
  ApiClient client;
  EXPECT_EQ(client.Register(0), 0u);
  EXPECT_EQ(+client.Status().code, 11u);
  EXPECT_EQ(Host().ClientCount(), 0u);
  EXPECT_EQ(client.Register(1), 0x8000u);
}

TEST_F(ClientTest, KernelSessionsLoseTheirClientsOnClose) {
  auto* block = static_cast<ClientBlock*>(DriverPool::Allocate(sizeof(ClientBlock)));
  InitClientBlock(*block);
  const uint64_t address = reinterpret_cast<uint64_t>(block);
  ASSERT_EQ(ApiGateway(address, kCallOpen, 0, kKernelAttachValue, nullptr), 1u);
  auto* status = static_cast<StatusBlock*>(DriverPool::Allocate(sizeof(StatusBlock)));
#pragma pack(push, 1)
  struct Params {
    uint64_t status;
    uint32_t kind;
    ClientTarget target;
  };
#pragma pack(pop)
  auto* params = static_cast<Params*>(DriverPool::Allocate(sizeof(Params)));
  params->status = reinterpret_cast<uint64_t>(status);
  params->kind = 1;
  params->target = {0x99, 0x98, 0};
  const uint32_t id = ApiGateway(address, kCallMethod, 6, reinterpret_cast<uint64_t>(params), nullptr);
  EXPECT_EQ(id, 0x8000u);
  EXPECT_EQ(+status->code, 0u);
  {
    DriverHoster::ClientHold record = Host().LookupClient(id);
    ASSERT_TRUE(record);
    EXPECT_EQ(record->ownerSession, +block->driverSession);
  }
  ASSERT_EQ(ApiGateway(address, kCallClose, 0, 0, nullptr), 1u);
  EXPECT_EQ(Host().ClientCount(), 0u);
  DriverPool::Free(params);
  DriverPool::Free(status);
  DriverPool::Free(block);
}

TEST_F(ClientTest, UnregisterWaitsForALookupInUse) {
  const uint32_t id = Register(1);
  std::atomic<bool> done{false};
  std::thread unregister;
  {
    DriverHoster::ClientHold hold = Host().LookupClient(id);
    ASSERT_TRUE(hold);
    unregister = std::thread([&] {
      StatusBlock status{};
      Host().UnregisterClient(&status, id);
      done = true;
    });
    // The record leaves the table before the unregistering thread waits
    // for its users.
    while (Host().ClientCount() != 0) std::this_thread::yield();
    EXPECT_FALSE(Host().LookupClient(id));
    EXPECT_FALSE(done);
    EXPECT_EQ(hold->clientId, id);
  }
  unregister.join();
  EXPECT_TRUE(done);
}

TEST_F(ClientTest, EventsGoToEveryClientInTableOrder) {
  ApiClient first;
  ApiClient second;
  first.Register(1, 0xC1, 10);
  second.Register(1, 0xC2, 20);
  first.Register(1, 0xC1, 11);
  Host().PostEvent(2, 1, 0);
  std::vector<Event> a = first.Events();
  std::vector<Event> b = second.Events();
  ASSERT_EQ(a.size(), 2u);
  ASSERT_EQ(b.size(), 1u);
  EXPECT_EQ(+a[0].context, 10u);
  EXPECT_EQ(+a[1].context, 11u);
  EXPECT_EQ(+b[0].context, 20u);
  for (const Event& e : {a[0], a[1], b[0]}) {
    EXPECT_EQ(e.code, 2u);
    EXPECT_EQ(e.first, 1u);
  }
  // An unregistered client hears nothing more.
  first.Call(7, Block().U32(0x8000).Done());
  Host().PostEvent(32, 0, 0);
  a = first.Events();
  ASSERT_EQ(a.size(), 1u);
  EXPECT_EQ(+a[0].context, 11u);
  EXPECT_EQ(second.Events().size(), 1u);
}

}  // namespace
