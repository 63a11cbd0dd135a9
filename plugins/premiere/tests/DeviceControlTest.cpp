// The device-control entry without a deck: the kinds it serves, the
// private data it tags, and what it reports of a device with no deck;
// and the name it gives of a test-family device whose deck port opens.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "platform/hosts/premiere/DeviceRecords.h"
#include "platform/hosts/premiere/PremiereHost.h"
#include "platform/win32/testing/TestSupport.h"
#include "plugins/premiere/DeviceControl.h"
#include "plugins/premiere/tests/CaptureTestDevices.h"
#include "video/lib/PreferredDevice.h"
#include "video/lib/testing/TestVideoDevice.h"

using namespace premiere_host;
using zarn::DeviceControl;
using zarn::DeviceControlEntry;

namespace {

BlockHandle NoHandle(uint32_t) { return nullptr; }

class DeviceControlTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A machine without video devices: no deck answers.
    PreferredDevice::SetFactoryMaker([] { return std::make_unique<premiere_test::FamilyServiceFactory>(
                                              std::vector<premiere_test::FamilyServiceFactory::Entry>{}); });
    std::memset(&fRecord, 0, sizeof(fRecord));
    fRecord.fSuites = &fHost.GetSuites();
    fRecord.fNameBuffer = fName;
    fRecord.fDisplayNameBuffer = fDisplayName;
  }
  void TearDown() override {
    if (fRecord.fPrivateHandle) {
      EXPECT_EQ(Call(DeviceControl::kClose), 0);
    }
    PreferredDevice::SetFactoryMaker(nullptr);
    fHost.CheckNoBlocksLeft("the end of the test");
    EXPECT_TRUE(fHost.Faults().empty()) << fHost.Faults().front();
  }
  int32_t Call(int16_t selector, int32_t kind = 2) { return DeviceControlEntry(selector, &fRecordPtr, kind); }
  int32_t Execute(int16_t command, int32_t kind = 2) {
    fRecord.fCommand = command;
    return Call(DeviceControl::kExecute, kind);
  }

  platform::testing::ScopedManualClock fClock;
  PremiereHost fHost;
  DeviceRecord fRecord{};
  char* fRecordPtr = reinterpret_cast<char*>(&fRecord);
  char fName[kDeviceNameBufferBytes] = {};
  char fDisplayName[kDeviceNameBufferBytes] = {};
};

}  // namespace

TEST_F(DeviceControlTest, OnlyTheTwoDeviceKindsAreServedAndTheRecordCarriesEachResult) {
  fRecord.fErrorCode = 77;
  EXPECT_EQ(Call(1, 3), 1);
  EXPECT_EQ(+fRecord.fErrorCode, 77) << "another kind leaves the record alone";
  struct Case {
    int16_t selector;
    int32_t result;
  };
  for (const Case& c : {Case{1, 0}, Case{6, 12}, Case{7, 99}, Case{-1, 99}}) {
    for (int32_t kind : {1, 2}) {
      SCOPED_TRACE(std::to_string(c.selector) + " kind " + std::to_string(kind));
      EXPECT_EQ(Call(c.selector, kind), c.result);
      EXPECT_EQ(+fRecord.fErrorCode, c.result);
    }
  }
  // A null record handle answers without writing anything.
  EXPECT_EQ(DeviceControlEntry(6, nullptr, 2), 12);
}

TEST_F(DeviceControlTest, OpenTagsThePrivateDataAndReopenRefusesForeignData) {
  ASSERT_EQ(Call(DeviceControl::kOpen), 0);
  ASSERT_NE(+fRecord.fPrivateHandle, nullptr);
  EXPECT_EQ(std::string(*fRecord.fPrivateHandle, 8), "B001NRAZ");
  EXPECT_EQ(fHost.LiveBlocks(), 1u);
  EXPECT_EQ(Call(DeviceControl::kReopen), 0);
  (*fRecord.fPrivateHandle)[7] = 'Y';
  EXPECT_EQ(Call(DeviceControl::kReopen), 99);
  EXPECT_EQ(+fRecord.fErrorCode, 99);
  EXPECT_EQ(Call(DeviceControl::kClose), 0);
  EXPECT_EQ(+fRecord.fPrivateHandle, nullptr);
  EXPECT_EQ(fHost.LiveBlocks(), 0u);
  EXPECT_EQ(Call(DeviceControl::kReopen), 99) << "no private data";

  // A host whose handle allocation fails.
  MemoryFunctions memory = *fHost.GetSuites().fMemory;
  memory.fFunctions[kMemoryNewHandle] = reinterpret_cast<HostFunction>(&NoHandle);
  SuitesRecord suites = fHost.GetSuites();
  suites.fMemory = &memory;
  fRecord.fSuites = &suites;
  EXPECT_EQ(Call(DeviceControl::kOpen), -1);
  EXPECT_EQ(+fRecord.fErrorCode, -1);
  EXPECT_EQ(+fRecord.fPrivateHandle, nullptr);
  fRecord.fSuites = &fHost.GetSuites();
}

TEST_F(DeviceControlTest, ADeviceWithoutADeckReportsItselfSo) {
  ASSERT_EQ(Call(DeviceControl::kOpen), 0);
  EXPECT_EQ(DeviceControl::ForKind(2)->GetDeck(), nullptr);
  EXPECT_EQ(Execute(DeviceControl::kGetFeatures), 0);
  EXPECT_EQ(+fRecord.fFeatures, 0x800000u);
  fRecord.fTimecode = 5;
  EXPECT_EQ(Execute(DeviceControl::kStatus), 1);
  EXPECT_EQ(+fRecord.fErrorCode, 1);
  EXPECT_EQ(+fRecord.fRateClass, 30);
  EXPECT_EQ(+fRecord.fTimeBaseRate, 30000);
  EXPECT_EQ(+fRecord.fTimeBaseScale, 1001);
  EXPECT_EQ(+fRecord.fTimecode, -1);
  EXPECT_EQ(+fRecord.fDropFrame, 0);
  EXPECT_EQ(Execute(DeviceControl::kNewMode), 1);
  for (int16_t command : {DeviceControl::kGoto, DeviceControl::kLocate, DeviceControl::kShuttle,
                          DeviceControl::kEject, DeviceControl::kCommand13}) {
    SCOPED_TRACE(command);
    EXPECT_EQ(Execute(command), 0);
  }
  for (int16_t command : {6, 7, 9, 11, 15, 99}) {
    SCOPED_TRACE(command);
    EXPECT_EQ(Execute(command), -100);
  }
  EXPECT_EQ(Execute(DeviceControl::kPrint2Tape), 5) << "no export without a deck";
  EXPECT_EQ(DeviceControl::CurrentExport(), nullptr);
  for (int32_t phase : {1, 2, 3}) EXPECT_EQ(DeviceControl::SetupWaitProc(nullptr, phase), 1) << "no current export";
  std::memset(fName, 'x', sizeof(fName));
  EXPECT_EQ(Execute(DeviceControl::kGetDeviceName), 0);
  EXPECT_STREQ(fName, "ZARN Device");
  EXPECT_EQ(Execute(DeviceControl::kGetDeviceDisplayName), 0);
  EXPECT_STREQ(fDisplayName, "ZARN Device");
}

// The device's own name, with an open deck: copied as it stands into the
// host's buffer, a long one cut inside it at a character's edge, and not
// a byte written beside the buffer.
TEST_F(DeviceControlTest, TheDevicesNameIsCopiedLiterallyAndCutInsideTheHostsBuffer) {
  auto device = std::make_shared<TestVideoDevice>();
  device->softwareID = 2;
  PreferredDevice::SetFactoryMaker([device] {
    return std::make_unique<premiere_test::FamilyServiceFactory>(
        std::vector<premiere_test::FamilyServiceFactory::Entry>{{device, premiere_test::Family::kPCI}});
  });
  ASSERT_EQ(Call(DeviceControl::kOpen), 0);
  ASSERT_NE(DeviceControl::ForKind(2)->GetDeck(), nullptr) << "the device's port opened a deck";
  struct Guarded {
    uint8_t before[16];
    char buffer[kDeviceNameBufferBytes];
    uint8_t after[16];
  };
  std::u16string accents;
  for (int i = 0; i < 200; ++i) accents += u"\u00e9";
  std::string accentsUtf8;
  for (int i = 0; i < 127; ++i) accentsUtf8 += "\xc3\xa9";
  struct Case {
    std::u16string name;
    std::string copied;
  };
  const Case cases[] = {
      {u"ZARN 100% %s%n%d", "ZARN 100% %s%n%d"},
      {std::u16string(300, u'x'), std::string(kDeviceNameBufferBytes - 1, 'x')},
      {std::u16string(kDeviceNameBufferBytes - 1, u'y'), std::string(kDeviceNameBufferBytes - 1, 'y')},
      {accents, accentsUtf8},  // 400 bytes: the cut keeps whole characters
  };
  for (const Case& c : cases) {
    device->name = c.name;
    for (int16_t command : {DeviceControl::kGetDeviceName, DeviceControl::kGetDeviceDisplayName}) {
      SCOPED_TRACE(std::to_string(command) + " " + std::to_string(c.name.size()));
      Guarded host;
      std::memset(&host, 0xA5, sizeof(host));
      fRecord.fNameBuffer = fRecord.fDisplayNameBuffer = host.buffer;
      EXPECT_EQ(Execute(command), 0);
      EXPECT_EQ(std::string(host.buffer, ::strnlen(host.buffer, sizeof(host.buffer))), c.copied);
      EXPECT_EQ(host.buffer[c.copied.size()], 0);
      for (size_t i = 0; i < 16; ++i) {
        EXPECT_EQ(host.before[i], 0xA5) << i;
        EXPECT_EQ(host.after[i], 0xA5) << i;
      }
    }
  }
  fRecord.fNameBuffer = fName;
  fRecord.fDisplayNameBuffer = fDisplayName;
}
