// Accelerator tables, their translation with exact modifiers, and the US
// character layout.
#include <gtest/gtest.h>

#include "platform/ui/keyboard.h"
#include "platform/ui/messages.h"
#include "platform/ui/window.h"

namespace {

int gCommand = 0;
int gSource = -1;

LRESULT CALLBACK CommandProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_COMMAND) {
    gCommand = LOWORD(wParam);
    gSource = HIWORD(wParam);
    return 0;
  }
  return DefWindowProcW(hwnd, message, wParam, lParam);
}

TEST(KeyboardTest, VkKeyScanFollowsTheUsLayout) {
  struct Case {
    char16_t ch;
    SHORT expected;
  };
  const Case cases[] = {{u'a', 'A'},          {u'S', 0x100 | 'S'},  {u'7', '7'},       {u'&', 0x100 | '7'},
                        {u',', VK_OEM_COMMA}, {u'?', 0x100 | VK_OEM_2}, {u' ', VK_SPACE}, {u'\r', VK_RETURN},
                        {char16_t(3), 0x200 | 'C'}, {char16_t(0xE9), -1}, {char16_t(0x4E2D), -1}};
  for (const Case& c : cases) EXPECT_EQ(VkKeyScanW(c.ch), c.expected) << static_cast<int>(c.ch);
}

class AcceleratorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = CommandProc;
    wc.lpszClassName = u"AccelTarget";
    RegisterClassExW(&wc);
    fWindow = CreateWindowExW(0, u"AccelTarget", u"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
    ACCEL entries[] = {
        {FVIRTKEY | FCONTROL, 'C', 1},
        {FVIRTKEY | FCONTROL | FALT | FSHIFT, 'S', 2},
        {FVIRTKEY | FCONTROL | FSHIFT, 'S', 3},
        {0, u'q', 4},
    };
    fTable = CreateAcceleratorTableW(entries, 4);
    gCommand = 0;
    gSource = -1;
    platform::ui::ResetKeyboardState();
  }
  void TearDown() override {
    DestroyAcceleratorTable(fTable);
    DestroyWindow(fWindow);
    platform::ui::ResetKeyboardState();
  }
  int Translate(UINT message, WPARAM key, bool ctrl, bool alt, bool shift) {
    platform::ui::ResetKeyboardState();
    platform::ui::SetKeyDown(VK_CONTROL, ctrl);
    platform::ui::SetKeyDown(VK_MENU, alt);
    platform::ui::SetKeyDown(VK_SHIFT, shift);
    gCommand = 0;
    MSG msg{fWindow, message, key, 0, 0, {0, 0}};
    return TranslateAcceleratorW(fWindow, fTable, &msg) ? gCommand : 0;
  }
  HWND fWindow = nullptr;
  HACCEL fTable = nullptr;
};

TEST_F(AcceleratorTest, ModifiersMustMatchExactly) {
  struct Case {
    UINT message;
    WPARAM key;
    bool ctrl, alt, shift;
    int command;
  };
  const Case cases[] = {
      {WM_KEYDOWN, 'C', true, false, false, 1},   {WM_KEYDOWN, 'C', false, false, false, 0},
      {WM_KEYDOWN, 'C', true, false, true, 0},    {WM_SYSKEYDOWN, 'S', true, true, true, 2},
      {WM_KEYDOWN, 'S', true, false, true, 3},    {WM_KEYDOWN, 'S', true, false, false, 0},
      {WM_KEYUP, 'C', true, false, false, 0},     {WM_CHAR, u'q', false, false, false, 4},
      {WM_KEYDOWN, 'Q', false, false, false, 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Translate(c.message, c.key, c.ctrl, c.alt, c.shift), c.command)
        << c.message << " " << static_cast<int>(c.key) << c.ctrl << c.alt << c.shift;
  Translate(WM_KEYDOWN, 'C', true, false, false);
  EXPECT_EQ(gSource, 1);  // sent as from an accelerator
}

TEST_F(AcceleratorTest, TablesCopyAndFailCleanly) {
  EXPECT_EQ(CopyAcceleratorTableW(fTable, nullptr, 0), 4);
  ACCEL copy[2];
  EXPECT_EQ(CopyAcceleratorTableW(fTable, copy, 2), 2);
  EXPECT_EQ(copy[1].cmd, 2);
  EXPECT_EQ(CreateAcceleratorTableW(nullptr, 0), nullptr);
  MSG msg{fWindow, WM_KEYDOWN, 'C', 0, 0, {0, 0}};
  EXPECT_EQ(TranslateAcceleratorW(nullptr, fTable, &msg), 0);
  EXPECT_EQ(TranslateAcceleratorW(fWindow, reinterpret_cast<HACCEL>(0x99), &msg), 0);
}

}  // namespace
