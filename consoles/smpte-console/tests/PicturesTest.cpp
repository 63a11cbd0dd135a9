// The console's pictures as the generator drew them: each a 24-bit
// bottom-up BMP file of its size, as the file tool reads it; and the whole
// console laid out from them, as a person sees it.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <memory>
#include <string>

#include "consoles/smpte-console/MainDeviceWindow.h"
#include "consoles/smpte-console/PopupBtn.h"
#include "consoles/smpte-console/SmpteBtn.h"
#include "consoles/smpte-console/SmpteDisplay.h"
#include "consoles/smpte-console/SmpteLevelKnob.h"
#include "consoles/smpte-console/StatusLED.h"
#include "consoles/smpte-console/tests/ToolkitTestSupport.h"
#include "platform/ui/testing/WindowPixels.h"

namespace smpte_console {
namespace {

using testing::ConsoleBitmaps;

std::string Output(const std::string& command) {
  std::string out;
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
  if (!pipe) return out;
  std::array<char, 256> buffer{};
  while (fgets(buffer.data(), buffer.size(), pipe.get())) out += buffer.data();
  return out;
}

TEST(PicturesTest, EveryBitmapIsA24BitPictureOfItsSize) {
  struct Case {
    int id, width, height;
  } cases[] = {{10039, 14, 12},  {10040, 200, 12}, {10042, 487, 268}, {10043, 487, 268}, {10044, 216, 34},
               {10045, 48, 38},  {10046, 19, 18},  {10047, 19, 18},   {10048, 228, 50},  {10059, 8, 18},
               {10061, 224, 112}, {10062, 8, 18},  {10101, 8, 18},    {10102, 8, 18}};
  std::vector<Case> all(std::begin(cases), std::end(cases));
  for (int d = 0; d < 10; ++d) all.push_back({10049 + d, 19, 18});
  ASSERT_FALSE(Output("command -v file").empty()) << "the file tool is missing (Debian package file)";
  for (const Case& c : all) {
    const std::string out = Output("file -b '" + testing::BitmapFilePath(c.id) + "'");
    const std::string want = "PC bitmap, Windows 3.x format, " + std::to_string(c.width) + " x " +
                             std::to_string(c.height) + " x 24";
    EXPECT_EQ(out.rfind(want, 0), 0u) << c.id << ": " << out;
  }
}

TEST(PicturesTest, DigitMasksAreWhiteOnBlackAndTheKnobTurnsFrameByFrame) {
  for (int d = 0; d < 10; ++d) {
    const auto mask = testing::ReadPicture(10049 + d);
    int lit = 0;
    for (uint32_t p : mask.rgb) {
      const uint32_t r = p >> 16, g = (p >> 8) & 0xFF, b = p & 0xFF;
      EXPECT_TRUE(r == g && g == b) << "digit " << d;
      lit += r >= 192;
    }
    // Two segments at least (the 1), seven at most (the 8).
    EXPECT_GT(lit, 12) << d;
    EXPECT_LT(lit, 140) << d;
    EXPECT_EQ(mask.At(0, 0), 0u);
  }
  // Consecutive frames of the knob differ, and no two used ones are alike.
  const auto strip = testing::ReadPicture(10061);
  auto frame = [&](int f) {
    std::vector<uint32_t> cell;
    for (int y = 0; y < 28; ++y)
      for (int x = 0; x < 28; ++x) cell.push_back(strip.At((f % 8) * 28 + x, (f / 8) * 28 + y));
    return cell;
  };
  for (int f = 2; f < 30; ++f) EXPECT_NE(frame(f), frame(f + 1)) << f;
  // Frames below 2 and above 30 are never shown; they repeat the ends.
  EXPECT_EQ(frame(0), frame(2));
  EXPECT_EQ(frame(31), frame(30));
}

class Console : public Control {
 public:
  explicit Console(bool legend) : Control(nullptr), fLegend(legend) {}
  void Draw(GraphicContext& context) override { context.DrawBitmap(fLegend ? 10042 : 10043); }

 private:
  bool fLegend;
};

TEST(PicturesTest, TheConsoleLaidOutFromItsPictures) {
  ConsoleBitmaps bitmaps;
  MainDeviceWindow window(u"ZARN PCI SMPTE Console");
  Console root(true);
  root.SetLocationFromBitmap(MakePoint(0, 0), 10042);
  ASSERT_EQ(root.GetSize(), MakeSize(487, 268));
  PopupBtn source(&root, nullptr), address(&root, nullptr), clock(&root, nullptr), card(&root, nullptr),
      destination(&root, nullptr), rate(&root, nullptr);
  StatusLED tach(&root, 0), clockLamp(&root, 54), addressLamp(&root, 108), freewheel(&root, 162),
      generatorTach(&root, 0);
  SmpteBtn stripe(&root, nullptr), regenerate(&root, nullptr), third(&root, nullptr), stop(&root, nullptr);
  SmpteDisplay reader(&root), generator(&root);
  SmpteLevelKnob level(&root, nullptr);
  source.SetLocation(MakePoint(115, 117), 119);
  address.SetLocation(MakePoint(115, 141), 119);
  clock.SetLocation(MakePoint(115, 165), 119);
  card.SetLocation(MakePoint(87, 234), 195);
  destination.SetLocation(MakePoint(348, 117), 119);
  rate.SetLocation(MakePoint(365, 234), 102);
  tach.SetLocation(MakePoint(11, 74));
  clockLamp.SetLocation(MakePoint(69, 74));
  addressLamp.SetLocation(MakePoint(127, 74));
  freewheel.SetLocation(MakePoint(185, 74));
  generatorTach.SetLocation(MakePoint(420, 74));
  stripe.SetLocation(MakePoint(442, 150));
  regenerate.SetLocation(MakePoint(442, 170));
  third.SetLocation(MakePoint(442, 190));
  stop.SetLocation(MakePoint(209, 190));
  reader.SetLocation(MakePoint(10, 20));
  generator.SetLocation(MakePoint(244, 20));
  level.SetLocation(MakePoint(260, 72));
  third.SetVisible(false);
  window.SetRoot(&root);
  window.Show();
  source.SetText(u"Input 1/2");
  address.SetText(u"0.5 second");
  clock.SetText(u"5 seconds");
  card.SetText(u"PCI-KQR: SMPTE / SMPTE");
  destination.SetText(u"Output 7/8");
  rate.SetText(u"29.97 fps Drop");
  for (SmpteDisplay* d : {&reader, &generator}) d->SetDropFrame(true);
  reader.SetTime(3 * 107892 + 17982 * 2 + 1798 * 4 + 30 * 17 + 9, 2997);
  generator.SetTime(107892, 2997);
  tach.SetOn(true);
  clockLamp.SetOn(true);
  addressLamp.SetOn(true);
  regenerate.SetOn(true);
  level.SetValue(180);
  level.Redraw();
  const auto shot = platform::ui::testing::WindowPixels::Capture(window.GetWindow(), "smpte-console");
  ASSERT_EQ(shot.Width(), 488);
  EXPECT_EQ(reader.FieldAt(0).value, 3);
  // Where no control lies the console's background shows as drawn.
  const auto background = testing::ReadPicture(10042);
  for (auto [x, y] : {std::pair{3, 3}, std::pair{240, 60}, std::pair{20, 200}, std::pair{470, 260}})
    EXPECT_EQ(shot.At(x, y) & 0xFFFFFF, background.At(x, y)) << x << "," << y;
  // The knob's frame carries the console's own panel: its corners meet it.
  for (auto [x, y] : {std::pair{260, 72}, std::pair{287, 72}, std::pair{260, 99}, std::pair{287, 99}})
    EXPECT_EQ(shot.At(x, y) & 0xFFFFFF, background.At(x, y)) << x << "," << y;
  // The hidden third button leaves the background there.
  EXPECT_EQ(shot.At(454, 200) & 0xFFFFFF, background.At(454, 200));
  window.SetRoot(nullptr);
}

}  // namespace
}  // namespace smpte_console
