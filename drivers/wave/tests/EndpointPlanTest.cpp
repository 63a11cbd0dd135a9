// The endpoints the interface wave driver presents, asked of the real
// interface driver through the kernel client: one table over WAVE_FLAGS
// for a test interface with an 8-channel group, a 2-channel group and an
// "UNUSED" group; the OS class of each system version; the subdevice
// names' letter, unique id and "/" rule; bounded names.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "drivers/interface/host/DriverHoster.h"
#include "drivers/interface/host/SelectorSwitch.h"
#include "drivers/interface/testing/InterfaceDriverMachine.h"
#include "drivers/interface/testing/TestAudioUnit.h"
#include "drivers/wave/common/EndpointPlan.h"
#include "drivers/wave/tests/WaveTestSupport.h"
#include "platform/win32/testing/TestSupport.h"

namespace {

using interface_testing::TestAudioUnit;
constexpr uint64_t kUnique = 0x5A524E0012345678ull;

struct Seen {
  bool capture;
  bool waveRT;
  uint32_t first, offset, channels;
  std::u16string friendly, subdevice;
};

NTSTATUS Record(void* context, const wave::EndpointSpec& e) {
  static_cast<std::vector<Seen>*>(context)->push_back(
      {e.capture, e.waveRT, e.first, e.offset, e.channels, e.friendlyName.Text(), e.subdeviceName.Text()});
  return STATUS_SUCCESS;
}

class EndpointPlanTest : public ::testing::Test {
 protected:
  void Boot(std::vector<TestAudioUnit::ChannelGroup> groups) {
    TestAudioUnit::Options options;
    options.inputGroups = groups;
    options.outputGroups = groups;
    options.inputs = options.outputs = 0;
    for (const auto& g : groups) options.inputs += g.size;
    options.outputs = options.inputs;
    TestAudioUnit::sNextOptions = options;
    DriverHoster::SetAudioDeviceCreator(&TestAudioUnit::Create);
    fMachine = std::make_unique<interface_testing::InterfaceDriverMachine>(&fSwitch);
    ASSERT_TRUE(fMachine->Loaded());
    ASSERT_TRUE(wave_test::AddConnectedInterface(kUnique));
  }
  void TearDown() override {
    wave_test::ForgetKernelClients();
    DriverHoster::DestroyInstance();
    fMachine.reset();
    DriverHoster::SetAudioDeviceCreator(nullptr);
    TestAudioUnit::sNextOptions = TestAudioUnit::Options{};
  }
  std::vector<Seen> Plan(uint32_t flags, uint32_t osClass) {
    std::vector<Seen> seen;
    wave::EndpointPlan plan(&ZFWAKernelDispatch, flags, osClass);
    EXPECT_EQ(plan.Walk(&Record, &seen), STATUS_SUCCESS);
    return seen;
  }

  platform::testing::ScopedManualClock fClock;
  SelectorSwitch fSwitch;
  std::unique_ptr<interface_testing::InterfaceDriverMachine> fMachine;
};

std::u16string U(const std::string& s) { return std::u16string(s.begin(), s.end()); }

TEST_F(EndpointPlanTest, GroupingByWaveFlags) {
  Boot({{8, u"Analog"}, {2, u"S/PDIF"}, {2, u"UNUSED"}});
  struct Expected {
    bool capture;
    uint32_t first, offset, channels;
    std::string friendly;
  };
  struct Case {
    uint32_t flags;
    std::vector<Expected> perDirection;
  };
  const Case cases[] = {
      {0, {{false, 0, 0, 8, "ZARN Analog 1"}, {false, 8, 0, 2, "ZARN S/PDIF 1"}}},
      {2,
       {{false, 0, 0, 2, "ZARN Analog 1 1-2"},
        {false, 2, 2, 2, "ZARN Analog 3 3-4"},
        {false, 4, 4, 2, "ZARN Analog 5 5-6"},
        {false, 6, 6, 2, "ZARN Analog 7 7-8"},
        {false, 8, 0, 2, "ZARN S/PDIF 1 1-2"}}},
      {10,
       {{false, 0, 0, 1, "ZARN Analog 1 1"},
        {false, 1, 1, 1, "ZARN Analog 2 2"},
        {false, 2, 2, 1, "ZARN Analog 3 3"},
        {false, 3, 3, 1, "ZARN Analog 4 4"},
        {false, 4, 4, 1, "ZARN Analog 5 5"},
        {false, 5, 5, 1, "ZARN Analog 6 6"},
        {false, 6, 6, 1, "ZARN Analog 7 7"},
        {false, 7, 7, 1, "ZARN Analog 8 8"},
        {false, 8, 0, 1, "ZARN S/PDIF 1 1"},
        {false, 9, 1, 1, "ZARN S/PDIF 2 2"}}},
  };
  for (const Case& c : cases) {
    const std::vector<Seen> seen = Plan(c.flags, 3);
    // Render endpoints first, then the same layout for capture; the
    // "UNUSED" group gets none.
    ASSERT_EQ(seen.size(), 2 * c.perDirection.size()) << "flags " << c.flags;
    for (size_t n = 0; n < seen.size(); ++n) {
      const Expected& e = c.perDirection[n % c.perDirection.size()];
      const bool capture = n >= c.perDirection.size();
      EXPECT_EQ(seen[n].capture, capture) << c.flags << " " << n;
      EXPECT_EQ(seen[n].first, e.first) << c.flags << " " << n;
      EXPECT_EQ(seen[n].offset, e.offset) << c.flags << " " << n;
      EXPECT_EQ(seen[n].channels, e.channels) << c.flags << " " << n;
      EXPECT_EQ(seen[n].friendly, U(e.friendly)) << c.flags << " " << n;
      EXPECT_FALSE(seen[n].waveRT);
    }
  }
}

TEST_F(EndpointPlanTest, SubdeviceNamesAndTheWaveRTFlag) {
  Boot({{8, u"Analog"}, {2, u"A/B"}, {2, u"UNUSED"}});
  // Class 3: WaveCyclic whatever bit 2 says, and no friendly name in the
  // subdevice name.
  std::vector<Seen> seen = Plan(4 | 2, 3);
  ASSERT_FALSE(seen.empty());
  EXPECT_FALSE(seen[0].waveRT);
  EXPECT_EQ(seen[0].subdevice, u"FWAudioA5A524E0012345678Output1");
  // Class 5: WaveRT, "RT", the friendly name; "/" becomes "?" in the
  // subdevice name only.
  seen = Plan(4 | 2, 5);
  ASSERT_EQ(seen.size(), 10u);
  EXPECT_TRUE(seen[0].waveRT);
  EXPECT_EQ(seen[0].subdevice, u"FWAudioRTA5A524E0012345678ZARN Analog 1 1-2Output1");
  EXPECT_EQ(seen[4].friendly, u"ZARN A/B 1 1-2");
  EXPECT_EQ(seen[4].subdevice, u"FWAudioRTA5A524E0012345678ZARN A?B 1 1-2Output5");
  EXPECT_EQ(seen[9].subdevice, u"FWAudioRTA5A524E0012345678ZARN A?B 1 1-2Input5");
  // Mono: endpoint 10 is the first of letter "B".
  seen = Plan(8, 3);
  ASSERT_EQ(seen.size(), 20u);
  EXPECT_EQ(seen[8].subdevice, u"FWAudioA5A524E0012345678Output9");
  EXPECT_EQ(seen[9].subdevice, u"FWAudioB5A524E0012345678Output10");
}

TEST_F(EndpointPlanTest, WithoutTheInterfaceDriverNothingIsPlanned) {
  std::vector<Seen> seen;
  wave::EndpointPlan plan(&ZFWAKernelDispatch, 2, 5);
  EXPECT_EQ(plan.Walk(&Record, &seen), STATUS_SUCCESS);
  EXPECT_TRUE(seen.empty());
}

TEST(OsClassTest, ByVersionServicePackAndProductType) {
  struct Case {
    uint32_t major, minor, servicePack;
    uint8_t productType;
    uint32_t osClass;
  };
  const Case cases[] = {
      {5, 1, 0, VER_NT_WORKSTATION, 1}, {5, 1, 2, VER_NT_WORKSTATION, 2}, {5, 1, 3, VER_NT_WORKSTATION, 3},
      {5, 2, 0, VER_NT_SERVER, 2},      {6, 0, 0, VER_NT_WORKSTATION, 4}, {6, 1, 0, VER_NT_WORKSTATION, 5},
      {6, 1, 0, VER_NT_SERVER, 4},      {6, 2, 0, VER_NT_SERVER, 5},      {10, 0, 0, VER_NT_WORKSTATION, 4},
      {4, 0, 0, VER_NT_WORKSTATION, 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(wave::OsClassOf(c.major, c.minor, c.servicePack, c.productType), c.osClass)
        << c.major << "." << c.minor << " sp" << c.servicePack << " type " << int(c.productType);
  // This system's, from RtlGetVersion.
  platform::wdm::WindowsVersion version;
  version.major = 6;
  version.minor = 1;
  platform::wdm::SetWindowsVersion(version);
  wave::ForgetWaveOsClass();
  EXPECT_EQ(wave::WaveOsClass(), 5u);
  platform::wdm::SetWindowsVersion(platform::wdm::WindowsVersion{});
  wave::ForgetWaveOsClass();
  EXPECT_EQ(wave::WaveOsClass(), 4u);
}

TEST(BoundedNameTest, AppendsThatDoNotFitAreCut) {
  wave::BoundedName name;
  const std::u16string longText(600, u'x');
  name.AppendAscii("FWAudio");
  name.Append(longText.c_str());
  EXPECT_EQ(name.Length(), wave::BoundedName::kChars);
  EXPECT_EQ(std::u16string(name.Text()).size(), wave::BoundedName::kChars);
  name.AppendHex8(0xDEADBEEF);
  name.AppendDecimal(12);
  EXPECT_EQ(name.Length(), wave::BoundedName::kChars);
  EXPECT_EQ(std::u16string(name.Text()).substr(0, 7), u"FWAudio");
}

}  // namespace
