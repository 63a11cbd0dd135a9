// The Avid plug-in on a booted machine with the real video drivers: the
// instances it lists are the cards behind the PCI video driver and the
// Quiven4 units behind the FireWire video driver; a Quiven3 is not
// offered.
#include <gtest/gtest.h>

#include "platform/hosts/avid/AvidHost.h"
#include "plugins/avid/AvidPlugInExports.h"
#include "plugins/avid/tests/AvidInProcessExports.h"
#include "plugins/avid/tests/AvidStreamDriver.h"
#include "video/lib/tests/VideoMachineFixture.h"

namespace {

class AvidMachineTest : public VideoMachineFixture {};

TEST_F(AvidMachineTest, ListsThePCICardsAndTheQuiven4sOfTheMachine) {
  Plug("pcie Sarvex product=pcivideo model=1");
  Plug("firewire Video product=20 video=1");
  {
    avidhost::AvidHost host;
    acf::HostLog* log = avidhost::MakeLog(host.SharedRecord());
    const avidhost::Exports exports = avidtest::InProcessExports();
    ASSERT_EQ(avidhost::StartSession(host, exports, log).setup, acf::kOK);
    ASSERT_EQ(host.Record().instances.size(), 1u) << "the Quiven3 is not offered";
    EXPECT_EQ(avidhost::EndSession(host, exports), acf::kOK);
    log->Release();
  }
  const std::vector<uint32_t> quiven4 = Plug("firewire Quiven4 product=36 video=1 unique=0x5A524E0000240001");
  {
    avidhost::AvidHost host;
    acf::HostLog* log = avidhost::MakeLog(host.SharedRecord());
    const avidhost::Exports exports = avidtest::InProcessExports();
    ASSERT_EQ(avidhost::StartSession(host, exports, log).setup, acf::kOK);
    ASSERT_EQ(host.Record().instances.size(), 2u);
    EXPECT_EQ(host.Record().instances[0].name, "ZARN Sarvex");
    EXPECT_EQ(host.Record().instances[1].name, "ZARN Quiven4");
    EXPECT_EQ(avidhost::EndSession(host, exports), acf::kOK);
    log->Release();
  }
  Pull(quiven4);
  const avidhost::Exports exports = avidtest::InProcessExports();
  {
    // The instance's audio engine opens the card's stream driver by class.
    avidtest::DriverRegistration drivers;
    avidhost::AvidHost host;
    acf::HostLog* log = avidhost::MakeLog(host.SharedRecord());
    ASSERT_EQ(avidhost::StartSession(host, exports, log).setup, acf::kOK);
    ASSERT_EQ(host.Record().instances.size(), 1u);
    EXPECT_EQ(host.Record().instances[0].name, "ZARN Sarvex");
    EXPECT_EQ(host.Record().instances[0].shortName, "Sarvex");
    EXPECT_EQ(host.Record().instances[0].index, 0u);
    // The card's configuration is the library's PCI family's: opening it
    // makes the PCI adaptor, and nothing is reported.
    acf::IPlugin_Setup* setup = host.Component<acf::IPlugin_Setup>(acf::kIID_IPlugin_Setup);
    ASSERT_NE(setup, nullptr);
    acf::IHw_Control* control = nullptr;
    EXPECT_EQ(setup->OpenInstance(&control), acf::kOK);
    ASSERT_NE(control, nullptr);
    EXPECT_TRUE(host.Record().log.empty());
    control->Release();
    setup->Release();
    EXPECT_EQ(avidhost::EndSession(host, exports), acf::kOK);
    log->Release();
  }
  EXPECT_EQ(avidhost::LiveHostObjects(), 0);
}

}  // namespace
