// The timecode console on the stand-in card: a machine with the card
// driver's control device whose method switch plays a small card with a
// timecode reader and generator, the console's bitmaps, a window that
// hosts the console's tree, and scripted pop-up menus and message boxes.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "clientapi/testing/FakeCard.h"
#include "clientapi/tests/ClientApiFixture.h"
#include "consoles/smpte-console/BitmapCache.h"
#include "consoles/smpte-console/MainDeviceWindow.h"
#include "consoles/smpte-console/SmpteBitmaps.h"
#include "consoles/smpte-console/console/SMPTEConsole.h"
#include "platform/ui/menus.h"
#include "platform/ui/messagebox.h"
#include "platform/ui/qt/surfaces.h"
#include "platform/ui/window_system.h"
#include "platform/win32/unicode.h"

namespace smpte_console::testing {

struct Box {
  std::u16string text;
  std::u16string caption;
  UINT type;
};

class ConsoleFixture : public ClientApiFixture {
 protected:
  void SetUp() override {
    ClientApiFixture::SetUp();
    platform::ui::EnsureQtWindowSystem();
    ASSERT_TRUE(RegisterSmpteBitmapResources());
    BitmapCache* cache = BitmapCache::Acquire();
    if (cache->Count() == 0) RegisterConsoleBitmaps(*cache);
    fCardSwitch.SetHandler([this](ApiSession& session, uint32_t op, ParamBlockReader& reader) {
      return fFake.Handle(session, op, reader);
    });
    fFake.sampleRate = 48000;
    fFake.NameChannelsByBank();
    fFake.smpteSources = {{0x101, u"SMPTE In", 0}, {0x102, u"Interface A LTC", 0}};
    fFake.smpteDestinations = {{0x10001, u"SMPTE Out", 0}, {0x201, u"Analog 7", 1}};
    platform::ui::SetPopupMenuHandler([this](HMENU menu, UINT, int, int, HWND) -> UINT {
      std::vector<std::u16string> items;
      for (int i = 0; i < GetMenuItemCount(menu); ++i) {
        char16_t text[128] = {};
        GetMenuStringW(menu, static_cast<UINT>(i), text, 128, MF_BYPOSITION);
        items.push_back(text);
        if (GetMenuState(menu, static_cast<UINT>(i), MF_BYPOSITION) & MF_CHECKED) fMarked.push_back(i);
      }
      fMenus.push_back(items);
      return fChoice < 0 ? 0u : static_cast<UINT>(fChoice + 1);
    });
    platform::ui::SetMessageBoxHandler([this](HWND, const char16_t* text, const char16_t* caption, UINT type) {
      fBoxes.push_back({text, caption, type});
      return IDOK;
    });
  }
  void TearDown() override {
    // As the applet closes: the window lets go of the console first.
    if (fWindow) fWindow->SetRoot(nullptr);
    fConsole.reset();
    fWindow.reset();
    platform::ui::SetPopupMenuHandler(nullptr);
    platform::ui::SetMessageBoxHandler(nullptr);
    BitmapCache::Release();
    ClientApiFixture::TearDown();
  }

  // The console in its window, as the window's creation makes it.
  void Open() {
    fWindow = std::make_unique<MainDeviceWindow>(u"ZARN PCI SMPTE Console");
    fConsole = std::make_unique<SMPTEConsole>(fWindow.get());
    fConsole->Init();
    fWindow->SetRoot(fConsole.get());
  }
  // A click on a pop-up that chooses item `choice` (-1 dismisses).
  void Choose(PopupBtn& popup, int choice) {
    fChoice = choice;
    popup.MouseDown(MakePoint(2, 2));
  }
  std::vector<std::u16string> LastMenu() const { return fMenus.empty() ? std::vector<std::u16string>{} : fMenus.back(); }
  static std::u16string U(const char* text) { return platform::text::Utf8ToUtf16(text); }

  clientapi_testing::FakeCard fFake;
  std::unique_ptr<MainDeviceWindow> fWindow;
  std::unique_ptr<SMPTEConsole> fConsole;
  std::vector<std::vector<std::u16string>> fMenus;
  std::vector<int> fMarked;
  std::vector<Box> fBoxes;
  int fChoice = -1;
};

}  // namespace smpte_console::testing
