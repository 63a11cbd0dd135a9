// The key selector with real key events on its shown dialog: a combination
// with its modifiers, Enter, Escape and Tab taken as keys, Clear, OK
// without a key, and a key the system has no name for.
#include <gtest/gtest.h>

#include <QtCore/Qt>
#include <functional>
#include <string>

#include "consoles/audio-console/KeySelector.h"
#include "platform/ui/keyboard.h"
#include "platform/ui/qt/surfaces.h"
#include "platform/ui/testing/WindowInput.h"
#include "platform/ui/window_system.h"
#include "platform/win32/testing/TestSupport.h"

namespace {

using audioconsole::KeySelector;
using platform::ui::testing::WindowInput;
namespace ti = platform::ui::testing;

std::u16string TextOf(HWND dialog, int id) {
  char16_t buffer[256] = {};
  GetDlgItemTextW(dialog, id, reinterpret_cast<LPWSTR>(buffer), 256);
  return buffer;
}

class KeySelectorTest : public ::testing::Test {
 protected:
  void SetUp() override { platform::ui::EnsureQtWindowSystem(); }
  void TearDown() override { platform::mfc::SetModalDialogHook(nullptr); }

  struct Result {
    INT_PTR code;
    std::u16string text;
    uint32_t keyLParam;
    uint32_t packedKey;
  };
  Result Run(uint32_t direction, const std::u16string& text, std::function<void(HWND, WindowInput&)> script) {
    KeySelector selector;
    platform::mfc::SetModalDialogHook([&](HWND hwnd, WORD id) {
      EXPECT_EQ(id, KeySelector::kTemplate);
      WindowInput input(hwnd);
      WindowInput::Pump();
      script(hwnd, input);
    });
    Result r{};
    r.code = selector.Run(direction, text);
    selector.GetResult(&r.text, &r.keyLParam, &r.packedKey);
    return r;
  }
  static void Click(HWND dialog, WindowInput& input, int id) {
    HWND button = GetDlgItem(dialog, id);
    ASSERT_NE(button, nullptr);
    POINT p{6, 6};
    ClientToScreen(button, &p);
    ScreenToClient(dialog, &p);
    input.Click(p.x, p.y);
  }

  platform::testing::ScopedManualClock fClock;
};

TEST_F(KeySelectorTest, ACombinationIsStoredWithItsModifiersAndShownByName) {
  const Result r = Run(1, u"None", [](HWND hwnd, WindowInput& input) {
    EXPECT_EQ(TextOf(hwnd, KeySelector::kPrompt), u"Enter the key combination to use when the pedal is depressed:");
    EXPECT_EQ(TextOf(hwnd, KeySelector::kKeyText), u"None");
    input.KeyDown(Qt::Key_Control, ti::kCtrl);
    input.KeyDown(Qt::Key_Shift, ti::kCtrl | ti::kShift);
    input.Key(Qt::Key_F5, nullptr, ti::kCtrl | ti::kShift);
    input.KeyUp(Qt::Key_Shift, ti::kCtrl);
    input.KeyUp(Qt::Key_Control);
    EXPECT_EQ(TextOf(hwnd, KeySelector::kKeyText), u"CTRL - SHIFT - F5");
    Click(hwnd, input, IDOK);
  });
  EXPECT_EQ(r.code, IDOK);
  EXPECT_EQ(r.packedKey, (116u << 8) | 5u);
  EXPECT_EQ(r.packedKey, 0x7405u);
  EXPECT_EQ((r.keyLParam >> 16) & 0xFF, 0x3Fu) << "the F5 key's scan code";
  EXPECT_EQ(r.text, u"CTRL - SHIFT - F5");
}

TEST_F(KeySelectorTest, EnterEscapeAndTabAreKeysAndDoNotCloseIt) {
  const Result r = Run(0, u"F9", [](HWND hwnd, WindowInput& input) {
    EXPECT_EQ(TextOf(hwnd, KeySelector::kPrompt), u"Enter the key combination to use when the pedal is released:");
    input.Key(Qt::Key_Return);
    EXPECT_TRUE(IsWindowVisible(hwnd));
    EXPECT_EQ(TextOf(hwnd, KeySelector::kKeyText), u"Enter");
    input.Key(Qt::Key_Escape);
    EXPECT_TRUE(IsWindowVisible(hwnd));
    EXPECT_EQ(TextOf(hwnd, KeySelector::kKeyText), u"Esc");
    input.KeyDown(Qt::Key_5, ti::kNoModifiers, true);
    input.KeyUp(Qt::Key_5, ti::kNoModifiers, true);
    EXPECT_EQ(TextOf(hwnd, KeySelector::kKeyText), u"Num 5");
    input.Key(Qt::Key_Tab);
    EXPECT_TRUE(IsWindowVisible(hwnd));
    EXPECT_EQ(TextOf(hwnd, KeySelector::kKeyText), u"Tab");
    Click(hwnd, input, IDOK);
  });
  EXPECT_EQ(r.code, IDOK);
  EXPECT_EQ(r.packedKey, static_cast<uint32_t>(VK_TAB) << 8);
  EXPECT_EQ(r.text, u"Tab");
}

TEST_F(KeySelectorTest, ClearOkWithoutAKeyAndAKeyWithoutAName) {
  Result r = Run(1, u"F9", [](HWND hwnd, WindowInput& input) {
    input.Key(Qt::Key_A, u"a");
    Click(hwnd, input, KeySelector::kClear);
  });
  EXPECT_EQ(r.code, IDOK);
  EXPECT_EQ(r.text, u"None");
  EXPECT_EQ(r.keyLParam, 0u);
  EXPECT_EQ(r.packedKey, 0u);

  r = Run(1, u"F9", [](HWND hwnd, WindowInput& input) { Click(hwnd, input, IDOK); });
  EXPECT_EQ(r.code, IDOK);
  EXPECT_EQ(r.text, u"F9") << "the text passed in stays";
  EXPECT_EQ(r.keyLParam, 0u);
  EXPECT_EQ(r.packedKey, 0u);

  r = Run(1, u"F9", [](HWND hwnd, WindowInput& input) {
    input.Key(Qt::Key_Help);
    EXPECT_EQ(TextOf(hwnd, KeySelector::kKeyText), u"Unknown");
    Click(hwnd, input, IDOK);
  });
  EXPECT_EQ(r.text, u"Unknown");
  EXPECT_EQ(r.packedKey, static_cast<uint32_t>(VK_HELP) << 8) << "stored all the same";

  r = Run(1, u"F9", [](HWND hwnd, WindowInput& input) {
    input.Key(Qt::Key_F2);
    Click(hwnd, input, IDCANCEL);
  });
  EXPECT_EQ(r.code, IDCANCEL);
}

TEST(PedalKeyTextTest, NamesAKeyWithItsPrefixes) {
  EXPECT_EQ(audioconsole::PedalKeyText(0, 7), u"None");
  EXPECT_EQ(audioconsole::PedalKeyText(0x3F0001, 7), u"CTRL - ALT - SHIFT - F5");
  EXPECT_EQ(audioconsole::PedalKeyText(0x11D0001, 0), u"Right Ctrl");
  EXPECT_EQ(audioconsole::PedalKeyText(0x7F0001, 2), u"ALT - Unknown");
}

}  // namespace
