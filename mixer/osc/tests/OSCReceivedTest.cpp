#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "mixer/model/values/Value.h"
#include "mixer/osc/OSCDevice.h"
#include "mixer/osc/OSCMultiplexor.h"
#include "mixer/osc/OSCPage.h"
#include "mixer/osc/OSCServer.h"
#include "mixer/osc/OSCWidget.h"
#include "mixer/osc/OSC_NetworkManager.h"
#include "mixer/osc/tests/OSCTestSupport.h"
#include "platform/win32/testing/TestSupport.h"

namespace {

using osctest::Bundle;
using osctest::LoopbackReceiver;
using osctest::OSCTestDevice;

UString U(const char* text) { return UString(text, UString::kASCII); }

constexpr ParamID kFader = BuildParamID(2, 0, 1, 4);  // /bin/0/1/fade
constexpr ParamID kMute = BuildParamID(2, 0, 1, 2);   // /bin/0/1/mute

// A client with one page, a core device of 16 input and 8 output strips,
// and an inbox for everything the client is sent.
class Received : public ::testing::Test {
 protected:
  Received() : fCore(&fLog), fDevice(u"uid-recv", 16, 4, 8) {
    fCore.Lay(16, 8);
    fDevice.SetCoreDevice(&fCore);
    fDevice.ForAllValues(Device::kAttachCoreDevice);
    fServer.SetDevice(&fDevice);
    fServer.GetNetwork()->Start(&fServer, &fDevice);
    fDevice.SetOSCServer(&fServer);
    fClient = new OSCDevice(&fServer, fServer.GetNetwork(), fInbox.Endpoint(), nullptr, U("client"));
    fServer.AdoptClient(fClient);
    fPage = new OSCPage(fClient, U("/1"));
    fClient->AddPage(fPage);
    fClient->SetCurrentPage(fPage);
    fFader = fDevice.AddValue(kFader);
    fFader->SetInitialValue(0.5f);
    fMute = fDevice.AddValue(kMute);
    fMute->SetInitialValue(1.0f);
  }
  ~Received() override { fDevice.SetOSCServer(nullptr); }

  OSCBinding& Bind(ParamID id, uint32_t flags, const char* url = "") {
    OSCBinding binding;
    binding.paramID = id;
    binding.flags = flags;
    binding.url = U(url);
    fPage->fBindings[id].push_back(binding);
    return fPage->fBindings[id].back();
  }
  void Receive(const char* address, float value) {
    fClient->ProcessMessage(OSCQueuedMessage(U(address), value, fInbox.Endpoint()));
  }
  std::vector<Bundle> Drain() {
    std::vector<Bundle> out;
    std::string packet;
    while (fInbox.Receive(packet, 50)) out.push_back(osctest::Parse(packet));
    return out;
  }

  platform::testing::ScopedManualClock fClock;
  osctest::TestRegistrar fRegistrar;
  LoopbackReceiver fInbox;
  model_test::CallLog fLog;
  model_test::RecordingCoreDevice fCore;
  OSCTestDevice fDevice;
  OSCServer fServer;
  OSCDevice* fClient = nullptr;
  OSCPage* fPage = nullptr;
  Value* fFader = nullptr;
  Value* fMute = nullptr;
};

TEST_F(Received, APlainBindingSetsTheValueWithoutAnswer) {
  Bind(kFader, OSCBinding::kFloat, "/1/fader");
  fClient->RebuildURLMap();
  Receive("/1/fader", 0.4f);
  EXPECT_FLOAT_EQ(fFader->GetValue(), 0.4f);
  EXPECT_TRUE(fInbox.NothingPending());
  // a host address resolves without any binding
  Receive("/bin/0/1/mute", 0.0f);
  EXPECT_EQ(fMute->GetValue(), 0.0f);
  EXPECT_TRUE(fInbox.NothingPending());
}

TEST_F(Received, ATextBindingShowsTheSenderItsFormattedChange) {
  Bind(kFader, OSCBinding::kFloatAsString, "/1/label");
  fClient->RebuildURLMap();
  Receive("/1/label", 0.6f);
  EXPECT_FLOAT_EQ(fFader->GetValue(), 0.6f);
  std::vector<Bundle> sent = Drain();
  ASSERT_EQ(sent.size(), 1u);
  ASSERT_EQ(sent[0].messages.size(), 1u);
  EXPECT_EQ(sent[0].messages[0].address, "/bin/0/1/fade/str");
  EXPECT_EQ(sent[0].messages[0].text, "0.60");
}

TEST_F(Received, WithoutACurrentPageNothingHappens) {
  Bind(kFader, OSCBinding::kFloat, "/1/fader");
  fClient->RebuildURLMap();
  fClient->SetCurrentPage(nullptr);
  Receive("/1/fader", 0.9f);
  EXPECT_FLOAT_EQ(fFader->GetValue(), 0.5f);
}

TEST_F(Received, APageAddressSelectsThePageAndSendsIt) {
  auto* second = new OSCPage(fClient, U("/2"));
  fClient->AddPage(second);
  Receive("/2", -1.0f);  // a page address needs no float
  EXPECT_EQ(fClient->GetCurrentPage(), second);
  std::vector<Bundle> sent = Drain();
  ASSERT_EQ(sent.size(), 1u);
  ASSERT_EQ(sent[0].messages.size(), 2u);
  EXPECT_EQ(sent[0].messages[0].address, "/Dflip");
  EXPECT_EQ(sent[0].messages[1].address, "/flip");
}

TEST_F(Received, StripCommandsMoveTheWindowWithinTheCounts) {
  fPage->fVisibleInputs = 8;
  fPage->fInputOffset = 4;
  Receive("/fvInCS+=8", 1.0f);
  EXPECT_EQ(fPage->fInputOffset, 8);  // clamped from 12
  EXPECT_EQ(fPage->fBusInputOffset, 8);
  Drain();

  fPage->fInputOffset = 3;
  Receive("/fvInCS-=8", 1.0f);
  EXPECT_EQ(fPage->fInputOffset, 0);
  EXPECT_EQ(Drain().size(), 1u);  // refreshed
  Receive("/fvInCS-=8", 1.0f);
  EXPECT_EQ(Drain().size(), 1u);  // refreshed although nothing changed
  Receive("/fvInCS--", 1.0f);
  EXPECT_TRUE(Drain().empty());  // nothing changed, nothing refreshed

  fClient->fDeviceBusOffset = 3;
  Receive("/fvDEB++", 1.0f);
  EXPECT_EQ(fClient->fDeviceBusOffset, 4);  // may reach the mix count
  Receive("/fvDEB++", 1.0f);
  EXPECT_EQ(fClient->fDeviceBusOffset, 4);

  fPage->fFlip = true;
  fPage->fVisibleOutputs = 4;
  Receive("/fvIOCS++", 1.0f);
  EXPECT_EQ(fPage->fOutputOffset, 1);
  EXPECT_EQ(fPage->fInputOffset, 0);
  Receive("/flip", 1.0f);
  EXPECT_FALSE(fPage->fFlip);
  Receive("/flip", 0.0f);  // commands need exactly 1.0
  EXPECT_FALSE(fPage->fFlip);
}

TEST_F(Received, ACommandWithAnotherValueFallsThroughToSelectVariables) {
  auto* multiplexor = new OSCMultiplexor(fPage, U("m"));
  fPage->AddMultiplexor(multiplexor);
  multiplexor->SelectValues()[U("/fvInCS++")] = 5.0f;
  fPage->fVisibleInputs = 4;
  Receive("/fvInCS++", 0.0f);
  EXPECT_EQ(fPage->fInputOffset, 0);
  EXPECT_EQ(multiplexor->SelectValues()[U("/fvInCS++")], 0.0f);
}

TEST_F(Received, RadioButtons) {
  Bind(kMute, OSCBinding::kFloat | OSCBinding::kInRadioSet);
  fPage->fRadioSets[kMute] = {{0.0f, U("OFF")}, {1.0f, U("ON")}, {2.0f, U("SOLO")}};
  // a press matching no button: the Value stays, every button is answered 0
  Receive("/bin/0/1/mute/NONE", 1.0f);
  EXPECT_EQ(fMute->GetValue(), 1.0f);
  std::vector<Bundle> sent = Drain();
  ASSERT_EQ(sent.size(), 3u);
  for (const Bundle& b : sent) EXPECT_EQ(b.messages.at(0).value, 0.0f);
  EXPECT_EQ(sent[2].messages[0].address, "/bin/0/1/mute/SOLO");

  Receive("/bin/0/1/mute/SOLO", 1.0f);
  EXPECT_EQ(fMute->GetValue(), 2.0f);
  sent = Drain();
  ASSERT_EQ(sent.size(), 3u);
  EXPECT_EQ(sent[2].messages.at(0).value, 1.0f);
  EXPECT_EQ(sent[0].messages.at(0).value, 0.0f);

  Receive("/bin/0/1/mute/SOLO", 0.0f);  // release: the OFF button's value
  EXPECT_EQ(fMute->GetValue(), 0.0f);
  EXPECT_EQ(Drain().size(), 3u);
  Receive("/bin/0/1/mute/SOLO", -1.0f);  // no float: no radio action
  EXPECT_TRUE(Drain().empty());
}

TEST_F(Received, ASelectValueThatMatchesNoOutputBlanksTheOldOne) {
  auto* multiplexor = new OSCMultiplexor(fPage, U("bank"));
  fPage->AddMultiplexor(multiplexor);
  multiplexor->SelectValues()[U("/bank")] = 0.0f;
  const OSCConditionMap* first = multiplexor->AddOutput({{U("/bank"), 0.0f}});
  OSCBinding& muxed = Bind(kFader, OSCBinding::kFloat | OSCBinding::kMultiplexed, "/1/fader");
  muxed.multiplexor = multiplexor;
  muxed.output = first;
  Bind(kMute, OSCBinding::kFloat, "/1/mute");
  fFader->SetDefault(0.75f);
  fClient->RebuildURLMap();
  EXPECT_EQ(fPage->fUrlMap.size(), 2u);

  Receive("/bank", 7.0f);
  EXPECT_EQ(multiplexor->SelectValues()[U("/bank")], 7.0f);
  EXPECT_EQ(multiplexor->ActiveOutput(), nullptr);
  std::vector<Bundle> sent = Drain();
  ASSERT_EQ(sent.size(), 2u);  // one transaction each side of the switch
  ASSERT_EQ(sent[0].messages.size(), 1u);
  EXPECT_EQ(sent[0].messages[0].address, "/bin/0/1/fade");
  EXPECT_FLOAT_EQ(sent[0].messages[0].value, fFader->DefaultPosition());
  EXPECT_TRUE(sent[1].messages.empty());
  ASSERT_EQ(fPage->fUrlMap.size(), 1u);
  EXPECT_EQ(fPage->fUrlMap.begin()->second, kMute);
}

// Turns a press on "/btn" into a full fader on the host address.
class PressToFader : public OSC::PreprocessingWidget {
 public:
  bool Preprocess(const OSCQueuedMessage& in, OSCQueuedMessage& out) override {
    if (!(in.address == UString(u"/btn"))) return false;
    out = in;
    out.address = UString(u"/bin/0/1/fade");
    out.value = 1.0f;
    return true;
  }
};

TEST_F(Received, APreprocessingWidgetRewritesTheMessage) {
  fPage->AddPreprocessingWidget(new PressToFader);
  Receive("/btn", 0.0f);
  EXPECT_EQ(fFader->GetValue(), 1.0f);
}

TEST_F(Received, AChangeFromOneClientReachesTheOthersOnly) {
  // A second client on the same address, added later, never hears it.
  LoopbackReceiver otherInbox;
  auto* later = new OSCDevice(&fServer, fServer.GetNetwork(), otherInbox.Endpoint(), nullptr, U("later"));
  auto* page = new OSCPage(later, U("/1"));
  later->AddPage(page);
  later->SetCurrentPage(page);
  fServer.AdoptClient(later);
  Bind(kFader, OSCBinding::kFloat, "/1/fader");
  fClient->RebuildURLMap();
  OSCBinding other;
  other.paramID = kFader;
  other.flags = OSCBinding::kFloat;
  other.url = U("/1/fader");
  page->fBindings[kFader].push_back(other);
  later->RebuildURLMap();
  fClient->ProcessMessage(OSCQueuedMessage(U("/1/fader"), 0.3f, otherInbox.Endpoint()));
  EXPECT_FLOAT_EQ(fFader->GetValue(), 0.3f);
  // the later client hears the change as any other client would
  std::string packet;
  ASSERT_TRUE(otherInbox.Receive(packet));
  EXPECT_TRUE(fInbox.NothingPending());
}

}  // namespace
