// End to end in the console program's shell: the effects-mixer console
// contents in a window open the create-configuration popup by its kind
// number over their modal fader; "Live" typed with real keys and Enter
// create the configuration through the device's real controller, whose
// configurations file then holds it and passes xmllint; the popup's close
// lifts the fader.
#include <QtCore/Qt>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "framework/text/OSTextEdit.h"
#include "mixer/app/DeviceController.h"
#include "mixer/app/DeviceListManager.h"
#include "mixer/app/QuorlaAppClient.h"
#include "mixer/app/tests/AppTestSupport.h"
#include "mixer/console/ConsoleUI.h"
#include "mixer/console/ConsoleUITavrikmk3.h"
#include "mixer/controls/testing/ConsoleBench.h"
#include "mixer/pages/popups/ConfigurationPopups.h"
#include "platform/ui/qt/surfaces.h"
#include "platform/win32/clock.h"

namespace {

class NoQuit : public QuorlaAppClient {
 public:
  void Quit() override {}
};

std::string Read(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

class ConfigurationPopupOnShellTest : public app_testing::ConsoleTest {
 protected:
  void Type(ConsoleBench& bench, const std::u16string& text) {
    for (char16_t c : text) {
      char16_t one[2] = {c, 0};
      const bool upper = c >= u'A' && c <= u'Z';
      const int key = upper ? Qt::Key_A + (c - u'A') : Qt::Key_A + (c - u'a');
      bench.Input().Key(key, one, upper ? platform::ui::testing::kShift : platform::ui::testing::kNoModifiers);
    }
  }
  static void Fade(ConsoleBench& bench) {
    for (int i = 0; i < 12; ++i) {
      platform::Clock::Advance(platform::kTicksPerSecond * 3 / 100);
      bench.Pump();
    }
  }
  NoQuit fApp;
};

TEST_F(ConfigurationPopupOnShellTest, LiveTypedIntoCreateNewIsStoredByTheController) {
  platform::ui::EnsureQtWindowSystem();
  fParts.fAttached = {app_testing::TestParts::Unit(12, u"fx-live")};
  auto list = std::make_unique<DeviceListManager>(nullptr, nullptr, &fApp);
  ASSERT_EQ(list->GetControllers().size(), 1u);
  DeviceController& controller = *list->GetControllers()[0];
  // The popup's data is the controller as the window manager passes it.
  DeviceControllerClient* client = &controller;
  Device* device = controller.GetDevice();
  ASSERT_NE(device, nullptr);

  {
    ConsoleBench bench(device, 1050, 520, u"Console with popup");
    ConsoleUITavrikmk3 contents(nullptr, device, &bench.Content(), nullptr, client, 8);
    contents.BuildContents();
    contents.DeviceChanged();
    bench.Show();
    ASSERT_FALSE(contents.IsModalActive());
    contents.ShowPopup(kPopupCreateNew, client);
    EXPECT_TRUE(contents.IsModalActive());
    // Kinds without a popup on this family do nothing.
    contents.ShowPopup(kPopupLoadDefaults, client);
    contents.ShowPopup(5, client);
    // The popup fades in over ten 0.03-s steps of the UI timer.
    Fade(bench);
    Type(bench, u"Live");
    bench.Pump();
    bench.Capture("console-create-new-typed");
    bench.Input().Key(Qt::Key_Return);
    Fade(bench);
    EXPECT_FALSE(contents.IsModalActive());
  }

  std::vector<ConfigurationEntry> stored;
  controller.GetConfigurations(stored);
  ASSERT_EQ(stored.size(), 1u);
  EXPECT_EQ(stored[0].fName, UString(u"Live"));
  const std::string file = app_testing::ConfigFolder() + "/QuorlaConfigurations.xml";
  const std::string text = Read(file);
  EXPECT_NE(text.find("Live"), std::string::npos);
  EXPECT_EQ(std::system(("xmllint --noout '" + file + "' 2>/dev/null").c_str()), 0);
  list.reset();
}

}  // namespace
