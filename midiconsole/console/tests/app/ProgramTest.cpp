// The console program as a user starts it from the README: on the default
// machine it opens "MIDI Ferrow XT" through the USB MIDI driver and the
// MIDI port driver, the simulated interface hears the console's requests,
// and the window's picture shows the counter with the interface's time and
// the Routings tab selected.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <regex>
#include <string>

#include <unistd.h>

#include "midiconsole/console/BrennafordApp.h"
#include "midiconsole/console/SkinImageNames.h"
#include "platform/ui/testing/WindowPixels.h"
#include "platform/win32/errors.h"
#include "platform/win32/handles.h"
#include "platform/win32/machine_root.h"
#include "platform/win32/sync.h"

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

// The program's output and exit status.
std::string RunProgram(const std::string& command, int* status) {
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
  if (!pipe) return {};
  std::string output;
  std::array<char, 512> buffer;
  while (fgets(buffer.data(), buffer.size(), pipe.get())) output += buffer.data();
  *status = pclose(pipe.release());
  return output;
}

// While a console holds the run-once name on the machine root, a second
// start says so and ends at once, before it boots a machine.
TEST(ProgramTest, ASecondStartOnTheMachineRootEndsBeforeItBootsAMachine) {
  HANDLE first = CreateMutexW(nullptr, FALSE, Orvanta::kBrennafordRunOnceMutexName);
  ASSERT_NE(first, nullptr);
  int status = -1;
  const std::string output = RunProgram("ZARN_ROOT='" + platform::MachineRoot() + "' QT_QPA_PLATFORM=offscreen '"
                                 ZARN_BRENNAFORD_PROGRAM "' --quit-after 1 2>&1",
                                 &status);
  CloseHandle(first);
  EXPECT_EQ(status, 0) << output;
  EXPECT_NE(output.find("brennaford: another console runs on this machine root"), std::string::npos) << output;
  EXPECT_EQ(output.find("USB MIDI interface(s)"), std::string::npos) << output;
  EXPECT_EQ(output.find("window"), std::string::npos) << output;
}

TEST(ProgramTest, TheDefaultMachineOpensTheFerrowWithItsTimeAndTheRoutingsTab) {
  const std::string root = std::filesystem::temp_directory_path() / ("brennaford-program-" + std::to_string(getpid()));
  std::filesystem::remove_all(root);
  const std::string shots = root + "/shots";
  const std::string command = "ZARN_ROOT='" + root + "' QT_QPA_PLATFORM=offscreen '" ZARN_BRENNAFORD_PROGRAM
                              "' --quit-after 1.5 --capture '" + shots + "' 2>&1";
  int status = -1;
  const std::string output = RunProgram(command, &status);
  EXPECT_EQ(status, 0) << output;
  std::smatch match;
  const std::regex line("the window \"MIDI Ferrow XT\" is in ([^,]+), its counter at (\\d\\d):(\\d\\d):(\\d\\d):(\\d\\d)");
  ASSERT_TRUE(std::regex_search(output, match, line)) << output;
  EXPECT_NE(output.find("brennaford: ended"), std::string::npos) << output;
  // The console reached the interface through the drivers' ports, and the
  // interface's replies came back whole.
  EXPECT_NE(output.find("MIDIFerrowXT on the USB bus, WINMM lists \"MFRXT: Sync In - Out All\" through zarnusb64 and "
                        "ZarnMidi64"),
            std::string::npos)
      << output;
  std::smatch heard;
  ASSERT_TRUE(std::regex_search(output, heard, std::regex("MIDIFerrowXT heard (\\d+) message\\(s\\) from the host, the "
                                                          "first (F0 00 00 33 [0-9A-F ]+ F7)\n")))
      << output;
  // The start-up reads the interface's setups: far more than one request.
  EXPECT_GE(std::stoi(heard[1].str()), 8) << output;
  EXPECT_EQ(output.find("failed zarnSysExTest"), std::string::npos) << output;
  EXPECT_EQ(output.find("No reply in start-up state"), std::string::npos) << output;
  // The windows closed as a user closes them, the console ended: the SMPTE
  // engine's last write, clearing its flag in the global parameters,
  // reached the interface through both drivers before the port closed.
  std::smatch flags;
  ASSERT_TRUE(std::regex_search(output, flags, std::regex("MIDIFerrowXT keeps the global flags ([0-9A-F]{2})\n")))
      << output;
  EXPECT_EQ(std::stoi(flags[1].str(), nullptr, 16) & 0x02, 0) << output;
  // The interface's own time, not a counter left at zero.
  EXPECT_NE(match[2].str() + match[3].str() + match[4].str() + match[5].str(), "00000000") << output;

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
