// The device-control entry without a deck: the kinds it serves, the
// private data it tags, and what it reports of a device with no deck.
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
  EXPECT_EQ(fRecord.fErrorCode, 77) << "another kind leaves the record alone";
  struct Case {
    int16_t selector;
    int32_t result;
  };
  for (const Case& c : {Case{1, 0}, Case{6, 12}, Case{7, 99}, Case{-1, 99}}) {
    for (int32_t kind : {1, 2}) {
      SCOPED_TRACE(std::to_string(c.selector) + " kind " + std::to_string(kind));
      EXPECT_EQ(Call(c.selector, kind), c.result);
      EXPECT_EQ(fRecord.fErrorCode, c.result);
    }
  }
  // A null record handle answers without writing anything.
  EXPECT_EQ(DeviceControlEntry(6, nullptr, 2), 12);
}

TEST_F(DeviceControlTest, OpenTagsThePrivateDataAndReopenRefusesForeignData) {
  ASSERT_EQ(Call(DeviceControl::kOpen), 0);
  ASSERT_NE(fRecord.fPrivateHandle, nullptr);
  EXPECT_EQ(std::string(*fRecord.fPrivateHandle, 8), "B001NRAZ");
  EXPECT_EQ(fHost.LiveBlocks(), 1u);
  EXPECT_EQ(Call(DeviceControl::kReopen), 0);
  (*fRecord.fPrivateHandle)[7] = 'Y';
  EXPECT_EQ(Call(DeviceControl::kReopen), 99);
  EXPECT_EQ(fRecord.fErrorCode, 99);
  EXPECT_EQ(Call(DeviceControl::kClose), 0);
  EXPECT_EQ(fRecord.fPrivateHandle, nullptr);
  EXPECT_EQ(fHost.LiveBlocks(), 0u);
  EXPECT_EQ(Call(DeviceControl::kReopen), 99) << "no private data";

  // A host whose handle allocation fails.
  MemoryFunctions memory = *fHost.GetSuites().fMemory;
  memory.fFunctions[kMemoryNewHandle] = reinterpret_cast<HostFunction>(&NoHandle);
  SuitesRecord suites = fHost.GetSuites();
  suites.fMemory = &memory;
  fRecord.fSuites = &suites;
  EXPECT_EQ(Call(DeviceControl::kOpen), -1);
  EXPECT_EQ(fRecord.fErrorCode, -1);
  EXPECT_EQ(fRecord.fPrivateHandle, nullptr);
  fRecord.fSuites = &fHost.GetSuites();
}

TEST_F(DeviceControlTest, ADeviceWithoutADeckReportsItselfSo) {
  ASSERT_EQ(Call(DeviceControl::kOpen), 0);
  EXPECT_EQ(DeviceControl::ForKind(2)->GetDeck(), nullptr);
  EXPECT_EQ(Execute(DeviceControl::kGetFeatures), 0);
  EXPECT_EQ(fRecord.fFeatures, 0x800000u);
  fRecord.fTimecode = 5;
  EXPECT_EQ(Execute(DeviceControl::kStatus), 1);
  EXPECT_EQ(fRecord.fErrorCode, 1);
  EXPECT_EQ(fRecord.fRateClass, 30);
  EXPECT_EQ(fRecord.fTimeBaseRate, 30000);
  EXPECT_EQ(fRecord.fTimeBaseScale, 1001);
  EXPECT_EQ(fRecord.fTimecode, -1);
  EXPECT_EQ(fRecord.fDropFrame, 0);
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
