// The playback entry's selectors over the editor harness: the module
// description, the supported formats, the stored PCI setting and the
// options of both families, the device name, the instance's life from
// Open to Close, and the answers for selectors it does not serve.
#include <gtest/gtest.h>

#include <QtCore/Qt>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "asio/consolemessage/InterAppMsgApi.h"
#include "framework/app/Application.h"
#include "framework/app/UsesGdiPlus.h"
#include "framework/items/Preference.h"
#include "platform/hosts/premiere/PlaybackHost.h"
#include "platform/hosts/premiere/PremiereHost.h"
#include "platform/ui/menus.h"
#include "platform/ui/qt/surfaces.h"
#include "platform/ui/messages.h"
#include "platform/ui/testing/WindowInput.h"
#include "platform/ui/timers.h"
#include "platform/ui/window.h"
#include "platform/ui/window_system.h"
#include "platform/win32/files.h"
#include "platform/win32/handles.h"
#include "platform/win32/mailslots.h"
#include "platform/win32/sync.h"
#include "platform/win32/testing/TestSupport.h"
#include "plugins/premiere/tests/PackedText.h"
#include "plugins/premiere/PlayEntry.h"
#include "plugins/premiere/PlaybackSetting.h"
#include "plugins/premiere/Player.h"
#include "plugins/premiere/tests/SettingsWindowTesting.h"
#include "video/lib/PreferredDevice.h"
#include "video/lib/testing/TestVideoService.h"

using namespace premiere_host;
using zarn::PlayEntry;

namespace {

constexpr uint32_t Code(const char (&t)[5]) {
  return (uint32_t(uint8_t(t[0])) << 24) | (uint32_t(uint8_t(t[1])) << 16) | (uint32_t(uint8_t(t[2])) << 8) |
         uint32_t(uint8_t(t[3]));
}

#pragma pack(push, 1)
struct OptionsRecord {
  uint8_t fReserved0[12];
  char** fSetting;
};
#pragma pack(pop)

class PlayEntryTest : public ::testing::Test {
 protected:
  void SetUp() override { fHost.GetStandardParms().fInterfaceVersion = 1000; }
  void TearDown() override {
    PreferredDevice::SetFactoryMaker(nullptr);
    if (fSetting) fHost.FreeBlock(fSetting);
    fHost.CheckNoSuitesHeld("the end of the test");
    EXPECT_TRUE(fHost.Faults().empty()) << fHost.Faults().front();
  }
  int32_t Call(int32_t selector, void* instance = nullptr, intptr_t param = 0, uint64_t mask = kPCIFamilyMask) {
    return PlayEntry(selector, &fHost.GetStandardParms(), instance, param, mask);
  }
  void AttachDevice(uint32_t softwareID) {
    fDevice->softwareID = softwareID;
    auto device = fDevice;
    PreferredDevice::SetFactoryMaker([device] {
      return std::make_unique<TestVideoServiceFactory>(std::vector<std::shared_ptr<TestVideoDevice>>{device});
    });
  }
  // A block of the host's as the settings hold it.
  char* Block(const std::vector<uint8_t>& bytes) {
    char* block = fHost.NewClearBlock(static_cast<uint32_t>(bytes.size()));
    std::memcpy(block, bytes.data(), bytes.size());
    return block;
  }

  platform::testing::ScopedMachineRoot fRoot;
  PremiereHost fHost;
  PlaybackHost fPlayback{fHost};
  std::shared_ptr<TestVideoDevice> fDevice = std::make_shared<TestVideoDevice>();
  char* fSetting = nullptr;
};

const std::vector<uint8_t> kPsF = {'Z', 'A', 'R', 'N', 'P', 'C', 'I', 0, 1};
const std::vector<uint8_t> kProgressive = {'Z', 'A', 'R', 'N', 'P', 'C', 'I', 0, 0};

}  // namespace

TEST_F(PlayEntryTest, TheElevenSupportedFormatsAndNoneBeyond) {
  const uint32_t subtypes[] = {Code("UYVY"), Code("v210"), Code("dsvn"), Code("dvsd"), Code("dsvp"), Code("dvn5"),
                               Code("dvp5"), Code("dvn1"), Code("dvp1"), Code("dvn7"), Code("dvp7")};
  for (int index = 0; index < 11; ++index) {
    SCOPED_TRACE(index);
    zarn::PlayFormatRecord record{};
    EXPECT_EQ(Call(14, &record, index), 0);
    const bool avi = index == 0 || index == 1 || index == 3;
    EXPECT_EQ(+record.fFileType, avi ? Code("AVIV") : Code("MXF "));
    EXPECT_EQ(+record.fSubtype, subtypes[index]);
    EXPECT_EQ(+record.fCodec, avi ? Code("Ucmp") : Code("P2MX"));
    EXPECT_EQ(std::vector<int32_t>(record.fConstants, record.fConstants + 4), (std::vector<int32_t>{4, 1, 4323456, 1000}));
  }
  for (intptr_t index : {intptr_t{11}, intptr_t{-1}, intptr_t{1000}}) {
    zarn::PlayFormatRecord record;
    std::memset(&record, 0xAB, sizeof record);
    EXPECT_EQ(Call(14, &record, index), 4) << index;
    const auto* bytes = reinterpret_cast<const uint8_t*>(&record);
    for (size_t i = 0; i < sizeof record; ++i) ASSERT_EQ(bytes[i], 0xAB) << "untouched at " << i;
  }
}

TEST_F(PlayEntryTest, StartupDescribesTheFamilyWithTheDevicesNameOrItsDefault) {
  struct Case {
    const char* name;
    uint64_t mask;
    int32_t version;
    bool device;
    int32_t result;
    const char* identifier;
    std::u16string displayName;
  };
  const Case cases[] = {
      {"an old host", kPCIFamilyMask, 999, false, 2, nullptr, u""},
      {"no family", 0x8, 1000, false, 2, nullptr, u""},
      {"both families", kFireWireFamilyMask | kPCIFamilyMask, 1000, false, 0, "F3A73DF9-E0D2-43e9-B0C6-1E04C2C7AE9E",
       u"ZARN FireWire Video"},
      {"PCI without a device", kPCIFamilyMask, 1000, false, 0, "F3B3377E-EC72-4FAE-8EFD-BD08DB72B959",
       u"ZARN PCI Video"},
      {"PCI with a device", kPCIFamilyMask, 1000, true, 0, "F3B3377E-EC72-4FAE-8EFD-BD08DB72B959",
       u"ZARN Test Device"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.device) AttachDevice(2);
    fHost.GetStandardParms().fInterfaceVersion = c.version;
    zarn::PlayModuleRecord record;
    std::memset(&record, 0xAB, sizeof record);
    EXPECT_EQ(Call(1, &record, 0, c.mask), c.result);
    if (!c.identifier) {
      EXPECT_EQ(static_cast<uint8_t>(record.fIdentifier[0]), 0xAB) << "nothing written";
      continue;
    }
    EXPECT_EQ(std::string(record.fIdentifier), c.identifier);
    EXPECT_EQ(PackedText(record.fName, 256), c.displayName);
    PreferredDevice::SetFactoryMaker(nullptr);
  }
}

TEST_F(PlayEntryTest, TheDeviceNameClearsItsHeadAndNamesTheDeviceOrNothing) {
  for (bool device : {false, true}) {
    SCOPED_TRACE(device);
    if (device) AttachDevice(1);
    zarn::PlayDeviceNameRecord record;
    std::memset(&record, 0xAB, sizeof record);
    EXPECT_EQ(Call(74, &record), 0);
    const auto* bytes = reinterpret_cast<const uint8_t*>(&record);
    for (int i = 0; i < 12; ++i) EXPECT_EQ(bytes[i], 0xAB) << i;
    for (int i = 12; i < 24; ++i) EXPECT_EQ(bytes[i], 0) << i;
    EXPECT_EQ(PackedText(record.fName, 256), device ? u"ZARN Test Device" : u"");
  }
}

TEST_F(PlayEntryTest, StoredSettingBlocksReadAsTheirChoiceAndStoringMakesANineByteBlock) {
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    uint32_t read;
  };
  const Case cases[] = {
      {"1080PsF", kPsF, 0x300},
      {"1080p", kProgressive, 0x200},
      {"8 bytes", {'Z', 'A', 'R', 'N', 'P', 'C', 'I', 0}, 0x300},
      {"10 bytes", {'Z', 'A', 'R', 'N', 'P', 'C', 'I', 0, 0, 0}, 0x300},
      {"another header", {'Z', 'A', 'R', 'N', 'F', 'W', 'V', 0, 0}, 0x300},
      {"no terminating zero", {'Z', 'A', 'R', 'N', 'P', 'C', 'I', 'X', 0}, 0x300},
      {"byte 8 neither", {'Z', 'A', 'R', 'N', 'P', 'C', 'I', 0, 7}, 0x200},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    char* block = Block(c.bytes);
    EXPECT_EQ(zarn::ReadScanSetting(&fHost.GetSuites(), block), c.read);
    for (uint32_t stored : {0x200u, 0x300u}) {
      zarn::WriteScanSetting(&fHost.GetSuites(), &block, stored);
      ASSERT_EQ(fHost.BlockSize(block), 9);
      EXPECT_EQ(std::vector<uint8_t>(block, block + 9), stored == 0x300 ? kPsF : kProgressive);
      EXPECT_EQ(zarn::ReadScanSetting(&fHost.GetSuites(), block), stored);
    }
    fHost.FreeBlock(block);
    EXPECT_EQ(fHost.LiveBlocks(), 0u) << "a block of another size was freed";
  }
  EXPECT_EQ(zarn::ReadScanSetting(&fHost.GetSuites(), nullptr), 0x300u);
  char* none = nullptr;
  zarn::WriteScanSetting(&fHost.GetSuites(), &none, 0x200);
  ASSERT_NE(none, nullptr);
  EXPECT_EQ(std::vector<uint8_t>(none, none + 9), kProgressive);
  fHost.FreeBlock(none);
}

TEST_F(PlayEntryTest, FireWireOptionsShowTheConsolesFireWirePageAndLeaveTheSetting) {
  // The running console's receiving end.
  std::u16string path = InterAppMsgApi::kMailslotPrefix;
  for (const char* p = InterAppMsgApi::kVideoConsoleID; *p; ++p) path.push_back(static_cast<char16_t>(*p));
  HANDLE slot = CreateMailslotW(path.c_str(), 8, 0, nullptr);
  ASSERT_NE(slot, INVALID_HANDLE_VALUE);
  HANDLE running = CreateMutexA(nullptr, FALSE, InterAppMsgApi::kVideoConsoleID);
  fSetting = Block(kProgressive);
  OptionsRecord options{};
  options.fSetting = &fSetting;
  char* before = fSetting;
  EXPECT_EQ(Call(34, nullptr, reinterpret_cast<intptr_t>(&options), kFireWireFamilyMask), 0);
  EXPECT_EQ(fSetting, before);
  EXPECT_EQ(std::vector<uint8_t>(fSetting, fSetting + 9), kProgressive);
  DWORD next = 0, count = 0;
  ASSERT_TRUE(GetMailslotInfo(slot, nullptr, &next, &count, nullptr));
  ASSERT_EQ(count, 1u);
  std::vector<uint8_t> bytes(next);
  DWORD read = 0;
  ASSERT_TRUE(ReadFile(slot, bytes.data(), next, &read, nullptr));
  ASSERT_EQ(read, 8u);
  EXPECT_EQ(bytes, (std::vector<uint8_t>{3, 0, 0, 0, 1, 0, 0, 0})) << "ShowConsole, 1";
  CloseHandle(running);
  CloseHandle(slot);
}

TEST_F(PlayEntryTest, UnlistedSelectorsAndSelectorsWithoutAnInstanceAnswerNine) {
  for (int32_t selector : {0, 3, 999, -1, 6, 12, 53, 62, 79, 80})
    EXPECT_EQ(Call(selector), 9) << selector;
  for (int32_t selector : {2, 45, 66, 75, 78, 84}) EXPECT_EQ(Call(selector), 0) << selector;
}

TEST_F(PlayEntryTest, AnExceptionLeavingASelectorIsAnsweredWithTwo) {
  // A device whose configuration cannot be made throws from the library.
  PreferredDevice::SetFactoryMaker([]() -> std::unique_ptr<VideoServiceFactory> { throw std::runtime_error("gone"); });
  zarn::PlayModuleRecord record{};
  EXPECT_EQ(Call(1, &record), 2);
  zarn::PlayDeviceNameRecord name{};
  EXPECT_EQ(Call(74, &name), 2);
}

TEST_F(PlayEntryTest, AnInstanceLivesFromOpenToCloseAndServesItsSelectors) {
  AttachDevice(2);
  zarn::PlayerOpenRecord open{};
  open.fRateNumerator = 30000;
  open.fRateDenominator = 1001;
  open.fPlaybackID = 77;
  open.fTimelineID = 5;
  open.fWidth = 720;
  open.fHeight = 486;
  open.fAspectNumerator = 10;
  open.fAspectDenominator = 11;
  open.fFieldType = 2;
  open.fCodec = Code("v210");
  zarn::Player* player = nullptr;
  ASSERT_EQ(Call(21, &player, reinterpret_cast<intptr_t>(&open)), 0);
  ASSERT_NE(player, nullptr);
  EXPECT_EQ(Call(53, player, 7), 0);
  EXPECT_EQ(player->GetRenderQuality(), 0);
  EXPECT_EQ(Call(53, player, 4), 0);
  EXPECT_EQ(player->GetRenderQuality(), 4);
  int32_t display[3] = {0, 0, 2};
  EXPECT_EQ(Call(4, player, reinterpret_cast<intptr_t>(display)), 0);
  EXPECT_FALSE(player->IsDisplayEnabled());
  display[2] = 1;
  Call(4, player, reinterpret_cast<intptr_t>(display));
  EXPECT_TRUE(player->IsDisplayEnabled());
  zarn::PixelFormatsRecord formats{};
  EXPECT_EQ(Call(67, player, reinterpret_cast<intptr_t>(&formats)), 0);
  EXPECT_GE(+formats.fCount, 2);
  int32_t active = 1;
  EXPECT_EQ(Call(62, player, reinterpret_cast<intptr_t>(&active)), 0);
  EXPECT_TRUE(player->IsActivated());
  int32_t output[2] = {3, 1};
  EXPECT_EQ(Call(76, player, reinterpret_cast<intptr_t>(output)), 0);
  EXPECT_TRUE(player->IsDeviceOutputOff());
  EXPECT_EQ(Call(80, player, 0), 0) << "a null query is ignored";
  EXPECT_EQ(Call(12, player), 0);
  EXPECT_EQ(fPlayback.CallsOf("PremierePlaymodRenderSuite 4", kRenderClose), 1);
  fHost.CheckNoSuitesHeld("the instance's close");

  // Nowhere to store the instance: refused before one is made.
  EXPECT_EQ(Call(21, nullptr, reinterpret_cast<intptr_t>(&open)), 2);
}

namespace {

// What the user does in the options window once it runs modally: the
// thread's timer fires inside the window's loop.
struct UserAtTheWindow {
  static void CALLBACK Act(HWND, UINT, UINT_PTR, DWORD) {
    UserAtTheWindow& user = *gUser;
    if (user.fActed) {
      // A window that did not end on the user's input: the loop is given
      // up rather than left waiting.
      if (++user.fTicksAfter == 500) {
        user.fHung = true;
        PostQuitMessage(0);
      }
      return;
    }
    // The window in front, once it is one the host's main window owns; the
    // timer may fire while it is still being made.
    HWND window = GetForegroundWindow();
    if (window && GetWindow(window, GW_OWNER) != user.fMain) window = nullptr;
    if (!window && ++user.fTries < 1000) return;
    user.fActed = true;
    if (!window) return;
    user.fFound = true;
    char16_t title[128] = {};
    GetWindowTextW(window, title, 128);
    user.fTitle = title;
    platform::ui::testing::WindowInput input(window);
    if (user.fChooseFirst) {
      platform::ui::SetPopupMenuHandler([](HMENU menu, UINT, int, int, HWND) -> UINT { return GetMenuItemID(menu, 0); });
      // The menu's field: the view's menu at (20, 28), its field below the label.
      input.Click(30, 50);
      platform::ui::SetPopupMenuHandler(nullptr);
    }
    if (user.fClickOK)
      input.Click(168, 98);  // OK at (160, 90)
    else
      input.Key(user.fKey, user.fKey == Qt::Key_Return ? u"\r" : nullptr);
  }
  bool fChooseFirst = false;
  bool fClickOK = false;
  int fKey = Qt::Key_Return;
  bool fActed = false;
  bool fFound = false;
  bool fHung = false;
  int fTries = 0;
  int fTicksAfter = 0;
  HWND fMain = nullptr;
  std::u16string fTitle;
  static UserAtTheWindow* gUser;
};
UserAtTheWindow* UserAtTheWindow::gUser = nullptr;

}  // namespace

TEST_F(PlayEntryTest, PCIOptionsConfirmedStoreTheChosenScanningAndEscapeKeepsTheStoredOne) {
  premiere_test::PrepareSettingsWindows();
  ASSERT_FALSE(HasFatalFailure());
  Orvanta::UsesGdiPlus gdiPlus;
  struct Case {
    const char* name;
    bool chooseFirst;
    bool clickOK;
    int key;
    int32_t result;
    std::vector<uint8_t> stored;
  };
  const Case cases[] = {
      {"1080p chosen, OK", true, true, 0, 17, kProgressive},
      {"Escape", false, false, Qt::Key_Escape, 0, {}},
      {"Enter without a choice", false, false, Qt::Key_Return, 17, kPsF},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Between the calls another part of the host's process makes an
    // application of its own and ends it: the module's options still open
    // on an application of the module's.
    if (&c != cases) Orvanta::Application other{Orvanta::Application::StartRecord{}};
    fSetting = Block({'Z', 'A', 'R', 'N', 'P', 'C', 'I', 0});  // 8 bytes: reads as 1080PsF
    OptionsRecord options{};
    options.fSetting = &fSetting;
    UserAtTheWindow user;
    user.fChooseFirst = c.chooseFirst;
    user.fClickOK = c.clickOK;
    user.fKey = c.key;
    user.fMain = fHost.GetMainWindow();
    UserAtTheWindow::gUser = &user;
    const UINT_PTR timer = SetTimer(nullptr, 0, 1, &UserAtTheWindow::Act);
    const int32_t result = Call(34, nullptr, reinterpret_cast<intptr_t>(&options));
    KillTimer(nullptr, timer);
    EXPECT_NE(Orvanta::Application::GetApplication(), nullptr) << "the module keeps an application current";
    ASSERT_TRUE(user.fFound) << "a window over the host's";
    ASSERT_FALSE(user.fHung) << "the window did not end";
    EXPECT_EQ(result, c.result);
    EXPECT_EQ(user.fTitle, u"Configure ZARN Video Playback Settings");
    if (c.result == 17) {
      ASSERT_EQ(fHost.BlockSize(fSetting), 9);
      EXPECT_EQ(std::vector<uint8_t>(fSetting, fSetting + 9), c.stored);
    } else {
      EXPECT_EQ(fHost.BlockSize(fSetting), 8) << "the stored block stays as it was";
    }
    fHost.FreeBlock(fSetting);
    fSetting = nullptr;
  }
  Orvanta::Preference::ForgetTree();
}
