// What the settings window tests share: the console skin installed where
// the plug-in finds it, one monitor, and menu texts as UTF-8.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/core/UString.h"
#include "framework/text/InstalledResources.h"
#include "platform/ui/qt/surfaces.h"
#include "videoconsole/app/SkinResources.h"

namespace premiere_test {

inline std::vector<std::string> Narrow(const std::vector<UString>& texts) {
  std::vector<std::string> out;
  for (const UString& t : texts) out.push_back(t.ToUTF8());
  return out;
}

// The skin's pictures in the plug-in's resource folder and one 1920 x 1200
// monitor; a failure to install is the test's.
inline void PrepareSettingsWindows() {
  std::string error;
  ASSERT_TRUE(Orvanta::InstallGeneratedResources(u"Video\\Adobe Support", video_console_skin::GeneratedFolder(),
                                                 "capture window pictures", &error))
      << error;
  const RECT monitor{0, 0, 1920, 1200};
  platform::ui::SetMonitorsForTesting(&monitor, 1, 0);
}

}  // namespace premiere_test
