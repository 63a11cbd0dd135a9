// The configuration program as a new user meets it on a machine with two
// simulated MIDI interfaces: its dialogs on the window system, driven by
// clicks and typed keys (the drop-down lists answered from their lists),
// the refusal of a number out of range, a port plugged in while it is open,
// Help, Cancel, and OK handing the list to the running plug-in; a
// screenshot of dialog 102.
#include <gtest/gtest.h>

#include <QtCore/Qt>
#include <algorithm>
#include <chrono>
#include <future>
#include <string>
#include <vector>

#include "framework/app/tests/AppTestSupport.h"
#include "platform/com/libloaderapi.h"
#include "platform/com/objbase.h"
#include "platform/mfc/afxwin.h"
#include "platform/mfc/shellapi.h"
#include "platform/ui/menus.h"
#include "platform/ui/qt/surfaces.h"
#include "platform/ui/testing/ScriptedDialogs.h"
#include "platform/ui/testing/WindowInput.h"
#include "platform/ui/testing/WindowLook.h"
#include "platform/ui/testing/WindowPixels.h"
#include "platform/ui/window_system.h"
#include "platform/win32/clock.h"
#include "platform/win32/errors.h"
#include "surface/PlugIn.h"
#include "surface/config/ConfigApp.h"
#include "surface/config/ConfigDlg.h"
#include "surface/config/ConfigResources.h"
#include "surface/tests/SurfaceTestSupport.h"

namespace {

using platform::ui::testing::WindowInput;
using namespace surface_testing;

// A drop-down list's items as the user reads them.
std::vector<std::u16string> Items(HWND dialog, int id) {
  std::vector<std::u16string> items;
  const int count = static_cast<int>(SendDlgItemMessageW(dialog, id, CB_GETCOUNT, 0, 0));
  for (int i = 0; i < count; ++i) {
    char16_t text[300] = {};
    SendDlgItemMessageW(dialog, id, CB_GETLBTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(text));
    items.push_back(text);
  }
  return items;
}

std::u16string Selected(HWND dialog, int id) {
  const int item = static_cast<int>(SendDlgItemMessageW(dialog, id, CB_GETCURSEL, 0, 0));
  const auto items = Items(dialog, id);
  return item >= 0 && item < static_cast<int>(items.size()) ? items[static_cast<size_t>(item)] : u"<none>";
}

std::u16string TextOf(HWND dialog, int id) {
  char16_t text[64] = {};
  GetDlgItemTextW(dialog, id, reinterpret_cast<LPWSTR>(text), 64);
  return text;
}

class ConfigProgramTest : public Orvanta::testing::ManualClockTest {
 protected:
  ConfigProgramTest() {
    SurfaceList::DeleteSurfaceKeys();
    platform::ui::EnsureQtWindowSystem();
  }
  ~ConfigProgramTest() override {
    platform::mfc::SetModalDialogHook(nullptr);
    platform::ui::SetPopupMenuHandler(nullptr);
  }

  // Runs the program; `settings` scripts dialog 102, and each new-surface
  // dialog chooses the next of `kinds` and answers OK.
  int RunProgram(std::function<void(HWND, WindowInput&)> settings, std::vector<std::u16string> kinds = {}) {
    ScriptDialogs(std::move(settings), std::move(kinds));
    ConfigApp app(u"C:\\Users\\Surfaces");
    return AfxWinMain(app);
  }
  void ScriptDialogs(std::function<void(HWND, WindowInput&)> settings, std::vector<std::u16string> kinds) {
    fKinds = std::move(kinds);
    fSettings = std::move(settings);
    platform::mfc::SetModalDialogHook([this](HWND hwnd, WORD id) {
      WindowInput input(hwnd);
      WindowInput::Pump();
      if (id == config_resources::kSettingsDialog) {
        fSettings(hwnd, input);
        return;
      }
      ASSERT_EQ(id, config_resources::kNewSurfaceDialog);
      fNewSurfaceCaption = Caption(hwnd);
      fKindsOffered = Items(hwnd, ConfigDlg::kMidiInList);
      EXPECT_EQ(Selected(hwnd, ConfigDlg::kMidiInList), u"HUI") << "the first kind is chosen at the start";
      ASSERT_FALSE(fKinds.empty()) << "an unexpected new-surface dialog";
      Choose(hwnd, input, ConfigDlg::kMidiInList, fKinds.front());
      fKinds.erase(fKinds.begin());
      Click(hwnd, input, IDOK);
    });
  }
  static std::u16string Caption(HWND hwnd) {
    char16_t text[128] = {};
    GetWindowTextW(hwnd, reinterpret_cast<LPWSTR>(text), 128);
    return text;
  }
  static POINT Origin(HWND dialog, int id) {
    POINT p{0, 0};
    ClientToScreen(GetDlgItem(dialog, id), &p);
    ScreenToClient(dialog, &p);
    return p;
  }
  static void Click(HWND dialog, WindowInput& input, int id) {
    ASSERT_NE(GetDlgItem(dialog, id), nullptr) << id;
    const POINT p = Origin(dialog, id);
    input.Click(p.x + 6, p.y + 6);
  }
  // Opens the drop-down list and picks the item of that text from it.
  static void Choose(HWND dialog, WindowInput& input, int id, const std::u16string& text) {
    bool found = false;
    platform::ui::SetPopupMenuHandler([&](HMENU menu, UINT, int, int, HWND) -> UINT {
      for (int i = 0; i < GetMenuItemCount(menu); ++i) {
        char16_t item[300] = {};
        GetMenuStringW(menu, static_cast<UINT>(i), reinterpret_cast<LPWSTR>(item), 300, MF_BYPOSITION);
        if (text == item) {
          found = true;
          return GetMenuItemID(menu, i);
        }
      }
      return 0;
    });
    Click(dialog, input, id);
    platform::ui::SetPopupMenuHandler(nullptr);
    EXPECT_TRUE(found) << "no item " << std::string(text.begin(), text.end());
  }
  static void Type(WindowInput& input, const char16_t* digits) {
    for (const char16_t* c = digits; *c; ++c) {
      const char16_t one[2] = {*c, 0};
      input.Key(Qt::Key_0 + (*c - u'0'), one);
    }
  }

  std::function<void(HWND, WindowInput&)> fSettings;
  std::vector<std::u16string> fKinds;
  std::u16string fNewSurfaceCaption;
  std::vector<std::u16string> fKindsOffered;
};

TEST_F(ConfigProgramTest, ANewUserAddsTwoSurfacesChoosesTheirPortsAndOKHandsTheListToThePlugIn) {
  Wire first("Config One"), second("Config Two");
  platform::ui::testing::ScriptedMessageBoxes boxes;
  FakeHost host(16, 1);
  PlugIn* plugIn = new PlugIn;
  plugIn->AddRef();
  plugIn->AttachHost(&host);
  ASSERT_TRUE(plugIn->Groups().empty());

  std::promise<platform::mfc::ShellStart> help;
  platform::mfc::RegisterProgram(u"C:\\Users\\Surfaces\\QuorlaMackieSurfaceHelp.htm",
                                 [&](const platform::mfc::ShellStart& start) { help.set_value(start); });
  std::vector<std::u16string> portsLater;
  const int code = RunProgram(
      [&](HWND dialog, WindowInput& input) {
        EXPECT_EQ(Caption(dialog), u"ZARN Quorla Control Surface Settings");
        RECT client{};
        GetClientRect(dialog, &client);
        EXPECT_EQ(client.right, 325) << "217 dialog units";
        EXPECT_EQ(client.bottom, 224) << "138 dialog units";
        // No surfaces: "None"; both interfaces in the port lists.
        EXPECT_EQ(Items(dialog, ConfigDlg::kSurfaceList), std::vector<std::u16string>{u"None"});
        EXPECT_EQ(static_cast<uint32_t>(SendDlgItemMessageW(dialog, ConfigDlg::kSurfaceList, CB_GETITEMDATA, 0, 0)),
                  0xBADBADu);
        const auto ins = Items(dialog, ConfigDlg::kMidiInList);
        EXPECT_NE(std::find(ins.begin(), ins.end(), u"Config One"), ins.end());
        EXPECT_NE(std::find(ins.begin(), ins.end(), u"Config Two"), ins.end());
        EXPECT_EQ(TextOf(dialog, ConfigDlg::kGroupEdit), u"0");
        {
          // The dialog as the user sees it: the face, and the default
          // button's frame around OK.
          auto shot = platform::ui::testing::WindowPixels::Capture(dialog, "surface-settings-102");
          ASSERT_EQ(shot.Width(), 325);
          EXPECT_EQ(shot.At(2, 2), 0xFFF0F0F0u);
          const POINT ok = Origin(dialog, ConfigDlg::kOK);
          EXPECT_EQ(shot.At(ok.x, ok.y + 8), 0xFF0078D7u);
          const POINT cancel = Origin(dialog, ConfigDlg::kCancel);
          EXPECT_EQ(shot.At(cancel.x, cancel.y + 8), 0xFFADADADu);
        }

        // Two new surfaces get positions 0 and 1 of group 0.
        Click(dialog, input, ConfigDlg::kCreate);
        Click(dialog, input, ConfigDlg::kCreate);
        EXPECT_EQ(Items(dialog, ConfigDlg::kSurfaceList),
                  (std::vector<std::u16string>{u"Mackie Control", u"Mackie Control Exp"}));
        EXPECT_EQ(Selected(dialog, ConfigDlg::kSurfaceList), u"Mackie Control Exp");
        EXPECT_EQ(TextOf(dialog, ConfigDlg::kPositionEdit), u"1");
        // The second on the second interface.
        Choose(dialog, input, ConfigDlg::kMidiInList, u"Config Two");
        Choose(dialog, input, ConfigDlg::kMidiOutList, u"Config Two");

        // The first: its ports, then position 1 typed, which the second
        // holds: it moves on to 2.
        Choose(dialog, input, ConfigDlg::kSurfaceList, u"Mackie Control");
        EXPECT_EQ(TextOf(dialog, ConfigDlg::kPositionEdit), u"0");
        Choose(dialog, input, ConfigDlg::kMidiInList, u"Config One");
        Choose(dialog, input, ConfigDlg::kMidiOutList, u"Config One");
        EXPECT_EQ(Selected(dialog, ConfigDlg::kMidiInList), u"Config One");
        Click(dialog, input, ConfigDlg::kPositionEdit);
        input.Key(Qt::Key_Backspace);
        EXPECT_EQ(boxes.Boxes().size(), 1u) << "an empty edit is no integer";
        Type(input, u"1");
        EXPECT_EQ(TextOf(dialog, ConfigDlg::kPositionEdit), u"2");
        // Each accepted keystroke is taken at once: a group typed digit by
        // digit. A number past 999 is refused with the standard message
        // and changes nothing.
        Click(dialog, input, ConfigDlg::kGroupEdit);
        Type(input, u"1");
        EXPECT_EQ(TextOf(dialog, ConfigDlg::kGroupEdit), u"1") << "01 is group 1";
        EXPECT_EQ(TextOf(dialog, ConfigDlg::kPositionEdit), u"2") << "free in group 1 too";
        Type(input, u"000");
        ASSERT_EQ(boxes.Boxes().size(), 2u);
        EXPECT_EQ(boxes.Boxes()[0].text, u"Please enter an integer.");
        EXPECT_EQ(boxes.Boxes()[1].text, u"Please enter an integer between 0 and 999.");
        EXPECT_EQ(TextOf(dialog, ConfigDlg::kGroupEdit), u"1000") << "the refused text stays for the user to mend";
        // Back to group 0, where position 2 is still free.
        for (int i = 0; i < 4; ++i) input.Key(Qt::Key_Backspace);
        Type(input, u"0");
        EXPECT_EQ(TextOf(dialog, ConfigDlg::kGroupEdit), u"0");
        EXPECT_EQ(TextOf(dialog, ConfigDlg::kPositionEdit), u"2");

        // An interface plugged in while the dialog is open shows within 5 s.
        {
          Wire third("Config Three");
          platform::Clock::AdvanceMs(4900);
          WindowInput::Pump();
          const auto before = Items(dialog, ConfigDlg::kMidiInList);
          EXPECT_EQ(std::find(before.begin(), before.end(), u"Config Three"), before.end());
          platform::Clock::AdvanceMs(200);
          WindowInput::Pump();
          portsLater = Items(dialog, ConfigDlg::kMidiInList);
        }
        platform::Clock::AdvanceMs(5000);
        WindowInput::Pump();
        EXPECT_EQ(Selected(dialog, ConfigDlg::kMidiInList), u"Config One") << "the surface's port stays chosen";

        // Help opens the help file in the program's working folder.
        Click(dialog, input, ConfigDlg::kHelp);
        Click(dialog, input, ConfigDlg::kOK);
      },
      {u"Mackie Control", u"Mackie Control Exp"});
  EXPECT_EQ(code, 0);
  EXPECT_EQ(fNewSurfaceCaption, u"Create New Control Surface");
  EXPECT_EQ(fKindsOffered, (std::vector<std::u16string>{u"HUI", u"Mackie Control", u"Mackie Control Exp", u"SAC-2K"}));
  EXPECT_NE(std::find(portsLater.begin(), portsLater.end(), u"Config Three"), portsLater.end());
  auto helpStart = help.get_future();
  ASSERT_EQ(helpStart.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  const platform::mfc::ShellStart opened = helpStart.get();
  EXPECT_EQ(opened.verb, u"open");
  EXPECT_EQ(opened.directory, u"C:\\Users\\Surfaces");
  EXPECT_EQ(opened.show, SW_SHOWNORMAL);
  platform::mfc::ForgetPrograms();

  // What OK wrote, read back as the plug-in reads it.
  const auto list = SurfaceList::ReadSurfaceList();
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0].fType, static_cast<uint32_t>(kSurfaceMackie));
  EXPECT_EQ(list[0].fMidiIn, first.Entry(kSurfaceMackie).fMidiIn);
  EXPECT_EQ(list[0].fGroupPos, 2u);
  EXPECT_EQ(list[1].fType, static_cast<uint32_t>(kSurfaceMackieExtender));
  EXPECT_EQ(list[1].fMidiOut, second.Entry(kSurfaceMackie).fMidiOut);
  EXPECT_EQ(list[1].fGroupPos, 1u);
  {
    // The running plug-in builds it at its next check, within 5 s.
    ClockPump pump;
    platform::Clock::AdvanceMs(5200);
    plugIn->Idle(&host);
    ASSERT_EQ(plugIn->Groups().size(), 1u);
    EXPECT_EQ(plugIn->Groups()[0]->Surfaces().size(), 2u);
    EXPECT_TRUE(first.fPorts.InputOpen());
    EXPECT_TRUE(second.fPorts.InputOpen());
    plugIn->Release();
  }
}

TEST_F(ConfigProgramTest, CancelDiscardsAndNoInputPortIsSaidSo) {
  platform::winmm::VirtualPortPair outputOnly("Output Only", false, true);
  const int code = RunProgram(
      [&](HWND dialog, WindowInput& input) {
        {
          // As a person reads it: no bare key, no cut caption, no control over another.
          const auto look = platform::ui::testing::WindowLook::Look(dialog, "surface-config-look");
          EXPECT_FALSE(look.Texts().empty());
          EXPECT_TRUE(look.Faults().empty()) << look.Report();
        }
        EXPECT_EQ(Items(dialog, ConfigDlg::kMidiInList), std::vector<std::u16string>{u"No inputs available"});
        EXPECT_EQ(Items(dialog, ConfigDlg::kMidiOutList), std::vector<std::u16string>{u"Output Only"});
        Click(dialog, input, ConfigDlg::kCreate);
        EXPECT_EQ(Items(dialog, ConfigDlg::kSurfaceList), std::vector<std::u16string>{u"SAC-2K"});
        // Removing the only surface leaves "None".
        Click(dialog, input, ConfigDlg::kRemove);
        EXPECT_EQ(Items(dialog, ConfigDlg::kSurfaceList), std::vector<std::u16string>{u"None"});
        Click(dialog, input, ConfigDlg::kCreate);
        input.Key(Qt::Key_Escape);
      },
      {u"SAC-2K", u"HUI"});
  EXPECT_EQ(code, 0);
  EXPECT_TRUE(SurfaceList::ReadSurfaceList().empty()) << "Cancel wrote nothing";
  EXPECT_FALSE(SurfaceList::TakeChangePending());
}

// The user's choice in the console to configure the surfaces: the plug-in
// module starts the program from its own folder, the program runs on the
// user-interface thread once its loop turns, and the list its OK saves the
// running plug-in builds at its next check.
TEST_F(ConfigProgramTest, ThePlugInStartsTheProgramAndBuildsTheListItSaves) {
  constexpr char16_t kModulePath[] = u"C:\\Program Files\\ZARN\\Quorla FX\\QuorlaMackieSupport.dll";
  const auto clsid = QuorlaPlugInApi::CLSID_QuorlaControlSurfaces;
  ASSERT_TRUE(platform::com::InstallModule(ZARN_SURFACE_MODULE, kModulePath));
  ASSERT_EQ(platform::com::RegisterInprocServer(clsid, kModulePath), ERROR_SUCCESS);
  HMODULE module = LoadLibraryW(reinterpret_cast<LPCWSTR>(kModulePath));
  ASSERT_NE(module, nullptr);
  auto get = reinterpret_cast<LPFNGETCLASSOBJECT>(GetProcAddress(module, "DllGetClassObject"));
  ASSERT_NE(get, nullptr);
  IClassFactory* factory = nullptr;
  ASSERT_EQ(get(clsid, IID_IClassFactory, reinterpret_cast<void**>(&factory)), S_OK);
  QuorlaPlugInApi::IControlSurfacePlugInInterface* plugIn = nullptr;
  ASSERT_EQ(factory->CreateInstance(nullptr, clsid, reinterpret_cast<void**>(&plugIn)), S_OK);
  factory->Release();

  config_program::RegisterWithShell(u"C:\\Program Files\\ZARN\\Quorla FX\\" +
                                    std::u16string(config_program::kProgramName));
  Wire desk("Desk Unit");
  FakeHost host(16, 1);
  plugIn->AttachHost(&host);
  bool shown = false;
  ScriptDialogs(
      [&](HWND dialog, WindowInput& input) {
        shown = true;
        Click(dialog, input, ConfigDlg::kCreate);
        Choose(dialog, input, ConfigDlg::kMidiInList, u"Desk Unit");
        Choose(dialog, input, ConfigDlg::kMidiOutList, u"Desk Unit");
        Click(dialog, input, ConfigDlg::kOK);
      },
      {u"Mackie Control"});
  QuorlaPlugInApi::PlugInCommandRequest configure{};
  configure.kind = 8;
  configure.parameter = 2;
  plugIn->HandleCommand(&configure);
  EXPECT_FALSE(shown) << "the program waits for the loop";
  WindowInput::Pump();
  EXPECT_TRUE(shown);
  EXPECT_FALSE(desk.fPorts.InputOpen());
  {
    ClockPump pump;
    platform::Clock::AdvanceMs(5200);
    plugIn->Idle(&host);
    EXPECT_TRUE(desk.fPorts.InputOpen());
    EXPECT_TRUE(desk.fPorts.OutputOpen());
    plugIn->DetachHost(&host);
    plugIn->Release();
  }
  platform::mfc::ForgetPrograms();
  FreeLibrary(module);
}

}  // namespace
