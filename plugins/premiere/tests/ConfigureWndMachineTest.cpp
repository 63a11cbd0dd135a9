// The capture settings window over the video library's own configuration
// of a simulated card on a booted machine: the card's software ID, the
// capture mode word it holds (compression, rate and input) and the formats
// the library makes from them decide the menus, as on a real machine.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "framework/app/Application.h"
#include "framework/app/PopUpOwner.h"
#include "framework/app/UsesGdiPlus.h"
#include "framework/text/InstalledResources.h"
#include "framework/items/Preference.h"
#include "hardware/pcivideo/PciVideoCard.h"
#include "platform/hosts/premiere/PremiereHost.h"
#include "platform/ui/qt/surfaces.h"
#include "platform/ui/testing/WindowInput.h"
#include "platform/ui/window.h"
#include "platform/ui/window_system.h"
#include "platform/win32/testing/TestSupport.h"
#include "plugins/premiere/CaptureDevice.h"
#include "plugins/premiere/CaptureSettings.h"
#include "plugins/premiere/ConfigureWnd.h"
#include "plugins/premiere/tests/SettingsWindowTesting.h"
#include "video/lib/VideoConfig.h"
#include "video/lib/VideoFormat.h"
#include "video/lib/VideoService.h"
#include "video/lib/VideoServiceFactory.h"
#include "video/lib/tests/VideoMachineFixture.h"
#include "videoconsole/app/SkinResources.h"

using namespace Orvanta;
using premiere_test::Narrow;
using platform::ui::testing::WindowInput;
using zarn_premiere::CaptureSettings;

namespace {

// The card's capture mode word: input, compression and rate.
constexpr uint32_t kModeKey = 48;

class ConfigureWndMachineTest : public VideoMachineFixture {
 public:
  void SetUp() override {
    VideoMachineFixture::SetUp();
    premiere_test::PrepareSettingsWindows();
    if (HasFatalFailure()) return;
    fApp = std::make_unique<Application>(Application::StartRecord{});
    fInputs = {{UString(u"SDI 1-2"), 0}, {UString(u"HDMI 1-2"), 4}};
  }
  void TearDown() override {
    SetPopUpOwnerWindow(nullptr);
    fWnd.reset();
    fConfig.reset();
    fService.reset();
    fCard.reset();
    Preference::ForgetTree();
    fApp.reset();
    EXPECT_TRUE(fHost.Faults().empty());
    VideoMachineFixture::TearDown();
  }

  // Plugs the card of the line, sets its capture mode word through one
  // configuration of the library, as the card's control panel does, and
  // opens another, as the capture module finds the card.
  void PlugCard(const std::string& line, uint32_t modeWord) {
    for (uint32_t slot : Plug(line))
      if (auto card = std::dynamic_pointer_cast<hardware::PciVideoCard>(fHardware.Find(slot))) fCard = card;
    ASSERT_NE(fCard, nullptr);
    PCIVideoServiceFactory factory;
    ASSERT_EQ(factory.GetNumServices(), 1u);
    fService = std::make_unique<VideoService>(factory.GetNthService(0));
    {
      VideoConfigPtr panel = fService->CreateVideoConfig();
      ASSERT_NE(panel.get(), nullptr);
      panel->GetCaptureConfigMode()->SetValue(modeWord, VideoConfig::kWriteAlways);
    }
    ASSERT_EQ(fCard->Key(kModeKey)[0], modeWord) << "the mode word reached the card";
    fConfig = fService->CreateVideoConfig();
    ASSERT_NE(fConfig.get(), nullptr);
  }

  // The window for the capture format the card's compression gives, with
  // the card's settings loaded.
  ConfigureWnd& OpenForTheCard() {
    const CaptureSettings defaults(fConfig, FourCC("dvc "));
    fWnd = ConfigureWnd::Create(UString(u"Configure ZARN Video Capture Settings"),
                                VideoFormat(fConfig, defaults.pixelFormat, defaults.formatFlags), fConfig,
                                ConfigureWnd::AudioInputs{0, 1, -1, -1, -1, -1}, fInputs, fHost.GetMainWindow());
    SetPopUpOwnerWindow(fWnd->GetWindow()->GetNativeWindow());
    WindowInput::Pump();
    fWnd->LoadSettings(nullptr, 0);
    return *fWnd;
  }

  platform::testing::ScopedMachineRoot fRoot;
  UsesGdiPlus fGdiPlus;
  premiere_host::PremiereHost fHost;
  std::unique_ptr<Application> fApp;
  std::vector<AudioInputRecord> fInputs;
  std::shared_ptr<hardware::PciVideoCard> fCard;
  std::unique_ptr<VideoService> fService;
  VideoConfigPtr fConfig;
  std::unique_ptr<ConfigureWnd> fWnd;
};

}  // namespace

TEST_F(ConfigureWndMachineTest, TheCardsIDModeAndRateDecideTheMenus) {
  struct Case {
    const char* name;
    const char* line;
    uint32_t modeWord;  // input in bits 0-3, compression 0xF00, rate code 0x7000
    uint32_t softwareID;
    uint32_t pixelFormat;
    uint32_t formatFlags;
    uint32_t frameRate;
    std::vector<std::string> formats, inputs, rates;
  };
  const std::vector<std::string> kDVFormats = {"DV/DVCPro 480i",  "DVCPro 576i",    "DVCPro50 480i",  "DVCPro50 576i",
                                               "DVCProHD 720p",   "DVCProHD 1080i", "DVCProHD 1080p", "DVCProHD 1080PsF"};
  const Case cases[] = {
      {"Gantrel-SDI, 720p at 29.97", "pcie Gantrel product=pcivideo model=2", 0x5 | 0x200 | 0x3000, 2, FourCC("dvhp"), 0x408,
       299700, kDVFormats, {"SDI"}, {"23.976", "24", "25", "29.97", "30", "50", "59.94", "60"}},
      {"Gantrel-SDI, 720p at 59.94", "pcie Gantrel product=pcivideo model=2", 0x5 | 0x200 | 0x6000, 2, FourCC("dvhp"), 0x408,
       599400, kDVFormats, {"SDI", "HDMI", "Component YPbPr", "Component RGB"},
       {"23.976", "24", "25", "29.97", "30", "50", "59.94", "60"}},
      {"Gantrel-SDI, 480i", "pcie Gantrel product=pcivideo model=2", 0x5 | 0x000 | 0x3000, 2, FourCC("dvc "), 0x424, 299700,
       kDVFormats,
       {"SDI", "HDMI", "Component YPbPr", "Component RGB", "Composite (front)", "S-Video (front)", "Composite (BNC)",
        "S-Video (BNC)"},
       {"29.97"}},
      {"Sarvex, 720p at 59.94", "pcie Sarvex product=pcivideo model=1", 0x4 | 0x200 | 0x6000, 1, FourCC("dvhp"), 0x408, 599400,
       kDVFormats, {"HDMI", "Component YPbPr", "Component RGB"}, {"50", "59.94", "60"}},
      {"Sarvex, 480i", "pcie Sarvex product=pcivideo model=1", 0x4 | 0x000 | 0x3000, 1, FourCC("dvc "), 0x424, 299700,
       kDVFormats,
       {"HDMI", "Component YPbPr", "Component RGB", "Composite (front)", "S-Video (front)", "Composite (rear)",
        "S-Video (rear)"},
       {"29.97"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PlugCard(c.line, c.modeWord);
    if (HasFatalFailure()) return;
    EXPECT_EQ(fConfig->GetSoftwareID(), c.softwareID);
    EXPECT_TRUE(zarn_premiere::IsPCIConfig(fConfig));
    EXPECT_FALSE(zarn_premiere::IsFireWireConfig(fConfig));
    EXPECT_EQ(zarn_premiere::GetCaptureCompression(fConfig), c.modeWord & 0xF00);

    // The stored defaults the card gives.
    const CaptureSettings defaults(fConfig, FourCC("dvc "));
    EXPECT_EQ(CaptureSettings::Size(fConfig), 72u);
    EXPECT_EQ(defaults.deviceCode, zarn_premiere::kPCIFamilyCode);
    EXPECT_EQ(defaults.frameRate, c.frameRate);
    EXPECT_EQ(defaults.videoInput, static_cast<int32_t>(c.modeWord & 0xF));
    EXPECT_EQ(defaults.pixelFormat, c.pixelFormat) << std::hex << defaults.pixelFormat;
    EXPECT_EQ(defaults.formatFlags, c.formatFlags) << std::hex << defaults.formatFlags;

    ConfigureWnd& wnd = OpenForTheCard();
    EXPECT_EQ(wnd.GetView()->GetFrameSize(), (Size{390, 390}));
    EXPECT_EQ(Narrow(wnd.GetView()->fFormatMenu->ItemTexts()), c.formats);
    EXPECT_EQ(wnd.GetView()->fFormatMenu->GetSelectedFormat().QTFormat(), c.pixelFormat);
    EXPECT_EQ(Narrow(wnd.GetView()->fInputMenu->ItemTexts()), c.inputs);
    EXPECT_EQ(wnd.GetVideoInput(), static_cast<int32_t>(c.modeWord & 0xF)) << "the card's input is checked";
    EXPECT_EQ(Narrow(wnd.GetView()->fFrameRateMenu->ItemTexts()), c.rates);
    EXPECT_EQ(wnd.GetView()->fFrameRateMenu->GetValue(), c.frameRate);

    fWnd.reset();
    fConfig.reset();
    fService.reset();
    fCard.reset();
    Pull(fPlugged);
  }
}
