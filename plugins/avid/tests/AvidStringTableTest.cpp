// The plug-in reads its texts from the video console's string table as the
// package installs it: every report and clock text it looks up has an
// entry there, so an editing program never shows a bare key.
#include <gtest/gtest.h>

#include <filesystem>

#include "framework/core/UString.h"
#include "framework/items/LocalizedString.h"
#include "framework/items/ContainerItem.h"
#include "framework/items/UStringItem.h"
#include "platform/win32/files.h"
#include "platform/win32/testing/TestSupport.h"
#include "plugins/avid/AvidPlugInExports.h"

namespace {

TEST(AvidStringTableTest, EveryTextThePlugInShowsHasAnEntryInTheInstalledTable) {
  platform::testing::ScopedMachineRoot root;
  const std::filesystem::path resources =
      platform::HostPath(u"C:\\Program Files (x86)\\ZARN\\Video\\ZARN Video\\Resources");
  std::filesystem::create_directories(resources);
  const std::filesystem::path built = std::filesystem::path(ZARN_VIDEO_CONSOLE_RESOURCES_DIR) / "en.lproj";
  ASSERT_TRUE(std::filesystem::exists(built / "LocalizableStrings.xml")) << built;
  std::filesystem::copy(built, resources / "en.lproj", std::filesystem::copy_options::recursive);
  AvidPlugIn::SetUpResources();
  // The table the plug-in's lookup loads.
  const auto table = Orvanta::LoadLocalizableStrings(UString(u"LocalizableStrings"), UString(u"xml"));
  ASSERT_TRUE(table) << "the plug-in finds no string table";
  // The device reports, the versions, and the clock and input names.
  for (const char* key :
       {"PCIDeviceOffline", "PCIDeviceOfflineEjectable", "InUseByKnownApplication", "InUseByUnknownApplication",
        "CantUseVideoIsDisabled", "Driver", "Audio driver", "Firmware", "Bootloader", "PlaybackClock-Internal",
        "PlaybackClock-RefIn", "PlaybackClock-Source", "CaptureClock-Source", "CaptureClock-Internal",
        "CaptureClock-RefIn", "Internal", "REF In SD", "REF In HD", "Selected Input", "Unknown", "Composite (front)",
        "S-Video (front)", "Component YPbPr", "Component RGB", "HDMI", "SDI", "Input-AES/EBU", "Input-AnalogTRS",
        "Input-BNC+RCA-Short"}) {
    SCOPED_TRACE(key);
    const auto entry = table->FindUString(UString(key, UString::kUTF8));
    ASSERT_TRUE(entry) << "no entry: shown as its key";
    EXPECT_FALSE(entry->GetString().IsEmpty());
  }
  Orvanta::ForgetLocalizableStrings();
}

}  // namespace
