// The capture preview's status on a booted machine: a recorder over the
// video library's own PCI family and a simulated Gantrel-SDI that is
// referenced to its REF connector and reports no genlock; the card's
// detectors tell what its SDI input and its REF connector carry.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "framework/app/Application.h"
#include "framework/items/Preference.h"
#include "hardware/pcivideo/PciVideoCard.h"
#include "platform/hosts/premiere/PremiereHost.h"
#include "plugins/premiere/Recorder.h"
#include "plugins/premiere/tests/SettingsWindowTesting.h"
#include "plugins/videofamily/VideoFamilyAccess.h"
#include "video/lib/PreferredDevice.h"
#include "video/lib/VideoConfig.h"
#include "video/lib/VideoIsoc.h"
#include "video/lib/VideoServiceFactory.h"
#include "video/lib/pci/PCIVideoConfig.h"
#include "video/lib/pci/tests/PCIVideoFixture.h"

namespace {

constexpr uint64_t kPCIMask = 6;  // software IDs 1 and 2

class RecorderPreviewMachineTest : public PCIVideoFixture {
 protected:
  void SetUp() override {
    PCIVideoFixture::SetUp();
    premiere_test::PrepareSettingsWindows();
    fApp = std::make_unique<Orvanta::Application>(Orvanta::Application::StartRecord{});
    PreferredDevice::SetFactoryMaker([] { return std::make_unique<PCIVideoServiceFactory>(); });
    ZarnVideoFamily::SetResolver(nullptr);
    ZarnVideoFamily::UseLibraryFamilies();
  }
  void TearDown() override {
    RunStepping([&] { fRecorder.reset(); });
    PreferredDevice::SetFactoryMaker(nullptr);
    Orvanta::Preference::ForgetTree();
    fApp.reset();
    EXPECT_TRUE(fHost.Faults().empty()) << fHost.Faults().front();
    PCIVideoFixture::TearDown();
  }

  std::unique_ptr<Orvanta::Application> fApp;
  premiere_host::PremiereHost fHost;
  std::unique_ptr<zarn::Recorder> fRecorder;
};

}  // namespace

// The card runs its capture in 720p 50 from its SDI input (which carries
// 720p 50), clocked from REF, without genlock: a 25 Hz reference fits the
// mode (no text about it), a 29.97 Hz one does not, and none at all is
// said so.
TEST_F(RecorderPreviewMachineTest, AGantrelOnItsREFConnectorTellsWhetherTheReferenceFitsTheMode) {
  PlugCard("2");
  if (HasFatalFailure()) return;
  fCard->SetInputFlags(false, false);  // the card is not locked to its reference
  fCard->SetInputSignal(8);  // the SDI input: 720p at rate 5 (50)
  RunStepping([&] {
    fRecorder = std::make_unique<zarn::Recorder>(kPCIMask, 1);
    fRecorder->Open(&fHost.GetStandardParms(), nullptr);
    fRecorder->SetActive(true);
    fRecorder->Idle(nullptr);
  });
  ASSERT_TRUE(fRecorder->IsActive());
  VideoConfigPtr config = fRecorder->GetConfig();
  ASSERT_NE(config.get(), nullptr);
  PCIVideoConfig* pci = config->GetPCIVideoConfig(false);
  ASSERT_NE(pci, nullptr);
  struct Case {
    uint32_t reference;  // the REF detector's index: 0 none, 1 29.97, 2 25
    const char16_t* text;
  } cases[] = {{2, u"Acquiring Preview"}, {1, u"REF format incompatible"}, {0, u"No REF input detected"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reference);
    fCard->SetReferenceSignal(c.reference);
    Step(20);  // the card reports it, the driver and the configuration take it
    std::u16string status;
    RunStepping([&] {
      pci->SetInputSource(5, VideoConfig::kWriteAlways);
      pci->SetCaptureClockSource(0x20000, VideoConfig::kWriteAlways);
      pci->GetPCIConfigMode()->SetResolutionCode(0x200);
      pci->GetCaptureConfigMode()->SetFrameRate(50);
      status = fRecorder->GetPreviewStatus().Units();
    });
    EXPECT_FALSE(fRecorder->GetIsoc()->HasGenLock());
    EXPECT_EQ(status, std::u16string(c.text));
  }
}
