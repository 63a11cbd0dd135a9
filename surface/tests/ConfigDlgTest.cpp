// The configuration dialog's behaviour as a new user meets it on a machine
// with two virtual MIDI port pairs: the empty list, new surfaces and their
// positions, the edits' checks, ports coming while it is open, and OK
// handing the list to the running plug-in.
#include <gtest/gtest.h>

#include <algorithm>

#include "framework/app/tests/AppTestSupport.h"
#include "platform/winmm/mmsystem.h"
#include "surface/PlugIn.h"
#include "surface/config/ConfigDlg.h"
#include "surface/tests/SurfaceTestSupport.h"

namespace {

using namespace surface_testing;

class ConfigDlgTest : public Orvanta::testing::ManualClockTest {
 protected:
  ConfigDlgTest() { SurfaceList::DeleteSurfaceKeys(); }
  ClockPump fPump;
};

TEST_F(ConfigDlgTest, NewSurfacesPositionsAndOK) {
  Wire first("Config One"), second("Config Two");
  ConfigDlg dialog;
  dialog.OnInitDialog();
  EXPECT_EQ(dialog.Surfaces().items, std::vector<std::string>{"None"});
  EXPECT_EQ(dialog.Surfaces().data, std::vector<uint32_t>{kUnresolvedPort});
  EXPECT_EQ(dialog.Current(), kUnresolvedPort);
  ASSERT_EQ(dialog.MidiIns().items.size(), midiInGetNumDevs());
  // Typing with no surface changes nothing but the text.
  dialog.OnGroupChanged("5");
  EXPECT_EQ(dialog.Surfaces().items, std::vector<std::string>{"None"});

  NewSurfaceChoice choice;
  choice.OnInitDialog();
  EXPECT_EQ(choice.list.items, (std::vector<std::string>{"HUI", "Mackie Control", "Mackie Control Exp", "SAC-2K"}));
  EXPECT_EQ(choice.type, 16u);
  choice.OnSelected(1);
  dialog.OnCreate(choice.type);
  choice.OnSelected(2);
  dialog.OnCreate(choice.type);
  ASSERT_EQ(dialog.List().size(), 2u);
  EXPECT_EQ(dialog.List()[0].fGroupPos, 0u);
  EXPECT_EQ(dialog.List()[1].fGroupPos, 1u);
  EXPECT_EQ(dialog.Surfaces().items, (std::vector<std::string>{"Mackie Control", "Mackie Control Exp"}));
  EXPECT_EQ(dialog.Surfaces().selection, 1);
  EXPECT_EQ(dialog.PositionText(), "1");

  // Typing 1 into the first surface's position moves it on to 2.
  dialog.OnSurfaceSelected(0);
  dialog.OnPositionChanged("1");
  EXPECT_EQ(dialog.List()[0].fGroupPos, 2u);
  EXPECT_EQ(dialog.PositionText(), "2");
  // Text that is no integer from 0 to 999 gets the standard message and
  // changes nothing.
  for (const char* bad : {"abc", "1000", "-1", ""}) {
    dialog.OnPositionChanged(bad);
    EXPECT_EQ(dialog.TakeMessage(), "Please enter an integer between 0 and 999.") << bad;
    EXPECT_EQ(dialog.List()[0].fGroupPos, 2u) << bad;
  }
  dialog.OnPositionChanged("2");
  // A group where the position is taken moves it to the next free one.
  dialog.OnSurfaceSelected(1);
  dialog.OnGroupChanged("4");
  dialog.OnSurfaceSelected(0);
  dialog.OnGroupChanged("4");
  EXPECT_EQ(dialog.List()[0].fGroupID, 4u);
  EXPECT_EQ(dialog.List()[0].fGroupPos, 2u);
  dialog.OnPositionChanged("1");
  EXPECT_EQ(dialog.List()[0].fGroupPos, 2u);  // 1 is the other surface's: next free is 2

  // Ports chosen by their place in the lists.
  const auto& ins = dialog.MidiIns().items;
  const int one = static_cast<int>(std::find(ins.begin(), ins.end(), "Config One") - ins.begin());
  const int two = static_cast<int>(std::find(ins.begin(), ins.end(), "Config Two") - ins.begin());
  dialog.OnMidiInSelected(one);
  dialog.OnMidiOutSelected(one);
  dialog.OnSurfaceSelected(1);
  dialog.OnMidiInSelected(two);
  dialog.OnMidiOutSelected(two);
  EXPECT_EQ(dialog.MidiIns().selection, two);

  // A port plugged in while the dialog is open shows at the next timer.
  {
    Wire third("Config Three");
    dialog.OnTimer();
    const auto& now = dialog.MidiIns().items;
    EXPECT_NE(std::find(now.begin(), now.end(), "Config Three"), now.end());
  }
  dialog.OnTimer();

  // OK writes the list; the running plug-in builds it at its next check.
  FakeHost host(16, 1);
  PlugIn* plugIn = new PlugIn;
  plugIn->AddRef();
  plugIn->AttachHost(&host);
  EXPECT_TRUE(plugIn->Groups().empty());
  dialog.OnOK();
  platform::Clock::AdvanceMs(5200);
  plugIn->Idle(&host);
  ASSERT_EQ(plugIn->Groups().size(), 1u);
  EXPECT_EQ(plugIn->Groups()[0]->Surfaces().size(), 2u);
  EXPECT_TRUE(first.fPorts.InputOpen());
  EXPECT_TRUE(second.fPorts.InputOpen());
  plugIn->Release();

  // Reading it back in a new dialog; removing selects the first.
  ConfigDlg again;
  again.OnInitDialog();
  ASSERT_EQ(again.List().size(), 2u);
  again.OnSurfaceSelected(1);
  again.OnRemove();
  EXPECT_EQ(again.Current(), 0u);
  EXPECT_EQ(again.List().size(), 1u);
}

TEST_F(ConfigDlgTest, NoInputPorts) {
  const UINT before = midiInGetNumDevs();
  ASSERT_EQ(before, 0u) << "a port was left plugged in";
  platform::winmm::VirtualPortPair outputOnly("Output Only", false, true);
  ConfigDlg dialog;
  dialog.OnInitDialog();
  EXPECT_EQ(dialog.MidiIns().items, std::vector<std::string>{"No inputs available"});
  EXPECT_EQ(dialog.MidiOuts().items, std::vector<std::string>{"Output Only"});
  dialog.OnCreate(20);
  dialog.OnMidiInSelected(0);
  EXPECT_EQ(dialog.List()[0].fMidiIn, 0u);
}

}  // namespace
