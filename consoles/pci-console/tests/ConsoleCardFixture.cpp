#include "consoles/pci-console/tests/ConsoleCardFixture.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>

#include "clientapi/common/ApiDispatcher.h"
#include "clientapi/sl/CardApi.h"
#include "clientapi/sl/CardOperations.h"
#include "clientapi/sl/ZARN_Exception.h"
#include "consoles/pci-console/ConsoleResources.h"
#include "consoles/pci-console/ConsoleShell.h"
#include "drivers/pcicard/SLDriver.h"
#include "platform/mfc/ansi.h"
#include "platform/mfc/versionhelpers.h"
#include "platform/ui/qt/surfaces.h"
#include "platform/ui/testing/WindowInput.h"
#include "platform/ui/window_system.h"

using namespace pci_console;

namespace {

INT_PTR CALLBACK NoProcedure(HWND, UINT, WPARAM, LPARAM) { return FALSE; }

}  // namespace

void ConsoleCardFixture::SetUp() {
  CardMachineFixture::SetUp();
  platform::ui::EnsureQtWindowSystem();
  platform::mfc::SetSystemVersion(10, 0);
  RegisterConsoleResources();
}

void ConsoleCardFixture::TearDown() {
  CloseConsole();
  zarn::Dispatcher().SetCallAnswerer(nullptr);
  CardMachineFixture::TearDown();
}

void ConsoleCardFixture::BootWith(const std::vector<std::pair<uint32_t, Model>>& boxes) {
  std::vector<std::pair<uint32_t, std::shared_ptr<hardware::BreakoutBox>>> made;
  for (const auto& [link, model] : boxes) made.emplace_back(link, std::make_shared<hardware::BreakoutBox>(model));
  BootWithBoxes(made);
}

void ConsoleCardFixture::BootWithBoxes(
    const std::vector<std::pair<uint32_t, std::shared_ptr<hardware::BreakoutBox>>>& boxes) {
  fCard = Card(fCardDevice);
  bool describing = false;
  for (const auto& [link, box] : boxes) {
    fCard->PlugBox(link, box);
    describing |= box->GetModel() == Model::kNano;
  }
  Boot({std::make_shared<hardware::CardBridge>("PCIBridge", 0x104C0001), fCard});
  // A first client loads the card; the boxes attach while the clock runs
  // (a box that describes itself takes longer).
  StatusBlock s{};
  const uint32_t client = zarn::RegisterClient(&s, 1, ClientTarget{});
  ASSERT_NE(client, 0u) << s.text;
  Run(describing ? 2500 : 600);
  zarn::UnregisterClient(&s, client);
}

std::shared_ptr<hardware::BreakoutBox> ConsoleCardFixture::Nano(std::vector<uint8_t> counts, int present) {
  hardware::BreakoutBox::Descriptor d;
  d.name = "Nanobox";
  d.bankKinds.assign(counts.size(), 0);
  d.bankNames.assign(counts.size(), "");
  d.channelCounts = counts;
  d.clockKinds = {0, 2};
  d.clockNames = {"", ""};
  // Seven channels to a bitmap byte: four bytes for the inputs, four for
  // the outputs.
  for (int half = 0; half < 2; ++half)
    for (int b = 0; b < 4; ++b) {
      const int n = std::max(0, std::min(7, present - 7 * b));
      d.bitmaps[half * 4 + b] = static_cast<uint8_t>((1u << n) - 1);
    }
  auto box = std::make_shared<hardware::BreakoutBox>(Model::kNano);
  box->SetDescriptor(d);
  return box;
}

void ConsoleCardFixture::OpenConsole(bool idle) {
  RegisterConsoleDialogClass(nullptr, false);
  fDialog = CreateDialogParamW(nullptr, MAKEINTRESOURCEW(kMainDialog), nullptr, &NoProcedure, 0);
  ASSERT_NE(fDialog, nullptr);
  fAdapter = std::make_unique<WindowsSLGuiAdapter>(nullptr);
  fAdapter->SetWindow(fDialog);
  try {
    fAdapter->Console().StartUp();
  } catch (const zarn::ZARN_Exception& e) {
    FAIL() << "driver error " << e.code << " " << e.text;
  } catch (uint32_t code) {
    FAIL() << "application error " << code;
  }
  fAdapter->GetMetrics(&fMetrics);
  // The events of the console's own sign-in reach it; its timer rereads
  // the panel once.
  if (idle) Idle();
}

void ConsoleCardFixture::OpenRouting() {
  OpenConsole();
  if (!Console().RoutingEnabled()) Click(kRoutingCheck, true);
  ASSERT_TRUE(Console().RoutingEnabled());
}

void ConsoleCardFixture::AnswerSourceRouting() {
  constexpr uint32_t kIsFeatureSupported = 5;
  zarn::Dispatcher().SetCallAnswerer([](uint32_t opcode, void* block, uint32_t, uint32_t* result) {
    uint32_t feature = 0;
    std::memcpy(&feature, static_cast<const uint8_t*>(block) + 8, 4);
    if (opcode != kIsFeatureSupported || feature != 0) return false;
    *result = 1;
    return true;
  });
}

std::vector<uint8_t> ConsoleCardFixture::SavedDriverSettings() {
  sl::SLDriver* card = sl::SLDriver::GetCardObject();
  if (!card) return {};
  std::vector<uint8_t> data(1 << 20);
  uint32_t length = 0;
  if (!card->ReadPersistentData(data.data(), static_cast<uint32_t>(data.size()), &length)) return {};
  data.resize(length);
  return data;
}

std::vector<uint8_t> ConsoleCardFixture::LiveSettings() {
  StatusBlock s{};
  const uint32_t size = zarn::GetSettingsSize(&s);
  std::vector<uint8_t> data(size);
  uint32_t length = 0;
  zarn::ReadSettings(&s, data.data(), size, &length);
  EXPECT_EQ(s.code, 0u) << s.text;
  data.resize(length);
  return data;
}

void ConsoleCardFixture::CloseConsole() {
  fAdapter.reset();
  if (fDialog) DestroyWindow(fDialog);
  fDialog = nullptr;
}

void ConsoleCardFixture::Idle() {
  Run(20);
  const auto bound = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (zarn::NotificationsPending() && std::chrono::steady_clock::now() < bound) std::this_thread::yield();
  ASSERT_FALSE(zarn::NotificationsPending()) << "the console's notification thread is stuck";
  Console().OnTimer();
}

void ConsoleCardFixture::Pause(int64_t milliseconds) {
  for (int64_t ms = 0; ms < milliseconds; ms += 10) {
    Run(10);
    platform::ui::testing::WindowInput::Pump();
  }
  const auto bound = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (zarn::NotificationsPending() && std::chrono::steady_clock::now() < bound) std::this_thread::yield();
  platform::ui::testing::WindowInput::Pump();
}

void ConsoleCardFixture::Click(int id, bool on) {
  Console().OnCheckBox(id, on);
  Idle();
}

void ConsoleCardFixture::Choose(int id, const std::string& text) {
  const int n = IndexOf(ComboTexts(id), text);
  ASSERT_GT(n, 0) << text;
  SendMessageA(GetDlgItem(fDialog, id), CB_SETCURSEL, static_cast<WPARAM>(n - 1), 0);
  Console().OnComboSelect(id, n);
}

void ConsoleCardFixture::WhileClockRuns(const std::function<void()>& action) {
  std::atomic<bool> done{false};
  std::thread clock([&] {
    for (int ms = 0; ms < 20000 && !done; ++ms) Run(1);
  });
  action();
  done = true;
  clock.join();
}

std::vector<std::string> ConsoleCardFixture::ComboTexts(HWND dialog, int id) {
  std::vector<std::string> texts;
  HWND combo = GetDlgItem(dialog, id);
  const int n = static_cast<int>(SendMessageA(combo, CB_GETCOUNT, 0, 0));
  for (int i = 0; i < n; ++i) {
    char text[128] = {};
    SendMessageA(combo, CB_GETLBTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(text));
    texts.push_back(text);
  }
  return texts;
}

std::string ConsoleCardFixture::Selected(HWND dialog, int id) {
  HWND combo = GetDlgItem(dialog, id);
  const LRESULT n = SendMessageA(combo, CB_GETCURSEL, 0, 0);
  if (n < 0) return "";
  char text[128] = {};
  SendMessageA(combo, CB_GETLBTEXT, static_cast<WPARAM>(n), reinterpret_cast<LPARAM>(text));
  return text;
}

std::string ConsoleCardFixture::Text(HWND dialog, int id) {
  char text[256] = {};
  GetWindowTextA(GetDlgItem(dialog, id), text, sizeof text);
  return text;
}

int ConsoleCardFixture::IndexOf(const std::vector<std::string>& texts, const std::string& text) {
  for (size_t i = 0; i < texts.size(); ++i)
    if (texts[i] == text) return static_cast<int>(i) + 1;
  return 0;
}

RECT ConsoleCardFixture::Rect(int id) {
  RECT r{};
  fAdapter->GetControlRect(id, &r);
  return r;
}
