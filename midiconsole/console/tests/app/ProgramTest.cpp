// The console program as a user starts it from the README: on the default
// machine it opens "MIDI Ferrow XT", whose picture shows the counter with
// the interface's time and the Routings tab selected.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <regex>
#include <string>

#include <unistd.h>

#include "midiconsole/console/SkinImageNames.h"
#include "platform/ui/testing/WindowPixels.h"

namespace {

using platform::ui::testing::WindowPixels;

struct Picture {
  std::vector<uint32_t> pixels;
  int width = 0;
  int height = 0;
};

Picture Load(const std::string& path) {
  Picture p;
  EXPECT_TRUE(WindowPixels::LoadPng(path, &p.pixels, &p.width, &p.height)) << path;
  return p;
}

// Whether the w x h frame at (x, y) of the shot equals the picture's top
// left (its opaque pixels), within a small tolerance.
bool Matches(const Picture& shot, int x, int y, const Picture& picture, int w, int h) {
  for (int dy = 0; dy < h; ++dy)
    for (int dx = 0; dx < w; ++dx) {
      const uint32_t a = shot.pixels[static_cast<size_t>((y + dy) * shot.width + x + dx)];
      const uint32_t b = picture.pixels[static_cast<size_t>(dy * picture.width + dx)];
      if ((b >> 24) != 0xFF) continue;  // the picture's rounded edges show what lies under them
      for (int shift : {0, 8, 16})
        if (std::abs(static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF)) > 8) return false;
    }
  return true;
}

TEST(ProgramTest, TheDefaultMachineOpensTheFerrowWithItsTimeAndTheRoutingsTab) {
  const std::string root = std::filesystem::temp_directory_path() / ("brennaford-program-" + std::to_string(getpid()));
  std::filesystem::remove_all(root);
  const std::string shots = root + "/shots";
  const std::string command = "ZARN_ROOT='" + root + "' QT_QPA_PLATFORM=offscreen '" ZARN_BRENNAFORD_PROGRAM
                              "' --quit-after 1.5 --capture '" + shots + "' 2>&1";
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
  ASSERT_TRUE(pipe);
  std::string output;
  std::array<char, 512> buffer;
  while (fgets(buffer.data(), buffer.size(), pipe.get())) output += buffer.data();
  const int status = pclose(pipe.release());
  EXPECT_EQ(status, 0) << output;
  std::smatch match;
  const std::regex line("the window \"MIDI Ferrow XT\" is in ([^,]+), its counter at (\\d\\d):(\\d\\d):(\\d\\d):(\\d\\d)");
  ASSERT_TRUE(std::regex_search(output, match, line)) << output;
  EXPECT_NE(output.find("brennaford: ended"), std::string::npos) << output;

  const Picture shot = Load(match[1].str());
  ASSERT_EQ(shot.width, 477);
  const std::string skin = root + "/drive_c/Program Files (x86)/ZARN/Audio/Brennaford/Resources/";
  // The picture holds the menu bar (20) above the content; the counter
  // stands at (255, 15) of the content with two digits a field.
  const int top = shot.height - (116 + 354);
  ASSERT_GE(top, 0);
  const int fieldX[4] = {1, 51, 103, 156};
  for (int field = 0; field < 4; ++field) {
    const int value = std::stoi(match[2 + field].str());
    for (int digit = 0; digit < 2; ++digit) {
      const Picture picture = Load(skin + Orvanta::skin::kCounterDigits[digit ? value % 10 : value / 10] + ".png");
      SCOPED_TRACE(field * 2 + digit);
      EXPECT_TRUE(Matches(shot, 255 + fieldX[field] + 16 * digit, top + 15, picture, 16, 22));
    }
  }
  // The Routings tab, the first, is lit: its left end is the selected piece.
  const Picture lit = Load(skin + std::string(Orvanta::skin::kTabOnLeft) + ".png");
  int litTabs = 0;
  for (int x = 0; x + lit.width <= shot.width; ++x)
    if (Matches(shot, x, top + 116 + 8, lit, lit.width, lit.height)) ++litTabs;
  EXPECT_EQ(litTabs, 1);
  std::filesystem::remove_all(root);
}

}  // namespace
