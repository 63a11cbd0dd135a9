// The module as the editor loads it: copied into the host's plug-in
// folder, loaded by its Windows path, its four entries found by name and
// answering the selectors that need no instance.
#include <gtest/gtest.h>

#include "platform/hosts/premiere/PremiereHost.h"
#include "platform/hosts/premiere/TransmitHost.h"

using namespace premiere_host;

namespace {

constexpr const char16_t* kModuleFile = u"ZARNPremiereLib.prm";

class ModuleLoadingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(fHost.InstallModule(ZARN_PREMIERE_MODULE, kModuleFile));
    ASSERT_TRUE(fHost.LoadModule(kModuleFile));
  }
  void TearDown() override {
    fHost.UnloadModule();
    EXPECT_TRUE(fHost.Faults().empty()) << fHost.Faults().front();
  }
  PremiereHost fHost;
};

#pragma pack(push, 1)
struct SetupInfo {
  int32_t fShowButton;
  int32_t fEnabled;
  char16_t fText[256];
};
#pragma pack(pop)

}  // namespace

TEST(ModuleLoadingFailureTest, AModuleNotInThePluginFolderIsAFault) {
  PremiereHost host;
  EXPECT_FALSE(host.LoadModule(u"NotInstalled.prm"));
  ASSERT_EQ(host.Faults().size(), 1u);
  EXPECT_EQ(host.Faults()[0], "the module NotInstalled.prm does not load");
  EXPECT_EQ(host.CallRecorder(kPCIFamilyMask, 0, 13), -1);
}

TEST_F(ModuleLoadingTest, TheCaptureEntryAnswersItsInstanceFreeSelectorsForBothFamilies) {
  for (uint64_t mask : {kFireWireFamilyMask, kPCIFamilyMask}) {
    SCOPED_TRACE(mask);
    EXPECT_EQ(fHost.CallRecorder(mask, 0, 13), 11);
    EXPECT_EQ(fHost.CallRecorder(mask, 0, 29), 0);
    EXPECT_EQ(fHost.CallRecorder(mask, 0, 1234), 1);
    EXPECT_EQ(fHost.CallRecorder(mask, 0, 27, 0, 0), 1);
    SetupInfo info{};
    EXPECT_EQ(fHost.CallRecorder(mask, 0, 27, 0, reinterpret_cast<intptr_t>(&info)), 0);
    EXPECT_EQ(+info.fShowButton, 1);
    EXPECT_EQ(+info.fEnabled, 1);
    EXPECT_EQ(std::u16string(info.fText), u"Configure...");
  }
}

TEST_F(ModuleLoadingTest, ThePlaybackDeviceAndTransmitEntriesAreReached) {
  EXPECT_EQ(fHost.CallPlayer(kPCIFamilyMask, 45), 0);
  EXPECT_EQ(fHost.CallPlayer(kPCIFamilyMask, 999), 9);
  EXPECT_EQ(fHost.CallDevice(1, nullptr, 2), 0);
  EXPECT_EQ(fHost.CallDevice(6, nullptr, 2), 12);
  EXPECT_EQ(fHost.CallDevice(77, nullptr, 2), 99);
  EXPECT_EQ(fHost.CallDevice(6, nullptr, 0), 1) << "a device kind the module does not serve";
  // The transmit entry fills every callback; on a machine without video
  // devices Startup describes none, and the host unloads the module.
  TransmitHost transmit(fHost);
  EXPECT_EQ(transmit.Load(), 0);
  TransmitHost::Plugin& plugin = transmit.NewPlugin();
  EXPECT_EQ(transmit.Startup(plugin), -1);
  EXPECT_EQ(transmit.Unload(), 0);
  EXPECT_EQ(transmit.Startup(plugin), -1) << "unloaded";
  EXPECT_TRUE(fHost.Faults().empty()) << fHost.Faults().front();
}

TEST(ModuleUnloadTest, ABlockOrSuiteStillHeldWhenTheModuleGoesIsAFault) {
  PremiereHost host;
  ASSERT_TRUE(host.InstallModule(ZARN_PREMIERE_MODULE, kModuleFile));
  ASSERT_TRUE(host.LoadModule(kModuleFile));
  static const int kSuite = 0;
  host.RegisterSuite("Premiere PPix Suite", 1, &kSuite);
  const void* suite = nullptr;
  ASSERT_EQ(host.AcquireSuite("Premiere PPix Suite", 1, &suite), 0);
  BlockPtr left = host.NewClearBlock(72);
  host.UnloadModule();
  EXPECT_FALSE(host.IsModuleLoaded());
  ASSERT_EQ(host.Faults().size(), 2u);
  EXPECT_EQ(host.Faults()[0], "the module ZARNPremiereLib.prm closed holding Premiere PPix Suite 1 (1)");
  EXPECT_EQ(host.Faults()[1], "block of 72 bytes still held at the unload of ZARNPremiereLib.prm");
  host.FreeBlock(left);
  host.ReleaseSuite("Premiere PPix Suite", 1);
}
