// The installed skin: every picture the controls draw is there in the size
// their layouts need, pngcheck accepts every file, xmllint the string
// table, and the table's texts come back byte for byte.
#include <cstdlib>
#include <filesystem>

#include "framework/items/LocalizedString.h"
#include "framework/text/FontNames.h"
#include "midiconsole/console/SkinDrawing.h"
#include "midiconsole/console/tests/controls/ControlsTestSupport.h"
#include "tools/midi-console-images/MidiConsoleImageTable.h"

namespace {

using controls_test::ControlsTest;

class SkinTest : public ControlsTest {
 protected:
  void SetUp() override { OpenWindow(false); }
};

TEST_F(SkinTest, EveryPictureIsInstalledInItsLayoutSize) {
  for (const auto& entry : midi_console_images::kImages) {
    SCOPED_TRACE(entry.name);
    std::vector<uint32_t> pixels;
    int width = 0;
    ASSERT_TRUE(LoadSkin(entry.name, &pixels, &width));
    EXPECT_EQ(width, entry.width);
    EXPECT_EQ(static_cast<int>(pixels.size()), entry.width * entry.height);
    // Something is drawn in every picture.
    bool opaque = false;
    for (uint32_t p : pixels) opaque = opaque || (p >> 24) == 0xFF;
    EXPECT_TRUE(opaque);
  }
  // The sizes the controls lay out with.
  using Orvanta::SkinHeight;
  using Orvanta::SkinWidth;
  namespace skin = Orvanta::skin;
  EXPECT_EQ(SkinHeight(skin::kButtonUpLeft), 24);
  EXPECT_EQ(SkinWidth(skin::kButtonUpLeft), 5);
  EXPECT_EQ(SkinHeight(skin::kMenuCentre), 19);
  EXPECT_EQ(SkinWidth(skin::kMenuLeft), 19);
  EXPECT_EQ(SkinWidth(skin::kMenuRight), 19);
  EXPECT_EQ(SkinHeight(skin::kTextWellLeft), 20);
  EXPECT_EQ(SkinWidth(skin::kTextWellLeft), 6);
  EXPECT_EQ(SkinWidth(skin::kTextWellRight), 6);
  EXPECT_EQ(SkinWidth(skin::kTabWindowBackground), 5 + 467 + 5);
  EXPECT_EQ(SkinHeight(skin::kTabWindowBackground), 40 + 309 + 5);
  EXPECT_EQ(SkinWidth(skin::kPageGround), 467);
  EXPECT_EQ(SkinHeight(skin::kPageGround), 309);
  EXPECT_EQ(SkinWidth(skin::kCheckOn), 10);
  EXPECT_EQ(SkinWidth(skin::kTabOnLeft) + SkinWidth(skin::kTabOnRight), 16);
  EXPECT_EQ(SkinWidth(skin::kSliderWellLeft), 5);
}

TEST_F(SkinTest, PngcheckAndXmllintAcceptEveryFile) {
  ASSERT_EQ(std::system("command -v pngcheck >/dev/null && command -v xmllint >/dev/null"), 0)
      << "pngcheck and xmllint are in scripts/packages.txt";
  const std::string folder = brennaford_skin::InstalledFolder();
  std::string command = "pngcheck -q";
  int files = 0;
  for (const auto& entry : midi_console_images::kImages) {
    command += " '" + folder + "/" + entry.name + ".png'";
    ++files;
  }
  EXPECT_EQ(files, midi_console_images::kImageCount);
  EXPECT_EQ(std::system((command + " >/dev/null").c_str()), 0) << "pngcheck rejects a skin picture";
  const std::string strings = folder + "/en.lproj/LocalizableStrings.xml";
  ASSERT_TRUE(std::filesystem::exists(strings));
  EXPECT_EQ(std::system(("xmllint --noout '" + strings + "'").c_str()), 0);
}

TEST_F(SkinTest, TheStringTableKeepsEveryTextAsItStands) {
  for (const auto& entry : midi_console_images::kStrings) {
    SCOPED_TRACE(entry.key);
    EXPECT_EQ(Orvanta::GetLocalizedString(entry.key).ToUTF8(), entry.text);
  }
  EXPECT_EQ(Orvanta::MapFontName(3).ToUTF8(), "DejaVu Sans Condensed");
}

}  // namespace
