#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "mixer/osc/OSCDevice.h"
#include "mixer/osc/OSCPage.h"
#include "mixer/osc/OSCServer.h"
#include "mixer/osc/OSCText.h"
#include "mixer/osc/tests/OSCTestSupport.h"

namespace {

using osctest::OSCTestDevice;

UString U(const char* text) { return UString(text, UString::kASCII); }
std::string B(const UString& text) { return OSCTo7Bit(text); }

// A client on a device whose input strips are laid out by the core device;
// no network: only addresses are made here.
class StripAddresses : public ::testing::Test {
 protected:
  StripAddresses() : fCore(&fLog), fDevice(u"uid-strips", 16, 8, 16) {}
  void Lay(uint32_t inputs, uint32_t outputs, std::vector<uint32_t> stereo = {}) {
    fCore.Lay(inputs, outputs, std::move(stereo));
    fDevice.SetCoreDevice(&fCore);
    fServer.SetDevice(&fDevice);
    fClient = new OSCDevice(&fServer, nullptr, {}, nullptr, U("c"));
    fServer.AdoptClient(fClient);
    fPage = new OSCPage(fClient, U("/1"));
    fClient->AddPage(fPage);
    fClient->SetCurrentPage(fPage);
  }
  bool Resolve(const char* address, OSCBinding& binding) {
    std::vector<UString> parts;
    return fClient->ResolveStripURL(fPage, U(address), parts, binding);
  }

  model_test::CallLog fLog;
  model_test::RecordingCoreDevice fCore;
  OSCTestDevice fDevice;
  OSCServer fServer;
  OSCDevice* fClient = nullptr;
  OSCPage* fPage = nullptr;
};

TEST_F(StripAddresses, APageRelativeInputStripNeedsTheStripToExist) {
  Lay(8, 8, {0});  // strip 0 is the pair 0/1; strips 1..6 are channels 2..7
  fPage->fInputOffset = 4;
  OSCBinding binding;
  ASSERT_TRUE(Resolve("/in/fvInCS+2/in/trm", binding));
  EXPECT_EQ(binding.paramID, BuildParamID(1, fDevice.InputStripChannel(6), 0, 2));
  EXPECT_EQ(binding.flags, uint32_t(OSCBinding::kInputStripPage));
  fPage->fInputOffset = 5;
  OSCBinding beyond;
  EXPECT_FALSE(Resolve("/in/fvInCS+2/in/trm", beyond));
  EXPECT_EQ(beyond.paramID, 0u);
}

TEST_F(StripAddresses, TheSecondSideOfAStereoStripIsItsPartner) {
  Lay(8, 8, {0});
  OSCBinding binding;
  ASSERT_TRUE(Resolve("/in/fvInCS+0.1/in/trm", binding));
  EXPECT_EQ(ChannelOfParamID(binding.paramID), 1u);
  // and back: channel 1 is strip 0, second side
  binding.flags = OSCBinding::kInputStripPage | OSCBinding::kFloat;
  fPage->fVisibleInputs = 8;
  EXPECT_EQ(B(fClient->MakeURL(binding)), "/in/fvInCS+0.1/in/trm");
}

TEST_F(StripAddresses, BusesMapThroughTheMixCount) {
  Lay(8, 8);
  fPage->fBusOffset = 2;
  OSCBinding binding;
  ASSERT_TRUE(Resolve("/bus/fvEB+1/mix/fade", binding));
  EXPECT_EQ(ChannelOfParamID(binding.paramID), fDevice.BusToMix(3));
  EXPECT_EQ(binding.flags, uint32_t(OSCBinding::kBusPage));
  fPage->fBusOffset = 10;
  OSCBinding unmapped;
  ASSERT_TRUE(Resolve("/bus/fvEB+1/mix/fade", unmapped));
  EXPECT_EQ(ChannelOfParamID(unmapped.paramID), 11u);
}

TEST_F(StripAddresses, InoutFollowsTheFlips) {
  Lay(16, 16);
  fPage->fFlip = true;
  OSCBinding binding;
  std::vector<UString> parts;
  ASSERT_TRUE(fClient->ResolveStripURL(fPage, U("/inout/3/out/fade"), parts, binding));
  EXPECT_EQ(B(parts[0]), "out");
  EXPECT_EQ(KindOfParamID(binding.paramID), 4u);
  EXPECT_TRUE(binding.flags & OSCBinding::kInOutPage);
  // an IO strip on a flipped page is an output strip
  fPage->fOutputOffset = 2;
  OSCBinding io;
  ASSERT_TRUE(Resolve("/out/fvIOCS+12/out/fade", io));
  EXPECT_EQ(ChannelOfParamID(io.paramID), fDevice.OutputStripChannel(14));
  EXPECT_EQ(io.flags, uint32_t(OSCBinding::kOutputStripPage));
  OSCBinding three;
  EXPECT_FALSE(Resolve("/in/fvInCS+1/in", three));
  EXPECT_FALSE(Resolve("/1/fader/x/y", three));  // no parameter: left to the tables
}

TEST_F(StripAddresses, OutgoingAddressesNameTheWindowPosition) {
  Lay(16, 16);
  fPage->fVisibleInputs = 4;
  fPage->fInputOffset = 2;
  OSCBinding binding;
  binding.flags = OSCBinding::kFloat | OSCBinding::kInputStripPage;
  binding.paramID = BuildParamID(1, fDevice.InputStripChannel(3), 0, 2);
  EXPECT_EQ(B(fClient->MakeURL(binding)), "/in/fvInCS+1/in/trm");
  // outside the window the plain address stays (with the strip position)
  binding.paramID = BuildParamID(1, fDevice.InputStripChannel(9), 0, 2);
  EXPECT_EQ(B(fClient->MakeURL(binding)), "/in/9/in/trm");
  // a bus input's input is its section
  binding.paramID = BuildParamID(2, 1, fDevice.InputStripChannel(3), 4);
  fPage->fBusInputOffset = 3;
  fPage->fVisibleBusInputs = 2;
  EXPECT_EQ(B(fClient->MakeURL(binding)), "/bin/1/fvInCS+0/fade");
  // device-level window, an IO strip and text
  fClient->fDeviceOutputOffset = 1;
  binding.paramID = BuildParamID(4, fDevice.OutputStripChannel(4), 0, 11);
  binding.flags = OSCBinding::kFloatAsString | OSCBinding::kOutputStripDevice | OSCBinding::kInOutDevice;
  EXPECT_EQ(B(fClient->MakeURL(binding)), "/Dinout/fvDIOCS+3/out/fade/str");
  // an odd output channel counts as the second side, with no stereo test
  binding.paramID = BuildParamID(4, fDevice.OutputStripChannel(5), 0, 11);
  EXPECT_EQ(B(fClient->MakeURL(binding)), "/Dinout/fvDIOCS+4.1/out/fade/str");
}

}  // namespace
