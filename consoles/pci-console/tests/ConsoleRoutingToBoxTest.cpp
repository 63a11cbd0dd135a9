// The console's routing as a user sets it and a host then hears it: the
// console on the booted card (a Pyrrin on link 1) is driven with
// synthesised clicks (routing on, the output pair 3-4 off, 96000 Hz, OK);
// then the ASIO test host, a program of its own on the same machine root,
// plays a 1 kHz sine to its first four outputs through the driver, which
// starts from the saved settings, and the box writes what its outputs
// played as a WAV file: ffprobe reads its rate, numpy finds the sine on
// outputs 1-2 and silence on 3-4, and the host's outputs 3-4 on the box's
// 5-6. The console started again shows the pair off, read back from the
// driver's saved state.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "clientapi/sl/CardApi.h"
#include "clientapi/sl/CardOperations.h"
#include "consoles/pci-console/ConsoleResources.h"
#include "consoles/pci-console/ConsoleShell.h"
#include "consoles/pci-console/tests/ConsoleCardFixture.h"
#include "platform/mfc/afxwin.h"
#include "platform/mfc/ansi.h"
#include "platform/mfc/dialogs.h"
#include "platform/ui/menus.h"
#include "platform/ui/messages.h"
#include "platform/ui/qt/surfaces.h"
#include "platform/ui/testing/WindowInput.h"
#include "platform/ui/window.h"
#include "platform/ui/window_system.h"
#include "platform/win32/registry.h"

// Last: Qt's keywords would clash with the names of the headers above.
#include <QImage>

using namespace pci_console;

namespace {

std::string Narrow(const char16_t* text) {
  std::string s;
  for (; text && *text; ++text) s += static_cast<char>(*text);
  return s;
}

std::string WindowText(HWND hwnd) {
  char text[256] = {};
  GetWindowTextA(hwnd, text, sizeof text);
  return text;
}

// A control's rectangle in its dialog's client coordinates.
RECT ClientRect(HWND dialog, HWND control) {
  RECT r{};
  GetWindowRect(control, &r);
  POINT a{r.left, r.top}, b{r.right, r.bottom};
  ScreenToClient(dialog, &a);
  ScreenToClient(dialog, &b);
  return RECT{a.x, a.y, b.x, b.y};
}

// The children of the dialog, as a user finds them on screen.
std::vector<HWND> Children(HWND dialog) {
  std::vector<HWND> found;
  for (int id = 1; id < 1000; ++id)
    if (HWND c = GetDlgItem(dialog, id)) found.push_back(c);
  return found;
}

// The check box the user clicks for a row's output: the row's second check
// box from the left (the input's comes first, under the headers "Enable
// Input Enable Output").
HWND OutputCheckOfRow(HWND dialog, const std::string& row) {
  HWND label = nullptr;
  for (HWND c : Children(dialog)) {
    char kind[32] = {};
    GetClassNameA(c, kind, sizeof kind);
    if (std::string(kind) == "Static" && WindowText(c) == row) label = c;
  }
  if (!label) return nullptr;
  const RECT l = ClientRect(dialog, label);
  const int middle = (l.top + l.bottom) / 2;
  std::vector<std::pair<int, HWND>> checks;
  for (HWND c : Children(dialog)) {
    char kind[32] = {};
    GetClassNameA(c, kind, sizeof kind);
    const DWORD type = static_cast<DWORD>(GetWindowLongPtrW(c, GWL_STYLE)) & BS_TYPEMASK;
    if (std::string(kind) != "Button" || type != BS_AUTOCHECKBOX) continue;
    const RECT r = ClientRect(dialog, c);
    if (r.top <= middle && middle <= r.bottom && r.left > l.left) checks.emplace_back(r.left, c);
  }
  std::sort(checks.begin(), checks.end());
  return checks.size() >= 2 ? checks[1].second : nullptr;
}

std::string Shell(const std::string& command) {
  std::string out;
  FILE* p = popen((command + " 2>&1").c_str(), "r");
  if (!p) return "cannot run " + command;
  char buffer[512];
  while (std::fgets(buffer, sizeof buffer, p)) out += buffer;
  const int status = pclose(p);
  return out + (status == 0 ? "" : "[exit status " + std::to_string(status) + "]");
}

class ConsoleRoutingToBox : public ConsoleCardFixture {
 protected:
  void TearDown() override {
    platform::mfc::SetModalDialogHook(nullptr);
    platform::ui::SetPopupMenuHandler(nullptr);
    ConsoleCardFixture::TearDown();
  }
  void ClickOn(HWND dialog, HWND control) {
    ASSERT_NE(control, nullptr);
    const RECT r = ClientRect(dialog, control);
    platform::ui::testing::WindowInput input(dialog);
    // Check boxes are clicked on their box, at their left end.
    const bool check = (static_cast<DWORD>(GetWindowLongPtrW(control, GWL_STYLE)) & BS_TYPEMASK) == BS_AUTOCHECKBOX;
    input.Click(check ? r.left + 5 : (r.left + r.right) / 2, (r.top + r.bottom) / 2);
  }
  // The console's picture as the screen shows it: pngcheck reads the file,
  // and the top row (the rate list), the first slot's bank column (the row
  // 1-2) and the status line each hold more than their background.
  void ExpectDrawn(HWND dialog, const std::string& png) {
    ASSERT_TRUE(platform::ui::SaveWindowScreenshot(dialog, png.c_str()));
    const std::string check = Shell("pngcheck '" + png + "'");
    EXPECT_NE(check.find("OK"), std::string::npos) << check;
    QImage shot(QString::fromStdString(png));
    RECT client{};
    GetClientRect(dialog, &client);
    ASSERT_EQ(shot.width(), client.right) << "the picture is the console's client area";
    ASSERT_EQ(shot.height(), client.bottom);
    char status[256] = {};
    GetWindowTextA(GetDlgItem(dialog, kStatusLine), status, sizeof status);
    EXPECT_STRNE(status, "") << "the status line says nothing";
    const struct {
      const char* what;
      HWND control;
    } parts[] = {{"top row", GetDlgItem(dialog, kRateCombo)},
                 {"bank column of the first slot", OutputCheckOfRow(dialog, "1-2")},
                 {"status line", GetDlgItem(dialog, kStatusLine)}};
    for (const auto& part : parts) {
      SCOPED_TRACE(part.what);
      ASSERT_NE(part.control, nullptr);
      const RECT r = ClientRect(dialog, part.control);
      ASSERT_TRUE(r.left >= 0 && r.top >= 0 && r.right <= shot.width() && r.bottom <= shot.height());
      std::set<QRgb> colours;
      for (int y = r.top; y < r.bottom; ++y)
        for (int x = r.left; x < r.right; ++x) colours.insert(shot.pixel(x, y));
      EXPECT_GT(colours.size(), 2u) << "nothing drawn there";
    }
  }
  static int32_t OutputSource(uint32_t k) {
    StatusBlock s{};
    uint32_t active = 0, source = 0;
    zarn::GetOutputInfo(&s, k, &active, &source);
    return static_cast<int8_t>(source & 0xFF);
  }
};

TEST_F(ConsoleRoutingToBox, ClicksRouteTheCardAndTheHostHearsItOnTheBoxAfterARestart) {
  BootWith({{0, Model::kPyrrin}});
  const std::string root = fRoot.Path();
  // A top-level window of the launcher's: the console answers it and makes
  // no stand-alone mutex.
  HWND launcher = CreateWindowExW(0, u"Static", u"Launcher", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(launcher, nullptr);
  const std::string line = "0 0 " + std::to_string(reinterpret_cast<uintptr_t>(launcher));
  // The rate list opens as a pop-up menu: the user picks 96000 there.
  std::vector<std::string> offered;
  platform::ui::SetPopupMenuHandler([&](HMENU menu, UINT, int, int, HWND) -> UINT {
    offered.clear();
    UINT chosen = 0;
    for (int i = 0; i < GetMenuItemCount(menu); ++i) {
      char16_t text[64] = {};
      GetMenuStringW(menu, static_cast<UINT>(i), text, 64, MF_BYPOSITION);
      offered.push_back(Narrow(text));
      if (offered.back() == "96000") chosen = GetMenuItemID(menu, i);
    }
    return chosen;
  });
  bool clicked = false;
  platform::mfc::SetModalDialogHook([&](HWND dialog, WORD id) {
    if (id != kMainDialog) return;
    Pause(600);
    char caption[64] = {};
    GetWindowTextA(dialog, caption, sizeof caption);
    EXPECT_STREQ(caption, "ZARN PCI Audio Console");
    ClickOn(dialog, GetDlgItem(dialog, kRoutingCheck));
    Pause(600);
    EXPECT_EQ(IsDlgButtonChecked(dialog, kRoutingCheck), BST_CHECKED);
    ExpectDrawn(dialog, root + "/console.png");
    HWND pair34 = OutputCheckOfRow(dialog, "3-4");
    ASSERT_NE(pair34, nullptr) << "no row 3-4 with its output check box";
    EXPECT_EQ(SendMessageW(pair34, BM_GETCHECK, 0, 0), BST_CHECKED);
    ClickOn(dialog, pair34);
    Pause(600);
    EXPECT_EQ(OutputSource(2), -2) << "the click reached the driver";
    EXPECT_EQ(OutputSource(3), -2);
    EXPECT_EQ(OutputSource(0), -1);
    // A new rate multiple waits for the links on the machine clock.
    WhileClockRuns([&] { ClickOn(dialog, GetDlgItem(dialog, kRateCombo)); });
    Pause(600);
    EXPECT_EQ(offered, (std::vector<std::string>{"44100", "48000", "88200", "96000"}));
    StatusBlock s{};
    EXPECT_EQ(zarn::GetSampleRate(&s), 96000u);
    HWND again = OutputCheckOfRow(dialog, "3-4");
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(SendMessageW(again, BM_GETCHECK, 0, 0), BST_UNCHECKED) << "the new rate's panel shows the pair off";
    clicked = true;
    ClickOn(dialog, GetDlgItem(dialog, kOk));
  });
  WinMainCallback callback;
  EXPECT_EQ(RunDialogBoxApp(nullptr, line.c_str(), SW_SHOW, callback), kClosedWithOk);
  platform::mfc::SetModalDialogHook(nullptr);
  platform::ui::SetPopupMenuHandler(nullptr);
  DestroyWindow(launcher);
  ASSERT_TRUE(clicked);
  // The machine goes down; the driver's settings stay in the root's hive.
  // (Up to the machine's restart below the case asserts nothing fatal.)
  ConsoleCardFixture::TearDown();

  // The ASIO test host on the same root, its box writing its capture.
  const std::string wav = root + "/box-outputs.wav";
  const std::string machine = root + "/card.machine";
  {
    std::ofstream m(machine);
    m << "pcie PCIBridge unique=0x104C000000008231\n"
         "pcie PCI-KQR device=4 unique=0x5A53000000000002 boxes=Pyrrin capture=0:"
      << wav << "\n";
  }
  const std::string host = Shell("ZARN_ROOT='" + root + "' QT_QPA_PLATFORM=offscreen '" ZARN_ASIO_HOST "' --machine '" +
                               machine + "' --outputs 4 --lead 0.1 record '" + root + "/host-inputs.wav' 1");
  EXPECT_NE(host.find("rate: 96000 Hz"), std::string::npos) << host;
  // The pair 3-4 is off: the host's outputs 3 and 4 are the box's 5 and 6.
  EXPECT_NE(host.find("output 3: Analog 5-6"), std::string::npos) << host;
  EXPECT_NE(host.find("all steps succeeded"), std::string::npos) << host;
  EXPECT_NE(host.find("capture of the box on link 0: " + wav), std::string::npos) << host;
  const std::string probe =
      Shell("ffprobe -v error -show_entries stream=sample_rate,channels -of default=noprint_wrappers=1 '" + wav + "'");
  EXPECT_NE(probe.find("sample_rate=96000"), std::string::npos) << probe;
  EXPECT_NE(probe.find("channels=24"), std::string::npos) << probe;
  // numpy: the frames where output 1 plays; there the sine's frequency on
  // outputs 1, 2, 5 and 6, and outputs 3 and 4 silent.
  const std::string script = root + "/check.py";
  {
    std::ofstream py(script);
    py << "import sys, wave\n"
          "import numpy as np\n"
          "w = wave.open(sys.argv[1], 'rb')\n"
          "rate, n = w.getframerate(), w.getnchannels()\n"
          "b = np.frombuffer(w.readframes(w.getnframes()), dtype=np.uint8).reshape(-1, n, 3).astype(np.int32)\n"
          "v = b[:, :, 0] | (b[:, :, 1] << 8) | (b[:, :, 2] << 16)\n"
          "v = np.where(v >= 1 << 23, v - (1 << 24), v).astype(np.float64) / 2**23\n"
          "loud = np.nonzero(np.abs(v[:, 0]) > 1e-3)[0]\n"
          "assert len(loud) > rate // 2, 'output 1 played no sine'\n"
          "part = v[loud[0] + 100:loud[-1] - 100]\n"
          "for c in (0, 1, 4, 5):\n"
          "    x = part[:, c]\n"
          "    m = len(x)\n"
          "    s = np.abs(np.fft.rfft(x * np.hanning(m), 8 * m))\n"
          "    k = int(np.argmax(s))\n"
          "    a, p, g = np.log(s[k - 1:k + 2])\n"
          "    hz = (k + 0.5 * (a - g) / (a - 2 * p + g)) * rate / (8 * m)\n"
          "    print('output %d: %.3f Hz, peak %.4f' % (c + 1, hz, np.max(np.abs(x))))\n"
          "    assert abs(hz - 1000) <= 1, 'output %d at %.3f Hz' % (c + 1, hz)\n"
          "for c in (2, 3):\n"
          "    print('output %d: peak %g' % (c + 1, np.max(np.abs(part[:, c]))))\n"
          "    assert np.max(np.abs(part[:, c])) == 0, 'output %d is not silent' % (c + 1)\n"
          "print('numpy: outputs checked')\n";
  }
  const std::string checked = Shell("/usr/bin/python3 '" + script + "' '" + wav + "'");
  EXPECT_NE(checked.find("numpy: outputs checked"), std::string::npos) << checked;

  // The console started again on a machine booted from the same hive.
  platform::ReloadRegistry();
  fUnloaded = false;
  ConsoleCardFixture::SetUp();
  BootWith({{0, Model::kPyrrin}});
  // The driver attached the saved Pyrrin from its record at load; the
  // console's start looks for the boxes on the links once more, which
  // takes the machine clock.
  WhileClockRuns([&] { OpenConsole(); });
  EXPECT_EQ(Selected(kRateCombo), "96000");
  ASSERT_TRUE(Console().RoutingEnabled());
  const int32_t pair34 = Console().ControlOf(SLConsole::kOutputCheck, 2);
  const int32_t pair12 = Console().ControlOf(SLConsole::kOutputCheck, 0);
  ASSERT_NE(pair34, 0);
  ASSERT_NE(pair12, 0);
  EXPECT_EQ(IsDlgButtonChecked(fDialog, pair34), BST_UNCHECKED);
  EXPECT_EQ(IsDlgButtonChecked(fDialog, pair12), BST_CHECKED);
  EXPECT_EQ(OutputCheckOfRow(fDialog, "3-4"), GetDlgItem(fDialog, pair34)) << "the row's second check box is its output";
}

}  // namespace
