// Device controllers: what the type table builds, the tick's status flags,
// copy and paste, the Configurations menu, the title, and a configuration
// that survives a restart and loads as one undo step.
#include <gtest/gtest.h>

#include "framework/app/UndoService.h"
#include "mixer/Source/Device/CoreDevice.h"
#include "mixer/app/ConfigManager.h"
#include "mixer/app/DeviceController.h"
#include "mixer/app/DeviceListManager.h"
#include "mixer/app/QuorlaAppClient.h"
#include "mixer/app/tests/AppTestSupport.h"
#include "mixer/controls/UndoListManager.h"
#include "mixer/model/values/Value.h"
#include "platform/ui/menus.h"

namespace {

using app_testing::TestParts;
using Orvanta::CommandRecord;
using Orvanta::testing::AdvanceAndPump;

class NoQuit : public QuorlaAppClient {
 public:
  void Quit() override {}
};

class DeviceControllerTest : public app_testing::ConsoleTest {
 protected:
  std::unique_ptr<DeviceListManager> MakeList(std::vector<DeviceInfo> attached) {
    fParts.fAttached = std::move(attached);
    return std::make_unique<DeviceListManager>(nullptr, nullptr, &fApp);
  }
  static std::vector<std::u16string> MenuTexts(Orvanta::OSMenuHandle& menu) {
    std::vector<std::u16string> texts;
    for (int i = 1; i <= menu.GetItemCount(); ++i) texts.push_back(menu.GetItemText(i).Units());
    return texts;
  }
  NoQuit fApp;
};

TEST_F(DeviceControllerTest, TheTypeTablePicksModelCoreDeviceAndWindows) {
  auto list = MakeList({TestParts::Unit(12, u"fx"), TestParts::Unit(2, u"legacy", u"ZARN Tavrikmk2"),
                        TestParts::Unit(5, u"updater", u"ZARN Updater")});
  const auto& controllers = list->GetControllers();
  ASSERT_EQ(controllers.size(), 3u);
  EXPECT_TRUE(controllers[0]->GetDevice());
  EXPECT_EQ(controllers[0]->GetTransportKind(), kTransportFireWireFX);
  EXPECT_TRUE(controllers[1]->GetDevice());
  EXPECT_EQ(controllers[1]->GetTransportKind(), kTransportLegacyFireWire);
  EXPECT_EQ(fParts.fCoreKinds, (std::vector<TransportKind>{kTransportFireWireFX, kTransportLegacyFireWire}));
  ASSERT_EQ(fParts.fManagers.size(), 2u);

  // The updater has no model, windows, menus or menu titles, and its tick
  // does nothing.
  DeviceController& updater = *controllers[2];
  EXPECT_FALSE(updater.GetDevice());
  EXPECT_FALSE(updater.GetWindowManager());
  EXPECT_EQ(updater.GetConfigurationsMenu().GetItemCount(), 0);
  EXPECT_EQ(updater.GetTalkbackMenu().GetItemCount(), 0);
  EXPECT_TRUE(updater.GetTalkbackMenu().GetTitle().IsEmpty());
  updater.Tick();
  EXPECT_FALSE(updater.CanHandle(CommandRecord{kMenuEdit, 5}));
  list->BuildDevicesMenu();
  for (int i = 1; i <= list->GetDevicesMenu().GetItemCount(); ++i)
    EXPECT_LT((list->GetDevicesMenu().GetItemData(i) & 0xFFFF) / 256, 2u);

  EXPECT_EQ(controllers[0]->GetConfigurationsMenu().GetTitle(), UString(u"Configurations"));
  EXPECT_EQ(MenuTexts(controllers[0]->GetTalkbackMenu()),
            (std::vector<std::u16string>{u"ConfigureTalkbackListenback", u"Toggle Talkback", u"Toggle Listenback"}));
}

TEST_F(DeviceControllerTest, DestructionTakesThePartsDownConfigurationManagerFirstModelLast) {
  auto list = MakeList({TestParts::Unit(12, u"fx")});
  DeviceController& controller = *list->GetControllers()[0];
  Device* device = controller.GetDevice();
  EXPECT_EQ(device->GetUndoListManager(), controller.GetUndoList());
  EXPECT_EQ(device->GetCoreDevice(), controller.GetCoreDevice());
  EXPECT_TRUE(device->GetOSCServer());
  // What is gone and what is left as the window manager and then the core
  // device are deleted.
  struct Seen {
    bool configManager, undoList, plugInHost, oscServer, analysis, coreDevice, model, modelUndoList, modelOSCServer;
  };
  std::vector<Seen> seen;
  auto look = [&] {
    Seen s{controller.GetConfigManager() != nullptr, controller.GetUndoList() != nullptr,
           controller.GetPlugInHost() != nullptr,   controller.GetOSCServer() != nullptr,
           controller.GetAnalysisController() != nullptr, controller.GetCoreDevice() != nullptr,
           controller.GetDevice() != nullptr, false, false};
    if (Device* model = controller.GetDevice()) {
      s.modelUndoList = model->GetUndoListManager() != nullptr;
      s.modelOSCServer = model->GetOSCServer() != nullptr;
    }
    seen.push_back(s);
  };
  fParts.fManagers[0]->fOnDestroy = look;
  fParts.fCores[0]->fOnDestroy = look;
  list.reset();  // nothing left points at a part already gone (also checked by the sanitizer modes)
  ASSERT_EQ(seen.size(), 2u);
  // The window manager goes after the configuration manager, the undo list,
  // the plug-in host and the OSC server, before the analysis controller, the
  // core device and the model; the model no longer names the parts gone.
  EXPECT_FALSE(seen[0].configManager || seen[0].undoList || seen[0].plugInHost || seen[0].oscServer);
  EXPECT_FALSE(seen[0].modelUndoList || seen[0].modelOSCServer);
  EXPECT_TRUE(seen[0].analysis && seen[0].coreDevice && seen[0].model);
  // The core device goes after the analysis controller and before the model.
  EXPECT_FALSE(seen[1].analysis);
  EXPECT_TRUE(seen[1].model);
}

TEST_F(DeviceControllerTest, SilencingFlagsSkipTheWholeTick) {
  auto list = MakeList({TestParts::Unit(12, u"fx")});
  DeviceController& controller = *list->GetControllers()[0];
  BenchCoreDevice& core = *fParts.fCores[0];
  core.fCalls.clear();
  core.SetStatusFlags(0x90);
  controller.Tick();
  EXPECT_EQ(core.fCalls, std::vector<std::string>{"GetStatusFlags"});
}

TEST_F(DeviceControllerTest, AReconfigurationWaitsUntilTheDeviceIsBack) {
  auto list = MakeList({TestParts::Unit(12, u"fx")});
  BenchCoreDevice& core = *fParts.fCores[0];
  core.SetStatusFlags(0x04 | 0x10);
  core.fCalls.clear();
  for (int i = 0; i < 3; ++i) list->GetControllers()[0]->Tick();
  EXPECT_EQ(fParts.fManagers[0]->fAttaches, 0);
  EXPECT_EQ(core.fCalls, std::vector<std::string>(3, "GetStatusFlags"));

  // The device comes back through a rebuild; its reconfiguration is handled.
  list->Rescan();
  BenchCoreDevice& back = *fParts.fCores.back();
  back.SetStatusFlags(0x04);
  back.fCalls.clear();
  list->GetControllers()[0]->Tick();
  EXPECT_EQ(fParts.fManagers.back()->fAttaches, 1);
  EXPECT_EQ(back.fCalls, (std::vector<std::string>{"GetStatusFlags", "ClearStatusFlags", "ExchangeMessages",
                                                   "UpdateDeviceState", "PollMeters"}));
  EXPECT_EQ(back.GetStatusFlags(), 0u);
}

TEST_F(DeviceControllerTest, PastingOntoTheCopiedMixOpensNoUndoAction) {
  auto list = MakeList({TestParts::Unit(12, u"fx")});
  DeviceController& controller = *list->GetControllers()[0];
  Device& device = *controller.GetDevice();
  EXPECT_FALSE(controller.CanHandle(CommandRecord{kMenuEdit, 5}));
  device.GetBusInputValue(0, 0, 4)->SetFromControl(0.2f, 0, nullptr);
  const float copiedFader = device.GetBusInputValue(0, 0, 4)->GetValue();
  controller.GetUndoList()->EndGroupedAction();
  const size_t edits = controller.GetUndoList()->GetUndoStack().size();
  EXPECT_TRUE(controller.HandleCommand(CommandRecord{kMenuEdit, 4}));  // copies mix 0 (the active bus)
  EXPECT_EQ(device.CopySource(), 0u);
  EXPECT_TRUE(controller.CanHandle(CommandRecord{kMenuEdit, 5}));
  controller.HandleCommand(CommandRecord{kMenuEdit, 5});
  EXPECT_FALSE(controller.GetUndoList()->IsGrouping());
  EXPECT_EQ(controller.GetUndoList()->GetUndoStack().size(), edits);

  // Onto another mix: one grouped action named "Paste Mix Bus".
  device.GetDeviceValue(kActiveBus)->SetFromControl(1.0f, 0, nullptr);
  controller.GetUndoList()->EndGroupedAction();
  const size_t before = controller.GetUndoList()->GetUndoStack().size();
  controller.HandleCommand(CommandRecord{kMenuEdit, 5});
  controller.GetUndoList()->EndGroupedAction();
  ASSERT_EQ(controller.GetUndoList()->GetUndoStack().size(), before + 1);
  EXPECT_EQ(controller.GetUndoList()->GetUndoStack().back()->GetName(), UString(u"Paste Mix Bus"));
  EXPECT_FLOAT_EQ(device.GetBusInputValue(1, 0, 4)->GetValue(), copiedFader);
}

TEST_F(DeviceControllerTest, TheModifiedCurrentConfigurationIsStarredInMenuAndTitle) {
  auto list = MakeList({TestParts::Unit(12, u"fx")});
  DeviceController& controller = *list->GetControllers()[0];
  app_testing::FakeWindowManager& windows = *fParts.fManagers[0];
  windows.fOpen = true;
  EXPECT_EQ(windows.fTitle, UString(u"ZARN Tavrikmk3"));
  EXPECT_TRUE(controller.CanHandle(CommandRecord{kMenuConfigurations, 0}));
  EXPECT_FALSE(controller.CanHandle(CommandRecord{kMenuConfigurations, 3})) << "nothing current yet";
  controller.HandleCommand(CommandRecord{kMenuConfigurations, 0});
  EXPECT_EQ(windows.fPopups, std::vector<int>{0});

  controller.SaveConfigurationAs(UString(u"Second"));
  controller.SaveConfigurationAs(UString(u"First"));
  EXPECT_EQ(windows.fTitle, UString(u"ZARN Tavrikmk3 - First"));
  controller.SetModified(true);
  EXPECT_EQ(windows.fTitle, UString(u"ZARN Tavrikmk3 - *First"));

  // Items from 32: the model's presets, a separator, then the stored ones.
  std::vector<ConfigurationEntry> presets;
  controller.GetFactoryPresets(presets);
  Orvanta::OSMenuHandle& menu = controller.GetConfigurationsMenu();
  std::vector<std::u16string> texts = MenuTexts(menu);
  ASSERT_GE(texts.size(), 2u);
  EXPECT_EQ(texts[texts.size() - 2], u"Second");
  EXPECT_EQ(texts.back(), u"*First");
  EXPECT_EQ(menu.GetItemData(menu.GetItemCount()) & 0xFFFF, 32u + presets.size() + 1);
  EXPECT_EQ(GetMenuState(menu.GetNativeMenu(), menu.GetItemCount() - 1, MF_BYPOSITION) & MF_CHECKED,
            static_cast<UINT>(MF_CHECKED));
  EXPECT_EQ(GetMenuState(menu.GetNativeMenu(), menu.GetItemCount() - 2, MF_BYPOSITION) & MF_CHECKED, 0u);
  EXPECT_TRUE(controller.CanHandle(CommandRecord{kMenuConfigurations, 3}));
  EXPECT_FALSE(controller.CanHandle(CommandRecord{kMenuConfigurations, 200}));
  windows.fModal = true;
  EXPECT_FALSE(controller.CanHandle(CommandRecord{kMenuConfigurations, 3})) << "not while the console is busy";
}

TEST_F(DeviceControllerTest, ASavedConfigurationLoadsAfterARestartAsOneUndoStep) {
  Value* fader = nullptr;
  float saved = 0;
  {
    auto list = MakeList({TestParts::Unit(12, u"fx")});
    DeviceController& controller = *list->GetControllers()[0];
    fader = controller.GetDevice()->GetBusInputValue(0, 0, 4);
    fader->SetFromControl(0.7f, 0, nullptr);
    saved = fader->GetValue();
    controller.SaveConfigurationAs(UString(u"First"));
  }
  ConfigManager::ForgetTree();  // a new process reads the file again
  auto list = MakeList({TestParts::Unit(12, u"fx")});
  DeviceController& controller = *list->GetControllers()[0];
  std::vector<ConfigurationEntry> stored;
  controller.GetDeviceConfigurations(stored);
  ASSERT_EQ(stored.size(), 1u);
  EXPECT_EQ(stored[0].fName, UString(u"First"));
  fader = controller.GetDevice()->GetBusInputValue(0, 0, 4);
  const float before = fader->GetValue();
  ASSERT_NE(before, saved);
  // Choose it in the Configurations menu.
  uint16_t item = 0;
  for (const auto& entry : controller.GetConfigurationItems())
    if (entry.second == stored[0].fID) item = entry.first;
  ASSERT_GE(item, kFirstConfigurationItem);
  app_testing::FakeWindowManager& windows = *fParts.fManagers.back();  // the second start's
  windows.fOpen = true;
  EXPECT_TRUE(controller.HandleCommand(CommandRecord{kMenuConfigurations, item}));
  EXPECT_FLOAT_EQ(fader->GetValue(), saved);
  EXPECT_EQ(controller.GetCurrentConfiguration(), stored[0].fID);
  EXPECT_EQ(windows.fTitle, UString(u"ZARN Tavrikmk3 - First"));
  ASSERT_TRUE(controller.CanHandle(CommandRecord{kMenuEdit, 1}));
  controller.HandleCommand(CommandRecord{kMenuEdit, 1});
  EXPECT_FLOAT_EQ(fader->GetValue(), before);
}

// The stored configurations a Configurations menu lists, and which of them
// it checks.
std::vector<std::pair<std::u16string, bool>> StoredItems(DeviceController& controller) {
  std::vector<std::pair<std::u16string, bool>> items;
  Orvanta::OSMenuHandle& menu = controller.GetConfigurationsMenu();
  std::vector<ConfigurationEntry> presets;
  controller.GetFactoryPresets(presets);
  for (int i = 1; i <= menu.GetItemCount(); ++i) {
    const uint32_t item = menu.GetItemData(i) & 0xFFFF;
    if ((menu.GetItemData(i) >> 16) != kMenuConfigurations || item < kFirstConfigurationItem + presets.size())
      continue;
    const bool checked =
        (GetMenuState(menu.GetNativeMenu(), static_cast<UINT>(i - 1), MF_BYPOSITION) & MF_CHECKED) != 0;
    items.emplace_back(menu.GetItemText(i).Units(), checked);
  }
  return items;
}

TEST_F(DeviceControllerTest, TwoDevicesOfOneTypeListTheSameConfigurationsEachCheckingItsOwn) {
  auto list = MakeList({TestParts::Unit(12, u"fx-A"), TestParts::Unit(12, u"fx-B"),
                        TestParts::Unit(13, u"other", u"ZARN Vuvuzara3")});
  DeviceController& a = *list->GetControllers()[0];
  DeviceController& b = *list->GetControllers()[1];
  DeviceController& other = *list->GetControllers()[2];
  a.SaveConfigurationAs(UString(u"Alpha"));
  b.SaveConfigurationAs(UString(u"Beta"));
  // Each menu is built afresh as its window comes forward.
  for (DeviceController* controller : {&a, &b, &other}) controller->WindowActivationChanged(true);
  using Items = std::vector<std::pair<std::u16string, bool>>;
  EXPECT_EQ(StoredItems(a), (Items{{u"Alpha", true}, {u"Beta", false}}));
  EXPECT_EQ(StoredItems(b), (Items{{u"Alpha", false}, {u"Beta", true}}));
  EXPECT_TRUE(StoredItems(other).empty()) << "another type lists none of them";

  // B loads A's configuration: both check Alpha, each for itself.
  std::vector<ConfigurationEntry> stored;
  b.GetDeviceConfigurations(stored);
  ASSERT_EQ(stored.size(), 2u);
  const Orvanta::UniqueID alpha = stored[0].fName == UString(u"Alpha") ? stored[0].fID : stored[1].fID;
  EXPECT_TRUE(b.LoadConfigurationOrPreset(alpha));
  EXPECT_EQ(StoredItems(b), (Items{{u"Alpha", true}, {u"Beta", false}}));
  a.DeleteConfiguration(alpha);
  a.WindowActivationChanged(true);
  b.WindowActivationChanged(true);
  EXPECT_EQ(StoredItems(a), (Items{{u"Beta", false}}));
  EXPECT_EQ(StoredItems(b), (Items{{u"Beta", false}}));
  EXPECT_EQ(a.GetCurrentConfiguration(), Orvanta::UniqueID());
}

}  // namespace
