// The device page as a person sees it: a screenshot of the host window with
// the page of a Tavrikmk3 at 48000 Hz shows a label and a combo text in each
// of its seven rows, in row order, and nothing in the rows it does not use.
#include "consoles/audio-console/tests/PageOnDriver.h"

#include "platform/ui/testing/WindowInput.h"
#include "platform/ui/testing/WindowPixels.h"

namespace audioconsole_testing {
namespace {

using platform::ui::testing::WindowPixels;

// Pixels of text: dark in every channel (frames and faces are lighter).
int DarkPixels(const WindowPixels& shot, const RECT& r) {
  int dark = 0;
  for (int y = r.top; y < r.bottom; ++y)
    for (int x = r.left; x < r.right; ++x) {
      const uint32_t p = shot.At(x, y);
      if (((p >> 16) & 0xFF) < 0x80 && ((p >> 8) & 0xFF) < 0x80 && (p & 0xFF) < 0x80) ++dark;
    }
  return dark;
}

// A control's rectangle in the host's client coordinates.
RECT InHost(HWND host, CWnd& control) {
  RECT r{};
  control.GetWindowRect(&r);
  POINT a{r.left, r.top}, b{r.right, r.bottom};
  ScreenToClient(host, &a);
  ScreenToClient(host, &b);
  return RECT{a.x, a.y, b.x, b.y};
}

class DevicePageScreenTest : public PageOnDriver {};

TEST_F(DevicePageScreenTest, ATavrikmk3PageShowsItsLabelsAndChoicesRowByRow) {
  TestAudioUnit* unit = AddUnit(12);
  ASSERT_NE(unit, nullptr);
  // Items 0-2 stand at their second, first and first entries.
  unit->genericItems[0] = 0x701;
  unit->genericItems[1] = 0x700;
  unit->genericItems[2] = 0x700;
  MakePage();
  ShowPage();
  ASSERT_EQ(ShownLabels().size(), 7u);
  HWND host = fHost->GetSafeHwnd();
  const WindowPixels shot = WindowPixels::Capture(host, "device-page-tavrikmk3-48000");
  ASSERT_GT(shot.Width(), 0);
  int lastTop = -1;
  for (int r = 0; r < audioconsole::DeviceTab::kRows; ++r) {
    SCOPED_TRACE(r);
    const RECT label = InHost(host, fTab->Label(r));
    RECT combo = InHost(host, fTab->Combo(r));
    const RECT comboText{combo.left + 3, combo.top + 3, combo.right - (combo.bottom - combo.top), combo.bottom - 3};
    if (r < 7) {
      EXPECT_GT(label.top, lastTop) << "rows run down the page";
      lastTop = label.top;
      EXPECT_GT(DarkPixels(shot, label), 10) << "the label's text is drawn";
      EXPECT_GT(DarkPixels(shot, comboText), 10) << "the chosen entry's text is drawn";
    } else {
      EXPECT_EQ(DarkPixels(shot, label), 0) << "a row not in use is hidden";
      EXPECT_EQ(DarkPixels(shot, combo), 0);
    }
  }
  // Rows 1-4 hold the optical bank modes, rows 0, 5 and 6 the items.
  EXPECT_EQ(fTab->Combo(1).GetLBText(fTab->Combo(1).GetCurSel()), u"Bank mode 1");
  EXPECT_EQ(fTab->Combo(0).GetLBText(fTab->Combo(0).GetCurSel()), u"Item 2.0");
}

}  // namespace
}  // namespace audioconsole_testing
