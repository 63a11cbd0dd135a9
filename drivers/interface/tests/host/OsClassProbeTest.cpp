// The host's system class probe on the versions the devices tell apart.
#include <gtest/gtest.h>

#include "drivers/interface/host/DriverHoster.h"
#include "platform/wdm/rtl.h"

namespace {

TEST(OsClassProbeTest, VistaOrLaterAndRecentXpByVersionAndServicePack) {
  const struct {
    ULONG major, minor;
    USHORT servicePack;
    bool vista, recentXp;
  } cases[] = {
      {10, 0, 0, true, false}, {6, 0, 0, true, false}, {5, 2, 0, false, true}, {5, 1, 3, false, true},
      {5, 1, 2, false, true},  {5, 1, 1, false, false}, {5, 0, 4, false, false}, {4, 0, 6, false, false},
  };
  for (const auto& c : cases) {
    platform::wdm::WindowsVersion version;
    version.major = c.major;
    version.minor = c.minor;
    version.servicePackMajor = c.servicePack;
    platform::wdm::SetWindowsVersion(version);
    bool recentXp = !c.recentXp;
    EXPECT_EQ(DriverHoster::IsVistaOrLater(&recentXp), c.vista) << c.major << "." << c.minor << " sp" << c.servicePack;
    EXPECT_EQ(recentXp, c.recentXp) << c.major << "." << c.minor << " sp" << c.servicePack;
  }
  platform::wdm::SetWindowsVersion(platform::wdm::WindowsVersion{});
}

}  // namespace
