// The configurations file and its manager: what a configuration holds, how
// it is read back, listing, saving over, importing, and what a failed or
// foreign file does.
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "framework/core/NumberTexts.h"
#include "framework/items/ContainerItem.h"
#include "framework/items/DoubleItem.h"
#include "framework/items/ItemFile.h"
#include "framework/items/UStringItem.h"
#include "mixer/app/ConfigManager.h"
#include "mixer/app/tests/AppTestSupport.h"
#include "mixer/controls/UndoListManager.h"
#include "mixer/model/device/Device.h"
#include "mixer/model/values/Value.h"

namespace {

using Orvanta::ContainerItem;
using Orvanta::ContainerItemPtr;
using Orvanta::UniqueID;

// A device of the given counts without a single Value: every page is empty.
class EmptyDevice : public Device {
 public:
  EmptyDevice(uint32_t inputs, uint32_t buses, uint32_t outputs, uint32_t hostInputs) : Device(Info()) {
    fInputCount = inputs;
    fMixCount = buses;
    fOutputCount = outputs;
    fHostInputCount = hostInputs;
  }
  static DeviceInfo Info() {
    DeviceInfo info;
    info.fDeviceType = 12;
    info.fName = UString(u"ZARN Tavrikmk3");
    info.fUniqueID = UString(u"ZARN Tavrikmk3_0001");
    return info;
  }
  Value* GetInputValue(uint32_t, uint32_t, uint32_t) override { return nullptr; }
  Value* GetInputStripValue(uint32_t, uint32_t, uint32_t, uint32_t) override { return nullptr; }
  Value* GetBusValue(uint32_t, uint32_t, uint32_t) override { return nullptr; }
  Value* GetBusInputValue(uint32_t, uint32_t, uint32_t) override { return nullptr; }
  Value* GetOutputValue(uint32_t, uint32_t, uint32_t) override { return nullptr; }
  Value* GetDeviceValue(uint32_t) override { return nullptr; }
  void ForAllValues(int) override {}
};

std::vector<std::u16string> ChildNames(const ContainerItemPtr& container) {
  std::vector<std::u16string> names;
  for (size_t i = 0; i < container->GetItemCount(); ++i) names.push_back(container->GetItem(i)->GetName().Units());
  return names;
}

class ConfigManagerTest : public app_testing::ConsoleTest {
 protected:
  ConfigManagerTest() : fDevice(CreateBenchDevice(12)), fManager(fDevice.get(), &fUndo) {
    fDevice->SetCoreDevice(&fCore);
    fCore.LayOut(*fDevice);
    fDevice->ForAllValues(Device::kAttachCoreDevice);
    fDevice->SetUndoListManager(&fUndo);
    fDevice->ForAllValues(Device::kAttachUndoListManager);
  }
  ~ConfigManagerTest() override {
    fDevice->SetUndoListManager(nullptr);
    fDevice->ForAllValues(Device::kAttachUndoListManager);
    fDevice->SetCoreDevice(nullptr);
    fDevice->ForAllValues(Device::kAttachCoreDevice);
  }

  Value* BusFader(uint32_t bus) { return fDevice->GetBusValue(bus, 0, 3); }
  std::string MainFile() { return app_testing::ConfigFolder() + "/QuorlaConfigurations.xml"; }
  static std::string Read(const std::string& path) {
    std::ifstream in(path);
    std::stringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
  }

  BenchCoreDevice fCore;
  UndoListManager fUndo;
  std::unique_ptr<Device> fDevice;
  ConfigManager fManager;
};

TEST_F(ConfigManagerTest, AnEmptyDeviceStillYieldsEveryChannelContainer) {
  EmptyDevice device(2, 3, 5, 1);
  ConfigManager manager(&device, nullptr);
  auto configuration = ContainerItem::Create(UniqueID::Generate().ToString());
  configuration->AddUString(UString(u"ConfigName"), UString(u"Empty"));
  manager.BuildConfigItem(configuration);
  EXPECT_EQ(ChildNames(configuration),
            (std::vector<std::u16string>{u"ConfigName", u"TimeStampV1", u"DeviceName", u"DeviceUID", u"Platform",
                                         u"Changelist", u"Input", u"Bus", u"Output", u"HostInput"}));
  EXPECT_EQ(configuration->GetUStringValue(UString(u"DeviceName")), UString(u"ZARN Tavrikmk3"));
  EXPECT_EQ(configuration->GetUStringValue(UString(u"Platform")), UString(u"Win"));
  EXPECT_EQ(configuration->FindDouble(UString(u"Changelist"))->GetValue(), 89606.0);
  EXPECT_EQ(ChildNames(configuration->FindContainer(UString(u"Input"))), (std::vector<std::u16string>{u"0", u"1"}));
  EXPECT_EQ(ChildNames(configuration->FindContainer(UString(u"Output"))),
            (std::vector<std::u16string>{u"0", u"2", u"4"}));
  EXPECT_EQ(ChildNames(configuration->FindContainer(UString(u"HostInput"))), (std::vector<std::u16string>{u"0"}));
  const auto buses = configuration->FindContainer(UString(u"Bus"));
  EXPECT_EQ(ChildNames(buses), (std::vector<std::u16string>{u"0", u"1", u"2"}));
  EXPECT_EQ(ChildNames(buses->FindContainer(UString(u"2"))->FindContainer(UString(u"Input"))),
            (std::vector<std::u16string>{u"0", u"1"}));
}

TEST_F(ConfigManagerTest, ADefaultChannelNameIsNotStoredAndAChangedOneIs) {
  auto build = [&] {
    auto configuration = ContainerItem::Create(UniqueID::Generate().ToString());
    fManager.BuildConfigItem(configuration);
    return configuration->FindContainer(UString(u"Input"))->FindContainer(UString(u"0"))->FindContainer(
        UString(u"PageInput"));
  };
  auto page = build();
  ASSERT_TRUE(page);
  EXPECT_FALSE(page->FindUString(UString(u"ChannelName")));
  Value* name = fDevice->GetInputValue(0, 0, 8);
  ASSERT_TRUE(name);
  name->SetString(UString(u"Kick"), nullptr);
  page = build();
  ASSERT_TRUE(page->FindUString(UString(u"ChannelName")));
  EXPECT_EQ(page->FindUString(UString(u"ChannelName"))->GetString(), UString(u"Kick"));
}

TEST_F(ConfigManagerTest, BusesLoadByTheirNumbersBelowTheChildCount) {
  // "Bus" holds "0", "1" and "3": only the names "0" to "2" are looked up.
  auto configuration = ContainerItem::Create(UniqueID::Generate().ToString());
  auto buses = configuration->AddContainer(UString(u"Bus"));
  for (int bus : {0, 1, 3}) {
    auto page = buses->AddContainer(Orvanta::IntToUString(bus))->AddContainer(UString(u"PageMix"));
    page->AddDouble(BusFader(0)->GetItemKey(), 0.25 + 0.1 * bus);
  }
  const float before3 = BusFader(3)->GetValue();
  fManager.LoadConfiguration(configuration);
  EXPECT_FLOAT_EQ(BusFader(0)->GetValue(), 0.25f);
  EXPECT_FLOAT_EQ(BusFader(1)->GetValue(), 0.35f);
  EXPECT_FLOAT_EQ(BusFader(3)->GetValue(), before3);
  // The whole load is one undo step, and the sets reached the core device.
  EXPECT_EQ(fUndo.GetUndoStack().size(), 1u);
  EXPECT_FALSE(fUndo.IsGrouping());
  EXPECT_FALSE(fCore.SetsOf(BusFader(1)->GetParamID()).empty());
}

TEST_F(ConfigManagerTest, AnEnMixChannelAtOrAboveTheMixCountIsSkipped) {
  auto configuration = ContainerItem::Create(UniqueID::Generate().ToString());
  auto buses = configuration->AddContainer(UString(u"Bus"));
  const uint32_t mixes = fDevice->MixCount();
  ASSERT_LT(mixes, fDevice->BusCount() + 1);
  for (uint32_t bus = 0; bus <= mixes && bus < fDevice->BusCount(); ++bus) {
    auto page = buses->AddContainer(Orvanta::IntToUString(int32_t(bus)))->AddContainer(UString(u"PageMix"));
    auto item = page->AddDouble(BusFader(0)->GetItemKey(), 0.5);
    item->SetAttributes({Orvanta::ItemAttribute{UString(u"enMix"), UString(bus == 0 ? u"false" : u"true")}});
  }
  const float last = fDevice->BusCount() > mixes ? BusFader(mixes)->GetValue() : 0;
  fManager.LoadConfiguration(configuration);
  EXPECT_FLOAT_EQ(BusFader(0)->GetValue(), 0.5f);
  EXPECT_FLOAT_EQ(BusFader(fDevice->BusToMix(1))->GetValue(), 0.5f);
  if (fDevice->BusCount() > mixes) {
    EXPECT_FLOAT_EQ(BusFader(mixes)->GetValue(), last);
  }
}

TEST_F(ConfigManagerTest, ContainersThatAreNoIdentifiersAreInvisible) {
  fManager.SaveNew(UString(u"Real"), UniqueID());
  auto root = ConfigManager::Root();
  for (const char16_t* name : {u"not an id", u"00-00-00-00-00-00-00-00-00-00-00-00-00-00-00-00"}) {
    auto fake = root->AddContainer(UString(name));
    fake->AddUString(UString(u"ConfigName"), UString(u"Ghost"));
    fake->AddUString(UString(u"DeviceName"), UString(u"ZARN Tavrikmk3"));
  }
  ConfigManager::RebuildList();
  ASSERT_EQ(ConfigManager::GetList().size(), 1u);
  EXPECT_EQ(ConfigManager::GetList()[0].fName, UString(u"Real"));
  EXPECT_EQ(ConfigManager::GetList()[0].fDeviceType, 12);
  // The zero identifier names nothing.
  EXPECT_TRUE(fManager.Overwrite(UniqueID()).IsNull());
}

TEST_F(ConfigManagerTest, SavingOverKeepsOneEntryInPlaceUnderANewIdentifier) {
  const UniqueID first = fManager.SaveNew(UString(u"A"), UniqueID());
  const UniqueID second = fManager.SaveNew(UString(u"B"), UniqueID());
  const UniqueID a1 = fManager.Overwrite(first);
  const UniqueID a2 = fManager.Overwrite(a1);
  EXPECT_FALSE(a1.IsNull());
  EXPECT_NE(a1, first);
  EXPECT_NE(a2, a1);
  const auto& list = ConfigManager::GetList();
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0].fName, UString(u"A"));
  EXPECT_EQ(list[0].fID, a2);
  EXPECT_EQ(list[1].fID, second);
  EXPECT_TRUE(fManager.Overwrite(first).IsNull());
  // The file is valid XML with the right root, written after every change.
  const std::string text = Read(MainFile());
  EXPECT_NE(text.find("Quorla Console Configurations v1.0"), std::string::npos);
  EXPECT_EQ(std::system(("xmllint --noout '" + MainFile() + "' 2>/dev/null").c_str()), 0);
}

TEST_F(ConfigManagerTest, ImportingTheOwnExportAddsNothing) {
  fManager.SaveNew(UString(u"A"), UniqueID());
  fManager.SaveNew(UString(u"B"), UniqueID());
  const Orvanta::FileSpecification exported(
      Orvanta::FileSpecification::LocalAppDataFolder(), UString(u"Exported.xml"));
  fManager.Export(exported);
  fManager.Import(exported);
  EXPECT_EQ(ConfigManager::GetList().size(), 2u);
}

TEST_F(ConfigManagerTest, ImportedNamesTakeTheNextFreeCounter) {
  fManager.SaveNew(UString(u"Mix"), UniqueID());
  fManager.SaveNew(UString(u"Mix (1)"), UniqueID());
  // A file with two configurations named Mix, one under a local identifier
  // with another time stamp.
  auto file = ContainerItem::Create(UString(ConfigManager::kRootName));
  const UniqueID clashing = ConfigManager::GetList()[0].fID;
  for (const UniqueID& id : {clashing, UniqueID::Generate()}) {
    auto configuration = file->AddContainer(id.ToString());
    configuration->AddUString(UString(u"ConfigName"), UString(u"Mix"));
    configuration->AddDouble(UString(u"TimeStampV1"), 12345);
    configuration->AddUString(UString(u"DeviceName"), UString(u"ZARN Tavrikmk3"));
  }
  const Orvanta::FileSpecification path(Orvanta::FileSpecification::LocalAppDataFolder(), UString(u"Two.xml"));
  Orvanta::WriteItemFile(path, file);
  fManager.Import(path);
  const auto& list = ConfigManager::GetList();
  ASSERT_EQ(list.size(), 4u);
  EXPECT_EQ(list[2].fName, UString(u"Mix (2)"));
  EXPECT_EQ(list[3].fName, UString(u"Mix (3)"));
  EXPECT_NE(list[2].fID, clashing);
  EXPECT_NE(list[2].fID, list[0].fID);
}

TEST(ConfigManagerNames, XmlFileNames) {
  const struct {
    const char16_t* name;
    bool xml;
  } cases[] = {{u"Setup.XML", true}, {u"Setupxml", true}, {u"Setup.xm", false}, {u"xml", true}, {u"ml", false}};
  for (const auto& c : cases)
    EXPECT_EQ(ConfigManager::IsXmlFileName(Orvanta::FileSpecification(UString(u"C:\\Users\\") + UString(c.name))),
              c.xml)
        << UString(c.name).ToUTF8();
}

TEST_F(ConfigManagerTest, NoConfigurationsMeansNoBackup) {
  ConfigManager::RebuildList();
  EXPECT_FALSE(ConfigManager::WriteBackup());
  EXPECT_FALSE(std::filesystem::exists(app_testing::ConfigFolder() + "/QuorlaConfigurations-backup.xml"));
  fManager.SaveNew(UString(u"A"), UniqueID());
  EXPECT_TRUE(ConfigManager::WriteBackup());
  EXPECT_EQ(Read(app_testing::ConfigFolder() + "/QuorlaConfigurations-backup.xml"), Read(MainFile()));
}

TEST_F(ConfigManagerTest, AFailedWriteKeepsTheOldFileAndSaysSo) {
  fManager.SaveNew(UString(u"Kept"), UniqueID());
  const std::string before = Read(MainFile());
  ASSERT_FALSE(before.empty());
  // Writes fail part way: the process may write no file past one byte (so
  // also when the tests run with every permission). The soft limit's
  // signal is ignored, as the write's error is what the save sees.
  struct rlimit previous {};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &previous), 0);
  void (*previousHandler)(int) = std::signal(SIGXFSZ, SIG_IGN);
  struct rlimit tiny = previous;
  tiny.rlim_cur = 1;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &tiny), 0);
  app_testing::Boxes().clear();
  fManager.SaveNew(UString(u"Lost"), UniqueID());
  setrlimit(RLIMIT_FSIZE, &previous);
  std::signal(SIGXFSZ, previousHandler);
  EXPECT_EQ(Read(MainFile()), before);
  ASSERT_FALSE(app_testing::Boxes().empty());
  EXPECT_EQ(app_testing::Boxes().back().text, u"FileError");
}

TEST_F(ConfigManagerTest, AForeignFileIsKeptAsideAndANewRootBegun) {
  std::filesystem::create_directories(app_testing::ConfigFolder());
  auto foreign = ContainerItem::Create(UString(u"Somebody Else's Settings"));
  foreign->AddDouble(UString(u"x"), 1);
  Orvanta::WriteItemFile(ConfigManager::ConfigFilePath(), foreign);
  const std::string foreignBytes = Read(MainFile());
  ConfigManager::ForgetTree();
  ConfigManager::RebuildList();
  EXPECT_TRUE(ConfigManager::GetList().empty());
  fManager.SaveNew(UString(u"Mine"), UniqueID());
  ASSERT_EQ(ConfigManager::GetList().size(), 1u);
  EXPECT_EQ(Read(app_testing::ConfigFolder() + "/QuorlaConfigurations.xml.bak"), foreignBytes);
  ConfigManager::ForgetTree();
  ConfigManager::RebuildList();
  EXPECT_EQ(ConfigManager::GetList().size(), 1u) << "listed again after a restart";
}

}  // namespace
