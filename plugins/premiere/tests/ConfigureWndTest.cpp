// The capture settings window over the editor's main window, in both
// looks, driven by real input: its menus follow the device and the chosen
// format, OK, Enter, Escape and the close box end it, and it keeps its
// place in the preferences.
#include <gtest/gtest.h>

#include <QtCore/Qt>

#include <memory>
#include <string>
#include <vector>

#include "framework/app/Application.h"
#include "framework/app/PopUpOwner.h"
#include "framework/app/UsesGdiPlus.h"
#include "framework/text/InstalledResources.h"
#include "framework/items/Preference.h"
#include "platform/hosts/premiere/PremiereHost.h"
#include "platform/ui/menus.h"
#include "platform/ui/messages.h"
#include "platform/ui/qt/surfaces.h"
#include "platform/ui/testing/WindowInput.h"
#include "platform/ui/testing/WindowPixels.h"
#include "platform/ui/window.h"
#include "platform/ui/window_system.h"
#include "platform/win32/testing/TestSupport.h"
#include "plugins/premiere/CaptureDevice.h"
#include "plugins/premiere/CaptureSettings.h"
#include "plugins/premiere/ConfigureWnd.h"
#include "plugins/premiere/OkCancelBtn.h"
#include "plugins/premiere/tests/CaptureTestDevices.h"
#include "plugins/premiere/tests/SettingsWindowTesting.h"
#include "video/lib/testing/TestVideoConfig.h"
#include "video/lib/PCIVideoFormat.h"
#include "videoconsole/app/SkinResources.h"
#include "videoconsole/controls/CheckButtonView.h"

using namespace Orvanta;
using premiere_test::Narrow;
using platform::ui::testing::WindowInput;
using platform::ui::testing::WindowPixels;
using premiere_test::DeviceSetup;
using premiere_test::Family;
using premiere_test::MakeDevice;
using zarn_premiere::CaptureSettings;

namespace {

const ConfigureWnd::AudioInputs kDefaultInputs = {0, 1, -1, -1, -1, -1};

class ConfigureWndTest : public ::testing::Test {
 public:
  void SetUp() override {
    premiere_test::PrepareSettingsWindows();
    if (HasFatalFailure()) return;
    fApp = std::make_unique<Application>(Application::StartRecord{});
    fInputs = {{UString(u"SDI 1-2"), 0}, {UString(u"SDI 3-4"), 1}, {UString(u"HDMI 1-2"), 4}};
  }
  void TearDown() override {
    platform::ui::SetPopupMenuHandler(nullptr);
    SetPopUpOwnerWindow(nullptr);
    fWnd.reset();
    Preference::ForgetTree();
    fApp.reset();
    EXPECT_TRUE(fHost.Faults().empty());
  }

  ConfigureWnd& Open(const VideoConfigPtr& config, const VideoFormat& format) {
    fInput.reset();
    fWnd.reset();
    fWnd = ConfigureWnd::Create(UString(u"Configure ZARN Video Capture Settings"), format, config, kDefaultInputs,
                                fInputs, fHost.GetMainWindow());
    SetPopUpOwnerWindow(fWnd->GetWindow()->GetNativeWindow());
    fInput = std::make_unique<WindowInput>(fWnd->GetWindow()->GetNativeWindow());
    WindowInput::Pump();
    return *fWnd;
  }
  HWND Native() { return fWnd->GetWindow()->GetNativeWindow(); }
  ConfigureWnd::ConfigView& View() { return *fWnd->GetView(); }
  static POINT At(Orvanta::View& view, float x, float y) {
    const Point p = view.ConvertToWindow(Point{x, y});
    return POINT{static_cast<LONG>(p.x), static_cast<LONG>(p.y)};
  }
  // Opens the menu by its field and chooses the item at the position.
  void Choose(PagePopupMenuView& menu, int position) {
    int popUps = 0;
    platform::ui::SetPopupMenuHandler([position, &popUps](HMENU hmenu, UINT, int, int, HWND) -> UINT {
      ++popUps;
      return GetMenuItemID(hmenu, position);
    });
    const POINT field = At(menu, 10, 22);
    fInput->Click(field.x, field.y);
    platform::ui::SetPopupMenuHandler(nullptr);
    EXPECT_EQ(popUps, 1) << "the menu at " << field.x << "," << field.y << " did not open";
  }
  bool RunModal() { return fWnd->RunModal(); }
  POINT ClientOrigin() {
    POINT origin{0, 0};
    ClientToScreen(Native(), &origin);
    return origin;
  }

  platform::testing::ScopedMachineRoot fRoot;
  platform::testing::ScopedManualClock fClock;
  UsesGdiPlus fGdiPlus;
  premiere_host::PremiereHost fHost;
  std::unique_ptr<Application> fApp;
  std::vector<AudioInputRecord> fInputs;
  std::unique_ptr<ConfigureWnd> fWnd;
  std::unique_ptr<WindowInput> fInput;
};

VideoFormat Format(const VideoConfigPtr& config, const char* code, VideoFormat::Flags flags) {
  const uint32_t fourCC = (uint32_t(uint8_t(code[0])) << 24) | (uint32_t(uint8_t(code[1])) << 16) |
                          (uint32_t(uint8_t(code[2])) << 8) | uint32_t(uint8_t(code[3]));
  return VideoFormat(config, fourCC, flags);
}

}  // namespace

TEST_F(ConfigureWndTest, APCIDeviceGetsTheTallViewWithTwoGroupsOwnedByTheHostWindow) {
  VideoConfigPtr pci = MakeDevice({Family::kPCI, 2, 29.97, 5, 0});
  Open(pci, Format(pci, "dvc ", 0x424));
  EXPECT_EQ(GetWindow(Native(), GW_OWNER), fHost.GetMainWindow());
  RECT client{};
  GetClientRect(Native(), &client);
  EXPECT_EQ(client.right, 390);
  EXPECT_EQ(client.bottom, 390 + 18);
  EXPECT_EQ(View().GetFrameSize(), (Size{390, 390}));
  ASSERT_NE(View().fFormatMenu, nullptr);
  ASSERT_NE(View().fMonitoringMenu, nullptr);
  // The groups: 345 x 110 at (20, 15) and 345 x 185 at (20, 140), owning
  // their menus, which sit two units above where they were asked.
  EXPECT_EQ(View().fFormatMenu->ConvertToWindow(Point{0, 0}), (Point{40, 23}));
  EXPECT_EQ(View().fInputMenu->ConvertToWindow(Point{0, 0}), (Point{200, 23}));
  EXPECT_EQ(View().fFrameRateMenu->ConvertToWindow(Point{0, 0}), (Point{40, 73}));
  EXPECT_EQ(View().fAudioInputMenus[5]->ConvertToWindow(Point{0, 0}), (Point{200, 273}));
  EXPECT_EQ(View().fMonitoringMenu->ConvertToWindow(Point{0, 0}), (Point{40, 248}));
  EXPECT_EQ(View().fOK->GetFrameOrigin(), (Point{300, 340}));
  EXPECT_EQ(View().fCancel->GetFrameOrigin(), (Point{225, 340}));
  EXPECT_NE(dynamic_cast<PCICheckButtonView*>(View().fOverlayCheck), nullptr);
  EXPECT_TRUE(View().fOverlayCheck->IsChecked());
  WindowPixels pixels = WindowPixels::Capture(Native(), "capture-settings-pci");
  ASSERT_GT(pixels.Width(), 0);
  EXPECT_EQ(pixels.At(5, 5) & 0xFFFFFF, 0x3F3F41u) << "the view's ground";
  EXPECT_EQ(pixels.At(30, 100) & 0xFFFFFF, 0x212427u) << "the first group's fill";
  EXPECT_EQ(pixels.At(20, 70) & 0xFFFFFF, 0x696B6Du) << "the first group's outline";
}

TEST_F(ConfigureWndTest, AFireWireDeviceGetsTheWideViewOnItsBackgroundPicture) {
  VideoConfigPtr fw = MakeDevice({Family::kFireWire, 20, 29.97, 1, 0});
  Open(fw, Format(fw, "2vuy", 0x24));
  EXPECT_EQ(View().GetFrameSize(), (Size{401, 331}));
  EXPECT_EQ(View().fFormatMenu, nullptr);
  EXPECT_EQ(View().fMonitoringMenu, nullptr);
  EXPECT_EQ(View().fAudioInputMenus[3]->GetFrameOrigin(), (Point{220, 133}));
  EXPECT_EQ(View().fOK->GetFrameOrigin(), (Point{286, 276}));
  EXPECT_NE(dynamic_cast<CheckButtonView*>(View().fOverlayCheck), nullptr);
  std::vector<uint32_t> picture;
  int pw = 0, ph = 0;
  ASSERT_TRUE(WindowPixels::LoadPng(InstalledResourcesFolder(u"Video\\Adobe Support") + "/CaptureBackground.png", &picture, &pw, &ph));
  ASSERT_EQ(pw, 401);
  WindowPixels pixels = WindowPixels::Capture(Native(), "capture-settings-firewire");
  ASSERT_GT(pixels.Width(), 0);
  EXPECT_TRUE(pixels.RegionMatches(0, 0, picture, pw, 0, 0, 401, 40)) << "the picture above the menus";
  EXPECT_TRUE(pixels.RegionMatches(0, 300, picture, pw, 0, 300, 180, 31)) << "and below them";
}

TEST_F(ConfigureWndTest, TheInputSourceItemsFollowTheDeviceFormatAndRate) {
  struct Case {
    const char* name;
    DeviceSetup device;
    const char* code;
    VideoFormat::Flags flags;
    std::vector<std::string> items;
  };
  const Case cases[] = {
      // The PCI capture format comes from the device's compression
      // setting: 0x200 is the 720-line one.
      {"ID 2, 720p at 29.97", {Family::kPCI, 2, 29.97, 5, 0x200}, "2vuy", 0x08, {"SDI"}},
      {"ID 2, 720p at 59.94", {Family::kPCI, 2, 59.94, 5, 0x200}, "2vuy", 0x08,
       {"SDI", "HDMI", "Component YPbPr", "Component RGB"}},
      {"ID 2, SD", {Family::kPCI, 2, 29.97, 5, 0}, "v210", 0x04,
       {"SDI", "HDMI", "Component YPbPr", "Component RGB", "Composite (front)", "S-Video (front)", "Composite (BNC)",
        "S-Video (BNC)"}},
      {"ID 1, SD", {Family::kPCI, 1, 29.97, 4, 0}, "2vuy", 0x04,
       {"HDMI", "Component YPbPr", "Component RGB", "Composite (front)", "S-Video (front)", "Composite (rear)",
        "S-Video (rear)"}},
      {"ID 1, 720p at 29.97", {Family::kPCI, 1, 29.97, 4, 0x200}, "2vuy", 0x08, {}},
      {"FireWire", {Family::kFireWire, 20, 29.97, 1, 0}, "2vuy", 0x24,
       {"SD Composite", "SD S-Video", "SD Component YPbPr", "SD Component RGB", "SD SDI", "", "HD Component YPbPr",
        "HD Component RGB", "HD SDI"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    VideoConfigPtr device = MakeDevice(c.device);
    Open(device, Format(device, c.code, c.flags));
    fWnd->LoadSettings(nullptr, 0);
    EXPECT_EQ(Narrow(View().fInputMenu->ItemTexts()), c.items);
    fWnd.reset();
  }
}

namespace {
// A 720-line row that offers rates around the ID 1 device's lowest.
class RatesAroundFifty : public PCIVideoFormat {
 public:
  RatesAroundFifty() : PCIVideoFormat(FourCC("2vuy"), 0x08) {}
  std::unique_ptr<VideoFormatImpl> Copy() const override { return std::make_unique<RatesAroundFifty>(); }
  unsigned long GetNumPossibleFrameRates() const override { return 5; }
  double GetNthPossibleFrameRate(unsigned long n) const override {
    const double rates[] = {29.97, 49.97, 49.99, 50, 59.94};
    return rates[n];
  }
};
}  // namespace

TEST_F(ConfigureWndTest, AnID1DeviceAt720LinesOffersRatesFromFiftyWithinTwoHundredths) {
  VideoConfigPtr sarvex = MakeDevice({Family::kPCI, 1, 59.94, 4, 0x200});
  Open(sarvex, Format(sarvex, "2vuy", 0x08));
  fWnd->LoadSettings(nullptr, 0);
  EXPECT_EQ(Narrow(View().fFrameRateMenu->ItemTexts()), (std::vector<std::string>{"50", "59.94", "60"}));
  View().fFrameRateMenu->Populate(VideoFormat(std::make_unique<RatesAroundFifty>()), 0);
  EXPECT_EQ(Narrow(View().fFrameRateMenu->ItemTexts()), (std::vector<std::string>{"49.99", "50", "59.94"}));
  EXPECT_EQ(View().fFrameRateMenu->ItemValues(), (std::vector<int32_t>{499900, 500000, 599400}));
  EXPECT_EQ(View().fFrameRateMenu->GetValue(), 599400u);
  // A device of ID 2 gets every rate of the row.
  VideoConfigPtr gantrel = MakeDevice({Family::kPCI, 2, 59.94, 5, 0x200});
  Open(gantrel, Format(gantrel, "2vuy", 0x08));
  fWnd->LoadSettings(nullptr, 0);
  EXPECT_EQ(Narrow(View().fFrameRateMenu->ItemTexts()),
            (std::vector<std::string>{"23.976", "24", "25", "29.97", "30", "50", "59.94", "60"}));
}

TEST_F(ConfigureWndTest, TheVideoFormatMenuListsTheCaptureKindsFormats) {
  VideoConfigPtr pci = MakeDevice({Family::kPCI, 2, 29.97, 5, 0});
  Open(pci, Format(pci, "dvhp", 0x408));
  EXPECT_EQ(Narrow(View().fFormatMenu->ItemTexts()),
            (std::vector<std::string>{"DV/DVCPro 480i", "DVCPro 576i", "DVCPro50 480i", "DVCPro50 576i", "DVCProHD 720p",
                                      "DVCProHD 1080i", "DVCProHD 1080p", "DVCProHD 1080PsF"}));
  EXPECT_EQ(View().fFormatMenu->ItemValues(), (std::vector<int32_t>{0, 1, 2, 3, 4, 5, 6, 7}));
  EXPECT_EQ(View().fFormatMenu->GetCheckedItem(), 5) << "the capture format's item";
  Open(pci, Format(pci, "v210", 0x310));
  EXPECT_EQ(Narrow(View().fFormatMenu->ItemTexts()),
            (std::vector<std::string>{"10-bit 480i", "10-bit 486i", "10-bit 576i", "10-bit 720p", "10-bit 1080i",
                                      "10-bit 1080p", "10-bit 1080PsF"}));
  EXPECT_EQ(View().fFormatMenu->GetCheckedItem(), 7);
  EXPECT_EQ(View().fFormatMenu->GetSelectedFormat().GetFlags(), 0x310u);
}

TEST_F(ConfigureWndTest, ChangingBetween1080And720LinesDoublesAndHalvesTheRate) {
  VideoConfigPtr pci = MakeDevice({Family::kPCI, 2, 29.97, 5, 0x400});
  Open(pci, Format(pci, "dvh6", 0x510));
  fWnd->LoadSettings(nullptr, 0);
  ASSERT_EQ(View().fFormatMenu->GetSelectedFormat().Height(), 1080);
  EXPECT_EQ(View().fFrameRateMenu->GetValue(), 299700u);
  Choose(*View().fFormatMenu, 4);  // "DVCProHD 720p"
  EXPECT_EQ(View().fFormatMenu->GetSelectedFormat().Height(), 720);
  EXPECT_EQ(View().fFrameRateMenu->GetValue(), 599400u);
  EXPECT_EQ(Narrow(View().fInputMenu->ItemTexts()),
            (std::vector<std::string>{"SDI", "HDMI", "Component YPbPr", "Component RGB"}));
  Choose(*View().fFrameRateMenu, 3);  // 29.97 at 720 lines leaves SDI alone
  EXPECT_EQ(View().fFrameRateMenu->GetValue(), 299700u);
  EXPECT_EQ(Narrow(View().fInputMenu->ItemTexts()), std::vector<std::string>{"SDI"});
  Choose(*View().fFrameRateMenu, 6);
  Choose(*View().fFormatMenu, 5);  // back to "DVCProHD 1080i"
  EXPECT_EQ(View().fFrameRateMenu->GetValue(), 299700u);
  EXPECT_EQ(Narrow(View().fFrameRateMenu->ItemTexts()), (std::vector<std::string>{"25", "29.97", "30"}));
}

TEST_F(ConfigureWndTest, StoredSettingsShowInTheMenusAndAreSavedBack) {
  VideoConfigPtr pci = MakeDevice({Family::kPCI, 2, 29.97, 5, 0});
  CaptureSettings stored(pci, FourCC("dvc "));
  stored.frameRate = 250000;
  stored.videoInput = 2;
  stored.audioBitDepth = 24;
  stored.sampleRate = 96000;
  stored.showSettingsInPreview = 0;
  stored.pixelFormat = FourCC("dvpp");
  stored.formatFlags = 0x442;
  stored.audioMonitoring = 2;
  const int32_t inputs[6] = {4, 1, 0, -1, 77, 4};
  std::copy(inputs, inputs + 6, stored.audioInputs);
  std::vector<uint8_t> block(72);
  stored.Write(block.data());

  Open(pci, Format(pci, "dvc ", 0x424));
  fWnd->LoadSettings(block.data(), 72);
  EXPECT_EQ(View().fFormatMenu->GetSelectedFormat().QTFormat(), FourCC("dvpp"));
  EXPECT_EQ(View().fFrameRateMenu->GetValue(), 250000u);
  EXPECT_EQ(fWnd->GetVideoInput(), 2);
  EXPECT_EQ(fWnd->GetAudioBitDepth(), 24);
  EXPECT_EQ(fWnd->GetSampleRate(), 96000);
  EXPECT_FALSE(View().fOverlayCheck->IsChecked());
  EXPECT_EQ(View().fMonitoringMenu->GetValue(), 2);
  EXPECT_EQ(fWnd->GetAudioInputs(), (ConfigureWnd::AudioInputs{4, 1, 0, -1, -1, 4})) << "77 is no input of the list";

  std::vector<uint8_t> saved(72, 0xEE);
  EXPECT_FALSE(fWnd->SaveSettings(nullptr));
  ASSERT_TRUE(fWnd->SaveSettings(saved.data()));
  CaptureSettings back(pci, FourCC("dvc "));
  ASSERT_TRUE(back.Read(saved.data(), 72));
  EXPECT_EQ(back.frameRate, 250000u);
  EXPECT_EQ(back.videoInput, 2);
  EXPECT_EQ(back.pixelFormat, FourCC("dvpp"));
  EXPECT_EQ(back.formatFlags, 0x442u);
  EXPECT_EQ(back.audioInputs[4], -1);
  EXPECT_EQ(back.showSettingsInPreview, 0);

  // A block of the other family leaves the device defaults.
  VideoConfigPtr fw = MakeDevice({Family::kFireWire, 20, 29.97, 1, 0});
  std::vector<uint8_t> foreign(60);
  CaptureSettings(fw, FourCC("2vuy")).Write(foreign.data());
  Open(pci, Format(pci, "dvc ", 0x424));
  fWnd->LoadSettings(foreign.data(), 60);
  EXPECT_EQ(fWnd->GetVideoInput(), 5);
  EXPECT_EQ(fWnd->GetSampleRate(), 48000);
  EXPECT_TRUE(View().fOverlayCheck->IsChecked());
}

TEST_F(ConfigureWndTest, AnEmptyInputListOffersNoneOnlyAndSavesMinusOne) {
  fInputs.clear();
  VideoConfigPtr fw = MakeDevice({Family::kFireWire, 20, 29.97, 1, 0});
  Open(fw, Format(fw, "2vuy", 0x24));
  fWnd->LoadSettings(nullptr, 0);
  for (AudioInputMenu* menu : View().fAudioInputMenus) {
    EXPECT_EQ(Narrow(menu->ItemTexts()), std::vector<std::string>{"None"});
    EXPECT_EQ(menu->GetCheckedValue(), -1);
  }
  std::vector<uint8_t> saved(60);
  ASSERT_TRUE(fWnd->SaveSettings(saved.data()));
  CaptureSettings back(fw, FourCC("2vuy"));
  ASSERT_TRUE(back.Read(saved.data(), 60));
  for (int32_t input : back.audioInputs) EXPECT_EQ(input, -1);
}

TEST_F(ConfigureWndTest, OKConfirmsOnlyWhenReleasedOnIt) {
  VideoConfigPtr pci = MakeDevice({Family::kPCI, 2, 29.97, 5, 0});
  Open(pci, Format(pci, "dvc ", 0x424));
  OkCancelBtn& ok = *View().fOK;
  const POINT inside = At(ok, 10, 8);
  const POINT outside = At(ok, -20, 8);
  fInput->Press(inside.x, inside.y);
  EXPECT_TRUE(ok.IsPressed());
  fInput->MoveTo(outside.x, outside.y);
  EXPECT_FALSE(ok.IsPressed());
  fInput->Release();
  EXPECT_EQ(View().GetResult(), 0) << "released outside: still open";
  fInput->Press(inside.x, inside.y);
  fInput->MoveTo(outside.x, outside.y);
  fInput->MoveTo(inside.x + 2, inside.y);
  EXPECT_TRUE(ok.IsPressed());
  fInput->Release();
  EXPECT_FALSE(ok.IsPressed());
  EXPECT_EQ(View().GetResult(), 1);
  EXPECT_TRUE(RunModal());
}

TEST_F(ConfigureWndTest, EnterCancelAndEscapeEndTheWindowWithTheirResults) {
  struct Case {
    const char* name;
    void (*act)(ConfigureWndTest&);
    int result;
  };
  const Case cases[] = {
      {"Enter", [](ConfigureWndTest& t) { t.fInput->Key(Qt::Key_Return, u"\r"); }, 1},
      {"Escape", [](ConfigureWndTest& t) { t.fInput->Key(Qt::Key_Escape); }, 2},
      {"Cancel", [](ConfigureWndTest& t) {
         const POINT p = At(*t.View().fCancel, 8, 8);
         t.fInput->Click(p.x, p.y);
       }, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    VideoConfigPtr fw = MakeDevice({Family::kFireWire, 20, 29.97, 1, 0});
    Open(fw, Format(fw, "2vuy", 0x24));
    c.act(*this);
    EXPECT_EQ(View().GetResult(), c.result);
    EXPECT_EQ(RunModal(), c.result == 1);
    fWnd.reset();
  }
}

TEST_F(ConfigureWndTest, TheCloseBoxEndsTheLoopWithFalseAndTakesWindowAndView) {
  VideoConfigPtr pci = MakeDevice({Family::kPCI, 2, 29.97, 5, 0});
  Open(pci, Format(pci, "dvc ", 0x424));
  const HWND native = Native();
  PostMessageW(native, WM_CLOSE, 0, 0);
  EXPECT_FALSE(RunModal());
  EXPECT_EQ(fWnd->GetWindow(), nullptr);
  EXPECT_EQ(fWnd->GetView(), nullptr);
  EXPECT_FALSE(IsWindow(native));
  std::vector<uint8_t> block(72, 0xEE);
  EXPECT_TRUE(fWnd->SaveSettings(block.data())) << "a caller that saves anyway gets the defaults";
}

TEST_F(ConfigureWndTest, TheWindowReopensWhereItWasClosedAndAtTheDefaultPlaceWithoutBothValues) {
  // Where the framework puts a window of the same size by itself.
  struct Quiet : Window::WindowEventClient {
    void CloseRequested(Window*) override {}
  } quiet;
  POINT defaultPlace{0, 0};
  {
    std::unique_ptr<Window> reference(Window::Create(&quiet, UString(u"Reference"), 401, 331 + 18, 0, fHost.GetMainWindow()));
    ClientToScreen(reference->GetNativeWindow(), &defaultPlace);
  }
  {
    Preference position(UString(u"CaptureCfg"));
    position.SetSInt32(UString(u"Left"), 10);
  }
  VideoConfigPtr fw = MakeDevice({Family::kFireWire, 20, 29.97, 1, 0});
  Open(fw, Format(fw, "2vuy", 0x24));
  EXPECT_EQ(ClientOrigin().x, defaultPlace.x) << "Left without Top is no place";
  EXPECT_EQ(ClientOrigin().y, defaultPlace.y);
  fWnd->GetWindow()->SetPosition(Point{150, 120});
  const POINT moved = ClientOrigin();
  EXPECT_NE(moved.x, defaultPlace.x);
  fWnd.reset();  // closing stores the place
  {
    Preference position(UString(u"CaptureCfg"));
    int32_t left = 0, top = 0;
    ASSERT_TRUE(position.GetSInt32(UString(u"Left"), left));
    ASSERT_TRUE(position.GetSInt32(UString(u"Top"), top));
    EXPECT_EQ(left, moved.x);
    EXPECT_EQ(top, 120) << "the point SetPosition takes: the content's top with the menu bar";
  }
  // Read back from the preference file, as at the host's next start.
  Preference::ForgetTree();
  Open(fw, Format(fw, "2vuy", 0x24));
  EXPECT_EQ(ClientOrigin().x, moved.x);
  EXPECT_EQ(ClientOrigin().y, moved.y);
}
