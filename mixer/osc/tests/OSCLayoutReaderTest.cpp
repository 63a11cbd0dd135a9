#include <gtest/gtest.h>

#include <cstdlib>

#include "mixer/osc/OSCBusOutputNameWidget.h"
#include "mixer/osc/OSCChannelDisplayedFaderWidget.h"
#include "mixer/osc/OSCDevice_XML.h"
#include "mixer/osc/OSCEncoderWidget.h"
#include "mixer/osc/OSCMultiplexor.h"
#include "mixer/osc/OSCPage_XML.h"
#include "mixer/osc/OSCToggleButtonPreprocessingWidget.h"
#include "mixer/osc/OSCToggleWidget.h"
#include "mixer/osc/OSCStereoNameWidget.h"
#include "mixer/Source/Device/ChannelStripMap.h"
#include "mixer/osc/tests/OSCLayoutTestSupport.h"

namespace {

using layouttest::B;
using layouttest::U;

constexpr ParamID kFade1 = BuildParamID(2, 0, 1, 4);  // /bin/0/1/fade
constexpr ParamID kMute1 = BuildParamID(2, 0, 1, 2);  // /bin/0/1/mute

TEST(LayoutFixtures, EveryWellFormedFixtureIsWellFormedXMLAndTheBrokenOneIsNot) {
  for (const char* name : {"basic.layout_description", "multiplexor.layout_description",
                           "not_a_layout.layout_description", "stereo_names.layout_description"}) {
    const std::string command = "xmllint --noout '" + layouttest::FixturePath(name) + "' 2>/dev/null";
    EXPECT_EQ(std::system(command.c_str()), 0) << name;
  }
  const std::string broken =
      "xmllint --noout '" + layouttest::FixturePath("broken.layout_description") + "' 2>/dev/null";
  EXPECT_NE(std::system(broken.c_str()), 0);
}

class LayoutReader : public layouttest::LayoutFixture {
 protected:
  OSCDevice_XML* Client(const char* fixture) {
    auto root = layouttest::ReadFixture(fixture);
    EXPECT_TRUE(root) << fixture;
    fClient = new OSCDevice_XML(&fServer, fServer.GetNetwork(), fInbox.Endpoint(), U("tablet"),
                                Orvanta::FileSpecification(U("C:\\layouts\\x.layout_description")), root);
    fServer.AdoptClient(fClient);
    return fClient;
  }
  OSCPage* Page(const char* name) { return fClient->FindPage(U(name)); }
  template <typename W>
  std::vector<W*> Widgets(OSCPage* page) {
    std::vector<W*> out;
    for (auto& [key, widget] : page->fWidgets)
      if (auto* w = dynamic_cast<W*>(widget)) out.push_back(w);
    return out;
  }
  OSCDevice_XML* fClient = nullptr;
};

TEST_F(LayoutReader, PagesCountsAndTheFirstPageAreTakenFromTheFile) {
  Client("basic.layout_description");
  ASSERT_EQ(fClient->GetPages().size(), 2u);  // "/ignored" has type "page", not "PAGE"
  OSCPage* first = Page("/1");
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->fVisibleInputs, 7);    // 7.9 truncated
  EXPECT_EQ(first->fVisibleOutputs, -1);  // -1.5 truncated toward zero
  EXPECT_EQ(first->fVisibleBusses, 0);
  // The second PAGE named "/2" replaced the first one.
  EXPECT_EQ(Page("/2")->fVisibleBusses, 3);
  EXPECT_EQ(B(fClient->FirstPageName()), "/1");
  EXPECT_EQ(fClient->GetCurrentPage(), first);
  EXPECT_EQ(B(fClient->GetLayout()->GetName()), "Basic Layout");
  // Creating the client selected its first page and announced the version.
  const auto sent = Drain();
  EXPECT_NE(Find(sent, "/1"), nullptr);
  const osctest::Message* api = Find(sent, "/QuorlaOSCAPI");
  ASSERT_NE(api, nullptr);
  EXPECT_EQ(api->text, "1.0");
}

TEST_F(LayoutReader, DependencyEntriesBecomeBindingsWithTheirFlagsAndRoutes) {
  Client("basic.layout_description");
  OSCPage* page = Page("/1");
  // Two entries of the same address and output address give two bindings.
  ASSERT_EQ(page->fBindings[kFade1].size(), 2u);
  EXPECT_EQ(page->fBindings[kFade1][0].flags & 0xFF, uint32_t(OSCBinding::kFloat));
  EXPECT_EQ(B(page->fBindings[kFade1][0].url), "/1/fader1");
  // "Float" with a capital is no value flag; the routed entry has one route.
  ASSERT_EQ(page->fBindings[kMute1].size(), 2u);
  EXPECT_EQ(page->fBindings[kMute1][0].flags & 0xFF, 0u);
  EXPECT_EQ(page->fBindings[kMute1][1].flags & 0xFF, uint32_t(OSCBinding::kFloat | OSCBinding::kRouted));
  EXPECT_EQ(B(page->fRouter.ClientToHost(U("/1/mute1"))), "/bin/0/1/mute");
  EXPECT_EQ(B(page->fRouter.HostToClient(U("/bin/0/1/mute"))), "/1/mute1");
  // An address that does not resolve stays a binding of parameter 0 with
  // no flags and no blank message.
  ASSERT_EQ(page->fBindings[0].size(), 1u);
  EXPECT_EQ(page->fBindings[0][0].flags, 0u);
  EXPECT_TRUE(page->fBindings[0][0].url.IsEmpty());
  // The encoder without a step is a plain binding.
  const ParamID trim1 = BuildParamID(1, 1, 0, 2);
  ASSERT_EQ(page->fBindings[trim1].size(), 1u);
  EXPECT_EQ(page->fBindings[trim1][0].flags & OSCBinding::kWidget, 0u);
}

TEST_F(LayoutReader, BlankMessagesComeInDocumentOrderWithTheirKinds) {
  Client("basic.layout_description");
  const auto& blanks = Page("/1")->fBlankMessages;
  struct Expected {
    const char* address;
    uint32_t kind;
    float value;
    const char* text;
  };
  const Expected expected[] = {
      {"/bin/0/1/fade", OSCQueuedMessage::kFloat, 0.25f, ""},
      {"/bus/0/mix/name", OSCQueuedMessage::kText, 0.0f, "--"},
      {"/1/mute1", OSCQueuedMessage::kFloat, 0.0f, ""},  // "x" is no number
      {"/bin/0/1/mute/OFF", OSCQueuedMessage::kFloat, 0.0f, ""},
      {"/1/fader2", OSCQueuedMessage::kFloat, 0.5f, ""},
      {"/1/label", OSCQueuedMessage::kText, 0.0f, "-"},
  };
  ASSERT_EQ(blanks.size(), std::size(expected));
  for (size_t i = 0; i < blanks.size(); ++i) {
    EXPECT_EQ(B(blanks[i].address), expected[i].address) << i;
    EXPECT_EQ(blanks[i].kind, expected[i].kind) << i;
    EXPECT_FLOAT_EQ(blanks[i].value, expected[i].value) << i;
    EXPECT_EQ(B(blanks[i].text), expected[i].text) << i;
    EXPECT_EQ(blanks[i].endpoint.port, fInbox.Port()) << i;
  }
}

TEST_F(LayoutReader, RadioSetsRoutesAndWidgets) {
  Client("basic.layout_description");
  OSCPage* page = Page("/1");
  ASSERT_EQ(page->fRadioSets.size(), 1u);  // the RADIO without "url" is ignored
  const auto& buttons = page->fRadioSets[kMute1];
  ASSERT_EQ(buttons.size(), 3u);  // 0, 1 (the later name wins) and 2; "abc" left out
  EXPECT_EQ(B(buttons.at(0.0f)), "OFF");
  EXPECT_EQ(B(buttons.at(1.0f)), "SOLO");
  EXPECT_EQ(B(page->fRouter.ClientToHost(U("/1/none"))), "/bin/0/1/mute/NONE");
  // One-way routes translate in their direction only.
  EXPECT_EQ(B(page->fRouter.ClientToHost(U("/1/c2h"))), "/bin/0/0/fade");
  EXPECT_EQ(B(page->fRouter.HostToClient(U("/bin/0/0/fade"))), "/bin/0/0/fade");
  EXPECT_EQ(B(page->fRouter.HostToClient(U("/bin/0/5/fade"))), "/1/h2c");
  EXPECT_EQ(B(page->fRouter.ClientToHost(U("/1/h2c"))), "/1/h2c");
  EXPECT_EQ(B(fClient->MapIncomingURL(U("/1/both"))), "/bin/0/3/fade");
  EXPECT_EQ(B(fClient->MapOutgoingURL(U("/bin/0/3/fade"))), "/1/both");
  EXPECT_EQ(B(fClient->MapOutgoingURL(U("/other"))), "/other");
  // The WIDGETS section adds nothing.
  EXPECT_EQ(page->fBindings.count(BuildParamID(2, 0, 4, 4)), 0u);

  auto toggles = Widgets<OSC::ToggleWidget>(page);
  ASSERT_EQ(toggles.size(), 1u);
  EXPECT_TRUE(toggles[0]->GetIndicatorURL().IsEmpty());
  auto encoders = Widgets<OSC::EncoderWidget>(page);
  ASSERT_EQ(encoders.size(), 1u);
  EXPECT_FLOAT_EQ(encoders[0]->GetIncrement(), 0.01f);
  auto faders = Widgets<OSC::ChannelDisplayedFaderWidget>(page);
  ASSERT_EQ(faders.size(), 1u);
  EXPECT_TRUE(faders[0]->IsText());
  EXPECT_EQ(page->fWidgets.size(), 3u);
  // A widget's parameters are registered with the widget flag.
  const ParamID stm = BuildParamID(1, 0, 0, 16);
  ASSERT_EQ(page->fBindings[stm].size(), 1u);
  EXPECT_NE(page->fBindings[stm][0].flags & OSCBinding::kWidget, 0u);
  EXPECT_EQ(page->fBindings[stm][0].widget, toggles[0]);
  // Both fader parameters share the address; the table maps it to the
  // displayed fader.
  EXPECT_EQ(page->fUrlMap[U("/1/cdf")], BuildParamID(2, 0, 2, 9));
}

TEST_F(LayoutReader, MultiplexorOutputsSelectValuesAndPreprocessingWidgets) {
  Client("multiplexor.layout_description");
  OSCPage* page = Page("/m");
  ASSERT_EQ(page->fMultiplexors.size(), 1u);
  OSCMultiplexor* multiplexor = page->fMultiplexors.begin()->first;
  EXPECT_EQ(B(multiplexor->GetName()), "sel");
  EXPECT_FLOAT_EQ(multiplexor->SelectValues().at(U("/m/choice")), 1.0f);
  // Only the group selected by "/m/choice" = 1 is in the address table.
  EXPECT_EQ(page->fUrlMap[U("/m/f")], kFade1);
  for (ParamID id : {BuildParamID(2, 0, 0, 4), kFade1}) {
    ASSERT_EQ(page->fBindings[id].size(), 1u);
    EXPECT_NE(page->fBindings[id][0].flags & OSCBinding::kMultiplexed, 0u);
    EXPECT_EQ(page->fBindings[id][0].multiplexor, multiplexor);
  }
  EXPECT_EQ(page->fBindings[kFade1][0].output->size(), 1u);  // the SELECT without value is ignored
  // The page-level toggle without an indicator is ignored.
  ASSERT_EQ(page->fPreprocessingWidgets.size(), 2u);
  int on = 0;
  for (auto& [key, widget] : page->fPreprocessingWidgets)
    on += static_cast<OSC::ToggleButtonPreprocessingWidget*>(widget)->GetState() ? 1 : 0;
  EXPECT_EQ(on, 2);  // the multiplexor's toggle follows "/m/choice" = 1, the other starts on

  // Switching the variable makes the other group active.
  multiplexor->SelectValues()[U("/m/choice")] = 0.0f;
  fClient->RebuildURLMap();
  EXPECT_EQ(page->fUrlMap[U("/m/f")], BuildParamID(2, 0, 0, 4));
}

TEST_F(LayoutReader, AStoredSelectValueWinsOverTheFileAndSurvivesAReRead) {
  {
    Orvanta::Preference preference(fDevice.GetUID() + U("_tablet"));
    preference.SetFloat(U("/m_sel_/m/choice"), 0.0f);
  }
  Client("multiplexor.layout_description");
  OSCPage* page = Page("/m");
  OSCMultiplexor* multiplexor = page->fMultiplexors.begin()->first;
  EXPECT_FLOAT_EQ(multiplexor->SelectValues().at(U("/m/choice")), 0.0f);
  multiplexor->SelectValues()[U("/m/choice")] = 1.0f;
  page->StripsChanged();  // deletes the multiplexor, which stores its value, and reads the page again
  ASSERT_EQ(page->fMultiplexors.size(), 1u);
  EXPECT_FLOAT_EQ(page->fMultiplexors.begin()->first->SelectValues().at(U("/m/choice")), 1.0f);
  EXPECT_EQ(page->fUrlMap[U("/m/f")], kFade1);
}

TEST_F(LayoutReader, ARootThatIsNoLayoutChangesNothing) {
  Client("basic.layout_description");
  OSCPage* before = Page("/1");
  const auto layout = fClient->GetLayout();
  auto almost = layouttest::ReadFixture("not_a_layout.layout_description");
  ASSERT_TRUE(almost);
  EXPECT_FALSE(fClient->ReadLayout(Orvanta::FileSpecification(U("C:\\other.layout_description")), almost));
  EXPECT_FALSE(fClient->ChangeLayout(Orvanta::FileSpecification(U("C:\\other.layout_description")), almost));
  EXPECT_FALSE(fClient->ReadLayout(Orvanta::FileSpecification(), nullptr));
  EXPECT_EQ(fClient->GetPages().size(), 2u);
  EXPECT_EQ(Page("/1"), before);
  EXPECT_EQ(fClient->GetLayout(), layout);
  EXPECT_EQ(B(fClient->GetLayoutFile().GetName()), "x.layout_description");
  EXPECT_EQ(fClient->GetPages().count(U("/x")), 0u);
}

TEST_F(LayoutReader, AClientWithoutLayoutHasNoPagesAndSendsNothing) {
  auto almost = layouttest::ReadFixture("not_a_layout.layout_description");
  fClient = new OSCDevice_XML(&fServer, fServer.GetNetwork(), fInbox.Endpoint(), U("tablet"),
                              Orvanta::FileSpecification(U("C:\\a.layout_description")), almost);
  fServer.AdoptClient(fClient);
  EXPECT_TRUE(fClient->GetPages().empty());
  EXPECT_EQ(fClient->RebuildURLMap(), 0);
  EXPECT_TRUE(Drain().empty());
}

TEST_F(LayoutReader, ChangingTheLayoutClearsTheOldControlsAndReadsTheNewOne) {
  Client("basic.layout_description");
  Drain();
  auto other = layouttest::ReadFixture("multiplexor.layout_description");
  ASSERT_TRUE(fClient->ChangeLayout(Orvanta::FileSpecification(U("C:\\m.layout_description")), other));
  const auto sent = Drain();
  EXPECT_NE(Find(sent, "/1/fader2"), nullptr);  // the old blank messages
  EXPECT_NE(Find(sent, "/m"), nullptr);         // the new first page
  EXPECT_NE(fClient->FindPage(U("/m")), nullptr);
  EXPECT_EQ(B(fClient->GetLayout()->GetName()), "Multiplexed");
}

// "namS" names no parameter: the entry's strip is found all the same and the
// label comes onto the page; in a section other than the input's or the
// output's own it stays a plain, unresolved binding.
TEST_F(LayoutReader, ImpliedStereoNameLabelsComeOntoThePage) {
  fCore.Lay(16, 8, {2});
  // Names of the input pair 2/3 and of outputs 4 and 5, as a model holds them.
  auto name = [&](ParamID id, const char* text, float number = 0.0f) {
    Value* v = fDevice.AddValue(id);
    v->SetStringSilently(U(text));
    v->SetInitialValue(number);
  };
  name(BuildParamID(1, 2, 0, 7), "", 1.0f);
  name(BuildParamID(1, 3, 0, 7), "", 1.0f);
  name(BuildParamID(1, 2, 0, 8), "Vox L");
  name(BuildParamID(1, 3, 0, 8), "Vox R");
  name(BuildParamID(1, 2, 0, 9), "Analog 3");
  name(BuildParamID(1, 3, 0, 9), "Analog 4");
  name(BuildParamID(1, 2, 0, 13), "", 3.0f);
  name(BuildParamID(1, 3, 0, 13), "", 4.0f);
  for (uint32_t ch : {4u, 5u}) {
    name(BuildParamID(4, ch, 0, 1), "Line");
    name(BuildParamID(4, ch, 0, 2), "Line");
    name(BuildParamID(4, ch, 0, 6), "Line Outputs");
    name(BuildParamID(4, ch, 0, 7), "", float(ch + 1));
  }
  Client("stereo_names.layout_description");
  OSCPage* page = Page("/1");
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(Widgets<OSC::StereoNameWidget>(page).size(), 3u);
  EXPECT_EQ(page->fWidgets.size(), 3u);
  ASSERT_EQ(page->fBindings[0].size(), 1u);  // the "cmp" entry
  EXPECT_EQ(page->fBindings[0][0].flags, 0u);
  // The labels' parameters carry the widget flag; a name change reaches them.
  const ParamID longName3 = BuildParamID(1, 3, 0, 8);
  ASSERT_FALSE(page->fBindings[longName3].empty());
  EXPECT_NE(page->fBindings[longName3][0].flags & OSCBinding::kWidget, 0u);
  Drain();
  fClient->ParameterChanged(longName3);
  fClient->ParameterChanged(BuildParamID(4, 5, 0, 1));
  const auto sent = Drain();
  UString pair, strip, output;
  ChannelStripMap::InputStripName(&fDevice, fDevice.InputStripOfChannel(3), 2, 0, pair);
  ChannelStripMap::InputStripName(&fDevice, 2, 2, 0, strip);
  ASSERT_FALSE(strip.IsEmpty());
  ChannelStripMap::OutputStripName(&fDevice, fDevice.OutputStripOfChannel(5), 2, 0, output);
  const osctest::Message* m = Find(sent, "/1/pair");
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->text, B(pair));
  m = Find(sent, "/1/out");
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->text, B(output));
  // The strip-relative label shows strip 2, which is the stereo pair here.
  fClient->ParameterChanged(BuildParamID(1, uint32_t(fDevice.InputStripChannel(2)), 0, 8));
  const auto relabelled = Drain();  // Find points into it: keep it alive
  m = Find(relabelled, "/1/strip");
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->text, B(strip));
}

}  // namespace
