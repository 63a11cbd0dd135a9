// A configuration load as the interface's end of the mixer-message link
// receives it: the real effects-mixer core device on the interface driver's
// control device, and a transceiver playing the unit that logs every
// message. A Vuvuzara3 gets the whole load as one marked batch ("B" ...
// "e"); a Tavrikmk3 gets the same parameters without markers.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "framework/core/UniqueID.h"
#include "framework/items/ContainerItem.h"
#include "framework/items/Preference.h"
#include "mixer/Source/Device/CoreDeviceWinFWFX.h"
#include "mixer/Source/Device/testing/FXDriverDouble.h"
#include "mixer/app/ConfigManager.h"
#include "mixer/app/DeviceControllerClient.h"
#include "mixer/controls/UndoListManager.h"
#include "mixer/model/models/CreateDeviceFX.h"
#include "mixer/model/params/ParamID.h"
#include "mixer/model/values/Value.h"
#include "platform/win32/testing/TestSupport.h"

namespace {

class QuietController : public DeviceControllerClient {
 public:
  void RefreshFromDevice() override {}
};

bool IsParameterMessage(const std::string& entry) {
  return !entry.empty() && (entry[0] == 'f' || entry[0] == 'F' || entry[0] == 'i' || entry[0] == 'I');
}

class ConfigurationLoadOnLinkTest : public ::testing::Test, public core_test::FXDriverDouble {
 protected:
  void SetUp() override {
    Orvanta::Preference::ForgetTree();
    ConfigManager::ForgetTree();
    Start();
    ASSERT_TRUE(Loaded());
  }
  void TearDown() override {
    fCore.reset();
    fDevice.reset();
    Stop();
    ConfigManager::ForgetTree();
  }

  // The log of a configuration load into a unit of the type, from the
  // moment the link is up.
  std::vector<std::string> LoadInto(int32_t type) {
    fCore.reset();
    fDevice.reset();
    fInterface = NewInterface();
    fToConsole.clear();
    fToInterface.clear();
    DeviceInfo info;
    info.fDeviceType = type;
    info.fDeviceID = 0x0000000200000012ull;
    info.fUniqueID = UString(u"FX-UNIT-1");
    fDevice = CreateDeviceFX(info);
    if (!fDevice) return {};
    fCore = std::make_unique<CoreDeviceWinFWFX>(&fController, fDevice.get(), info);
    if (!LinkUp(*fCore)) return {};
    // A configuration of the unit's own state, loaded back: every stored
    // parameter is sent again (a load forces them).
    ConfigManager manager(fDevice.get(), &fUndo);
    auto configuration = Orvanta::ContainerItem::Create(Orvanta::UniqueID::Generate().ToString());
    configuration->AddUString(UString(u"ConfigName"), UString(u"Stage"));
    manager.BuildConfigItem(configuration);
    fInterfaceLog.fLog.clear();
    manager.LoadConfiguration(configuration);
    // The link carries a packet a tick: tick until nothing more arrives.
    size_t seen = 0;
    for (int tick = 0, quiet = 0; tick < 2000 && quiet < 3; ++tick) {
      Ticks(*fCore, 1);
      quiet = fInterfaceLog.fLog.size() == seen ? quiet + 1 : 0;
      seen = fInterfaceLog.fLog.size();
    }
    return fInterfaceLog.fLog;
  }

  platform::testing::ScopedMachineRoot fRoot;
  QuietController fController;
  UndoListManager fUndo;
  std::unique_ptr<Device> fDevice;
  std::unique_ptr<CoreDeviceWinFWFX> fCore;
};

TEST_F(ConfigurationLoadOnLinkTest, AVuvuzara3GetsOneMarkedBatchATavrikmk3None) {
  for (int32_t type : {13, 12}) {
    SCOPED_TRACE(type);
    const std::vector<std::string> log = LoadInto(type);
    const auto count = [&](const char* entry) { return std::count(log.begin(), log.end(), std::string(entry)); };
    const size_t parameters = size_t(std::count_if(log.begin(), log.end(), IsParameterMessage));
    EXPECT_GE(parameters, 10u) << "the load's parameters reach the unit";
    if (type == 12) {
      EXPECT_EQ(count("B") + count("b") + count("e"), 0);
      continue;
    }
    ASSERT_EQ(count("B"), 1);
    ASSERT_EQ(count("e"), 1);
    EXPECT_EQ(count("b"), 0);
    const size_t begin = size_t(std::find(log.begin(), log.end(), "B") - log.begin());
    const size_t end = size_t(std::find(log.begin(), log.end(), "e") - log.begin());
    ASSERT_LT(begin, end);
    for (size_t i = 0; i < log.size(); ++i) {
      if (IsParameterMessage(log[i])) {
        EXPECT_TRUE(i > begin && i < end) << i << ": " << log[i];
      }
    }
  }
}

}  // namespace
