// The Presets page in a device window: the columns by model, the trigger
// source and channel as the interface receives and reports them, the patch
// boxes, the preset names both ways, the factory presets and the lit box
// following the interface's current setup.
#include <QtCore/Qt>

#include "midiconsole/console/PresetsView.h"
#include "midiconsole/console/SkinImageNames.h"
#include "midiconsole/console/tests/pages/PagesTestSupport.h"

namespace pages_test {
namespace {

using Orvanta::PresetsView;

// The source menu's places: None, Computer, Pedal, Any MIDI In, MIDI In 1...
constexpr int kNonePlace = 0, kComputerPlace = 1, kPedalPlace = 2, kIn3Place = 6;

class PresetsPageTest : public PageTest {
 protected:
  PresetsView& Page() { return Device(0).Presets(); }
  static std::vector<Bytes> OfSetupKind(const std::vector<Bytes>& messages, uint8_t sub) {
    std::vector<Bytes> out;
    for (const Bytes& m : messages)
      if (m.size() > 7 && m[3] == 0x33 && m[4] == 0x07 && m[5] == sub) out.push_back(m);
    return out;
  }
  // The trigger bytes of preset p (1 to 16) in the interface's trigger
  // message (models 5 and 6).
  Bytes Trigger(int p) {
    const Bytes m = fInterfaces[0]->With([](app_test::MultiportProtocol& pr) { return pr.Stored(0, 0x07, 0x30); });
    const size_t at = 8 + 3 * static_cast<size_t>(p - 1);
    return m.size() >= at + 3 ? Bytes(m.begin() + static_cast<long>(at), m.begin() + static_cast<long>(at) + 3)
                              : Bytes();
  }
  // The user types into a box: a double click selects the word, the keys
  // replace it, Return leaves the box.
  void TypeInto(Orvanta::View& box, const char* text) {
    const Point o = At(box, 20, 8);
    WindowInput input(Hwnd());
    input.DoubleClick(static_cast<int>(o.x), static_cast<int>(o.y));
    for (const char* c = text; *c; ++c) {
      const char16_t one[2] = {static_cast<char16_t>(*c), 0};
      int key = 0;
      if (*c >= '0' && *c <= '9') key = Qt::Key_0 + (*c - '0');
      else if (*c >= 'a' && *c <= 'z') key = Qt::Key_A + (*c - 'a');
      else if (*c >= 'A' && *c <= 'Z') key = Qt::Key_A + (*c - 'A');
      else key = Qt::Key_Space;
      input.Key(key, one);
    }
    input.Key(Qt::Key_Return);
    Step();
  }
  // The interface's triggers as the console reads them again.
  void ReadTriggersBack() {
    Device(0).GetInterface()->GetBaseSetupProvider()->RequestPresetTriggers();
    Run(100);
  }
};

TEST_F(PresetsPageTest, Model3ShowsTheUserColumnAndTheTriggerLineAndWritesPresetsOneToEight) {
  Plug(3);
  Open("Presets");
  EXPECT_FALSE(Page().FactoryHeading().IsShown());
  for (int r = 0; r < PresetsView::kRows; ++r) {
    EXPECT_FALSE(Page().FactoryBox(r).IsShown());
    EXPECT_TRUE(Page().UserBox(r).IsShown());
    EXPECT_TRUE(Page().UserName(r).IsShown());
  }
  EXPECT_TRUE(Page().TriggerLabel().IsShown());
  EXPECT_TRUE(Page().SourceMenu().IsShown());
  Choose(Page().SourceMenu(), kIn3Place);
  const std::vector<Bytes> sent = OfSetupKind(Taken(), 0x27);
  ASSERT_EQ(sent.size(), 8u);
  for (size_t k = 0; k < 8; ++k) {
    EXPECT_EQ(sent[k][8], k + 1);
    EXPECT_EQ(sent[k][28] & 0x7F, 3) << k;
  }
}

TEST_F(PresetsPageTest, TheSourceIsWrittenAndReadBackByItsBits) {
  Plug(5);
  Open("Presets");
  struct Case {
    int place;
    uint8_t byte0;
    long value;
  };
  const Case cases[] = {{kComputerPlace, 0x30, PresetsView::kComputer},
                        {kPedalPlace, 0x40, PresetsView::kPedal},
                        {kIn3Place, 0x03, 3}};
  for (const Case& c : cases) {
    Choose(Page().SourceMenu(), c.place);
    ASSERT_EQ(OfSetupKind(Taken(), 0x30).size(), 1u);
    for (int p = 1; p <= 16; ++p) EXPECT_EQ(Trigger(p)[0] & 0x7F, c.byte0) << p;
    Page().SourceMenu().SelectValue(PresetsView::kNone);
    ReadTriggersBack();
    EXPECT_EQ(Page().SourceMenu().GetSelectedValue(), c.value);
    EXPECT_TRUE(Page().ChannelMenu().IsEnabled());
  }
}

TEST_F(PresetsPageTest, NoneDisablesTheChannelAndEveryPatchBoxOnceTheTriggersComeBack) {
  Plug(5);
  Open("Presets");
  Choose(Page().SourceMenu(), kComputerPlace);
  EXPECT_TRUE(Page().UserPatch(0).IsEnabled());
  Choose(Page().SourceMenu(), kNonePlace);
  ReadTriggersBack();
  EXPECT_EQ(Trigger(1)[0] & 0x7F, 0);
  EXPECT_FALSE(Page().ChannelMenu().IsEnabled());
  for (int r = 0; r < PresetsView::kRows; ++r) {
    EXPECT_FALSE(Page().UserPatch(r).IsEnabled());
    EXPECT_FALSE(Page().FactoryPatch(r).IsEnabled());
  }
}

TEST_F(PresetsPageTest, PatchBoxOneWritesPatchZeroAnd128Writes127) {
  Plug(5);
  Open("Presets");
  Choose(Page().SourceMenu(), kComputerPlace);
  TypeInto(Page().UserPatch(2), "128");
  EXPECT_EQ(Trigger(3)[2], 127);
  TypeInto(Page().UserPatch(2), "1");
  EXPECT_EQ(Trigger(3)[2], 0);
  TypeInto(Page().FactoryPatch(5), "100");
  EXPECT_EQ(Trigger(14)[2], 99);
  EXPECT_EQ(Page().FactoryPatch(5).GetStoredValue(), 100);
}

TEST_F(PresetsPageTest, NamesLoseTheirPaddingAndATypedNameIsSentPaddedAndActivated) {
  Plug(5);
  Open("Presets");
  Bytes name = fInterfaces[0]->With([](app_test::MultiportProtocol& p) { return p.Stored(1, 0x07, 0x20, 0); });
  ASSERT_EQ(name.size(), 23u);
  const char padded[] = "Keys        ";
  std::copy(padded, padded + 12, name.begin() + 10);
  fInterfaces[0]->With([&](app_test::MultiportProtocol& p) { return p.Take(name.data(), name.size()).size(); });
  Device(0).GetInterface()->RefreshData();
  Run(300);
  EXPECT_EQ(Narrow(Page().UserName(0).GetText()), "Keys");
  Taken();
  TypeInto(Page().UserName(1), "drums 2");
  const std::vector<Bytes> all = Taken();
  const std::vector<Bytes> names = OfSetupKind(all, 0x20);
  ASSERT_EQ(names.size(), 1u);
  ASSERT_EQ(names[0].size(), 23u);
  EXPECT_EQ(std::string(names[0].begin() + 10, names[0].begin() + 22), "drums 2     ");
  const std::vector<Bytes> activations = OfSetupKind(all, 0x22);
  ASSERT_FALSE(activations.empty());
  EXPECT_EQ(activations.back()[8], 2);
  EXPECT_EQ(fInterfaces[0]->With([](app_test::MultiportProtocol& p) { return p.CurrentSetup(); }), 2);
}

TEST_F(PresetsPageTest, DirectWarnsAndKeepsThePresetAndTheCurrentSetupLightsItsBox) {
  Plug(5);
  Open("Presets");
  ASSERT_NE(Page().LitBox(), nullptr);
  Orvanta::CheckBox* lit = Page().LitBox();
  Click(Page().FactoryBox(7), 4, 4);
  ASSERT_EQ(fBoxes.Boxes().size(), 1u);
  EXPECT_EQ(fBoxes.Boxes()[0].style & 0xFFu, 48u);  // the warning icon
  EXPECT_EQ(Narrow(UString(fBoxes.Boxes()[0].caption.c_str())), "Warning");
  EXPECT_TRUE(OfSetupKind(Taken(), 0x22).empty());
  EXPECT_EQ(Page().LitBox(), lit);
  // Factory preset 4 is setup 12: the interface takes it and the console
  // reports it current, lighting its box and darkening the one before.
  Click(Page().FactoryBox(3), 4, 4);
  Run(300);
  EXPECT_EQ(fInterfaces[0]->With([](app_test::MultiportProtocol& p) { return p.CurrentSetup(); }), 12);
  EXPECT_EQ(Page().LitBox(), &Page().FactoryBox(3));
  EXPECT_TRUE(Page().FactoryBox(3).IsOn());
  EXPECT_FALSE(lit->IsOn());
  std::vector<uint32_t> on;
  int w = 0, h = 0;
  ASSERT_TRUE(Skin(Orvanta::skin::kCheckOn, &on, &w, &h));
  const Point at = At(Page().FactoryBox(3));
  EXPECT_TRUE(Shot("presets").RegionMatches(static_cast<int>(at.x), static_cast<int>(at.y), on, w, 0, 0, w, h));
}

}  // namespace
}  // namespace pages_test
