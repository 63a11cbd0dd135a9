// What the page tests share: a device window on a simulated interface with
// one of its tabs shown, real mouse and key input on that window, pop-up
// menus answered by position, the interface's received messages picked by
// kind, and at the end of every test mido's reading of all that the
// interface received: complete SysEx messages with 7-bit data only.
#pragma once

#include <algorithm>
#include <string>
#include <vector>

#include "midiconsole/console/tests/app/AppTestSupport.h"
#include "midiconsole/model/tests/MidoCheck.h"
#include "platform/ui/menus.h"
#include "platform/ui/testing/WindowInput.h"
#include "platform/ui/testing/WindowPixels.h"
#include "platform/ui/window_system.h"

namespace pages_test {

using app_test::Bytes;
using app_test::Narrow;
using Orvanta::Point;
using platform::ui::testing::WindowInput;
using platform::ui::testing::WindowPixels;

class PageTest : public app_test::AppTest {
 protected:
  ~PageTest() override { platform::ui::SetPopupMenuHandler(nullptr); }

  void TearDown() override {
    for (size_t i = 0; i < fInterfaces.size(); ++i) Taken(i);
    TakenBySynchronisers();
    if (!fAll.empty()) midimodel_testing::ExpectCompleteSysEx(fAll);
  }
  // What the synchronisers took since the last call, kept for mido too.
  size_t TakenBySynchronisers(std::vector<Bytes>* messages = nullptr) {
    platform::winmm::WaitForDelivery();
    size_t count = 0;
    for (auto& box : fSynchronisers) {
      std::vector<Bytes> taken = box->With([](hardware::synchroniser::SynchroniserProtocol& p) {
        std::vector<Bytes> copy = p.Received();
        p.ClearReceived();
        return copy;
      });
      count += taken.size();
      if (messages) messages->insert(messages->end(), taken.begin(), taken.end());
      fAll.insert(fAll.end(), taken.begin(), taken.end());
    }
    return count;
  }

  // Starts the console with its windows and shows the named tab of the
  // first window; the start-up traffic is taken away.
  void Open(const char* tab) {
    Start();
    Run(300);
    Show(tab);
  }
  void Show(const char* tab) {
    Orvanta::TabControl& tabs = Device(0).Tabs();
    for (int i = 0; i < tabs.GetTabCount(); ++i)
      if (Narrow(tabs.GetTab(i).GetTitle()) == tab) tabs.SelectTab(i);
    WindowInput::Pump();
    Step();
    Taken();
  }
  HWND Hwnd() { return Device(0).GetWindow()->GetNativeWindow(); }
  // A view's point in the window's content.
  Point At(Orvanta::View& view, float dx = 0, float dy = 0) { return view.ConvertToWindow(Point{dx, dy}); }
  void Click(Orvanta::View& view, float dx = 2, float dy = 2, unsigned modifiers = 0) {
    const Point p = At(view, dx, dy);
    WindowInput(Hwnd()).Click(static_cast<int>(p.x), static_cast<int>(p.y), modifiers);
    Step();
  }
  void DoubleClick(Orvanta::View& view, float dx, float dy) {
    const Point p = At(view, dx, dy);
    WindowInput(Hwnd()).DoubleClick(static_cast<int>(p.x), static_cast<int>(p.y));
    Step();
  }
  // The next pop-up is answered with the item at a 0-based position (-1
  // dismisses); the texts of its items and its checked position are kept.
  void Answer(int position) {
    platform::ui::SetPopupMenuHandler([this, position](HMENU menu, UINT, int, int, HWND) -> UINT {
      fPopupTexts.clear();
      fPopupChecked = -1;
      const int n = GetMenuItemCount(menu);
      for (int i = 0; i < n; ++i) {
        char16_t text[128] = {};
        GetMenuStringW(menu, static_cast<UINT>(i), reinterpret_cast<LPWSTR>(text), 127, MF_BYPOSITION);
        fPopupTexts.push_back(Narrow(UString(text)));
        if (GetMenuState(menu, static_cast<UINT>(i), MF_BYPOSITION) & MF_CHECKED) fPopupChecked = i;
      }
      return position < 0 ? 0 : GetMenuItemID(menu, position);
    });
  }
  // A choice in a menu field by the user: a click on it, the item at the
  // position chosen in its pop-up.
  void Choose(Orvanta::View& menu, int position) {
    Answer(position);
    Click(menu, 10, 8);
  }
  // Every message the interface took since the last call, all kept for
  // mido's reading at the end.
  std::vector<Bytes> Taken(size_t interface = 0) {
    if (interface >= fInterfaces.size()) return {};
    std::vector<Bytes> sent = Sent(interface);
    fAll.insert(fAll.end(), sent.begin(), sent.end());
    return sent;
  }
  // Those of a data sub-code (F0 00 00 33 02 sub ...).
  static std::vector<Bytes> OfKind(const std::vector<Bytes>& messages, uint8_t sub) {
    std::vector<Bytes> out;
    for (const Bytes& m : messages)
      if (m.size() > 7 && m[1] == 0 && m[2] == 0 && m[3] == 0x33 && m[4] == 0x02 && m[5] == sub) out.push_back(m);
    return out;
  }
  // The synchroniser list naming the simulated box's ports, as the setup
  // window writes it.
  static void ListSynchroniser(const char16_t* ports = u"Chronvale DQV Port 1") {
    auto root = Orvanta::ContainerItem::Create(u"Brennaford");
    auto entry = root->AddContainer(u"DQV");
    entry->AddUString(u"in", ports);
    entry->AddUString(u"out", ports);
    Orvanta::WriteItemFile(
        Orvanta::FileSpecification(
            Orvanta::FileSpecification::LocalAppDataFolder().GetChildFolder(u"ZARN").GetChildFolder(u"Brennaford"),
            u"DQV.xml"),
        root);
  }
  // Those for one cable (index byte 6).
  static std::vector<Bytes> OfCable(std::vector<Bytes> messages, uint8_t cable) {
    std::erase_if(messages, [cable](const Bytes& m) { return m[6] != cable; });
    return messages;
  }
  // Whether two 0xRRGGBB colours agree within a few steps per channel.
  static bool Near(uint32_t a, uint32_t b, int tolerance = 4) {
    for (int shift = 0; shift < 24; shift += 8) {
      const int d = static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF);
      if (d > tolerance || d < -tolerance) return false;
    }
    return true;
  }
  WindowPixels Shot(const char* name) { return WindowPixels::Capture(Hwnd(), name); }
  static bool Skin(const char* name, std::vector<uint32_t>* pixels, int* width, int* height) {
    return WindowPixels::LoadPng(brennaford_skin::InstalledFolder() + "/" + name + ".png", pixels, width, height);
  }

  std::vector<Bytes> fAll;
  std::vector<std::string> fPopupTexts;
  int fPopupChecked = -1;
};

}  // namespace pages_test
