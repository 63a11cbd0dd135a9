#include <gtest/gtest.h>

#include "mixer/model/values/Value.h"
#include "mixer/osc/OSCBusOutputNameWidget.h"
#include "mixer/osc/OSCChannelDisplayedFaderWidget.h"
#include "mixer/osc/OSCDevice.h"
#include "mixer/osc/OSCEncoderWidget.h"
#include "mixer/osc/OSCMaxWidget.h"
#include "mixer/Source/Device/ChannelStripMap.h"
#include "mixer/osc/OSCStereoLevelMeterWidget.h"
#include "mixer/osc/OSCStereoNameWidget.h"
#include "mixer/osc/OSCToggleButtonPreprocessingWidget.h"
#include "mixer/osc/OSCToggleWidget.h"
#include "mixer/osc/tests/OSCLayoutTestSupport.h"

namespace {

using layouttest::U;

constexpr ParamID kSwitch = BuildParamID(1, 0, 0, 16);
constexpr ParamID kMeter = BuildParamID(1, 2, 10, 9);
constexpr ParamID kPartner = BuildParamID(1, 3, 10, 9);
constexpr ParamID kStereo = BuildParamID(1, 2, 0, 7);

class Widgets : public layouttest::LayoutFixture {
 protected:
  Widgets() {
    fClient = new OSCDevice(&fServer, fServer.GetNetwork(), fInbox.Endpoint(), nullptr, U("pad"));
    fServer.AdoptClient(fClient);
  }
  Value* Add(ParamID id, float value) {
    Value* v = fDevice.AddValue(id);
    v->SetInitialValue(value);
    return v;
  }
  OSCQueuedMessage Press(const char* address, float value) {
    return OSCQueuedMessage(U(address), value, fInbox.Endpoint());
  }
  OSCDevice* fClient = nullptr;
};

TEST_F(Widgets, StereoMeterShowsTheLouderChannelOnlyWhileThePairIsStereo) {
  Add(kMeter, 0.3f);
  Add(kPartner, 0.7f);
  Value* stereo = Add(kStereo, 1.0f);
  OSC::StereoLevelMeterWidget meter;
  meter.Configure(&fDevice, kMeter, kPartner, kStereo);
  meter.SetURL(U("/m"));
  EXPECT_EQ(meter.GetBindings().size(), 3u);
  meter.ParameterChanged(fClient, kMeter);
  stereo->SetInitialValue(0.0f);
  meter.ParameterChanged(fClient, kStereo);
  meter.Blank(fClient);
  const auto sent = Drain();
  ASSERT_EQ(sent.size(), 3u);
  EXPECT_FLOAT_EQ(sent[0].value, 0.7f);
  EXPECT_FLOAT_EQ(sent[1].value, 0.3f);
  EXPECT_FLOAT_EQ(sent[2].value, 0.0f);
}

TEST_F(Widgets, OutputOnlyWidgetsSendNothingWhileAParameterIsMissing) {
  Add(kMeter, 0.3f);
  OSC::StereoLevelMeterWidget meter;
  meter.Configure(&fDevice, kMeter, kPartner, kStereo);
  meter.SetURL(U("/m"));
  meter.ParameterChanged(fClient, kMeter);
  OSC::MaxWidget max;
  max.Configure(&fDevice, kMeter, kPartner);
  max.SetURL(U("/x"));
  max.ParameterChanged(fClient, kMeter);
  Add(kPartner, 0.9f);
  max.ParameterChanged(fClient, kMeter);
  const auto sent = Drain();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].address, "/x");
  EXPECT_FLOAT_EQ(sent[0].value, 0.9f);
}

TEST_F(Widgets, TogglePressFlipsAndReleaseIsIgnored) {
  Value* value = Add(kSwitch, 0.5f);
  OSC::ToggleWidget toggle;
  toggle.SetIndicatorURL(U("/led"));
  toggle.Configure(&fDevice, kSwitch, U("/button"));
  EXPECT_EQ(toggle.GetBindings().at(kSwitch).at(0).flags, uint32_t(OSCBinding::kFloat));
  toggle.MessageReceived(fClient, kSwitch, Press("/button", 0.0f));  // release
  EXPECT_FLOAT_EQ(value->GetPositionFromHardware(), 0.5f);
  toggle.MessageReceived(fClient, kSwitch, Press("/button", 1.0f));  // 0.5 counts as off
  EXPECT_FLOAT_EQ(value->GetPositionFromHardware(), 1.0f);
  toggle.MessageReceived(fClient, kSwitch, Press("/button", 1.0f));
  EXPECT_FLOAT_EQ(value->GetPositionFromHardware(), 0.0f);
  const auto sent = Drain();
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0].address, "/led");
  EXPECT_FLOAT_EQ(sent[0].value, 1.0f);
  EXPECT_FLOAT_EQ(sent[1].value, 0.0f);
}

TEST_F(Widgets, ToggleWhoseIndicatorIsItsButtonSendsNothingBackOnAPress) {
  Value* value = Add(kSwitch, 0.0f);
  OSC::ToggleWidget toggle;
  toggle.Configure(&fDevice, kSwitch, U("/button"));
  EXPECT_EQ(layouttest::B(toggle.GetIndicatorURL()), "/button");
  toggle.MessageReceived(fClient, kSwitch, Press("/button", 1.0f));
  EXPECT_FLOAT_EQ(value->GetPositionFromHardware(), 1.0f);
  EXPECT_TRUE(Drain().empty());
  toggle.ParameterChanged(fClient, kSwitch);
  toggle.Blank(fClient);
  const auto sent = Drain();
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_FLOAT_EQ(sent[0].value, 1.0f);
  EXPECT_FLOAT_EQ(sent[1].value, 0.0f);
}

TEST_F(Widgets, EncoderStepsAreKeptInsideTheRange) {
  struct Case {
    float increment, position, ticks, expected;
  };
  const Case cases[] = {{0.01f, 0.02f, -3.0f, 0.0f}, {0.1f, 0.5f, 2.0f, 0.7f}, {0.25f, 0.9f, 1.0f, 1.0f}};
  Value* value = Add(kSwitch, 0.0f);
  value->SetMinimum(0.0f);
  value->SetMaximum(1.0f);
  for (const Case& c : cases) {
    value->SetInitialValue(c.position);
    OSC::EncoderWidget encoder;
    encoder.Configure(&fDevice, kSwitch, U("/enc"));
    encoder.SetIncrement(c.increment);
    encoder.MessageReceived(fClient, kSwitch, Press("/enc", c.ticks));
    EXPECT_NEAR(value->GetPositionFromHardware(), c.expected, 1e-6) << c.position << " " << c.ticks;
  }
  EXPECT_TRUE(Drain().empty());  // nothing is sent back
}

TEST_F(Widgets, ToggleButtonPreprocessingTurnsPressesIntoAlternatingStates) {
  OSC::ToggleButtonPreprocessingWidget widget(fClient);
  widget.Configure(U("/b"), U("/o"), U("/i"));
  OSCQueuedMessage out;
  EXPECT_FALSE(widget.Preprocess(Press("/b", 0.0f), out));
  EXPECT_FALSE(widget.Preprocess(Press("/other", 1.0f), out));
  ASSERT_TRUE(widget.Preprocess(Press("/b", 1.0f), out));
  EXPECT_EQ(layouttest::B(out.address), "/o");
  EXPECT_FLOAT_EQ(out.value, 0.0f);
  ASSERT_TRUE(widget.Preprocess(Press("/b", 1.0f), out));
  EXPECT_FLOAT_EQ(out.value, 1.0f);
  const auto sent = Drain();
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0].address, "/i");
  EXPECT_FLOAT_EQ(sent[0].value, 0.0f);
  EXPECT_FLOAT_EQ(sent[1].value, 1.0f);
}

TEST_F(Widgets, DisplayedFaderAppliesTheFaderAndAnswersWithTheDisplayedText) {
  const ParamID fader = BuildParamID(2, 1, 3, 4);
  const ParamID displayed = BuildParamID(2, 1, 3, 9);
  Value* faderValue = Add(fader, 0.2f);
  Add(displayed, 0.4f);
  OSC::ChannelDisplayedFaderWidget widget;
  widget.Configure(&fDevice, 1, 3, false, U("/f"));
  ASSERT_EQ(widget.GetBindings().size(), 2u);
  widget.ParameterChanged(fClient, BuildParamID(2, 1, 3, 5));  // unrelated
  widget.ParameterChanged(fClient, 0);
  EXPECT_TRUE(Drain().empty());
  widget.ParameterChanged(fClient, fader);
  widget.MessageReceived(fClient, fader, Press("/f", 0.6f));
  EXPECT_FLOAT_EQ(faderValue->GetPositionFromHardware(), 0.6f);
  widget.Blank(fClient);
  const auto sent = Drain();
  ASSERT_EQ(sent.size(), 2u);  // the number form sends nothing back on receipt
  EXPECT_FLOAT_EQ(sent[0].value, 0.4f);
  EXPECT_EQ(sent[1].types, "f");

  OSC::ChannelDisplayedFaderWidget text;
  text.Configure(&fDevice, 1, 3, true, U("/t"));
  text.MessageReceived(fClient, fader, Press("/t", 0.1f));
  text.Blank(fClient);
  const auto texts = Drain();
  ASSERT_EQ(texts.size(), 2u);
  EXPECT_EQ(texts[0].types, "s");
  EXPECT_EQ(texts[1].text, "--");
}

TEST_F(Widgets, BusOutputNameSendsTheNameText) {
  OSC::BusOutputNameWidget widget;
  widget.Configure(&fDevice, 2);
  widget.SetURL(U("/name"));
  const auto& templates = widget.GetBindings();
  ASSERT_EQ(templates.size(), 2u);
  EXPECT_EQ(templates.at(BuildParamID(3, 2, 0, 1)).at(0).flags, 0u);
  EXPECT_EQ(templates.at(BuildParamID(3, 2, 0, 10)).at(0).flags, uint32_t(OSCBinding::kString));
  widget.ParameterChanged(fClient, BuildParamID(3, 2, 0, 1));  // values missing: nothing
  widget.Blank(fClient);
  const auto sent = Drain();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].text, "--");
}

TEST_F(Widgets, StereoNameSendsTheNameOfTheStripHoldingTheChannel) {
  fCore.Lay(16, 8, {2});  // inputs 2 and 3 are one stereo strip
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
  UString pair, output;
  ChannelStripMap::InputStripName(&fDevice, fDevice.InputStripOfChannel(3), 2, 0, pair);
  ChannelStripMap::OutputStripName(&fDevice, fDevice.OutputStripOfChannel(5), 2, 0, output);
  ASSERT_FALSE(pair.IsEmpty());
  ASSERT_FALSE(output.IsEmpty());
  ASSERT_FALSE(pair == output);

  struct Case {
    int32_t channel;
    bool isOutput;
    size_t templates;
    const UString& expected;
  };
  const UString none;
  const Case cases[] = {
      {3, false, 8, pair},     // stereo flag, three names of both channels, category
      {5, true, 7, output},    // three names of both channels, category
      {16, false, 8, none},    // at the input count: empty text
      {8, true, 7, none},      // at the output count
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.channel);
    OSC::StereoNameWidget widget;
    widget.Configure(&fDevice, c.channel, c.isOutput);
    widget.SetURL(U("/name"));
    const auto& templates = widget.GetBindings();
    EXPECT_EQ(templates.size(), c.templates);
    for (const auto& [id, list] : templates) {
      EXPECT_EQ(KindOfParamID(id), c.isOutput ? 4u : 1u);
      EXPECT_EQ(list.at(0).flags, uint32_t(OSCBinding::kFloat | OSCBinding::kRouted));
    }
    // Both channels of the pair name the label, whichever one it shows.
    const uint32_t even = uint32_t(c.channel) & ~1u;
    EXPECT_EQ(templates.count(BuildParamID(c.isOutput ? 4 : 1, even + 1, 0, c.isOutput ? 1 : 8)), 1u);
    widget.ParameterChanged(fClient, BuildParamID(1, 3, 0, 8));
    widget.Blank(fClient);
    const auto sent = Drain();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].address, "/name");
    EXPECT_EQ(sent[0].types, "s");
    EXPECT_EQ(sent[0].text, OSCTo7Bit(c.expected));
    EXPECT_EQ(sent[1].text, "-");
  }
}

}  // namespace
