// The synchroniser list ("DQV.xml") as discovery reads it, and the setup
// window in which the user keeps it: its menus, Add, Remove, Apply with
// the rescan, its position and a list that cannot be written; the window,
// empty and with an entry, as a person reads it (pictures left under
// ZARN_SCREENSHOT as "midi-setup-look-*").
#include "midiconsole/console/tests/app/AppTestSupport.h"
#include "platform/ui/testing/WindowLook.h"

#include <filesystem>
#include <fstream>
#include <iterator>

#include "framework/items/ContainerItem.h"
#include "framework/items/ItemFile.h"
#include "midiconsole/model/SynchroniserList.h"

namespace app_test {
namespace {

using platform::winmm::VirtualPortPair;

class SynchroniserSetupTest : public AppTest {
 protected:
  static Orvanta::FileSpecification ListFile() {
    return Orvanta::FileSpecification(
        Orvanta::FileSpecification::LocalAppDataFolder().GetChildFolder(u"ZARN").GetChildFolder(u"Brennaford"),
        u"DQV.xml");
  }
  // A list of (in, out) entries, written as the setup window writes it.
  static void WriteList(const std::vector<std::pair<std::u16string, std::u16string>>& entries) {
    auto root = Orvanta::ContainerItem::Create(u"Brennaford");
    for (const auto& [in, out] : entries) {
      auto entry = root->AddContainer(u"DQV");
      entry->AddUString(u"in", UString(in));
      entry->AddUString(u"out", UString(out));
    }
    Orvanta::WriteItemFile(ListFile(), root);
  }
  static UINT InputOf(const std::string& name) {
    UINT device = 0;
    EXPECT_TRUE(FindMidiInByName(UString(name.c_str(), UString::kUTF8), device)) << name;
    return device;
  }
  static UINT OutputOf(const std::string& name) {
    UINT device = 0;
    EXPECT_TRUE(FindMidiOutByName(UString(name.c_str(), UString::kUTF8), device)) << name;
    return device;
  }
  Orvanta::DQVSetupDlg& Dialog() { return fApp->GetSetup(); }
  void Click(Orvanta::SimpleUIButton& button) { Dialog().MessageReceived(&button, 0); }
  static std::vector<std::string> Texts(Orvanta::ComboMenu<unsigned long>& menu) {
    std::vector<std::string> texts;
    Orvanta::OSMenuHandle handle = menu.GetHandle();
    for (int i = 1; i <= handle.GetItemCount(); ++i) texts.push_back(Narrow(handle.GetItemText(i)));
    return texts;
  }
  // The list file: well formed, the application's root, children "DQV"
  // with their "in" and "out" texts.
  void ExpectListFile(const std::vector<std::string>& names) {
    const std::string path = Host(ListFile());
    ASSERT_TRUE(Xmllint(path)) << path;
    auto root = Orvanta::ReadItemFile(ListFile());
    ASSERT_TRUE(root);
    EXPECT_EQ(Narrow(root->GetName()), "Brennaford");
    ASSERT_EQ(root->GetItemCount(), names.size());
    for (size_t i = 0; i < names.size(); ++i) {
      auto entry = std::dynamic_pointer_cast<Orvanta::ContainerItem>(root->GetItem(i));
      ASSERT_TRUE(entry);
      EXPECT_EQ(Narrow(entry->GetName()), "DQV");
      EXPECT_EQ(Narrow(entry->GetUStringValue(u"in")), names[i]);
      EXPECT_EQ(Narrow(entry->GetUStringValue(u"out")), names[i]);
    }
  }
};

TEST_F(SynchroniserSetupTest, DiscoveryTakesTheEntriesWhosePortsArePresent) {
  VirtualPortPair present("Chronvale Link");
  VirtualPortPair other("Desk Port");
  WriteList({{u"Gone Port", u"Gone Port"},
             {u"chronvale link", u"chronvale link"},  // case counts
             {u"Chronvale Link", u"Chronvale Link"},
             {u"Chronvale Link", u"Desk Port"}});
  Orvanta::Application::StartRecord start;
  start.name = UString(Orvanta::kBrennafordName);
  Orvanta::Application app(start);
  std::vector<InterfaceLocation> found;
  MidiInterfaceList list([&](const InterfaceLocation& location) -> MidiInterfaceProvider* {
    found.push_back(location);
    return nullptr;
  });
  list.Scan();
  ASSERT_EQ(found.size(), 2u);
  EXPECT_EQ(found[0].modelId, 7u);
  EXPECT_EQ(found[0].inputDevice, InputOf("Chronvale Link"));
  EXPECT_EQ(found[0].outputDevice, OutputOf("Chronvale Link"));
  EXPECT_EQ(found[1].inputDevice, InputOf("Chronvale Link"));
  EXPECT_EQ(found[1].outputDevice, OutputOf("Desk Port"));
  // Entry by entry: present, not filled, and the end.
  InterfaceLocation location;
  EXPECT_TRUE(ReadSynchroniserEntry(0, location));
  EXPECT_EQ(location.found, 0);
  EXPECT_TRUE(ReadSynchroniserEntry(1, location));
  EXPECT_EQ(location.found, 0);
  EXPECT_FALSE(ReadSynchroniserEntry(4, location));
  // The folder is made when the path is computed, and the file is valid.
  EXPECT_TRUE(Xmllint(Host(ListFile())));
}

TEST_F(SynchroniserSetupTest, TwoInputsOfOneNamePairWithTheFirst) {
  VirtualPortPair first("Twin Port", true, false);
  VirtualPortPair second("Twin Port", true, false);
  VirtualPortPair output("Twin Port", false, true);
  ASSERT_EQ(midiInGetNumDevs(), 2u);
  UINT device = 99;
  EXPECT_TRUE(FindMidiInByName(UString(u"Twin Port"), device));
  EXPECT_EQ(device, 0u);
  EXPECT_FALSE(FindMidiInByName(UString(u"Twin Por"), device));
  EXPECT_EQ(device, static_cast<UINT>(-1));
  UString name;
  EXPECT_TRUE(GetMidiInName(1, name));
  EXPECT_FALSE(GetMidiInName(2, name));
  EXPECT_FALSE(GetMidiOutName(1, name));
}

TEST_F(SynchroniserSetupTest, AddApplyAndRemoveKeepTheListAndRescan) {
  PlugSynchroniser();
  Start();
  // No file, no interface: the window opens by itself showing "None".
  ASSERT_EQ(fApp->GetDeviceCount(), 0u);
  EXPECT_TRUE(Dialog().IsWindowShown());
  EXPECT_EQ(Texts(Dialog().DeviceMenu()), std::vector<std::string>{"None"});
  EXPECT_EQ(Dialog().GetSelectedEntry(), -1);
  EXPECT_EQ(Texts(Dialog().InputMenu()), std::vector<std::string>{"Chronvale DQV Port 1"});
  WCHAR caption[64] = {};
  GetWindowTextW(Dialog().GetWindow()->GetNativeWindow(), caption, 64);
  EXPECT_EQ(Narrow(UString(caption)), "Digital Chronvale Configuration");
  // The input menu while "None" is shown changes nothing.
  Dialog().MessageReceived(&Dialog().InputMenu(), 0);
  EXPECT_EQ(Dialog().GetTree()->GetItemCount(), 0u);

  Click(Dialog().AddButton());
  EXPECT_EQ(Texts(Dialog().DeviceMenu()), std::vector<std::string>{"DQV 1"});
  EXPECT_EQ(Dialog().GetSelectedEntry(), 0);
  EXPECT_EQ(Dialog().DeviceMenu().GetSelectedIndex(), 1);
  EXPECT_FALSE(ListFile().Exists());  // nothing before Apply
  Click(Dialog().ApplyButton());
  ExpectListFile({"Chronvale DQV Port 1"});
  ASSERT_EQ(fApp->GetDeviceCount(), 1u);
  EXPECT_EQ(Narrow(Device(0).GetTitle()), "Digital Chronvale");
  EXPECT_EQ(Device(0).GetInterface()->GetModelId().modelId, 7u);

  Click(Dialog().RemoveButton());
  EXPECT_EQ(Texts(Dialog().DeviceMenu()), std::vector<std::string>{"None"});
  Click(Dialog().ApplyButton());
  ExpectListFile({});
  EXPECT_EQ(fApp->GetDeviceCount(), 0u);
}

TEST_F(SynchroniserSetupTest, TheWindowReadsAsItShouldEmptyAndWithAnEntry) {
  PlugSynchroniser();
  Start();
  ASSERT_TRUE(Dialog().IsWindowShown());
  auto look = [&](const std::string& name, const std::u16string& shown) {
    SCOPED_TRACE(name);
    Run(100);
    const auto seen =
        platform::ui::testing::WindowLook::Look(Dialog().GetWindow()->GetNativeWindow(), "midi-setup-look-" + name);
    EXPECT_FALSE(seen.Texts().empty());
    EXPECT_TRUE(seen.Faults().empty()) << seen.Report();
    for (const char16_t* label : {u"Device", u"MIDI Input", u"MIDI Output", u"Add", u"Remove", u"Apply"})
      EXPECT_TRUE(seen.Drew(label)) << UString(label).ToUTF8();
    EXPECT_TRUE(seen.Drew(shown)) << UString(shown.c_str()).ToUTF8();
  };
  look("empty", u"None");
  Click(Dialog().AddButton());
  ASSERT_EQ(Dialog().GetSelectedEntry(), 0);
  look("entry", u"DQV 1");
  // Closed and opened again from the menu, it shows its contents again.
  Dialog().Hide();
  Dialog().Show();
  look("reopened", u"DQV 1");
}

TEST_F(SynchroniserSetupTest, WithoutInputsAddDoesNothing) {
  VirtualPortPair output("Only Out", false, true);
  Start();
  EXPECT_EQ(Texts(Dialog().InputMenu()), std::vector<std::string>{"No inputs available"});
  EXPECT_EQ(Texts(Dialog().OutputMenu()), std::vector<std::string>{"Only Out"});
  Click(Dialog().AddButton());
  EXPECT_EQ(Dialog().GetTree()->GetItemCount(), 0u);
  EXPECT_EQ(Texts(Dialog().DeviceMenu()), std::vector<std::string>{"None"});
}

TEST_F(SynchroniserSetupTest, TheMenusSelectTheEntrysPortsAndTheLastInputOfItsName) {
  VirtualPortPair a("Port A");
  VirtualPortPair b("Port B");
  VirtualPortPair twin("Port B", true, false);
  WriteList({{u"Port A", u"Port A"}, {u"Port B", u"Port A"}});
  Start();
  EXPECT_EQ(Texts(Dialog().DeviceMenu()), (std::vector<std::string>{"DQV 1", "DQV 2"}));
  EXPECT_EQ(Dialog().GetSelectedEntry(), 0);
  EXPECT_EQ(Dialog().InputMenu().GetSelectedValue(), InputOf("Port A"));
  Dialog().DeviceMenu().SelectValue(1);
  Dialog().MessageReceived(&Dialog().DeviceMenu(), 0);
  EXPECT_EQ(Dialog().GetSelectedEntry(), 1);
  // The window selects the later of two inputs named alike.
  EXPECT_EQ(Dialog().InputMenu().GetSelectedValue(), 2u);
  EXPECT_EQ(Dialog().OutputMenu().GetSelectedValue(), OutputOf("Port A"));
  // Choosing an output changes the entry in memory only.
  Dialog().OutputMenu().SelectValue(OutputOf("Port B"));
  Dialog().MessageReceived(&Dialog().OutputMenu(), 0);
  auto entry = std::dynamic_pointer_cast<Orvanta::ContainerItem>(Dialog().GetTree()->GetItem(1));
  EXPECT_EQ(Narrow(entry->GetUStringValue(u"out")), "Port B");
  EXPECT_EQ(Narrow(std::dynamic_pointer_cast<Orvanta::ContainerItem>(Orvanta::ReadItemFile(ListFile())->GetItem(1))
                       ->GetUStringValue(u"out")),
            "Port A");
}

TEST_F(SynchroniserSetupTest, TheWindowKeepsItsPosition) {
  Start();
  Dialog().GetWindow()->SetPosition(Orvanta::Point{222, 111});
  const Orvanta::Point before = Dialog().GetWindow()->GetRootView().ConvertToScreen(Orvanta::Point{0, 0});
  fApp.reset();
  Orvanta::Preference::ForgetTree();
  EXPECT_EQ(Stored(u"DQV Config", u"X"), static_cast<int32_t>(before.x));
  EXPECT_EQ(Stored(u"DQV Config", u"Y"), static_cast<int32_t>(before.y) - 20);
  Start();
  const Orvanta::Point after = Dialog().GetWindow()->GetRootView().ConvertToScreen(Orvanta::Point{0, 0});
  EXPECT_EQ(after.x, before.x);
  EXPECT_EQ(after.y, before.y);
}

// A list that does not read names no synchroniser and is copied aside,
// byte for byte, before the window's Apply writes the new list over it.
TEST_F(SynchroniserSetupTest, AnUnreadableListIsKeptAsideBeforeApplyReplacesIt) {
  PlugSynchroniser();
  const std::string bytes = "<?xml version=\"1.0\"?>\n<resource_list><XSET name=\"Brennaford\"><XSET name=\"DQV\">";
  {
    std::ofstream out(Host(ListFile()), std::ios::binary | std::ios::trunc);
    out << bytes;
  }
  const std::string backup = Host(ListFile()) + ".bak";
  std::filesystem::remove(backup);
  Start();
  EXPECT_EQ(Texts(Dialog().DeviceMenu()), std::vector<std::string>{"None"});
  auto kept = [&] {
    std::ifstream in(backup, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  };
  EXPECT_EQ(kept(), bytes);
  Click(Dialog().AddButton());
  Click(Dialog().ApplyButton());
  ExpectListFile({"Chronvale DQV Port 1"});
  EXPECT_EQ(kept(), bytes) << "the copy stays as it was";
}

TEST_F(SynchroniserSetupTest, AListThatCannotBeWrittenIsSaidAndKept) {
  PlugSynchroniser();
  // A folder where the file should be: neither readable nor writable.
  std::filesystem::create_directories(Host(ListFile()));
  Start();
  EXPECT_EQ(Texts(Dialog().DeviceMenu()), std::vector<std::string>{"None"});
  Click(Dialog().AddButton());
  Click(Dialog().ApplyButton());
  ASSERT_EQ(fBoxes.Boxes().size(), 1u);
  EXPECT_EQ(Narrow(UString(fBoxes.Boxes()[0].caption.c_str())), "Brennaford Error");
  EXPECT_NE(Narrow(UString(fBoxes.Boxes()[0].text.c_str())).find("file I/O"), std::string::npos);
  EXPECT_EQ(Texts(Dialog().DeviceMenu()), std::vector<std::string>{"DQV 1"});
  EXPECT_EQ(Dialog().GetTree()->GetItemCount(), 1u);
  EXPECT_EQ(fApp->GetDeviceCount(), 0u);
}

}  // namespace
}  // namespace app_test
