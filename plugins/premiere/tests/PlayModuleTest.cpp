// The playback entry of the built module as the editor's per-device host
// modules call it: installed in the host's plug-in folder, loaded, and its
// selectors answered by the module's own playback code.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/hosts/premiere/PlaybackHost.h"
#include "platform/hosts/premiere/PremiereHost.h"
#include "plugins/premiere/tests/PackedText.h"
#include "plugins/premiere/PlayEntry.h"
#include "plugins/premiere/Player.h"

using namespace premiere_host;

namespace {

constexpr const char16_t* kModuleFile = u"ZARNPremiereLib.prm";

class PlayModuleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(fHost.InstallModule(ZARN_PREMIERE_MODULE, kModuleFile));
    ASSERT_TRUE(fHost.LoadModule(kModuleFile));
    fHost.GetStandardParms().fInterfaceVersion = 1000;
  }
  void TearDown() override {
    fHost.UnloadModule();
    fPlayback.CheckFramesDisposed("the module's unload");
    EXPECT_TRUE(fHost.Faults().empty()) << fHost.Faults().front();
  }
  PremiereHost fHost;
  PlaybackHost fPlayback{fHost};
};

constexpr uint32_t Code(const char (&t)[5]) {
  return (uint32_t(uint8_t(t[0])) << 24) | (uint32_t(uint8_t(t[1])) << 16) | (uint32_t(uint8_t(t[2])) << 8) |
         uint32_t(uint8_t(t[3]));
}

}  // namespace

TEST_F(PlayModuleTest, TheModuleListsItsFormatsAndDescribesItselfWithoutADevice) {
  zarn::PlayFormatRecord format{};
  EXPECT_EQ(fHost.CallPlayer(kPCIFamilyMask, 14, &format, 3), 0);
  EXPECT_EQ(+format.fSubtype, Code("dvsd"));
  EXPECT_EQ(format.fConstants[2], 4323456);
  EXPECT_EQ(fHost.CallPlayer(kPCIFamilyMask, 14, &format, 11), 4);
  zarn::PlayModuleRecord record{};
  EXPECT_EQ(fHost.CallPlayer(kFireWireFamilyMask, 1, &record), 0);
  EXPECT_EQ(std::string(record.fIdentifier), "F3A73DF9-E0D2-43e9-B0C6-1E04C2C7AE9E");
  EXPECT_EQ(PackedText(record.fName, 256), u"ZARN FireWire Video");
  fHost.GetStandardParms().fInterfaceVersion = 999;
  EXPECT_EQ(fHost.CallPlayer(kPCIFamilyMask, 1, &record), 2);
  EXPECT_EQ(fHost.CallPlayer(kPCIFamilyMask, 0), 9);
  EXPECT_EQ(fHost.CallPlayer(kPCIFamilyMask, 999), 9);
}

TEST_F(PlayModuleTest, AnInstanceOpenedThroughTheModuleHoldsItsSuitesUntilClose) {
  zarn::PlayerOpenRecord open{};
  open.fRateNumerator = 30000;
  open.fRateDenominator = 1001;
  open.fPlaybackID = 9;
  open.fWidth = 720;
  open.fHeight = 486;
  open.fAspectNumerator = 10;
  open.fAspectDenominator = 11;
  open.fCodec = Code("v210");
  void* instance = nullptr;
  ASSERT_EQ(fHost.CallPlayer(kPCIFamilyMask, 21, &instance, reinterpret_cast<intptr_t>(&open)), 0);
  ASSERT_NE(instance, nullptr);
  EXPECT_EQ(fHost.Holds(kRenderSuiteName, 4), 1);
  EXPECT_EQ(fHost.Holds(kPPixSuiteName, 1), 1);
  EXPECT_EQ(fHost.Holds(kLegacySuiteName, 1), 0);
  // Without a device the instance plays in software at the sequence size.
  zarn::PixelFormatsRecord formats{};
  EXPECT_EQ(fHost.CallPlayer(kPCIFamilyMask, 67, instance, reinterpret_cast<intptr_t>(&formats)), 0);
  EXPECT_EQ(+formats.fWidth, 720);
  EXPECT_EQ(+formats.fCount, 1);
  EXPECT_EQ(fHost.CallPlayer(kPCIFamilyMask, 12, instance), 0);
  EXPECT_EQ(fPlayback.CallsOf("PremierePlaymodRenderSuite 4", kRenderClose), 1);
  fHost.CheckNoSuitesHeld("the instance's close");
}
