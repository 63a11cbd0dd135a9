// The capture entry's selectors on devices of the test family: the module
// description names the device, SetActive takes its parameter as the flag,
// escaping exceptions become results, and the settings dialog sizes the
// host's block, refuses a second dialog and writes the block only when the
// user confirms.
#include <gtest/gtest.h>

#include <QtCore/Qt>

#include <cstring>
#include <functional>
#include <memory>
#include <new>
#include <stdexcept>
#include <vector>

#include "framework/app/Application.h"
#include "framework/app/UsesGdiPlus.h"
#include "framework/items/Preference.h"
#include "platform/hosts/premiere/PremiereHost.h"
#include "platform/hosts/premiere/RecorderRoad.h"
#include "platform/ui/messages.h"
#include "platform/ui/testing/ScriptedDialogs.h"
#include "platform/ui/testing/WindowInput.h"
#include "platform/ui/window.h"
#include "platform/win32/testing/TestSupport.h"
#include "plugins/premiere/CaptureSettings.h"
#include "plugins/premiere/Recorder.h"
#include "plugins/premiere/RecorderEntry.h"
#include "plugins/premiere/tests/RecorderTestFamily.h"
#include "plugins/premiere/tests/SettingsWindowTesting.h"

using namespace premiere_host;
using premiere_test::Family;
using premiere_test::RecorderDevice;
using premiere_test::RecorderDevices;
using zarn_premiere::DispatchRecord;

namespace {

// The options record's settings block read out by value: the packed field
// is not on a pointer's alignment, and the checks bind references to what
// they compare.
char* SettingsBlock(const OptionsRecord& record) { return record.fSettingsBlock; }

constexpr char16_t kTitle[] = u"Configure ZARN Video Capture Settings";
constexpr UINT kRunInLoop = WM_APP + 7;

class RecorderEntryTest : public ::testing::Test {
 public:
  void SetUp() override {
    premiere_test::PrepareSettingsWindows();
    if (HasFatalFailure()) return;
    fApp = std::make_unique<Orvanta::Application>(Orvanta::Application::StartRecord{});
    gCurrent = this;
    fHostProc = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrW(fHost.GetMainWindow(), GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&HostProc)));
  }
  void TearDown() override {
    SetWindowLongPtrW(fHost.GetMainWindow(), GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(fHostProc));
    gCurrent = nullptr;
    Orvanta::Preference::ForgetTree();
    fApp.reset();
    EXPECT_TRUE(fHost.Faults().empty()) << fHost.Faults().front();
  }

  int32_t Call(int32_t selector, intptr_t param1 = 0, intptr_t param2 = 0, uint64_t mask = kPCIFamilyMask,
               int32_t preset = 1) {
    return DispatchRecord(selector, &fHost.GetStandardParms(), param1, param2, mask, preset);
  }
  zarn::Recorder* OpenRecorder(uint64_t mask = kPCIFamilyMask, int32_t preset = 1) {
    void* instance = nullptr;
    RecordOpenRecord open{};
    EXPECT_EQ(Call(kRecordOpen, reinterpret_cast<intptr_t>(&instance), reinterpret_cast<intptr_t>(&open), mask, preset),
              0);
    return static_cast<zarn::Recorder*>(instance);
  }
  void CloseRecorder(zarn::Recorder* recorder) { EXPECT_EQ(Call(kRecordClose, reinterpret_cast<intptr_t>(recorder)), 0); }
  // Runs `work` from within the next modal loop.
  void InLoop(std::function<void()> work) {
    fInLoop = std::move(work);
    PostMessageW(fHost.GetMainWindow(), kRunInLoop, 0, 0);
  }
  int32_t ShowOptions(zarn::Recorder* recorder, OptionsRecord& options) {
    return Call(kRecordShowOptions, reinterpret_cast<intptr_t>(recorder), reinterpret_cast<intptr_t>(&options));
  }

  // The open settings dialog: an owned window of the host's main window.
  HWND Dialog() {
    HWND dialog = GetTopWindow(fHost.GetMainWindow());
    char16_t text[64] = {};
    if (!dialog || GetWindowTextW(dialog, reinterpret_cast<LPWSTR>(text), 64) <= 0) return nullptr;
    return std::u16string(text) == kTitle ? dialog : nullptr;
  }

  static LRESULT HostProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == kRunInLoop && gCurrent && gCurrent->fInLoop) {
      // The dialog's making may take the message before the loop runs:
      // the work waits for the dialog.
      if (!gCurrent->Dialog() && ++gCurrent->fTries < 100) {
        PostMessageW(hwnd, kRunInLoop, 0, 0);
        return 0;
      }
      gCurrent->fTries = 0;
      auto work = std::move(gCurrent->fInLoop);
      gCurrent->fInLoop = nullptr;
      work();
      return 0;
    }
    return CallWindowProcW(gCurrent->fHostProc, hwnd, message, wParam, lParam);
  }

  static RecorderEntryTest* gCurrent;
  platform::testing::ScopedMachineRoot fRoot;
  platform::testing::ScopedManualClock fClock;
  Orvanta::UsesGdiPlus fGdiPlus;
  PremiereHost fHost;
  std::unique_ptr<Orvanta::Application> fApp;
  WNDPROC fHostProc = nullptr;
  std::function<void()> fInLoop;
  int fTries = 0;
};

RecorderEntryTest* RecorderEntryTest::gCurrent = nullptr;

}  // namespace

TEST(RecorderEntryGuardTest, EscapingExceptionsBecomeTheModulesResults) {
  EXPECT_EQ(zarn_premiere::GuardRecordCall([]() -> int32_t { throw std::bad_alloc(); }), 6);
  EXPECT_EQ(zarn_premiere::GuardRecordCall([]() -> int32_t { throw std::runtime_error("x"); }), 5);
  EXPECT_EQ(zarn_premiere::GuardRecordCall([]() -> int32_t { throw 7; }), 5);
  EXPECT_EQ(zarn_premiere::GuardRecordCall([]() -> int32_t { return 17; }), 17);
}

TEST_F(RecorderEntryTest, StartupNamesTheDeviceFoundForTheFamily) {
  RecorderDevices devices({std::make_shared<RecorderDevice>(Family::kPCI, 2),
                           std::make_shared<RecorderDevice>(Family::kFireWire, 36)});
  RecorderModuleInfo pci{};
  ASSERT_EQ(Call(kRecordStartup, reinterpret_cast<intptr_t>(&pci), 0, kPCIFamilyMask, 1), 0);
  EXPECT_EQ(std::u16string(pci.fName), u"ZARN Test Device Uncompressed 8 bit");
  RecorderModuleInfo fw{};
  ASSERT_EQ(Call(kRecordStartup, reinterpret_cast<intptr_t>(&fw), 0, kFireWireFamilyMask, 11), 0);
  EXPECT_EQ(std::u16string(fw.fName), u"ZARN Test Device DVCProHD 1280x1080");
  Call(kRecordShutdown);
  Call(kRecordShutdown);
}

TEST_F(RecorderEntryTest, SetActiveTakesItsParameterAsTheFlagAndIdleCarriesItOut) {
  RecorderDevices devices({std::make_shared<RecorderDevice>(Family::kPCI, 2)});
  zarn::Recorder* recorder = OpenRecorder();
  ASSERT_NE(recorder, nullptr);
  ASSERT_EQ(Call(kRecordSetActive, reinterpret_cast<intptr_t>(recorder), 1), 0);
  EXPECT_TRUE(recorder->IsActivationPending());
  EXPECT_FALSE(recorder->IsActive());
  RecordStatusRecord status{};
  ASSERT_EQ(Call(kRecordIdle, reinterpret_cast<intptr_t>(recorder), reinterpret_cast<intptr_t>(&status)), 0);
  EXPECT_TRUE(recorder->IsActive());
  EXPECT_FALSE(recorder->IsActivationPending());
  EXPECT_EQ(+status.fNotRecording, 1);
  ASSERT_EQ(Call(kRecordSetActive, reinterpret_cast<intptr_t>(recorder), 0), 0);
  EXPECT_FALSE(recorder->IsActive());
  CloseRecorder(recorder);
}

TEST_F(RecorderEntryTest, AWrongSizeBlockIsReplacedZeroFilledAndTheCloseBoxWritesNothing) {
  RecorderDevices devices({std::make_shared<RecorderDevice>(Family::kPCI, 2)});
  zarn::Recorder* recorder = OpenRecorder();
  OptionsRecord options{};
  options.fParentWindow = fHost.GetMainWindow();
  BlockPtr wrong = fHost.NewClearBlock(60);
  options.fSettingsBlock = wrong;
  std::u16string title;
  InLoop([&] {
    HWND dialog = Dialog();
    title = dialog ? kTitle : u"";
    PostMessageW(dialog, WM_CLOSE, 0, 0);
  });
  EXPECT_EQ(ShowOptions(recorder, options), 0);
  EXPECT_EQ(title, kTitle);
  char* const settings = SettingsBlock(options);
  ASSERT_NE(settings, nullptr);
  EXPECT_EQ(fHost.BlockSize(settings), 72);
  EXPECT_EQ(fHost.LiveBlocks(), 1u) << "the wrong-size block was given back";
  for (int i = 0; i < 72; ++i) ASSERT_EQ(settings[i], 0) << "byte " << i;
  fHost.FreeBlock(settings);
  CloseRecorder(recorder);
}

TEST_F(RecorderEntryTest, ARightSizeBlockIsReusedAndConfirmingWritesTheInstancesSettings) {
  RecorderDevices devices({std::make_shared<RecorderDevice>(Family::kPCI, 2)});
  zarn::Recorder* recorder = OpenRecorder();
  OptionsRecord options{};
  options.fParentWindow = fHost.GetMainWindow();
  BlockPtr block = fHost.NewClearBlock(72);
  std::memset(block, 0x33, 72);
  options.fSettingsBlock = block;
  InLoop([&] {
    HWND dialog = Dialog();
    PostMessageW(dialog, WM_CLOSE, 0, 0);
  });
  EXPECT_EQ(ShowOptions(recorder, options), 0);
  EXPECT_EQ(SettingsBlock(options), block);
  for (int i = 0; i < 72; ++i) ASSERT_EQ(uint8_t(block[i]), 0x33) << "the close box wrote byte " << i;

  InLoop([&] {
    HWND dialog = Dialog();
    platform::ui::testing::WindowInput input(dialog);
    input.Key(Qt::Key_Return, u"\r");
  });
  EXPECT_EQ(ShowOptions(recorder, options), 0);
  EXPECT_EQ(SettingsBlock(options), block);
  zarn_premiere::CaptureSettings written = recorder->GetSettings();
  ASSERT_TRUE(written.Read(block, 72));
  EXPECT_EQ(uint8_t(block[0]), 'Z');
  EXPECT_EQ(uint8_t(block[3]), 'N');
  fHost.FreeBlock(block);
  CloseRecorder(recorder);
}

TEST_F(RecorderEntryTest, ASecondDialogOrAnOptionsModeReturnsAtOnceWithoutABlock) {
  RecorderDevices devices({std::make_shared<RecorderDevice>(Family::kPCI, 2)});
  zarn::Recorder* first = OpenRecorder();
  zarn::Recorder* second = OpenRecorder();
  OptionsRecord modeSet{};
  modeSet.fOptionsMode = 1;
  EXPECT_EQ(ShowOptions(first, modeSet), 0);
  EXPECT_EQ(SettingsBlock(modeSet), nullptr);

  OptionsRecord options{};
  options.fParentWindow = fHost.GetMainWindow();
  OptionsRecord other{};
  other.fParentWindow = fHost.GetMainWindow();
  int dialogsDuring = -1;
  InLoop([&] {
    EXPECT_EQ(ShowOptions(second, other), 0);
    dialogsDuring = Dialog() ? 1 : 0;
    PostMessageW(Dialog(), WM_CLOSE, 0, 0);
  });
  EXPECT_EQ(ShowOptions(first, options), 0);
  EXPECT_EQ(dialogsDuring, 1);
  EXPECT_EQ(SettingsBlock(other), nullptr) << "the second dialog sized no block";
  ASSERT_NE(SettingsBlock(options), nullptr);
  fHost.FreeBlock(SettingsBlock(options));
  CloseRecorder(first);
  CloseRecorder(second);
}

TEST_F(RecorderEntryTest, OpenReadsTheStoredSettingsAsLongAsTheHostSaysTheirBlockIs) {
  RecorderDevices devices({std::make_shared<RecorderDevice>(Family::kPCI, 2)});
  zarn::Recorder* probe = OpenRecorder();
  zarn_premiere::CaptureSettings stored = probe->GetSettings();
  CloseRecorder(probe);
  stored.sampleRate = 96000;
  stored.audioBitDepth = 24;
  struct Case {
    const char* name;
    uint32_t hostSize;
    int32_t sampleRate;
  };
  // The block's own length word says 72 either way; only the host's size
  // of the block says how much of it there is to read.
  for (const Case& c : {Case{"whole", 72, 96000}, Case{"shorter than its length word", 60, 48000}}) {
    SCOPED_TRACE(c.name);
    BlockPtr block = fHost.NewClearBlock(c.hostSize);
    std::vector<uint8_t> bytes(72);
    stored.Write(bytes.data());
    std::memcpy(block, bytes.data(), c.hostSize);
    RecordOpenRecord open{};
    open.fSettingsData = block;
    void* instance = nullptr;
    ASSERT_EQ(Call(kRecordOpen, reinterpret_cast<intptr_t>(&instance), reinterpret_cast<intptr_t>(&open)), 0);
    auto* recorder = static_cast<zarn::Recorder*>(instance);
    EXPECT_EQ(recorder->GetSettings().sampleRate, c.sampleRate);
    CloseRecorder(recorder);
    fHost.FreeBlock(block);
  }
}
