// What the knob and pedal page tests share: the device window of a
// simulated interface with its "Pedals/Knobs" or "Pedal" tab open, the
// user's choices in menus, numbers and text typed into the fields, the
// messages the interface reports, and what it received of one kind.
#pragma once

#include <QtCore/qnamespace.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "framework/text/OSTextEdit.h"
#include "midiconsole/console/tests/app/AppTestSupport.h"
#include "midiconsole/model/KnobListProvider.h"
#include "midiconsole/model/PedalProvider.h"
#include "midiconsole/model/tests/MidoCheck.h"
#include "platform/ui/menus.h"
#include "platform/ui/testing/WindowInput.h"
#include "platform/ui/testing/WindowPixels.h"

namespace app_test {

class PedalPagesTest : public AppTest {
 protected:
  ~PedalPagesTest() override { platform::ui::SetPopupMenuHandler(nullptr); }

  // The interface's window with the tab of this title selected.
  void Open(uint32_t model, const char* tab, uint8_t major = 1) {
    Plug(model, major);
    Start();
    Run(300);
    Orvanta::TabControl& tabs = Device(0).Tabs();
    for (int i = 0; i < tabs.GetTabCount(); ++i)
      if (Narrow(tabs.GetTab(i).GetTitle()) == tab) tabs.SelectTab(i);
    Step();
    fInput = std::make_unique<platform::ui::testing::WindowInput>(Device(0).GetWindow()->GetNativeWindow());
    platform::ui::testing::WindowInput::Pump();
    Sent();
  }
  platform::ui::testing::WindowInput& Input() { return *fInput; }
  static Orvanta::Point At(Orvanta::View& view) { return view.ConvertToWindow(Orvanta::Point{0, 0}); }
  void ClickIn(Orvanta::View& view, float x, float y) {
    const Orvanta::Point o = At(view);
    Input().Click(static_cast<int>(o.x + x), static_cast<int>(o.y + y));
    Step();
  }
  // The user opens the menu and picks the item of the value.
  template <class T>
  void Choose(Orvanta::ComboMenu<T>& menu, const T& value) {
    const auto& values = menu.GetValues();
    const auto it = std::find(values.begin(), values.end(), value);
    ASSERT_NE(it, values.end()) << "no item carries the value";
    const int position = static_cast<int>(it - values.begin());
    int popUps = 0;
    platform::ui::SetPopupMenuHandler([position, &popUps](HMENU handle, UINT, int, int, HWND) -> UINT {
      ++popUps;
      return GetMenuItemID(handle, position);
    });
    ClickIn(menu, 20, 8);
    platform::ui::SetPopupMenuHandler(nullptr);
    ASSERT_EQ(popUps, 1) << "the menu did not open";
    ASSERT_EQ(menu.GetSelectedValue(), value);
  }
  template <class T>
  static std::vector<std::string> Texts(Orvanta::ComboMenu<T>& menu) {
    std::vector<std::string> texts;
    Orvanta::OSMenuHandle handle = menu.GetHandle();
    for (int i = 1; i <= handle.GetItemCount(); ++i) texts.push_back(Narrow(handle.GetItemText(i)));
    return texts;
  }
  // Replaces the field's text by typing, then leaves it with Return.
  void TypeInto(Orvanta::TextEditBox& box, const std::string& text) {
    ClickIn(box, 20, 10);
    box.GetEditView()->SelectAll();
    for (char c : text) {
      const char16_t one[2] = {static_cast<char16_t>(c), 0};
      int key = Qt::Key_Space;
      if (c >= '0' && c <= '9') key = Qt::Key_0 + (c - '0');
      if (c >= 'a' && c <= 'f') key = Qt::Key_A + (c - 'a');
      Input().Key(key, one);
    }
    Input().Key(Qt::Key_Return);
    Step();
  }
  void TypeInto(Orvanta::TextEditBox& box, int number) { TypeInto(box, std::to_string(number)); }
  void Report(const Bytes& message) {
    fInterfaces[0]->SendToHost(message);
    Step();
    Step();
  }
  // The messages of this sub-code the interface took since the last call
  // (every other one is dropped); each one checked as mido reads it.
  std::vector<Bytes> Took(uint8_t subCode) {
    std::vector<Bytes> out;
    for (const Bytes& m : Sent())
      if (m.size() > 6 && m[0] == 0xF0 && m[3] == 0x33 && m[5] == subCode) out.push_back(m);
    fChecked.insert(fChecked.end(), out.begin(), out.end());
    return out;
  }
  // Every message taken by Took is one complete SysEx with 7-bit data.
  void TearDown() override {
    if (!fChecked.empty()) midimodel_testing::ExpectCompleteSysEx(fChecked);
  }
  static std::string Hex(const Bytes& bytes) {
    std::string text;
    for (uint8_t b : bytes) {
      char one[4];
      std::snprintf(one, sizeof one, "%02X ", b);
      text += one;
    }
    return text;
  }
  // Whether the installed picture is on the screen at the view's point.
  bool PictureAt(Orvanta::View& view, float x, float y, const char* picture, const std::string& shot) {
    std::vector<uint32_t> pixels;
    int width = 0, height = 0;
    EXPECT_TRUE(platform::ui::testing::WindowPixels::LoadPng(brennaford_skin::InstalledFolder() + "/" + picture + ".png",
                                                             &pixels, &width, &height));
    const platform::ui::testing::WindowPixels capture =
        platform::ui::testing::WindowPixels::Capture(Device(0).GetWindow()->GetNativeWindow(), shot);
    const Orvanta::Point o = At(view);
    return capture.RegionMatches(static_cast<int>(o.x + x), static_cast<int>(o.y + y), pixels, width, 0, 0, width,
                                 height);
  }

  // Whether the screen is dark (a well) at the view's point.
  bool DarkAt(Orvanta::View& view, float x, float y, const std::string& shot) {
    const platform::ui::testing::WindowPixels capture =
        platform::ui::testing::WindowPixels::Capture(Device(0).GetWindow()->GetNativeWindow(), shot);
    const Orvanta::Point o = At(view);
    const uint32_t p = capture.At(static_cast<int>(o.x + x), static_cast<int>(o.y + y));
    return ((p >> 16) & 0xFF) < 60 && ((p >> 8) & 0xFF) < 60 && (p & 0xFF) < 60;
  }

  std::unique_ptr<platform::ui::testing::WindowInput> fInput;
  std::vector<Bytes> fChecked;
};

}  // namespace app_test
