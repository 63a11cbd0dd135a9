// The popups' shared fader on the manual clock (centring, ten-step fades,
// reopening while fading out, Recentre, the keys never reaching the console
// behind) and the communication error popup's two messages on a real USB
// model, in a real window.
#include <QtCore/Qt>
#include <cstring>
#include <vector>

#include "framework/app/tests/AppTestSupport.h"
#include "framework/items/LocalizedString.h"
#include "framework/ui/SubView.h"
#include "mixer/app/DeviceControllerClient.h"
#include "mixer/controls/testing/ConsoleBench.h"
#include "mixer/controls/views/tests/ControlsTestSupport.h"
#include "mixer/model/device/Device.h"
#include "mixer/model/params/ParamID.h"
#include "mixer/model/values/Value.h"
#include "mixer/pages/ModalFader.h"
#include "mixer/pages/popups/CommunicationErrorPopup.h"
#include "mixer/pages/popups/tests/PopupTestSupport.h"
#include "platform/ui/testing/WindowLook.h"
#include "platform/win32/testing/TestSupport.h"

namespace {

using Orvanta::Point;

using popup_test::RecordingController;
using popup_test::RecordingOwner;

class PopupTest : public controls_test::ControlsTest {
 protected:
  // Ten fade steps of 0.03 s, one step at a time.
  void Steps(int n) {
    for (int i = 0; i < n; ++i) Orvanta::testing::AdvanceAndPump(30);
  }
  platform::testing::ScopedManualClock fClock;
};

TEST_F(PopupTest, FaderCentresFadesInAndOutInTenStepsAndReopensFromItsOpacity) {
  ConsoleBench bench(-1, 400, 300, u"Popup fader");
  RecordingOwner owner;
  CommunicationErrorPopup popup(&bench.Content(), &owner);
  EXPECT_EQ(popup.GetNode().GetParent(), nullptr) << "created hidden and detached";
  EXPECT_FLOAT_EQ(popup.GetOpacity(), 0);
  bench.Show();

  popup.Show(nullptr);
  EXPECT_EQ(popup.GetNode().GetParent(), &bench.Content().GetNode());
  EXPECT_EQ(popup.GetFrameOrigin().x, 10);
  EXPECT_EQ(popup.GetFrameOrigin().y, 59);
  EXPECT_EQ(popup.GetFrameSize().width, 381);
  EXPECT_EQ(popup.GetFrameSize().height, 184);
  EXPECT_EQ(popup.GetFadeState(), kPopupFadingIn);
  Steps(9);
  EXPECT_EQ(popup.GetFadeState(), kPopupFadingIn);
  EXPECT_NEAR(popup.GetOpacity(), 0.9f, 1e-5);
  Steps(1);
  EXPECT_EQ(popup.GetFadeState(), kPopupShown);
  EXPECT_FLOAT_EQ(popup.GetOpacity(), 1);
  Steps(3);
  EXPECT_FLOAT_EQ(popup.GetOpacity(), 1) << "the timer stopped once shown";

  ClosePopup(popup);
  Steps(4);
  EXPECT_EQ(popup.GetFadeState(), kPopupFadingOut);
  EXPECT_NEAR(popup.GetOpacity(), 0.6f, 1e-5);
  // Reopened during the fade-out: it stays a child and fades in from 0.6.
  popup.Show(nullptr);
  EXPECT_EQ(popup.GetNode().GetParent(), &bench.Content().GetNode());
  EXPECT_EQ(bench.Content().GetNode().GetChildren().back(), &popup.GetNode()) << "one child, not two";
  Steps(1);
  EXPECT_NEAR(popup.GetOpacity(), 0.7f, 1e-5);
  Steps(3);
  EXPECT_EQ(popup.GetFadeState(), kPopupShown);

  ClosePopup(popup);
  Steps(9);
  EXPECT_EQ(popup.GetNode().GetParent(), &bench.Content().GetNode()) << "still fading";
  Steps(1);
  EXPECT_EQ(popup.GetNode().GetParent(), nullptr);
  EXPECT_EQ(popup.GetFadeState(), kPopupHidden);
  EXPECT_FLOAT_EQ(popup.GetOpacity(), 0);
}

TEST_F(PopupTest, RecentreKeepsThePopupCentredAfterAResize) {
  ConsoleBench bench(-1, 400, 300, u"Popup recentre");
  RecordingOwner owner;
  CommunicationErrorPopup popup(&bench.Content(), &owner);
  bench.Show();
  popup.Show(nullptr);
  bench.Content().SetFrameSize(700, 501.6f);
  popup.Recentre();
  // trunc((700 - 381) / 2 + 1) = 160, trunc((501 - 184) / 2 + 1) = 159.
  EXPECT_EQ(popup.GetFrameOrigin().x, 160);
  EXPECT_EQ(popup.GetFrameOrigin().y, 159);
  bench.Content().SetFrameSize(300, 100);
  popup.Recentre();
  EXPECT_EQ(popup.GetFrameOrigin().x, 0) << "a parent smaller than the popup pins it at the corner";
  EXPECT_EQ(popup.GetFrameOrigin().y, 0);

  CommunicationErrorPopup orphan(nullptr, &owner);
  orphan.Show(nullptr);
  EXPECT_EQ(orphan.GetNode().GetParent(), nullptr) << "no parent: neither shown nor moved";
  EXPECT_EQ(orphan.GetFadeState(), kPopupHidden);
}

TEST_F(PopupTest, ClosingHandsTheFocusBack) {
  ConsoleBench bench(-1, 400, 300, u"Popup focus");
  RecordingOwner owner;
  CommunicationErrorPopup popup(&bench.Content(), &owner);
  bench.Show();
  popup.Show(nullptr);
  EXPECT_EQ(Orvanta::SubView::GetFocusedNode(), &popup.GetNode()) << "Show takes the keyboard focus";
  ClosePopup(popup);
  EXPECT_EQ(Orvanta::SubView::GetFocusedNode(), nullptr);
}

TEST_F(PopupTest, CommunicationErrorKeysAreAllHandledAndEscapeDismisses) {
  ConsoleBench bench(-1, 400, 300, u"Comm error keys");
  RecordingOwner owner;
  CommunicationErrorPopup popup(&bench.Content(), &owner);
  bench.Show();
  popup.Show(nullptr);
  for (char key : {char(13), char(28), char(29), char(30), char(31), 'a', char(9)})
    EXPECT_TRUE(popup.KeyDown(UString(u"x"), 0, key)) << int(key);
  EXPECT_TRUE(owner.fClosed.empty()) << "no other key closes it";
  // Through the window: Escape reaches the popup, not the console behind.
  bench.Input().Key(Qt::Key_Escape);
  ASSERT_EQ(owner.fClosed.size(), 1u);
  EXPECT_EQ(owner.fClosed[0].first, static_cast<PopupWindow*>(&popup));
  EXPECT_TRUE(owner.fClosed[0].second) << "reported cancelled";
}

// The five lines of each message.
std::vector<UString> Lines(std::initializer_list<const char*> keys) {
  std::vector<UString> lines;
  for (const char* key : keys) lines.push_back(Orvanta::GetLocalizedString(key));
  return lines;
}

void SetRawFirmware(Device& device, uint32_t word) {
  float v;
  std::memcpy(&v, &word, sizeof v);
  device.GetDeviceValue(kFirmwareVersion)->SetFromHardware(v);
}

TEST_F(PopupTest, CommunicationErrorChoosesTheFirmwareOrTheCommunicationMessage) {
  ConsoleBench bench(23, 400, 300, u"Comm error");
  RecordingOwner owner;
  CommunicationErrorPopup popup(&bench.Content(), &owner);
  RecordingController controller(&bench.GetDevice());
  bench.Show();

  SetRawFirmware(bench.GetDevice(), 0);
  popup.Show(&controller);
  EXPECT_EQ(popup.GetMessageKind(), 1);
  EXPECT_EQ(popup.GetDeviceFirmwareText().ToUTF8(), "0.00.0.0") << "no firmware: the version of zero";
  std::vector<UString> firmware = Lines({"FirmwareError1", "FirmwareError2", "FirmwareError3", "FirmwareError4",
                                         "FirmwareError5"});
  firmware[1] += popup.GetSupportedFirmwareText() + UString(u".");
  firmware[2] += UString(u"0.00.0.0.");
  EXPECT_EQ(popup.MessageLines(), firmware);
  ClosePopup(popup);
  Steps(10);

  // 1.23, build 8 (patch 0): the interface answers, so the trouble is the link.
  SetRawFirmware(bench.GetDevice(), (1u << 20) | (2u << 16) | (3u << 12) | 8u);
  popup.Show(&controller);
  EXPECT_EQ(popup.GetMessageKind(), 0);
  EXPECT_EQ(popup.MessageLines(), Lines({"CommError1", "CommError2", "CommError3", "CommError4", "CommError5"}));

  // Without a controller the message stays as it was.
  popup.Show(nullptr);
  EXPECT_EQ(popup.GetMessageKind(), 0);
  RecordingController none(nullptr);
  SetRawFirmware(bench.GetDevice(), 0);
  popup.Show(&none);
  EXPECT_EQ(popup.GetMessageKind(), 0) << "no device: unchanged";
  EXPECT_TRUE(none.fCalls.empty());
}

// Both of the communication error popup's messages, open over the dimmed
// console, read as a person reads them (pictures left under
// ZARN_SCREENSHOT as "comm-error-look-*").
TEST_F(PopupTest, BothCommunicationErrorMessagesReadAsTheyShould) {
  ConsoleBench bench(23, 400, 300, u"Comm error look");
  RecordingOwner owner;
  ModalFader fader(&bench.Content());
  CommunicationErrorPopup popup(&bench.Content(), &owner);
  RecordingController controller(&bench.GetDevice());
  bench.Show();
  const struct {
    uint32_t firmware;
    int kind;
    const char* name;
  } messages[] = {{0, 1, "firmware"}, {(1u << 20) | (2u << 16) | (3u << 12) | 8u, 0, "link"}};
  for (const auto& m : messages) {
    SCOPED_TRACE(m.name);
    SetRawFirmware(bench.GetDevice(), m.firmware);
    fader.Show();
    popup.Show(&controller);
    Steps(10);
    ASSERT_EQ(popup.GetMessageKind(), m.kind);
    // The dimming layer lies over the whole console by its nature.
    const auto look = platform::ui::testing::WindowLook::Look(bench.GetNativeWindow(),
                                                              std::string("comm-error-look-") + m.name,
                                                              {{"ModalFader", "*"}});
    for (const UString& line : popup.MessageLines())
      if (!line.empty()) EXPECT_TRUE(look.Drew(std::u16string(line.c_str()))) << line.ToUTF8();
    EXPECT_TRUE(look.Faults().empty()) << look.Report();
    ClosePopup(popup);
    fader.Hide();
    Steps(10);
  }
}

// Brightness of a captured pixel.
int Luma(uint32_t argb) { return int(((argb >> 16) & 0xFF) + ((argb >> 8) & 0xFF) + (argb & 0xFF)) / 3; }

TEST_F(PopupTest, AnOpenedPopupIsDrawnOverTheDimmedConsoleAndFadesWithIt) {
  ConsoleBench bench(23, 400, 300, u"Comm error on screen");
  RecordingOwner owner;
  ModalFader fader(&bench.Content());
  CommunicationErrorPopup popup(&bench.Content(), &owner);
  RecordingController controller(&bench.GetDevice());
  SetRawFirmware(bench.GetDevice(), 0);
  bench.Show();
  const int panelLuma = Luma(bench.Capture("comm-error-before").At(5, 5));
  fader.Show();
  popup.Show(&controller);
  Steps(10);
  auto shot = bench.Capture("comm-error");
  // The dimmed console outside the popup, the dark glass inside it.
  EXPECT_LT(Luma(shot.At(5, 5)), panelLuma / 2);
  EXPECT_LT(Luma(shot.At(10 + 200, 59 + 160)), 80);
  // The white title: some bright pixels on its line, none below the lines.
  int bright = 0;
  for (int x = 10 + 33; x < 10 + 200; ++x)
    for (int y = 59 + 29; y < 59 + 47; ++y) bright += Luma(shot.At(x, y)) > 170;
  EXPECT_GT(bright, 20);
  int lines = 0;
  for (int x = 10 + 33; x < 10 + 300; ++x)
    for (int y = 59 + 66; y < 59 + 135; ++y) lines += Luma(shot.At(x, y)) > 170;
  EXPECT_GT(lines, 100) << "five message lines";

  ClosePopup(popup);
  fader.Hide();
  Steps(5);
  auto half = bench.Capture("comm-error-fading");
  EXPECT_GT(Luma(half.At(10 + 200, 59 + 160)), Luma(shot.At(10 + 200, 59 + 160)) + 20) << "half faded";
  Steps(5);
  auto gone = bench.Capture("comm-error-gone");
  EXPECT_GT(Luma(gone.At(10 + 200, 59 + 160)), 120) << "the console again";
}

}  // namespace
