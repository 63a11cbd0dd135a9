// The installed console resources: every picture of the image-name table is
// there, passes pngcheck, and has the size of the generator's table (the
// frame grid its control cuts it into); the string table names the faces.
#include <filesystem>

#include "framework/items/LocalizedString.h"
#include "framework/ui/PngImage.h"
#include "framework/text/FontNames.h"
#include "mixer/controls/views/tests/ControlsTestSupport.h"
#include "mixer/pages/UIImageNames.h"
#include "tools/console-images/ConsoleImageTable.h"

namespace {

class ConsoleImagesTest : public controls_test::ControlsTest {};

TEST_F(ConsoleImagesTest, EveryPictureIsInstalledWithItsGridSize) {
  const std::string folder = console_resources::InstalledFolder();
  int checked = 0;
  for (const auto& entry : console_images::kImages) {
    SCOPED_TRACE(entry.number);
    EXPECT_STREQ(GetUIImageName(entry.number), entry.name ? entry.name : "");
    if (!entry.name) continue;
    std::vector<uint32_t> pixels;
    int w = 0, h = 0;
    ASSERT_TRUE(controls_test::LoadPicture(entry.name, &pixels, &w, &h)) << entry.name;
    EXPECT_EQ(w, entry.width) << entry.name;
    EXPECT_EQ(h, entry.height) << entry.name;
    // The framework reads the same size through its image cache.
    EXPECT_EQ(GetUIImage(entry.number)->GetWidth(), static_cast<float>(entry.width)) << entry.name;
    ++checked;
  }
  EXPECT_EQ(checked, 140);
}

TEST_F(ConsoleImagesTest, EveryFilePassesPngcheck) {
  const std::string folder = console_resources::InstalledFolder();
  std::string command = "pngcheck -q";
  int files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    if (entry.path().extension() != ".png" || entry.path().stem() == "MenuProbe") continue;
    command += " '" + entry.path().string() + "'";
    ++files;
  }
  ASSERT_EQ(files, 140);
  ASSERT_EQ(std::system("command -v pngcheck >/dev/null"), 0) << "pngcheck is in scripts/packages.txt";
  EXPECT_EQ(std::system((command + " >/dev/null").c_str()), 0) << "pngcheck rejects a console picture";
}

TEST_F(ConsoleImagesTest, TheStringTableNamesTheFacesAndCaptions) {
  EXPECT_EQ(Orvanta::GetLocalizedString("Font2").ToUTF8(), "DejaVu Sans Condensed");
  EXPECT_EQ(Orvanta::MapFontName(1).ToUTF8(), "DejaVu Sans Condensed");
  EXPECT_EQ(Orvanta::GetLocalizedString("SOLO").ToUTF8(), "SOLO");
  EXPECT_EQ(Orvanta::GetLocalizedString("cancel").ToUTF8(), "Cancel");
}

// Frames of a strip differ where the control's state differs: a test can
// tell them apart in a screenshot.
TEST_F(ConsoleImagesTest, FramesOfAStripAreDistinct) {
  struct Strip {
    const char* name;
    int cellWidth, cellHeight, columns, rows;
  };
  const Strip strips[] = {{"KnobRotation", 26, 26, 8, 8}, {"SmallKnobBlue", 31, 31, 8, 8},
                          {"HalfButtons", 40, 20, 6, 2},  {"ColorButtons", 24, 17, 6, 3},
                          {"FaderCap", 22, 47, 2, 1},     {"PhaseFourState", 23, 20, 4, 2},
                          {"TextButtons", 82, 20, 6, 2}};
  for (const Strip& s : strips) {
    std::vector<uint32_t> px;
    int w = 0, h = 0;
    ASSERT_TRUE(controls_test::LoadPicture(s.name, &px, &w, &h));
    const int cells = s.columns * s.rows;
    for (int a = 0; a < cells; ++a)
      for (int b = a + 1; b < cells; ++b) {
        bool same = true;
        for (int y = 0; y < s.cellHeight && same; ++y)
          for (int x = 0; x < s.cellWidth && same; ++x)
            same = px[(a / s.columns * s.cellHeight + y) * w + a % s.columns * s.cellWidth + x] ==
                   px[(b / s.columns * s.cellHeight + y) * w + b % s.columns * s.cellWidth + x];
        EXPECT_FALSE(same) << s.name << " cells " << a << " and " << b;
      }
  }
}

}  // namespace
