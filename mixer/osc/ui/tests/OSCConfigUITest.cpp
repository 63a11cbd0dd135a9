// The OSC configuration window on the window system: its geometry, the
// device groups and rows built from real OSC servers, the row menus with
// browsed and typed endpoints, the deferred removal, linking, the
// synchronize resend (received on a loopback socket), the add/edit popup
// with its key filter and the remembered position. Clicks and keys are real
// window-system input; nothing is announced (the servers' networks are not
// started; the one that sends uses the test registrar).
#include <gtest/gtest.h>

#include <QtCore/Qt>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/testing/WindowLook.h"
#include "framework/app/CommandRecord.h"
#include "framework/app/PopUpOwner.h"
#include "framework/items/ContainerItem.h"
#include "framework/items/LocalizedString.h"
#include "framework/items/Preference.h"
#include "framework/items/UStringItem.h"
#include "framework/text/OSTextEdit.h"
#include "mixer/app/DeviceControllerClient.h"
#include "mixer/controls/testing/ConsoleBench.h"
#include "mixer/controls/testing/ConsoleResources.h"
#include "mixer/controls/views/ScrollBars.h"
#include "mixer/controls/views/ScrollView.h"
#include "mixer/controls/views/TextViews.h"
#include "mixer/model/device/Device.h"
#include "mixer/osc/DeviceListManagerClient.h"
#include "mixer/osc/OSCDevice.h"
#include "mixer/osc/OSCLayoutDescriptionCache.h"
#include "mixer/osc/OSCServer.h"
#include "mixer/osc/OSC_NetworkManager.h"
#include "mixer/osc/tests/OSCTestSupport.h"
#include "mixer/osc/ui/OSCButtons.h"
#include "mixer/osc/ui/OSCClientPopup.h"
#include "mixer/osc/ui/OSCConfigUI.h"
#include "mixer/osc/ui/OSCListView.h"
#include "framework/ui/TextLayout.h"
#include "platform/ui/commdlg.h"
#include "platform/ui/menus.h"
#include "platform/ui/qt/surfaces.h"
#include "platform/ui/testing/WindowInput.h"
#include "platform/ui/testing/WindowPixels.h"
#include "platform/ui/window_system.h"
#include "platform/win32/clock.h"
#include "platform/win32/files.h"
#include "platform/win32/testing/TestSupport.h"

namespace {

using platform::ui::testing::WindowInput;
using platform::ui::testing::WindowPixels;

UString U(const char* text) { return UString(text, UString::kASCII); }
std::string B(const UString& text) {
  std::string out;
  for (size_t i = 0; i < text.Length(); ++i) out += static_cast<char>(text.CStr()[i]);
  return out;
}

std::string Text(TextView* view) { return view && view->GetLayout() ? B(view->GetLayout()->GetText()) : std::string(); }

class Controller : public DeviceControllerClient {
 public:
  Device* GetDevice() override { return fDevice; }
  void RefreshFromDevice() override {}
  Device* fDevice = nullptr;
};

class Manager : public DeviceListManagerClient {
 public:
  void DetachOSCClient(const OSCEndpoint&, uint32_t, const UString&, DeviceControllerClient*) override {}
  void GetOSCServerStatuses(std::vector<OSCServerStatus>& statuses) override {
    statuses.clear();
    for (size_t i = 0; i < fServers.size(); ++i) {
      OSCServerStatus status;
      fServers[i]->GetStatus(status);
      status.controller = fControllers[i];
      statuses.push_back(status);
    }
  }
  OSCLayoutDescriptionCache* GetOSCLayoutCache() override { return fCache; }
  void WindowClosed(DeviceControllerClient*) override { ++fClosed; }
  std::vector<OSCServer*> fServers;
  std::vector<Controller*> fControllers;
  OSCLayoutDescriptionCache* fCache = nullptr;
  int fClosed = 0;
};

// One interface: its model, controller and OSC server (network not started).
struct Interface {
  explicit Interface(const char16_t* uid) : device(CreateBenchDevice(12, uid)), server(&controller) {
    controller.fDevice = device.get();
    server.SetDevice(device.get());
  }
  std::unique_ptr<Device> device;
  Controller controller;
  OSCServer server;
};

class OSCConfigWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::ui::EnsureQtWindowSystem();
    std::string error;
    ASSERT_TRUE(console_resources::Install(&error)) << error;
    namespace fs = std::filesystem;
    fAppFolder = UString(u"C:\\Layouts\\Program");
    fUserFolder = UString(u"C:\\Layouts\\User");
    fImportFolder = UString(u"C:\\Import");
    for (const UString& folder : {fAppFolder, fUserFolder, fImportFolder}) fs::create_directories(Host(folder));
    fFixtures = fs::path(platform::testing::SourceDir()) / "mixer/osc/tests/fixtures";
    fs::copy_file(fFixtures / "basic.layout_description", Host(Win(fAppFolder, "basic.layout_description")));
    fs::copy_file(fFixtures / "multiplexor.layout_description", Host(Win(fAppFolder, "multiplexor.layout_description")));
    fs::copy_file(fFixtures / "stereo_names.layout_description", Host(Win(fImportFolder, "stereo_names.layout_description")));
    fs::copy_file(fFixtures / "broken.layout_description", Host(Win(fImportFolder, "broken.layout_description")));
    fCache = std::make_unique<OSCLayoutDescriptionCache>(Orvanta::FileSpecification(fAppFolder),
                                                         Orvanta::FileSpecification(fUserFolder));
    fCache->Rescan();
    fManager.fCache = fCache.get();
  }
  void TearDown() override {
    platform::ui::SetPopupMenuHandler(nullptr);
    platform::ui::SetFileDialogHandler(nullptr);
    Orvanta::SetPopUpOwnerWindow(nullptr);
    fWindow.reset();
    fInterfaces.clear();
  }
  static UString Win(const UString& folder, const char* name) { return folder + UString(u"\\") + U(name); }
  static std::string Host(const UString& windowsPath) {
    return platform::HostPath(std::u16string_view(windowsPath.CStr(), windowsPath.Length()));
  }
  static Orvanta::FileSpecification Spec(const UString& folder, const char* name) {
    return Orvanta::FileSpecification(Win(folder, name));
  }
  // A typed character as the keyboard sends it (the window system makes the
  // character of a punctuation key itself).
  void TypeKey(const char16_t* key) {
    const char16_t c = key[0];
    if (c == u'.') fInput->Key(Qt::Key_Period);
    else if (c == u' ') fInput->Key(Qt::Key_Space, key);
    else if (c >= u'a' && c <= u'z') fInput->Key(Qt::Key_A + (c - u'a'), key);
    else fInput->Key(Qt::Key_0 + (c - u'0'), key);
  }
  // One turn of the UI loop on the manual clock: what was deferred runs.
  static void Turn() {
    // A timer started for "now" is due 10 ms on.
    platform::Clock::AdvanceMs(20);
    WindowInput::Pump();
  }
  Interface& AddInterface(const char16_t* uid) {
    fInterfaces.push_back(std::make_unique<Interface>(uid));
    fManager.fServers.push_back(&fInterfaces.back()->server);
    fManager.fControllers.push_back(&fInterfaces.back()->controller);
    return *fInterfaces.back();
  }
  void Open() {
    fWindow = std::make_unique<OSCConfigUI>(&fManager, nullptr, [this] { return fServices; });
    fWindow->Show();
    fInput = std::make_unique<WindowInput>(fWindow->GetWindow()->GetNativeWindow());
    Orvanta::SetPopUpOwnerWindow(fWindow->GetWindow()->GetNativeWindow());
    WindowInput::Pump();
  }
  // A control's top-left corner in window content coordinates.
  Orvanta::Point At(Orvanta::View& view) { return view.ConvertToWindow(Orvanta::Point{0, 0}); }
  void ClickView(Orvanta::View& view, float dx = 5, float dy = 5) {
    const Orvanta::Point p = At(view);
    fInput->Click(static_cast<int>(p.x + dx), static_cast<int>(p.y + dy));
    WindowInput::Pump();
  }
  // The next pop-up menu is answered with its item of that text (none: dismissed).
  void Choose(const char16_t* text) {
    std::u16string wanted = text;
    platform::ui::SetPopupMenuHandler([wanted](HMENU menu, UINT, int, int, HWND) -> UINT {
      const int count = GetMenuItemCount(menu);
      for (int i = 0; i < count; ++i) {
        char16_t buffer[256];
        const int n = GetMenuStringW(menu, static_cast<UINT>(i), buffer, 256, MF_BYPOSITION);
        if (std::u16string(buffer, static_cast<size_t>(std::max(0, n))) == wanted) return GetMenuItemID(menu, i);
      }
      return 0;
    });
  }
  static std::vector<std::string> Texts(const SimpleMenu& menu) {
    std::vector<std::string> out;
    for (const MenuItemRecord& r : menu.fItems) out.push_back(B(r.fText) + "#" + std::to_string(r.fTag));
    return out;
  }
  static std::string Selected(const SimpleMenu& menu) {
    MenuItemRecord r;
    return menu.GetSelectedItem(r) ? B(r.fText) : std::string("<none>");
  }
  OSCClientRow& Row(size_t group, size_t row) { return *fWindow->Groups().at(group)->rows.at(row); }

  Orvanta::UsesGdiPlus fGdiPlus;
  platform::testing::ScopedManualClock fClock;
  platform::testing::ScopedMachineRoot fRoot;
  UString fAppFolder, fUserFolder, fImportFolder;
  std::filesystem::path fFixtures;
  std::unique_ptr<OSCLayoutDescriptionCache> fCache;
  Manager fManager;
  std::vector<std::unique_ptr<Interface>> fInterfaces;
  std::vector<OSCService> fServices;
  std::unique_ptr<OSCConfigUI> fWindow;
  std::unique_ptr<WindowInput> fInput;
};

TEST_F(OSCConfigWindow, GeometryOfTheWindowTheGroupsAndTheHostLine) {
  Interface& a = AddInterface(u"osc-ui-a");
  AddInterface(u"osc-ui-b");
  for (uint32_t i = 0; i < 3; ++i) a.server.AddClient({0x7F000002, 9000 + i}, 1, U(("Pad " + std::to_string(i)).c_str()));
  Open();
  EXPECT_EQ(fWindow->GetFrameSize().width, 600);
  EXPECT_EQ(fWindow->GetFrameSize().height, 400);
  const Orvanta::Rect scroll = fWindow->Scroller().GetFrame();
  EXPECT_EQ(scroll.x, 20);
  EXPECT_EQ(scroll.y, 30);
  EXPECT_EQ(scroll.width, 560);
  EXPECT_EQ(scroll.height, 330);
  EXPECT_EQ(fWindow->OK().GetFrame().x, 514);
  EXPECT_EQ(fWindow->OK().GetFrame().y, 364);
  EXPECT_EQ(fWindow->HostLine().GetFrame().x, 30);
  EXPECT_EQ(fWindow->HostLine().GetFrame().y, 371);
  const std::string host = Text(&fWindow->HostLine());
  EXPECT_EQ(host.rfind("HOST:   " + B(GetLocalHostName()) + "   ", 0), 0u) << host;

  ASSERT_EQ(fWindow->Groups().size(), 2u);
  OSCListItem& three = *fWindow->Groups()[0];
  OSCListItem& none = *fWindow->Groups()[1];
  EXPECT_EQ(Text(three.titleText.get()), B(a.device->DisplayName()));
  EXPECT_EQ(Text(three.portText.get()), "port 0");
  EXPECT_EQ(three.plusButton->GetFrame().x, 480);
  EXPECT_EQ(three.plusButton->GetFrame().y, 118);
  EXPECT_EQ(three.GetFrameSize().width, 540);
  EXPECT_EQ(three.GetFrameSize().height, 169);
  EXPECT_EQ(none.plusButton->GetFrame().x, 480);
  EXPECT_EQ(none.plusButton->GetFrame().y, 28);
  EXPECT_EQ(none.GetFrameSize().height, 100);
  EXPECT_EQ(none.GetFrame().y, 169) << "the second group follows the first";
  ASSERT_EQ(three.rows.size(), 3u);
  const struct {
    Orvanta::View* view;
    float x;
  } row1[] = {{three.rows[1]->linkButton.get(), 150},
              {three.rows[1]->endpointMenu.get(), 180},
              {three.rows[1]->layoutMenu.get(), 370},
              {three.rows[1]->minusButton.get(), 480},
              {three.rows[1]->syncButton.get(), 510}};
  for (const auto& c : row1) {
    EXPECT_EQ(c.view->GetFrame().x, c.x);
    EXPECT_EQ(c.view->GetFrame().y, 58);
  }

  // On screen: the stripes alternate down to the bottom and the guide lines
  // join the link buttons (x 160.5 in the list, 180 in the window).
  WindowPixels shot = WindowPixels::Capture(fWindow->GetWindow()->GetNativeWindow(), "osc-config");
  ASSERT_GT(shot.Width(), 0);
  {
    // As a person reads it: no bare key, no cut caption, no control over another.
    const auto look = platform::ui::testing::WindowLook::Look(fWindow->GetWindow()->GetNativeWindow(), "osc-look");
    EXPECT_FALSE(look.Texts().empty());
    EXPECT_TRUE(look.Faults().empty()) << look.Report();
  }
  auto red = [](uint32_t p) { return static_cast<int>((p >> 16) & 0xFF); };
  const uint32_t firstBand = shot.At(30, 30 + 120);     // group 0 (169 high)
  const uint32_t secondBand = shot.At(30, 30 + 200);    // group 1
  const uint32_t thirdBand = shot.At(30, 30 + 300);     // beyond the groups: default height 100
  EXPECT_GT(red(firstBand), red(secondBand)) << "0.85 over 0.75";
  EXPECT_EQ(firstBand, thirdBand);
  const uint32_t onGuide = shot.At(180, 30 + 28 + 21 + 4);   // between rows 0 and 1 of the link column
  const uint32_t beside = shot.At(176, 30 + 28 + 21 + 4);
  EXPECT_GT(red(onGuide), red(beside)) << "a white guide line";
}

TEST_F(OSCConfigWindow, RowMenusListServicesTypedEndpointsAndLayoutsAndSelectTheClientsOwn) {
  Interface& a = AddInterface(u"osc-ui-menus");
  fServices = {OSCService{U("Pad (TouchOSC)"), U("pad.local"), 0x7F000003, 9100, 1}};
  const Orvanta::FileSpecification basic = Spec(fAppFolder, "basic.layout_description");
  std::shared_ptr<Orvanta::Item> layout;
  ASSERT_TRUE(fCache->FindLayout(basic, layout));
  a.server.AddClientWithLayout({0x7F000002, 9000}, 1, U("IP=127.0.0.2:9000"), basic, layout);
  a.server.AddClient({0x7F000003, 9100}, 1, U("Pad (TouchOSC)"));
  a.server.AddClient({0x7F000004, 9200}, 1, U("Gone"));
  Open();
  const std::vector<std::string> expected{"Pad (TouchOSC)#0", "SEPARATOR#-1", "IP=127.0.0.2:9000#65536",
                                          "SEPARATOR#-1", "Edit...#65534"};
  for (size_t r = 0; r < 3; ++r) EXPECT_EQ(Texts(*Row(0, r).endpointMenu), expected) << r;
  EXPECT_EQ(Selected(*Row(0, 0).endpointMenu), "IP=127.0.0.2:9000");
  EXPECT_EQ(Selected(*Row(0, 1).endpointMenu), "Pad (TouchOSC)");
  EXPECT_EQ(Selected(*Row(0, 2).endpointMenu), "<none>") << "no item carries the name";
  ASSERT_EQ(Row(0, 0).layoutMenu->fItems.size(), 4u);
  EXPECT_EQ(B(Row(0, 0).layoutMenu->fItems[0].fKey), B(basic.GetPath()));
  EXPECT_EQ(B(Row(0, 0).layoutMenu->fItems[0].fText).rfind("basic.layout_description - ", 0), 0u);
  EXPECT_EQ(Row(0, 0).layoutMenu->fItems[3].fTag, 0xFFFD);
  EXPECT_EQ(Row(0, 0).layoutMenu->SelectedTag(), 0);
  EXPECT_EQ(Row(0, 1).layoutMenu->SelectedTag(), -1);

  // Another endpoint from the menu moves that client; the choice is real input.
  Choose(u"IP=127.0.0.2:9000");
  ClickView(*Row(0, 2).endpointMenu);
  EXPECT_NE(a.server.FindDevice({0x7F000002, 9000}), nullptr);
  EXPECT_EQ(a.server.FindDevice({0x7F000004, 9200}), nullptr);
  // A layout chosen for a row goes to its client.
  Choose(u"multiplexor.layout_description - ");
  const auto items = Row(0, 1).layoutMenu->fItems;
  for (const MenuItemRecord& item : items)
    if (B(item.fText).find("multiplexor") != std::string::npos) fWindow->ItemChosen(Row(0, 1).layoutMenu.get(), item);
  OSCDevice* pad = a.server.FindDevice({0x7F000003, 9100});
  ASSERT_NE(pad, nullptr);
  EXPECT_EQ(B(pad->GetLayoutFile().GetName()), "multiplexor.layout_description");
}

TEST_F(OSCConfigWindow, MinusRemovesOnlyAfterTheDeferredRebuildAndStaleClicksDoNothing) {
  Interface& a = AddInterface(u"osc-ui-minus");
  a.server.AddClient({0x7F000002, 9000}, 1, U("IP=127.0.0.2:9000"));
  a.server.AddClient({0x7F000002, 9001}, 1, U("IP=127.0.0.2:9001"));
  Open();
  ASSERT_EQ(fWindow->Groups()[0]->rows.size(), 2u);
  OSCMinusButton* minus = Row(0, 0).minusButton.get();
  const Orvanta::Point p = At(*minus);
  fInput->Press(static_cast<int>(p.x + 5), static_cast<int>(p.y + 5));
  EXPECT_EQ(a.server.GetClients().size(), 2u) << "a press alone does nothing";
  fInput->Release();
  EXPECT_EQ(a.server.GetClients().size(), 1u);
  EXPECT_EQ(fWindow->Groups()[0]->rows.size(), 2u) << "the rows stay until the deferred rebuild";
  EXPECT_EQ(fWindow->GetPendingAction(), OSCConfigUI::kRebuildList);
  Turn();
  EXPECT_EQ(fWindow->GetPendingAction(), OSCConfigUI::kNoAction);
  ASSERT_EQ(fWindow->Groups()[0]->rows.size(), 1u);
  EXPECT_EQ(Selected(*Row(0, 0).endpointMenu), "IP=127.0.0.2:9001");
  // The removed client's endpoint stays listed for the life of the window.
  EXPECT_EQ(fWindow->ManualEndpoints().size(), 2u);

  // A client added behind the window's back: the row's click no longer
  // matches the server and does nothing.
  a.server.AddClient({0x7F000002, 9002}, 1, U("IP=127.0.0.2:9002"));
  ClickView(*Row(0, 0).minusButton);
  EXPECT_EQ(a.server.GetClients().size(), 2u);
}

TEST_F(OSCConfigWindow, LinkButtonsMoveTheLinkAndTheLitOneUnlinks) {
  Interface& a = AddInterface(u"osc-ui-link");
  a.server.AddClient({0x7F000002, 9000}, 1, U("IP=127.0.0.2:9000"));
  a.server.AddClient({0x7F000002, 9001}, 1, U("IP=127.0.0.2:9001"));
  a.server.SetLinkedClient({0x7F000002, 9001}, 1, U("IP=127.0.0.2:9001"));
  Open();
  EXPECT_EQ(Row(0, 1).linkButton->GetState(), ButtonStateOn) << "the linked client's button is lit";
  EXPECT_EQ(Row(0, 0).linkButton->GetState(), ButtonStateOff);
  ClickView(*Row(0, 0).linkButton);
  EXPECT_TRUE(a.server.FindDevice({0x7F000002, 9000})->IsLinked());
  EXPECT_FALSE(a.server.FindDevice({0x7F000002, 9001})->IsLinked());
  EXPECT_EQ(Row(0, 1).linkButton->GetState(), ButtonStateOff);
  ClickView(*Row(0, 0).linkButton);
  EXPECT_EQ(Row(0, 0).linkButton->GetState(), ButtonStateOff);
  EXPECT_FALSE(a.server.FindDevice({0x7F000002, 9000})->IsLinked());
  EXPECT_FALSE(a.server.FindDevice({0x7F000002, 9001})->IsLinked());
  OSCServerStatus status;
  a.server.GetStatus(status);
  EXPECT_TRUE(status.linkedClientName.IsEmpty());
}

TEST_F(OSCConfigWindow, SynchronizeSendsTheClientsWholePageAgain) {
  osctest::TestRegistrar registrar;
  osctest::LoopbackReceiver inbox;
  Interface& a = AddInterface(u"osc-ui-sync");
  a.server.GetNetwork()->Start(&a.server, a.device.get());
  const Orvanta::FileSpecification basic = Spec(fAppFolder, "basic.layout_description");
  std::shared_ptr<Orvanta::Item> layout;
  ASSERT_TRUE(fCache->FindLayout(basic, layout));
  const UString name = U(("IP=127.0.0.1:" + std::to_string(inbox.Port())).c_str());
  a.server.AddClientWithLayout(inbox.Endpoint(), 1, name, basic, layout);
  std::string packet;
  while (inbox.Receive(packet, 200)) {
  }
  Open();
  ClickView(*Row(0, 0).syncButton);
  ASSERT_TRUE(inbox.Receive(packet, 2000)) << "the page went out again";
  const osctest::Bundle bundle = osctest::Parse(packet);
  EXPECT_FALSE(bundle.messages.empty());
  EXPECT_FALSE(inbox.Receive(packet, 50)) << "one click, one page";

  // liblo's dump tool, a receiver we did not write, reads the resent page.
  std::string port;
  {
    osctest::LoopbackReceiver probe;  // finds a free port, then gives it up
    port = std::to_string(probe.Port());
  }
  int out[2];
  ASSERT_EQ(pipe(out), 0);
  const pid_t child = fork();
  if (child == 0) {
    dup2(out[1], 1);
    close(out[0]);
    execlp("oscdump", "oscdump", "-L", port.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  close(out[1]);
  a.server.AddClientWithLayout({osctest::kLoopback, uint32_t(std::stoi(port))}, 1,
                               U(("IP=127.0.0.1:" + port).c_str()), basic, layout);
  fWindow->UpdateClientList();
  ASSERT_EQ(fWindow->Groups()[0]->rows.size(), 2u);
  std::string output;
  // oscdump gives no sign when it listens: click until it prints, bounded.
  for (int attempt = 0; attempt < 50 && output.find("/flip") == std::string::npos; ++attempt) {
    ClickView(*Row(0, 1).syncButton);
    pollfd ready{out[0], POLLIN, 0};
    while (poll(&ready, 1, 100) > 0) {
      char buffer[512];
      const ssize_t n = read(out[0], buffer, sizeof(buffer));
      if (n <= 0) break;
      output.append(buffer, size_t(n));
    }
  }
  kill(child, SIGTERM);
  waitpid(child, nullptr, 0);
  close(out[0]);
  EXPECT_NE(output.find("/Dflip"), std::string::npos) << output;
  EXPECT_NE(output.find("/flip"), std::string::npos) << output;
  a.server.GetNetwork()->Stop();
}

TEST_F(OSCConfigWindow, PopupAddsATypedEndpointAfterRefusingWhatIsNoEndpoint) {
  Interface& a = AddInterface(u"osc-ui-popup");
  Open();
  ClickView(*fWindow->Groups()[0]->plusButton);
  ASSERT_EQ(fWindow->GetPopupMode(), OSCConfigUI::kAddClient);
  SimpleMenu& endpoints = *fWindow->PopupEndpointMenu();
  ASSERT_FALSE(endpoints.fItems.empty());
  EXPECT_EQ(endpoints.fItems[0].fKind, MenuItemRecord::kSeparator) << "no browsed service";
  EXPECT_EQ(Text(fWindow->PopupTitle()), "Add OSC Client");
  EXPECT_FALSE(fWindow->ManualFieldsShown());
  // Let the fade run so the popup takes clicks.
  for (int i = 0; i < 12; ++i) {
    platform::Clock::AdvanceMs(30);
    WindowInput::Pump();
  }
  ClickView(*fWindow->PopupOK());
  EXPECT_TRUE(fWindow->ErrorShown());
  {
    // The message shows in light red under the fields.
    WindowPixels shot = WindowPixels::Capture(fWindow->GetWindow()->GetNativeWindow(), "osc-client-popup");
    ASSERT_GT(shot.Width(), 0);
    const Orvanta::Point text = At(*fWindow->ErrorText());
    int reddish = 0;
    for (int y = 0; y < 14; ++y)
      for (int x = 0; x < 175; ++x) {
        const uint32_t px = shot.At(static_cast<int>(text.x) + x, static_cast<int>(text.y) + y);
        const int r = (px >> 16) & 0xFF, g = (px >> 8) & 0xFF, b = px & 0xFF;
        if (r > 150 && r > g + 60 && r > b + 60) ++reddish;
      }
    EXPECT_GT(reddish, 20);
  }
  EXPECT_EQ(fWindow->GetPopupMode(), OSCConfigUI::kAddClient) << "the popup stays open";
  EXPECT_TRUE(a.server.GetClients().empty());

  Choose(u"Enter IP Address Manually");
  ClickView(endpoints);
  ASSERT_TRUE(fWindow->ManualFieldsShown());
  // Typed keys: letters, blanks and a '.' in the port field are swallowed;
  // Tab goes to the other field.
  for (const char16_t* key : {u"1", u"2", u"7", u".", u"0", u"x", u" ", u".", u"0", u".", u"2"})
    TypeKey(key);
  fInput->Key(Qt::Key_Tab, u"\t");
  for (const char16_t* key : {u"9", u"0", u".", u"a", u"0", u"0"})
    TypeKey(key);
  WindowInput::Pump();
  EXPECT_EQ(B(fWindow->HostField()->GetText()), "127.0.0.2");
  EXPECT_EQ(B(fWindow->PortField()->GetText()), "9000");

  // An octet out of range is refused with the message.
  fWindow->HostField()->SetText(U("127.0.0.300"));
  fWindow->ButtonClicked(fWindow->PopupOK(), 0);
  EXPECT_TRUE(fWindow->ErrorShown());
  EXPECT_TRUE(a.server.GetClients().empty());

  fWindow->HostField()->SetText(U("127.0.0.2"));
  fWindow->HostField()->BeginEditing();
  fInput->Key(Qt::Key_Return, u"\r");
  WindowInput::Pump();
  EXPECT_EQ(fWindow->GetPopupMode(), OSCConfigUI::kNoPopup) << "Return acts as OK";
  EXPECT_FALSE(fWindow->ErrorShown());
  ASSERT_EQ(a.server.GetClients().size(), 1u);
  EXPECT_EQ(B(a.server.GetClients()[0]->GetName()), "IP=127.0.0.2:9000");
  EXPECT_EQ(a.server.GetClients()[0]->GetEndpoint(), (OSCEndpoint{0x7F000002, 9000}));
  ASSERT_EQ(fWindow->Groups()[0]->rows.size(), 1u);
  EXPECT_EQ(Selected(*Row(0, 0).endpointMenu), "IP=127.0.0.2:9000");
}

TEST_F(OSCConfigWindow, EditingATypedClientOpensOnTheManualEntryWithTheFieldsFilled) {
  Interface& a = AddInterface(u"osc-ui-edit");
  a.server.AddClient({0x7F000002, 9000}, 1, U("IP=127.0.0.2:9000"));
  Open();
  Choose(u"Edit...");
  ClickView(*Row(0, 0).endpointMenu);
  ASSERT_EQ(fWindow->GetPopupMode(), OSCConfigUI::kEditClient);
  EXPECT_EQ(Text(fWindow->PopupTitle()), "Edit OSC Client");
  EXPECT_EQ(Selected(*fWindow->PopupEndpointMenu()), "Enter IP Address Manually");
  EXPECT_TRUE(fWindow->ManualFieldsShown());
  EXPECT_EQ(B(fWindow->HostField()->GetText()), "127.0.0.2");
  EXPECT_EQ(B(fWindow->PortField()->GetText()), "9000");
  fWindow->PortField()->SetText(U("9005"));
  fWindow->ButtonClicked(fWindow->PopupOK(), 0);
  EXPECT_EQ(fWindow->GetPopupMode(), OSCConfigUI::kNoPopup);
  ASSERT_EQ(a.server.GetClients().size(), 1u);
  EXPECT_EQ(B(a.server.GetClients()[0]->GetName()), "IP=127.0.0.2:9005");

  // Escape on the popup cancels and leaves the server alone.
  Choose(u"Edit...");
  ClickView(*Row(0, 0).endpointMenu);
  ASSERT_EQ(fWindow->GetPopupMode(), OSCConfigUI::kEditClient);
  fWindow->Popup()->KeyDown(UString(), 0, 27);
  EXPECT_EQ(fWindow->GetPopupMode(), OSCConfigUI::kNoPopup);
  EXPECT_EQ(B(a.server.GetClients()[0]->GetName()), "IP=127.0.0.2:9005");
}

TEST_F(OSCConfigWindow, AddImportsALayoutIntoTheUserFolderAndEveryRowListsIt) {
  Interface& a = AddInterface(u"osc-ui-import");
  a.server.AddClient({0x7F000002, 9000}, 1, U("IP=127.0.0.2:9000"));
  a.server.AddClient({0x7F000002, 9001}, 1, U("IP=127.0.0.2:9001"));
  Open();
  const UString chosen = Win(fImportFolder, "stereo_names.layout_description");
  platform::ui::SetFileDialogHandler([&](const platform::ui::FileDialogRequest&) {
    platform::ui::FileDialogAnswer answer;
    answer.path = std::u16string(chosen.CStr(), chosen.Length());
    return answer;
  });
  Choose(u"Add...");
  ClickView(*Row(0, 0).layoutMenu);
  EXPECT_TRUE(std::filesystem::exists(Host(Win(fUserFolder, "stereo_names.layout_description"))));
  OSCDevice* client = a.server.FindDevice({0x7F000002, 9000});
  ASSERT_NE(client, nullptr);
  EXPECT_EQ(B(client->GetLayoutFile().GetName()), "stereo_names.layout_description");
  Turn();  // the deferred rebuild
  for (size_t r = 0; r < 2; ++r) {
    bool listed = false;
    for (const MenuItemRecord& item : Row(0, r).layoutMenu->fItems)
      listed = listed || B(item.fText).rfind("stereo_names.layout_description - ", 0) == 0;
    EXPECT_TRUE(listed) << r;
  }
  EXPECT_EQ(Selected(*Row(0, 0).layoutMenu).rfind("stereo_names", 0), 0u);

  // A file that is no layout is not imported.
  const UString bad = Win(fImportFolder, "broken.layout_description");
  platform::ui::SetFileDialogHandler([&](const platform::ui::FileDialogRequest&) {
    platform::ui::FileDialogAnswer answer;
    answer.path = std::u16string(bad.CStr(), bad.Length());
    return answer;
  });
  Choose(u"Add...");
  ClickView(*Row(0, 1).layoutMenu);
  EXPECT_FALSE(std::filesystem::exists(Host(Win(fUserFolder, "broken.layout_description"))));
}

TEST_F(OSCConfigWindow, ClosingAndReopeningKeepsThePosition) {
  AddInterface(u"osc-ui-place");
  Open();
  HWND native = fWindow->GetWindow()->GetNativeWindow();
  SetWindowPos(native, nullptr, 140, 120, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
  RECT before{};
  ASSERT_TRUE(GetWindowRect(native, &before));
  fWindow->HandleCommand(Orvanta::CommandRecord{2, 2});
  EXPECT_EQ(fWindow->GetWindow(), nullptr);
  EXPECT_EQ(fManager.fClosed, 1);
  {
    Orvanta::Preference app(UString(u"App"));
    int32_t top = 0, left = 0;
    ASSERT_TRUE(app.GetSInt32(UString(u"OSCConfigWindowTop"), top));
    ASSERT_TRUE(app.GetSInt32(UString(u"OSCConfigWindowLeft"), left));
    EXPECT_EQ(top, before.top);
    EXPECT_EQ(left, before.left);
  }
  fWindow->Show();
  RECT after{};
  ASSERT_TRUE(GetWindowRect(fWindow->GetWindow()->GetNativeWindow(), &after));
  EXPECT_EQ(after.left, before.left);
  EXPECT_EQ(after.top, before.top);

  // A stored place that no monitor shows any more puts the window back onto one.
  fWindow->Hide();
  {
    Orvanta::Preference app(UString(u"App"));
    app.SetSInt32(UString(u"OSCConfigWindowLeft"), 5000);
    app.SetSInt32(UString(u"OSCConfigWindowTop"), 4000);
  }
  const RECT monitor{0, 0, 1024, 768};
  platform::ui::SetMonitorsForTesting(&monitor, 1);
  fWindow->Show();
  RECT placed{};
  ASSERT_TRUE(GetWindowRect(fWindow->GetWindow()->GetNativeWindow(), &placed));
  platform::ui::SetMonitorsForTesting(nullptr, 0);
  EXPECT_GE(placed.left, 0);
  EXPECT_GE(placed.top, 0);
  EXPECT_LE(placed.right, 1024);
  EXPECT_LE(placed.bottom, 768);

  // The OK button closes through the deferred action.
  fInput = std::make_unique<WindowInput>(fWindow->GetWindow()->GetNativeWindow());
  WindowInput::Pump();
  ClickView(fWindow->OK(), 10, 10);
  Turn();
  EXPECT_EQ(fWindow->GetWindow(), nullptr);
}

}  // namespace

namespace {

TEST_F(OSCConfigWindow, AListTallerThanTheViewGetsScrollStepsOf25Pixels) {
  Interface& a = AddInterface(u"osc-ui-scroll");
  for (uint32_t i = 0; i < 12; ++i) a.server.AddClient({0x7F000002, 9000 + i}, 1, U(("Pad " + std::to_string(i)).c_str()));
  Open();
  ASSERT_EQ(fWindow->Groups().size(), 1u);
  EXPECT_EQ(fWindow->Groups()[0]->GetFrameSize().height, 439);  // plus button at 388, 21 high, 30 below
  ScrollBar* bar = fWindow->Scroller().VerticalBar();
  ASSERT_NE(bar, nullptr);
  EXPECT_EQ(bar->fMaximum, 5u) << "(439 - 330) / 25, rounded up";
}

}  // namespace

namespace {

TEST_F(OSCConfigWindow, ThePopupsAddImportsALayoutAndSelectsIt) {
  Interface& a = AddInterface(u"osc-ui-popup-import");
  fServices = {OSCService{U("Pad (TouchOSC)"), U("pad.local"), 0x7F000003, 9100, 1}};
  Open();
  ClickView(*fWindow->Groups()[0]->plusButton);
  ASSERT_EQ(fWindow->GetPopupMode(), OSCConfigUI::kAddClient);
  for (int i = 0; i < 12; ++i) {
    platform::Clock::AdvanceMs(30);
    WindowInput::Pump();
  }
  EXPECT_EQ(Selected(*fWindow->PopupEndpointMenu()), "Pad (TouchOSC)") << "the first service";
  const UString chosen = Win(fImportFolder, "stereo_names.layout_description");
  platform::ui::SetFileDialogHandler([&](const platform::ui::FileDialogRequest&) {
    platform::ui::FileDialogAnswer answer;
    answer.path = std::u16string(chosen.CStr(), chosen.Length());
    return answer;
  });
  Choose(u"Add...");
  ClickView(*fWindow->PopupLayoutMenu());
  EXPECT_EQ(Selected(*fWindow->PopupLayoutMenu()).rfind("stereo_names.layout_description - ", 0), 0u);
  EXPECT_EQ(fWindow->GetPendingAction(), OSCConfigUI::kRebuildList);
  fWindow->ButtonClicked(fWindow->PopupOK(), 0);
  ASSERT_EQ(a.server.GetClients().size(), 1u);
  EXPECT_EQ(B(a.server.GetClients()[0]->GetName()), "Pad (TouchOSC)");
  EXPECT_EQ(a.server.GetClients()[0]->GetEndpoint(), (OSCEndpoint{0x7F000003, 9100}));
  EXPECT_EQ(B(a.server.GetClients()[0]->GetLayoutFile().GetName()), "stereo_names.layout_description");
}

}  // namespace

namespace {

// Every text of the window and its popup comes from the console's string
// table as the build installs it: no header, label or menu item shows a key.
TEST_F(OSCConfigWindow, EveryTextOfTheWindowAndThePopupIsInTheConsolesStringTable) {
  const auto table = Orvanta::LoadLocalizableStrings(UString(u"LocalizableStrings"), UString(u"xml"));
  ASSERT_NE(table, nullptr);
  for (const char* key : {"OSCConfiguration", "ApplicationFollowsControlSurface", "Synchronize", "HOST", "port",
                          "EnterIPAddressManually", "Edit...", "Add...", "AddOSCClient", "EditOSCClient", "Endpoint",
                          "LayoutSpecification", "IPAddress", "ImproperlyFormedIPAddress"}) {
    const auto entry = table->FindUString(U(key));
    ASSERT_NE(entry, nullptr) << key << " is not in the string table";
    EXPECT_FALSE(entry->GetString().IsEmpty()) << key;
  }
  AddInterface(u"osc-ui-texts");
  Open();
  EXPECT_EQ(Text(fWindow->LinkHeader()), "Console Follows Client");
  EXPECT_EQ(Text(fWindow->SyncHeader()), "Synchronize");
  ClickView(*fWindow->Groups()[0]->plusButton);
  EXPECT_EQ(Text(fWindow->PopupTitle()), "Add OSC Client");
  EXPECT_EQ(Text(fWindow->ErrorText()), "Improperly formed IP address");
}

}  // namespace
