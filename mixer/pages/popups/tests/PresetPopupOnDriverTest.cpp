// End to end on the real effects-mixer core device: a preset name typed
// into the save-preset popup in a window, longer than the interface keeps,
// reaches the interface driver's preset store call with the chosen index.
// The load and save popups, showing the interface's preset names (the save
// popup also with its too-long warning), read as a person reads them
// (pictures left under ZARN_SCREENSHOT as "preset-look-*").
#include <QtCore/Qt>

#include <string>

#include "mixer/Source/Device/testing/FXDriverDouble.h"
#include "mixer/controls/testing/ConsoleBench.h"
#include "mixer/controls/views/tests/ControlsTestSupport.h"
#include "framework/text/OSTextEdit.h"
#include "mixer/model/models/CreateDeviceFX.h"
#include "mixer/pages/popups/ConfigurationPopups.h"
#include "mixer/pages/popups/tests/PopupTestSupport.h"
#include "platform/ui/testing/WindowLook.h"

namespace {

// The console program's controller forwards the preset operations to its
// core device; this one does the same and nothing else.
class ForwardingController : public DeviceControllerClient {
 public:
  Device* GetDevice() override { return fDevice; }
  void SaveHardwarePreset(uint32_t index, const UString& name) override { fCore->SaveHardwarePreset(index, name); }
  void GetHardwarePresetNames(std::vector<UString>& names) override { fCore->GetHardwarePresetNames(names); }
  void RefreshFromDevice() override {}
  Device* fDevice = nullptr;
  CoreDevice* fCore = nullptr;
};

class PresetPopupOnDriverTest : public controls_test::ControlsTest, public core_test::FXDriverDouble {
 protected:
  void SetUp() override {
    controls_test::ControlsTest::SetUp();
    Start();
    ASSERT_TRUE(Loaded());
    DeviceInfo info;
    info.fDeviceType = 12;
    info.fDeviceID = 0x0000000200000012ull;
    info.fUniqueID = UString(u"FX-POPUP-1");
    fDevice = CreateDeviceFX(info);
    ASSERT_NE(fDevice, nullptr);
    fCore = std::make_unique<CoreDeviceWinFWFX>(&fController, fDevice.get(), info);
    ASSERT_TRUE(LinkUp(*fCore));
    fController.fDevice = fDevice.get();
    fController.fCore = fCore.get();
  }
  void TearDown() override {
    fBench.reset();
    fCore.reset();
    fDevice.reset();
    Stop();
  }

  ForwardingController fController;
  std::unique_ptr<DeviceFX> fDevice;
  std::unique_ptr<CoreDeviceWinFWFX> fCore;
  std::unique_ptr<ConsoleBench> fBench;
};

TEST_F(PresetPopupOnDriverTest, ATypedLongNameReachesTheDriversPresetStore) {
  using Call = interface_testing::MethodCall;
  uint32_t storedSlot = 99;
  std::u16string stored;
  fMachine->Host().SetHandler(83, [&](const Call&, ParamBlockReader& reader) {
    reader.Status();
    reader.U64();
    storedSlot = reader.U32();
    const BufferDescriptor buffer = reader.Buffer();
    stored.assign(reinterpret_cast<const char16_t*>(buffer.address), buffer.capacity);
    return 0u;
  });
  fMachine->Host().SetHandler(82, [](const Call&, ParamBlockReader& reader) {
    reader.Status();
    reader.U64();
    const uint32_t slot = reader.U32();
    const BufferDescriptor buffer = reader.Buffer();
    auto* text = reinterpret_cast<char16_t*>(buffer.address);
    const std::string name = "Slot " + std::to_string(slot);
    for (size_t i = 0; i < name.size(); ++i) text[i] = char16_t(name[i]);
    return 0u;
  });

  popup_test::RecordingOwner owner;
  fBench = std::make_unique<ConsoleBench>(fDevice.get(), 400, 300, u"Save preset on the driver");
  auto& popup = fBench->Keep(std::make_unique<SaveHardwarePresetPopup>(&fBench->Content(), &owner));
  fBench->Show();
  popup.Show(&fController);
  ASSERT_EQ(popup.Names().size(), 16u) << "the interface's preset names";
  popup.Menu().MenuItemSelected(nullptr, 3, 3);
  EXPECT_EQ(popup.Field().GetText().ToUTF8(), "Slot 3") << "the empty field took the preset's name";
  // Choosing took the keyboard to the popup: click into the field to type.
  const Orvanta::Point field = fBench->Origin(popup.Field());
  fBench->Input().Click(int(field.x) + 60, int(field.y) + 7);
  popup.Field().SelectAll();
  const std::u16string name = u"abcdefghijklmnopqrst";
  for (char16_t c : name) {
    char16_t one[2] = {c, 0};
    fBench->Input().Key(Qt::Key_A + (c - u'a'), one);
  }
  EXPECT_EQ(popup.Field().GetText().ToUTF8(), "abcdefghijklmnopqrst");
  EXPECT_TRUE(popup.ShowsNameTooLong());
  fBench->Capture("save-preset-long-name");
  fBench->Input().Key(Qt::Key_Return);
  EXPECT_EQ(storedSlot, 3u);
  ASSERT_GE(stored.size(), 16u);
  EXPECT_EQ(stored.substr(0, 16), std::u16string(u"abcdefghijklmnop")) << "the first 16 characters";
  EXPECT_EQ(stored.substr(16), std::u16string(stored.size() - 16, u'\0'));
  ASSERT_EQ(owner.fClosed.size(), 1u);
  EXPECT_FALSE(owner.fClosed[0].second);
}

TEST_F(PresetPopupOnDriverTest, TheLoadAndSavePopupsReadAsTheyShouldWithTheInterfacesNames) {
  using Call = interface_testing::MethodCall;
  fMachine->Host().SetHandler(82, [](const Call&, ParamBlockReader& reader) {
    reader.Status();
    reader.U64();
    const uint32_t slot = reader.U32();
    const BufferDescriptor buffer = reader.Buffer();
    auto* text = reinterpret_cast<char16_t*>(buffer.address);
    // Sixteen characters, as long as the interface keeps.
    const std::string name = "Live room " + std::to_string(100000 + slot);
    for (size_t i = 0; i < name.size() && i < buffer.capacity / 2; ++i) text[i] = char16_t(name[i]);
    return 0u;
  });
  // The fade in's ten steps, each as its timer would fire it, so the
  // picture shows the popup as a person meets it.
  auto fadeIn = [&](PopupWindowFader& fader) {
    for (int i = 0; i < 10 && fader.GetFadeOpacity() < 1.0f; ++i) fader.TimerFired();
    EXPECT_EQ(fader.GetFadeOpacity(), 1.0f);
    fBench->Pump();
  };
  auto look = [&](const std::string& name) {
    SCOPED_TRACE(name);
    const auto seen = platform::ui::testing::WindowLook::Look(fBench->GetNativeWindow(), "preset-look-" + name);
    EXPECT_TRUE(seen.Drew(u"Live room 100003")) << "the chosen preset's name is shown";
    EXPECT_TRUE(seen.Faults().empty()) << seen.Report();
  };
  popup_test::RecordingOwner owner;
  {
    fBench = std::make_unique<ConsoleBench>(fDevice.get(), 400, 300, u"Load preset on the driver");
    auto& popup = fBench->Keep(std::make_unique<LoadHardwarePresetPopup>(&fBench->Content(), &owner));
    fBench->Show();
    popup.Show(&fController);
    ASSERT_EQ(popup.Names().size(), 16u);
    popup.Menu().MenuItemSelected(nullptr, 3, 3);
    fadeIn(popup);
    look("load");
  }
  {
    fBench = std::make_unique<ConsoleBench>(fDevice.get(), 400, 300, u"Save preset on the driver");
    auto& popup = fBench->Keep(std::make_unique<SaveHardwarePresetPopup>(&fBench->Content(), &owner));
    fBench->Show();
    popup.Show(&fController);
    popup.Menu().MenuItemSelected(nullptr, 3, 3);
    fadeIn(popup);
    look("save");
    popup.Field().SetText(UString(u"Live room 100003 and more"));
    EXPECT_TRUE(popup.ShowsNameTooLong());
    look("save-too-long");
  }
}

}  // namespace
