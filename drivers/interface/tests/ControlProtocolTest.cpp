// Fields of the packed wire records are compared as values (+field): gtest
// takes its arguments by reference, and a reference to a packed field may
// be misaligned.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>

#include "drivers/interface/host/SelectorSwitch.h"
#include "drivers/interface/shell/ApiGateway.h"
#include "drivers/interface/shell/ApiSession.h"
#include "drivers/interface/shell/ControlDispatch.h"
#include "drivers/interface/shell/DriverPool.h"
#include "drivers/interface/shell/NotifySink.h"
#include "drivers/interface/shell/ParamBlockReader.h"
#include "drivers/interface/shell/SessionDirectory.h"
#include "drivers/interface/shell/SessionTable.h"
#include "drivers/interface/tests/InterfaceTestSupport.h"
#include "platform/wdm/wdm.h"
#include "platform/win32/errors.h"
#include "platform/win32/files.h"
#include "platform/win32/sync.h"

namespace {

using namespace interface_test;

bool NotifySinkPostEvent(const ClientTarget& target) { return NotifySink::PostEvent(target, 1, 2, 3); }

TEST(ControlProtocol, RequestCodesCarryTheirFunctionNumbers) {
  struct Case {
    uint32_t code, function, callType;
  } cases[] = {
      {kIoctlApiAttach, 0x801, kCallOpen},
      {kIoctlApiDetach, 0x802, kCallClose},
      {kIoctlApiCall, 0x803, kCallMethod},
      {kIoctlGetGateway, 0x804, kCallGateway},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.code, CTL_CODE(0x22, c.function, METHOD_NEITHER, FILE_ANY_ACCESS));
    EXPECT_EQ(FunctionOfControlCode(c.code) - kFunctionBase, c.callType);
  }
  EXPECT_NE(kUserAttachValue, kKernelAttachValue);
  EXPECT_LE(kUserAttachValue, 0xFFFFu);
  EXPECT_LE(kKernelAttachValue, 0xFFFFu);
  const char* leading = "NRAZ";
  const char* trailing = "ZARN";
  EXPECT_EQ(std::memcmp(&kClientBlockLeadingMagic, leading, 4), 0);
  EXPECT_EQ(std::memcmp(&kClientBlockTrailingMagic, trailing, 4), 0);
}

class ControlDeviceTest : public ::testing::Test {
 protected:
  DriverMachine fMachine;
};

TEST_F(ControlDeviceTest, AttachGivesARingAndAnOpaqueSessionReference) {
  UserClient client;
  ASSERT_TRUE(client.IsOpen());
  EXPECT_EQ(client.Attach(), 1u);
  NotificationRing* ring = client.Ring();
  ASSERT_NE(ring, nullptr);
  EXPECT_EQ(*RingRegionSizeWord(ring), kRingRegionSize);
  EXPECT_EQ(+ring->writeIndex, 0u);
  EXPECT_EQ(+ring->readIndex, 0u);
  // The ring is the driver's memory seen through a user mapping; the session
  // reference is an id, not an address of the driver.
  EXPECT_FALSE(platform::wdm::Pool::IsKernelAddress(ring));
  const uint64_t id = client.Block().driverSession;
  EXPECT_NE(id, 0u);
  EXPECT_FALSE(platform::wdm::Pool::IsKernelAddress(reinterpret_cast<void*>(id)));
  EXPECT_LT(id, 0x10000u);
  EXPECT_EQ(SessionTable::Count(), 1u);
}

TEST_F(ControlDeviceTest, CheckApiVersionAnswersByTheClientsVersion) {
  UserClient client;
  ASSERT_EQ(client.Attach(), 1u);
  struct Case {
    uint32_t version, result;
  } cases[] = {{25, 20}, {26, 0}, {27, 19}, {0, 20}, {0xFFFFFFFF, 19}};
  for (const Case& c : cases) {
    DWORD returned = 0;
    BOOL ok = FALSE;
    EXPECT_EQ(client.Send(3, 0, c.version, &ok, &returned), c.result) << c.version;
    EXPECT_TRUE(ok);
    EXPECT_EQ(returned, 4u);
  }
}

TEST_F(ControlDeviceTest, BlockWithWrongTrailingMagicIsRefused) {
  UserClient client;
  client.Block().trailingMagic = 0;
  EXPECT_EQ(client.Attach(), 0u);
  EXPECT_EQ(+client.Block().driverSession, 0u);
  EXPECT_EQ(+client.Block().ringAddress, 0u);
  EXPECT_EQ(SessionDirectory::Count(), 0u);
}

TEST_F(ControlDeviceTest, KernelAttachValueFromUserModeCreatesNoSession) {
  UserClient client;
  const size_t poolBefore = platform::wdm::Pool::Allocations(DriverPool::kTag);
  EXPECT_EQ(client.Send(1, 0, kKernelAttachValue), 0u);
  EXPECT_EQ(client.Send(1, 0, 0x1234), 0u);
  EXPECT_EQ(+client.Block().driverSession, 0u);
  EXPECT_EQ(+client.Block().ringAddress, 0u);
  EXPECT_EQ(SessionDirectory::Count(), 0u);
  EXPECT_EQ(SessionTable::Count(), 0u);
  EXPECT_EQ(platform::wdm::Pool::Allocations(DriverPool::kTag), poolBefore);
}

TEST_F(ControlDeviceTest, AttachWhoseTableEntryCannotBeStoredIsUndone) {
  UserClient client;
  const size_t poolBefore = platform::wdm::Pool::Bytes(DriverPool::kTag);
  const size_t mappingsBefore = platform::wdm::UserMappingCount();
  // The first table entry (one file object and one session reference).
  platform::wdm::Pool::SetFailureHook([](POOL_TYPE, SIZE_T bytes, ULONG tag) {
    return tag == DriverPool::kTag && bytes == 2 * sizeof(uint64_t);
  });
  const uint32_t result = client.Attach();
  platform::wdm::Pool::SetFailureHook(nullptr);
  EXPECT_EQ(result, 0u);
  EXPECT_EQ(+client.Block().driverSession, 0u);
  EXPECT_EQ(+client.Block().ringAddress, 0u);  // the ring went with the session
  EXPECT_EQ(SessionDirectory::Count(), 0u);
  EXPECT_EQ(SessionTable::Count(), 0u);
  EXPECT_EQ(platform::wdm::Pool::Bytes(DriverPool::kTag), poolBefore);
  EXPECT_EQ(platform::wdm::UserMappingCount(), mappingsBefore);
  EXPECT_EQ(platform::wdm::LockedUserPages(), 0u);
  EXPECT_EQ(client.Attach(), 1u);
}

TEST_F(ControlDeviceTest, AnEventThatCannotBeReferencedIsNeverSet) {
  UserClient client;
  // No handle at all, a handle that names no object, a handle of another type.
  const uint64_t handles[] = {0, 0x7FFF1234, reinterpret_cast<uint64_t>(client.Device())};
  for (uint64_t handle : handles) {
    client.Block().eventHandle = handle;
    ASSERT_EQ(client.Attach(), 1u) << handle;
    const ClientTarget target = {1, 2, client.Block().driverSession};
    EXPECT_TRUE(NotifySinkPostEvent(target)) << handle;
    EXPECT_EQ(client.Drain(0).size(), 1u) << handle;
    EXPECT_EQ(client.Send(2, 0, 0), 1u);
  }
  EXPECT_EQ(WaitForSingleObject(client.Event(), 0), static_cast<DWORD>(WAIT_TIMEOUT));
}

TEST_F(ControlDeviceTest, GetGatewayFromUserModeAnswersZeroAndWritesNothing) {
  UserClient client;
  ASSERT_EQ(client.Attach(), 1u);
  uint8_t block[32];
  std::memset(block, 0xA5, sizeof(block));
  EXPECT_EQ(client.Send(4, 0, reinterpret_cast<uint64_t>(block)), 0u);
  for (uint8_t b : block) ASSERT_EQ(b, 0xA5);
}

TEST_F(ControlDeviceTest, UnknownFunctionsAnswerZeroWithFourBytes) {
  UserClient client;
  ASSERT_EQ(client.Attach(), 1u);
  for (uint32_t function : {0x800u, 0x805u, 0x7FFu, 0xFFFu, 0x001u}) {
    MethodRequest request{};
    request.clientBlock = reinterpret_cast<uint64_t>(&client.Block());
    uint32_t result = 0xDEADBEEF;
    DWORD returned = 0;
    EXPECT_TRUE(DeviceIoControl(client.Device(), CTL_CODE(0x22, function, METHOD_NEITHER, FILE_ANY_ACCESS), &request,
                                sizeof(request), &result, sizeof(result), &returned, nullptr));
    EXPECT_EQ(result, 0u) << function;
    EXPECT_EQ(returned, 4u);
  }
  EXPECT_EQ(SessionTable::Count(), 1u);
}

TEST_F(ControlDeviceTest, BadCallerAddressesEndWithAFaultAndWriteNothing) {
  UserClient client;
  ASSERT_EQ(client.Attach(), 1u);
  NoAccessPage page;
  void* kernel = DriverPool::Allocate(512);
  ASSERT_NE(kernel, nullptr);
  std::memset(kernel, 0, 512);
  // MethodRequest: not readable, or kernel memory.
  for (void* input : {page.Address(), kernel}) {
    uint32_t result = 0xDEADBEEF;
    DWORD returned = 0;
    EXPECT_FALSE(DeviceIoControl(client.Device(), kIoctlApiCall, input, sizeof(MethodRequest), &result,
                                 sizeof(result), &returned, nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOACCESS));
    EXPECT_EQ(result, 0xDEADBEEFu);
  }
  // ParamBlock: not readable, or kernel memory.
  for (void* paramBlock : {page.Address(), kernel}) {
    BOOL ok = TRUE;
    EXPECT_EQ(client.Send(3, kEchoSelector, reinterpret_cast<uint64_t>(paramBlock), &ok), 0u);
    EXPECT_FALSE(ok);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOACCESS));
  }
  // StatusBlock: the ParamBlock names memory that cannot be written.
  for (void* status : {page.Address(), kernel}) {
#pragma pack(push, 1)
    struct {
      uint64_t status;
      uint32_t value;
    } params = {reinterpret_cast<uint64_t>(status), 5};
#pragma pack(pop)
    BOOL ok = TRUE;
    EXPECT_EQ(client.Send(3, kEchoSelector, reinterpret_cast<uint64_t>(&params), &ok), 0u);
    EXPECT_FALSE(ok);
  }
  const uint8_t* bytes = static_cast<const uint8_t*>(kernel);
  for (int i = 0; i < 512; ++i) ASSERT_EQ(bytes[i], 0) << i;
  DriverPool::Free(kernel);
  // A good call still works on the same session afterwards.
  StatusBlock status{};
  status.code = 99;
#pragma pack(push, 1)
  struct {
    uint64_t status;
    uint32_t value;
  } params = {reinterpret_cast<uint64_t>(&status), 5};
#pragma pack(pop)
  EXPECT_EQ(client.Send(3, kEchoSelector, reinterpret_cast<uint64_t>(&params)), 6u);
  EXPECT_EQ(+status.code, 5u);
}

TEST_F(ControlDeviceTest, ClientBlockOutsideTheCallersMemoryAttachesNothing) {
  UserClient client;
  ASSERT_TRUE(client.IsOpen());
  NoAccessPage page;
  auto* kernel = static_cast<ClientBlock*>(DriverPool::Allocate(sizeof(ClientBlock)));
  ASSERT_NE(kernel, nullptr);
  InitClientBlock(*kernel);
  ClientBlock kernelCopy;
  std::memcpy(&kernelCopy, kernel, sizeof(kernelCopy));
  for (void* block : {page.Address(), static_cast<void*>(kernel)}) {
    for (uint32_t n : {1u, 3u, 2u}) {
      MethodRequest request{};
      request.clientBlock = reinterpret_cast<uint64_t>(block);
      request.argument = n == 1 ? kUserAttachValue : 25;
      uint32_t result = 0xDEADBEEF;
      DWORD returned = 0;
      EXPECT_TRUE(DeviceIoControl(client.Device(), 0x222003 + 4 * n, &request, sizeof(request), &result,
                                  sizeof(result), &returned, nullptr));
      // Attach and call find no block and answer 0; a detach always answers 1.
      EXPECT_EQ(result, n == 2 ? 1u : 0u) << n;
      EXPECT_EQ(returned, 4u);
    }
  }
  EXPECT_EQ(std::memcmp(kernel, &kernelCopy, sizeof(kernelCopy)), 0);  // not a byte written
  EXPECT_EQ(SessionDirectory::Count(), 0u);
  EXPECT_EQ(SessionTable::Count(), 0u);
  DriverPool::Free(kernel);
}

TEST_F(ControlDeviceTest, OutputBufferThatCannotBeWrittenEndsWithAFault) {
  UserClient client;
  NoAccessPage page;
  MethodRequest request{};
  request.clientBlock = reinterpret_cast<uint64_t>(&client.Block());
  request.argument = kUserAttachValue;
  DWORD returned = 0;
  EXPECT_FALSE(DeviceIoControl(client.Device(), kIoctlApiAttach, &request, sizeof(request), page.Address(), 4,
                               &returned, nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOACCESS));
  // Nothing was attached behind the caller's back.
  EXPECT_EQ(+client.Block().driverSession, 0u);
  EXPECT_EQ(SessionDirectory::Count(), 0u);
  EXPECT_EQ(SessionTable::Count(), 0u);
}

TEST_F(ControlDeviceTest, ShortBuffersAreRefusedUntouched) {
  UserClient client;
  MethodRequest request{};
  request.clientBlock = reinterpret_cast<uint64_t>(&client.Block());
  request.argument = kUserAttachValue;
  uint32_t result = 0xDEADBEEF;
  DWORD returned = 0;
  EXPECT_FALSE(DeviceIoControl(client.Device(), kIoctlApiAttach, &request, 39, &result, 4, &returned, nullptr));
  EXPECT_FALSE(DeviceIoControl(client.Device(), kIoctlApiAttach, &request, sizeof(request), &result, 3, &returned,
                               nullptr));
  EXPECT_EQ(result, 0xDEADBEEFu);
  EXPECT_EQ(SessionDirectory::Count(), 0u);
}

TEST_F(ControlDeviceTest, CallsReachOnlyTheSessionOfTheirOwnHandle) {
  UserClient first;
  UserClient second;
  ASSERT_EQ(first.Attach(), 1u);
  ASSERT_EQ(second.Attach(), 1u);
  // The second handle presents the first client's block: no session of its own matches.
  MethodRequest request{};
  request.clientBlock = reinterpret_cast<uint64_t>(&first.Block());
  request.argument = 25;
  request.selector = 0;
  uint32_t result = 0xFFFF;
  DWORD returned = 0;
  ASSERT_TRUE(DeviceIoControl(second.Device(), kIoctlApiCall, &request, sizeof(request), &result, 4, &returned,
                              nullptr));
  EXPECT_EQ(result, 0u);  // no operation ran (it would answer 20)
  EXPECT_EQ(first.Send(3, 0, 25), 20u);
  // A forged session reference reaches nothing either.
  second.Block().driverSession = first.Block().driverSession;
  EXPECT_EQ(second.Send(3, 0, 25), 0u);
}

TEST_F(ControlDeviceTest, ClosingAHandleDetachesItsSessions) {
  const size_t mappingsBefore = platform::wdm::UserMappingCount();
  const size_t poolBefore = platform::wdm::Pool::Bytes(DriverPool::kTag);
  UserClient client;
  ASSERT_EQ(client.Attach(), 1u);
  ASSERT_EQ(client.Attach(), 1u);
  EXPECT_EQ(SessionTable::Count(), 2u);
  EXPECT_GT(platform::wdm::Pool::Bytes(DriverPool::kTag), poolBefore + 2 * kRingRegionSize - 1);
  EXPECT_EQ(ControlDispatch::OpenHandles(), 1);
  client.Close();
  EXPECT_EQ(SessionTable::Count(), 0u);
  EXPECT_EQ(SessionDirectory::Count(), 0u);
  EXPECT_EQ(ControlDispatch::OpenHandles(), 0);
  EXPECT_EQ(platform::wdm::UserMappingCount(), mappingsBefore);
  EXPECT_EQ(platform::wdm::LockedUserPages(), 0u);
  EXPECT_EQ(platform::wdm::Pool::Bytes(DriverPool::kTag), poolBefore);
  const auto detaches = fMachine.Host().Detaches();
  ASSERT_EQ(detaches.size(), 2u);
  EXPECT_NE(detaches[0].fileObject, nullptr);
  EXPECT_EQ(detaches[0].fileObject, detaches[1].fileObject);
}

TEST_F(ControlDeviceTest, DetachTakesTheFirstSessionAndCloseTheOther) {
  UserClient client;
  ASSERT_EQ(client.Attach(), 1u);
  const uint64_t firstId = client.Block().driverSession;
  ASSERT_EQ(client.Attach(), 1u);
  const uint64_t secondId = client.Block().driverSession;
  ASSERT_NE(firstId, secondId);
  EXPECT_EQ(client.Send(2, 0, 0), 1u);
  EXPECT_EQ(+client.Block().driverSession, secondId);  // the newer session's reference stays
  const ClientTarget toFirst = {1, 2, firstId};
  const ClientTarget toSecond = {1, 2, secondId};
  EXPECT_FALSE(NotifySinkPostEvent(toFirst));
  EXPECT_TRUE(NotifySinkPostEvent(toSecond));
  ASSERT_EQ(fMachine.Host().Detaches().size(), 1u);
  EXPECT_EQ(fMachine.Host().Detaches()[0].sessionId, firstId);
  EXPECT_EQ(client.Send(2, 0, 0), 1u);  // detaches the other
  EXPECT_EQ(+client.Block().driverSession, 0u);
  EXPECT_EQ(client.Send(2, 0, 0), 1u);  // nothing left: still 1
  EXPECT_FALSE(NotifySinkPostEvent(toSecond));
  ASSERT_EQ(fMachine.Host().Detaches().size(), 2u);
  EXPECT_EQ(fMachine.Host().Detaches()[1].sessionId, secondId);
}

TEST_F(ControlDeviceTest, RegisteringAClientRecordsItsHandleAndSession) {
  UserClient client;
  ASSERT_EQ(client.Attach(), 1u);
  StatusBlock status{};
#pragma pack(push, 1)
  struct {
    uint64_t status;
    uint32_t kind;
    ClientTarget target;
  } params = {reinterpret_cast<uint64_t>(&status), 1, {0x1111, 0x2222, 0x3333}};
#pragma pack(pop)
  EXPECT_EQ(client.Send(3, 6, reinterpret_cast<uint64_t>(&params)), kRegisteredClientId);
  const auto registrations = fMachine.Host().Registrations();
  ASSERT_EQ(registrations.size(), 1u);
  EXPECT_EQ(registrations[0].clientId, kRegisteredClientId);
  EXPECT_EQ(registrations[0].sessionId, +client.Block().driverSession);
  EXPECT_NE(registrations[0].fileObject, nullptr);
  const ClientTarget stored = fMachine.LastTarget();
  EXPECT_EQ(+stored.callback, 0x1111u);
  EXPECT_EQ(+stored.context, 0x2222u);
  EXPECT_EQ(+stored.session, +client.Block().driverSession);
  client.Close();
  const auto detaches = fMachine.Host().Detaches();
  ASSERT_EQ(detaches.size(), 1u);
  EXPECT_EQ(detaches[0].fileObject, registrations[0].fileObject);
}

TEST_F(ControlDeviceTest, OperationsAboveZeroReachTheInstalledSwitchAsSent) {
  UserClient client;
  ASSERT_EQ(client.Attach(), 1u);
  RecordingMethodSwitch& recorder = fMachine.Host();
  recorder.ClearRecords();
  StatusBlock status{};
#pragma pack(push, 1)
  struct {
    uint64_t status;
    uint32_t index;
    uint64_t deviceId;
    uint8_t flag;
    uint8_t rest[43];  // up to the longest block of the selectors used
  } params = {reinterpret_cast<uint64_t>(&status), 7, 0x1122334455667788ull, 1, {}};
#pragma pack(pop)
  const uint64_t address = reinterpret_cast<uint64_t>(&params);
  EXPECT_EQ(client.Send(3, 42, address), 0u);  // no handler: the default result
  recorder.SetDefaultResult(77);
  EXPECT_EQ(client.Send(3, 43, address), 77u);
  EXPECT_EQ(client.Send(3, 0, 26), 0u);  // operation 0 stays with the session
  recorder.SetHandler(44, [](const interface_testing::MethodCall&, ParamBlockReader& reader) {
    StatusBlock* block = reader.Status();
    const uint32_t index = reader.U32();
    const uint64_t device = reader.U64();
    block->code = 27;
    std::snprintf(block->text, sizeof(block->text), "Error %d %s %ld\n", 27, "Test.cpp", 12L);
    return index + static_cast<uint32_t>(device & 0xFF) + reader.Byte();
  });
  EXPECT_EQ(client.Send(3, 44, address), 7u + 0x88u + 1u);
  EXPECT_EQ(+status.code, 27u);
  EXPECT_STREQ(status.text, "Error 27 Test.cpp 12\n");

  const auto calls = recorder.Calls();
  ASSERT_EQ(calls.size(), 3u);
  const uint32_t selectors[] = {42, 43, 44};
  for (size_t i = 0; i < calls.size(); ++i) {
    EXPECT_EQ(+calls[i].selector, selectors[i]);
    EXPECT_EQ(calls[i].sessionId, +client.Block().driverSession);
    EXPECT_EQ(calls[i].mode, UserMode);
    EXPECT_EQ(calls[i].paramBlock, address);
    // Exactly the operation's block is recorded, byte for byte.
    const uint32_t blockSize = SelectorSwitch::ParamBlockSize(selectors[i]);
    ASSERT_GT(blockSize, 0u);
    ASSERT_LE(blockSize, sizeof(params));
    ASSERT_EQ(calls[i].paramBytes.size(), blockSize);
    EXPECT_EQ(std::memcmp(calls[i].paramBytes.data(), &params, blockSize), 0);
  }
  // Without a switch every operation above 0 answers 0 and runs nothing.
  ApiSession::SetMethodHost(nullptr);
  EXPECT_EQ(client.Send(3, 44, address), 0u);
  EXPECT_EQ(client.Send(3, 0, 25), 20u);
  ApiSession::SetMethodHost(&recorder);
  EXPECT_EQ(recorder.Calls().size(), 3u);
}

TEST_F(ControlDeviceTest, RequestsFailOnceTheShellIsGone) {
  UserClient client;
  ASSERT_EQ(client.Attach(), 1u);
  ControlDispatch::Stop();
  EXPECT_EQ(SessionTable::Count(), 0u);
  BOOL ok = TRUE;
  EXPECT_EQ(client.Send(3, 0, 26, &ok), 0u);
  EXPECT_FALSE(ok);
  ControlDispatch::Start(fMachine.ControlDevice());
}

TEST_F(ControlDeviceTest, UnloadLeavesNothingBehind) {
  {
    UserClient client;
    ASSERT_EQ(client.Attach(), 1u);
  }
  std::string description;
  EXPECT_TRUE(fMachine.UnloadClean(&description)) << description;
}

}  // namespace
