// The arrival listener against the interface driver's control device on a
// test machine; the recording method switch plays the driver and lists the
// attached interfaces.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <thread>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "clientapi/fw/InterfaceApi.h"
#include "clientapi/sl/CardApi.h"
#include "clientapi/testing/CardControlDevice.h"
#include "clientapi/testing/FakeCard.h"
#include "clientapi/testing/RecordingMethodSwitch.h"
#include "drivers/interface/shell/NotifySink.h"
#include "drivers/interface/tests/InterfaceTestSupport.h"
#include "mixer/Source/Device/ClientApiServices.h"
#include "mixer/Source/Device/ShellServices.h"
#include "mixer/model/arrival/HardwarePnPListener.h"
#include "mixer/model/device/DeviceTypeName.h"

#include "hardware/servicehost/PennaplexServiceHost.h"
#include "hardware/servicehost/PennaplexServiceHostBench.h"
#include "hardware/usb/PennaplexUnit.h"
#include "mixer/Source/Device/usb/PXUserServiceHost.h"

namespace {

constexpr uint32_t kGetDeviceModel = 4;
constexpr uint32_t kDeviceHasCapability = 5;
constexpr uint32_t kRegisterClient = 6;
constexpr uint32_t kUnregisterClient = 7;
constexpr uint32_t kStartClientAudio = 8;
constexpr uint32_t kSetClientTickTarget = 13;
constexpr uint32_t kGetDeviceIdAtIndex = 15;
constexpr uint32_t kDeviceExistsAndReady = 17;
constexpr uint32_t kIsDeviceConnected = 18;
constexpr uint32_t kGetDeviceInfoString = 19;
constexpr uint32_t kSetMixerNotify = 84;

struct SimDevice {
  uint64_t id;
  std::u16string name;
  std::u16string serial;
  uint32_t model;
  bool connected = true;
  bool ready = true;
  bool listed = true;
};

class RecordingListener : public HardwarePnPListener {
 public:
  RecordingListener() { RegisterDriverClient(); }
  ~RecordingListener() override { UnregisterDriverClient(); }
  void RequestRescan() override {
    std::lock_guard<std::mutex> hold(fMutex);
    fEvents.push_back(0);
  }
  void DeviceFlagsChanged(uint32_t flags) override {
    std::lock_guard<std::mutex> hold(fMutex);
    fEvents.push_back(flags);
  }
  // Flags as told, a 0 for each rescan request, in order.
  std::vector<uint32_t> Events() {
    std::lock_guard<std::mutex> hold(fMutex);
    return fEvents;
  }
  void Clear() {
    std::lock_guard<std::mutex> hold(fMutex);
    fEvents.clear();
  }

 private:
  std::mutex fMutex;
  std::vector<uint32_t> fEvents;
};

class ArrivalTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fMachine = std::make_unique<interface_test::DriverMachine>();
    ASSERT_TRUE(fMachine->Loaded());
    auto& host = fMachine->Host();
    host.SetHandler(kGetDeviceIdAtIndex, [this](const interface_testing::MethodCall&, ParamBlockReader& reader) {
      StatusBlock* status = reader.Status();
      const BufferDescriptor buffer = reader.Buffer();
      const uint32_t index = reader.U32();
      if (fFailListing) {
        status->code = 31;
        std::strcpy(status->text, "listing failed");
        return 0u;
      }
      ParamBlockReader::CheckCallerBuffer(buffer.address, 8, true, UserMode);
      const uint64_t id = index < fDevices.size() ? fDevices[index].id : 0;
      std::memcpy(reinterpret_cast<void*>(static_cast<uintptr_t>(buffer.address)), &id, 8);
      return 0u;
    });
    auto flag = [this](bool SimDevice::*field) {
      return [this, field](const interface_testing::MethodCall&, ParamBlockReader& reader) {
        reader.Status();
        const SimDevice* device = Find(reader.U64());
        return device && device->*field ? 1u : 0u;
      };
    };
    host.SetHandler(kIsDeviceConnected, flag(&SimDevice::connected));
    host.SetHandler(kDeviceExistsAndReady, flag(&SimDevice::ready));
    host.SetHandler(kDeviceHasCapability, [this](const interface_testing::MethodCall&, ParamBlockReader& reader) {
      reader.Status();
      const SimDevice* device = Find(reader.U64());
      const uint32_t capability = reader.U32();
      return device && capability == 1 && device->listed ? 1u : 0u;
    });
    host.SetHandler(kGetDeviceModel, [this](const interface_testing::MethodCall&, ParamBlockReader& reader) {
      reader.Status();
      const SimDevice* device = Find(reader.U64());
      return device ? device->model : 0u;
    });
    host.SetHandler(kGetDeviceInfoString, [this](const interface_testing::MethodCall&, ParamBlockReader& reader) {
      reader.Status();
      const SimDevice* device = Find(reader.U64());
      const uint32_t kind = reader.U32();
      const BufferDescriptor buffer = reader.Buffer();
      const std::u16string text = !device ? u"" : kind == 0 ? device->name : kind == 3 ? device->serial : u"?";
      ParamBlockReader::CheckCallerBuffer(buffer.address, uint64_t(buffer.capacity) * 2, true, UserMode);
      const size_t units = std::min<size_t>(text.size(), buffer.capacity - 1);
      auto* out = reinterpret_cast<char16_t*>(static_cast<uintptr_t>(buffer.address));
      std::memcpy(out, text.data(), units * 2);
      out[units] = 0;
      return 0u;
    });
  }
  void TearDown() override {
    zarnfw::DestroyApiSession();
    fMachine.reset();
  }

  const SimDevice* Find(uint64_t id) const {
    for (const SimDevice& device : fDevices)
      if (device.id == id) return &device;
    return nullptr;
  }
  std::vector<uint32_t> Selectors() {
    std::vector<uint32_t> selectors;
    for (const auto& call : fMachine->Host().Calls()) selectors.push_back(call.selector);
    return selectors;
  }
  uint32_t U32At(const interface_testing::MethodCall& call, size_t offset) {
    uint32_t value = 0;
    std::memcpy(&value, call.paramBytes.data() + offset, 4);
    return value;
  }

  std::unique_ptr<interface_test::DriverMachine> fMachine;
  std::vector<SimDevice> fDevices;
  bool fFailListing = false;
};

TEST_F(ArrivalTest, RegistersAsEventClientAndUnregistersAtTeardown) {
  {
    RecordingListener listener;
    EXPECT_TRUE(listener.IsRegistered());
    EXPECT_EQ(HardwarePnPListener::DriverClientID(), interface_test::kRegisteredClientId);
    EXPECT_EQ(Selectors(), (std::vector<uint32_t>{kRegisterClient, kStartClientAudio, kSetMixerNotify,
                                                  kSetClientTickTarget}));
    const auto calls = fMachine->Host().Calls();
    // RegisterClient of kind 1 with the listener as the target's context.
    EXPECT_EQ(U32At(calls[0], 8), 1u);
    const ClientTarget target = fMachine->LastTarget();
    EXPECT_EQ(target.context, uint64_t(reinterpret_cast<uintptr_t>(&listener)));
    EXPECT_EQ(U32At(calls[2], 8), interface_test::kRegisteredClientId);
    EXPECT_EQ(U32At(calls[2], 12), 1u);  // mixer notifications on
    fMachine->Host().ClearRecords();
  }
  const auto calls = fMachine->Host().Calls();
  ASSERT_EQ(Selectors(), (std::vector<uint32_t>{kSetMixerNotify, kUnregisterClient}));
  EXPECT_EQ(U32At(calls[0], 12), 0u);  // off
  EXPECT_EQ(U32At(calls[1], 8), interface_test::kRegisteredClientId);
  EXPECT_EQ(HardwarePnPListener::DriverClientID(), 0u);
}

TEST_F(ArrivalTest, ListsReadyInterfacesInDriverOrderWithUnitNumbers) {
  fDevices = {
      {0x11, u"Quiven #2", u"A100", 40},
      {0x12, u"Quiven #1", u"A101", 40},
      {0x13, u"Tavrik", u"B7", 12},
      {0x14, u"Offline #3", u"C1", 12, /*connected*/ false},
      {0x15, u"Booting", u"C2", 12, true, /*ready*/ false},
      {0x16, u"Hidden", u"C3", 12, true, true, /*listed*/ false},
  };
  RecordingListener listener;
  std::vector<DeviceInfo> list(3);  // stale entries are dropped
  listener.EnumerateDevices(list);
  ASSERT_EQ(list.size(), 3u);
  struct Expected {
    const char16_t* name;
    const char16_t* uid;
    int32_t unit;
    int32_t type;
    uint64_t id;
  } const expected[] = {
      {u"ZARN Quiven #2", u"ZARN Quiven #2_A100", 2, 40, 0x11},
      {u"ZARN Quiven #1", u"ZARN Quiven #1_A101", 1, 40, 0x12},
      {u"ZARN Tavrik", u"ZARN Tavrik_B7", -1, 12, 0x13},
  };
  for (size_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(list[i].fName, UString(expected[i].name));
    EXPECT_EQ(list[i].fUniqueID, UString(expected[i].uid));
    EXPECT_EQ(list[i].fFound, expected[i].unit);
    EXPECT_EQ(list[i].fDeviceType, expected[i].type);
    EXPECT_EQ(list[i].fDeviceID, expected[i].id);
  }
  // A removed interface is gone from the next list.
  fDevices.erase(fDevices.begin());
  listener.EnumerateDevices(list);
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0].fDeviceID, 0x12u);
}

TEST_F(ArrivalTest, FailedRegistrationIsRetriedBeforeTheNextListing) {
  auto& host = fMachine->Host();
  host.SetHandler(kRegisterClient, [](const interface_testing::MethodCall&, ParamBlockReader& reader) {
    reader.Status()->code = 9;
    return 0u;
  });
  RecordingListener listener;
  EXPECT_FALSE(listener.IsRegistered());
  EXPECT_EQ(HardwarePnPListener::DriverClientID(), 0u);
  std::vector<DeviceInfo> list;
  fDevices = {{0x21, u"Quiven", u"S1", 40}};
  listener.EnumerateDevices(list);
  EXPECT_TRUE(list.empty());  // no client: the driver's list is not read
  EXPECT_EQ(Selectors(), (std::vector<uint32_t>{kRegisterClient, kRegisterClient}));

  host.SetHandler(kRegisterClient, [](const interface_testing::MethodCall&, ParamBlockReader& reader) {
    reader.Status();
    return 0x4242u;
  });
  host.ClearRecords();
  listener.EnumerateDevices(list);
  EXPECT_TRUE(listener.IsRegistered());
  EXPECT_EQ(HardwarePnPListener::DriverClientID(), 0x4242u);
  const auto selectors = Selectors();
  ASSERT_GE(selectors.size(), 5u);
  EXPECT_EQ(selectors[0], kRegisterClient);
  EXPECT_EQ(selectors[4], kGetDeviceIdAtIndex);
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0].fName, UString(u"ZARN Quiven"));
}

TEST_F(ArrivalTest, ErrorInALaterRegistrationStepLeavesNoClient) {
  fMachine->Host().SetHandler(kSetMixerNotify, [](const interface_testing::MethodCall&, ParamBlockReader& reader) {
    reader.Status()->code = 3;
    return 0u;
  });
  RecordingListener listener;
  EXPECT_FALSE(listener.IsRegistered());
  EXPECT_EQ(HardwarePnPListener::DriverClientID(), 0u);
  // The tick target is not set after the failed step.
  EXPECT_EQ(Selectors(), (std::vector<uint32_t>{kRegisterClient, kStartClientAudio, kSetMixerNotify}));
}

TEST_F(ArrivalTest, DriverErrorWhileListingReachesTheCaller) {
  RecordingListener listener;
  fFailListing = true;
  std::vector<DeviceInfo> list;
  try {
    listener.EnumerateDevices(list);
    FAIL() << "no exception";
  } catch (const CnslException& error) {
    EXPECT_EQ(error.code, 31u);
    EXPECT_STREQ(error.text, "listing failed");
  }
}

TEST_F(ArrivalTest, DriverEventsMapToStatusBitsAndRescans) {
  RecordingListener listener;
  const uint64_t context = reinterpret_cast<uintptr_t>(&listener);
  struct Row {
    uint32_t bits;
    std::vector<uint32_t> events;
  } const rows[] = {
      {0x8, {0x14, 0}},   {0x18, {0x14, 0}}, {0x10, {0x84, 0}}, {0x20, {0x4}},  {0x100, {0x4}},
      {0x400, {0x4}},     {0x820, {0x4}},    {0x800, {0x204}},  {0x1, {}},      {0x1000, {}},
      {0x0, {}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.bits);
    listener.Clear();
    HardwarePnPListener::DriverNotification(context, row.bits, 0, 0);
    EXPECT_EQ(listener.Events(), row.events);
  }
}

TEST_F(ArrivalTest, DriverEventReachesTheListenerOnTheNotificationThread) {
  RecordingListener listener;
  ASSERT_TRUE(listener.IsRegistered());
  ASSERT_TRUE(NotifySink::PostEvent(fMachine->LastTarget(), 0x10, 0, 0));
  // Waits (yielding, bounded) for the session's notification thread.
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (listener.Events().size() < 2 && std::chrono::steady_clock::now() < end) std::this_thread::yield();
  EXPECT_EQ(listener.Events(), (std::vector<uint32_t>{0x84, 0}));
}

TEST_F(ArrivalTest, DeviceInterfaceBroadcastsOfTheDriverClassRequestRescans) {
  RecordingListener listener;
  GUID other = HardwarePnPListener::kInterfaceClass;
  other.Data4[7] ^= 1;
  struct Row {
    uint32_t event;
    GUID cls;
    bool rescan;
  } const rows[] = {
      {0x8000, HardwarePnPListener::kInterfaceClass, true},
      {0x8004, HardwarePnPListener::kInterfaceClass, true},
      {0x8001, HardwarePnPListener::kInterfaceClass, false},  // query remove
      {0x8003, HardwarePnPListener::kInterfaceClass, false},  // remove pending
      {0x8000, other, false},
      {0x8004, other, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.event);
    listener.Clear();
    listener.DeviceInterfaceChanged(row.event, row.cls);
    EXPECT_EQ(listener.Events(), row.rescan ? std::vector<uint32_t>{0} : std::vector<uint32_t>{});
  }
}

}  // namespace

// The PCI card comes first when its driver reports one; without the card
// driver the list starts with the interface driver's devices.
TEST_F(ArrivalTest, ThePCICardLeadsTheListWhenItsDriverReportsIt) {
  fDevices = {{0x13, u"Tavrik", u"B7", 12}};
  RecordingListener listener;
  std::vector<DeviceInfo> list;
  listener.EnumerateDevices(list);
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0].fDeviceType, 12);

  clientapi_testing::RecordingMethodSwitch cardSwitch;
  clientapi_testing::FakeCard card;
  cardSwitch.SetHandler([&](ApiSession& session, uint32_t op, ParamBlockReader& reader) {
    return card.Handle(session, op, reader);
  });
  {
    clientapi_testing::CardControlDevice control(&cardSwitch);
    ASSERT_TRUE(control.Loaded());
    listener.EnumerateDevices(list);
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].fDeviceType, 19);
    EXPECT_EQ(list[0].fName, DeviceTypeName(19));
    EXPECT_EQ(list[0].fUniqueID, DeviceTypeName(19));
    EXPECT_EQ(list[0].fFound, -1);
    EXPECT_EQ(list[0].fDeviceID, 0u);
    EXPECT_EQ(list[1].fDeviceType, 12);
    EXPECT_EQ(card.ops[5], 1u);
    // A card driver that answers feature 3 with an error leaves the card out.
    card.failOp = 5;
    card.failCode = 14;
    listener.EnumerateDevices(list);
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].fDeviceType, 12);
    zarn::DestroyApiSession();
  }
}

namespace {

// The USB interfaces behind the simulated service host, listed after the
// interface driver's devices.
class UsbArrivalTest : public ArrivalTest {
 protected:
  void SetUp() override {
    ArrivalTest::SetUp();
    fBench = std::make_unique<hardware::PennaplexServiceHostBench>(&fMachine->Machine());
    ASSERT_TRUE(fBench->Booted());
    PXUserServiceHost::Instance().Close();
    fDevices = {{0x13, u"Tavrik", u"B7", 12}};
  }
  void TearDown() override {
    PXUserServiceHost::Instance().Close();
    fBench.reset();
    ArrivalTest::TearDown();
  }
  std::vector<DeviceInfo> List() {
    RecordingListener listener;
    std::vector<DeviceInfo> list;
    listener.EnumerateDevices(list);
    return list;
  }
  std::unique_ptr<hardware::PennaplexServiceHostBench> fBench;
};

TEST_F(UsbArrivalTest, TwoInterfacesFollowTheDriversDevicesNumberedWithTheirSerials) {
  fBench->Plug(50, 0xABC);
  fBench->Plug(73, 0x1234);
  const auto list = List();
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(list[0].fName, UString(u"ZARN Tavrik"));
  const std::vector<uint32_t> ids = fBench->Host().ServiceIds();
  struct Expected {
    const char16_t* name;
    const char16_t* uid;
    int32_t unit;
    int32_t type;
  } const expected[] = {{u"Pennaplex - 1", u"Pennaplex - 1_00000ABC", 1, 17},
                        {u"Pennaplex II - 2", u"Pennaplex II - 2_00001234", 2, 23}};
  for (size_t i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(list[i + 1].fName, UString(expected[i].name));
    EXPECT_EQ(list[i + 1].fUniqueID, UString(expected[i].uid));
    EXPECT_EQ(list[i + 1].fFound, expected[i].unit);
    EXPECT_EQ(list[i + 1].fDeviceType, expected[i].type);
    EXPECT_EQ(list[i + 1].fDeviceID, ids[i]);
  }
  EXPECT_EQ(fBench->Host().Requests(4), 2u) << "each client closed after its entry";
}

TEST_F(UsbArrivalTest, OneInterfaceKeepsItsPlainNameAndAFailedModelCallGivesTheFirstModel) {
  const uint32_t slot = fBench->Plug(73, 0x77);
  fBench->Unit(slot)->FailMethod(5, 1);
  const auto list = List();
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[1].fName, UString(u"Pennaplex"));
  EXPECT_EQ(list[1].fFound, -1);
  EXPECT_EQ(list[1].fDeviceType, 17);
  EXPECT_EQ(list[1].fUniqueID, UString(u"Pennaplex_00000077"));
  // Without the serial the unique ID stays empty.
  fBench->Unit(slot)->FailMethod(5, -1);
  EXPECT_EQ(List().at(1).fUniqueID, UString());
}

TEST_F(UsbArrivalTest, AnInterfaceWhoseClientDoesNotOpenAddsNothing) {
  fBench->Plug(50, 1);
  fBench->Plug(50, 2);
  fBench->Host().FailOpens(1);
  const auto list = List();
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[1].fName, UString(u"Pennaplex - 2")) << "numbered by its place among the services";
  EXPECT_EQ(list[1].fUniqueID, UString(u"Pennaplex - 2_00000002"));
}

TEST_F(UsbArrivalTest, WithoutTheServiceHostTheListEndsWithTheDriversDevices) {
  EXPECT_EQ(fBench->Unload(), "");
  EXPECT_EQ(List().size(), 1u);
}

}  // namespace
