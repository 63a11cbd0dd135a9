// The Open I/O plug-in's exports and its component on the Avid host
// harness: registration, start-up with and without the singleton
// registry, listing the devices, opening and closing the instance, error
// reports, and every object released by the end of the session.
#include <gtest/gtest.h>

#include <filesystem>

#include "framework/items/ResourceAccess.h"
#include "platform/hosts/avid/AvidHost.h"
#include "platform/win32/files.h"
#include "platform/win32/locale.h"
#include "plugins/avid/AvidPlugInExports.h"
#include "plugins/avid/AvidPlugInIdentifiers.h"
#include "plugins/avid/tests/AvidInProcessExports.h"
#include "plugins/avid/tests/AvidStreamDriver.h"
#include "plugins/avid/tests/AvidTestFamily.h"

namespace {

using avidhost::AvidHost;
using avidtest::DeviceState;

using avidtest::InProcessExports;

class AvidEntryTest : public ::testing::Test {
 protected:
  void TearDown() override {
    AvidPlugIn::SetServiceFactoryMaker(nullptr);
    // Every object of the plug-in and of the host was released.
    EXPECT_EQ(AvidPlugIn::LiveObjects(), 0);
    EXPECT_EQ(avidhost::LiveHostObjects(), 0);
  }
  // The PCI devices the component finds.
  std::unique_ptr<avidtest::Resolver> Devices(std::vector<std::shared_ptr<DeviceState>> states) {
    AvidPlugIn::SetServiceFactoryMaker([states] { return std::make_unique<avidtest::Factory>(states); });
    return std::make_unique<avidtest::Resolver>(states);
  }
  static std::shared_ptr<DeviceState> PCI(uint32_t softwareID = 1) {
    auto state = std::make_shared<DeviceState>();
    state->device->softwareID = softwareID;
    state->pci = std::make_unique<avidtest::FakePCI>();
    return state;
  }

  avidhost::Exports fExports = InProcessExports();
  // The instances' audio engines find a driver.
  avidtest::DriverRegistration fDrivers;
};

TEST_F(AvidEntryTest, ExportsRefuseNullHostsAndOtherIndexes) {
  AvidHost host;
  acf::HostPluginDefinition* plugin = nullptr;
  acf::HostComponentDefinition* component = nullptr;
  EXPECT_EQ(fExports.registerPlugin(nullptr, &plugin), acf::kPointer);
  EXPECT_EQ(fExports.registerPlugin(host.Unknown(), nullptr), acf::kPointer);
  EXPECT_EQ(fExports.registerComponent(nullptr, 0, &component), acf::kPointer);
  EXPECT_EQ(fExports.registerComponent(host.Unknown(), 0, nullptr), acf::kPointer);
  EXPECT_EQ(fExports.registerComponent(host.Unknown(), 1, &component), acf::kInvalidArg);
  EXPECT_EQ(component, nullptr);
  EXPECT_EQ(fExports.canUnloadNow(nullptr), acf::kPointer);
  EXPECT_EQ(fExports.startup(nullptr), acf::kInvalidArg);
  void* factory = reinterpret_cast<void*>(1);
  EXPECT_EQ(fExports.getClassFactory(host.Unknown(), AvidPlugIn::kComponentClassID, acf::kIID_IUnknown, &factory),
            acf::kClassNotAvailable);
  EXPECT_EQ(factory, nullptr);
  EXPECT_EQ(fExports.getClassFactory(nullptr, AvidPlugIn::kComponentClassID, acf::kIID_IUnknown, &factory),
            acf::kInvalidArg);
  EXPECT_EQ(fExports.getClassFactory(host.Unknown(), AvidPlugIn::kComponentClassID, acf::kIID_IUnknown, nullptr),
            acf::kInvalidArg);
  // None of these asked the host for anything.
  EXPECT_TRUE(host.Record().createdClasses.empty());
}

TEST_F(AvidEntryTest, RegistersThePlugInAndItsOneComponent) {
  AvidHost host;
  acf::HostPluginDefinition* plugin = nullptr;
  ASSERT_EQ(fExports.registerPlugin(host.Unknown(), &plugin), acf::kOK);
  ASSERT_NE(plugin, nullptr);
  plugin->Release();
  acf::HostComponentDefinition* component = nullptr;
  ASSERT_EQ(fExports.registerComponent(host.Unknown(), 0, &component), acf::kOK);
  component->Release();
  const auto& p = host.Record().plugins.at(0);
  EXPECT_TRUE(p.pluginId == AvidPlugIn::kPluginID);
  EXPECT_TRUE(p.vendorId == AvidPlugIn::kVendorID);
  EXPECT_EQ(p.name, u"ZARN Open I/O Plug-in");
  EXPECT_EQ(p.vendorName, u"ZARN");
  EXPECT_EQ(std::vector<uint32_t>({p.major, p.minor, p.word1, p.word2}), std::vector<uint32_t>({2, 0, 1, 1}));
  const auto& c = host.Record().components.at(0);
  EXPECT_TRUE(c.componentId == AvidPlugIn::kComponentID);
  EXPECT_TRUE(c.typeId == AvidPlugIn::kComponentTypeID);
  EXPECT_TRUE(c.classId == AvidPlugIn::kComponentClassID);
  EXPECT_EQ(c.name, u"ZARN HWDSK Component");
  EXPECT_EQ(c.word1, 2u);
  EXPECT_EQ(c.word2, 0u);
  // A host that cannot make the definition: its code is the result.
  host.Record().refuseCreations = 1;
  EXPECT_EQ(fExports.registerPlugin(host.Unknown(), &plugin), acf::kOutOfMemory);
  EXPECT_EQ(plugin, nullptr);
}

TEST_F(AvidEntryTest, ListsEveryUsablePCIDeviceAsOneInstance) {
  auto usable = PCI(1);
  auto updating = PCI(2);
  updating->device->firmwareUpdateMode = true;
  auto fireWire = PCI(20);
  auto second = PCI(2);
  auto resolver = Devices({usable, updating, fireWire, second});
  AvidHost host;
  acf::HostLog* log = avidhost::MakeLog(host.SharedRecord());
  const auto session = avidhost::StartSession(host, fExports, log);
  EXPECT_EQ(session.registerPlugin, acf::kOK);
  EXPECT_EQ(session.registerComponent, acf::kOK);
  EXPECT_EQ(session.startup, acf::kOK);
  EXPECT_EQ(session.setup, acf::kOK);
  const auto& instances = host.Record().instances;
  ASSERT_EQ(instances.size(), 2u);
  EXPECT_EQ(instances[0].index, 0u);
  EXPECT_EQ(instances[1].index, 3u);
  EXPECT_EQ(instances[0].name, "ZARN Test Device");
  EXPECT_EQ(instances[0].shortName, "Test Device");
  EXPECT_FALSE(instances[0].path.empty());
  EXPECT_TRUE(instances[0].componentId == AvidPlugIn::kComponentID);
  EXPECT_TRUE(host.Record().log.empty());
  // The component lives: the module must stay.
  EXPECT_EQ(fExports.canUnloadNow(host.Unknown()), acf::kFail);
  EXPECT_EQ(avidhost::EndSession(host, fExports), acf::kOK);
  EXPECT_EQ(fExports.canUnloadNow(host.Unknown()), acf::kOK);
  log->Release();
}

TEST_F(AvidEntryTest, WithoutPCIDevicesNothingIsListed) {
  auto resolver = Devices({});
  AvidHost host;
  acf::HostLog* log = avidhost::MakeLog(host.SharedRecord());
  EXPECT_EQ(avidhost::StartSession(host, fExports, log).setup, acf::kOK);
  EXPECT_TRUE(host.Record().instances.empty());
  avidhost::EndSession(host, fExports);
  log->Release();
}

TEST_F(AvidEntryTest, ARefusedRegistrationIsReportedAndEndsTheListing) {
  auto resolver = Devices({PCI(), PCI()});
  AvidHost host;
  host.Record().refuseRegistration = 0;
  acf::HostLog* log = avidhost::MakeLog(host.SharedRecord());
  EXPECT_EQ(avidhost::StartSession(host, fExports, log).setup, acf::kFail);
  EXPECT_TRUE(host.Record().instances.empty());
  ASSERT_FALSE(host.Record().log.empty());
  EXPECT_EQ(host.Record().log[0].code, acf::kFail);
  EXPECT_EQ(host.Record().log[0].source, "ZARN/AvidPlugInComponent");
  EXPECT_EQ(host.Record().log[0].message, "Error Code: result");
  avidhost::EndSession(host, fExports);
  log->Release();
}

TEST_F(AvidEntryTest, OpensTheDescribedInstanceOnlyWhileItStillMatches) {
  auto resolver = Devices({PCI(), PCI()});
  struct Case {
    uint32_t index;
    const char* name;  // null: the device's own
    acf::ACFRESULT result;
  };
  const Case cases[] = {{2, nullptr, acf::kInvalidArg}, {1, "ZARN Other Device", acf::kInvalidArg}, {1, nullptr, acf::kOK}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.index);
    AvidHost host;
    acf::HostLog* log = avidhost::MakeLog(host.SharedRecord());
    ASSERT_EQ(avidhost::StartSession(host, fExports, log).setup, acf::kOK);
    host.Record().openingIndex = c.index;
    if (c.name) host.Record().openingNameOverride = c.name;
    acf::IPlugin_Setup* setup = host.Component<acf::IPlugin_Setup>(acf::kIID_IPlugin_Setup);
    ASSERT_NE(setup, nullptr);
    acf::IHw_Control* control = nullptr;
    EXPECT_EQ(setup->OpenInstance(&control), c.result);
    if (c.result != acf::kOK) {
      EXPECT_EQ(control, nullptr);
      ASSERT_EQ(host.Record().log.size(), 1u);
      EXPECT_EQ(host.Record().log[0].source, "ZARN/AvidPlugInComponent");
      EXPECT_EQ(host.Record().log[0].message, "Error Code: ACF_E_INVALIDARG");
      EXPECT_EQ(host.Record().log[0].code, acf::kInvalidArg);
    } else {
      ASSERT_NE(control, nullptr);
      acf::IHw_Control* again = nullptr;
      ASSERT_EQ(setup->OpenInstance(&again), acf::kOK);
      EXPECT_EQ(again, control);
      // The component's, the first open's and the second's.
      EXPECT_EQ(control->AddRef(), 4u);
      control->Release();
      again->Release();
      control->Release();
      EXPECT_EQ(setup->CloseInstance(), acf::kOK);
    }
    EXPECT_EQ(setup->OpenInstance(nullptr), acf::kPointer);
    setup->Release();
    avidhost::EndSession(host, fExports);
    log->Release();
  }
}

TEST_F(AvidEntryTest, ComponentAnswersItsInterfacesAndSingletonStates) {
  auto resolver = Devices({});
  AvidHost host;
  ASSERT_EQ(fExports.startup(host.Unknown()), acf::kOK);
  auto* singleton = host.Component<acf::IACFSingleton>(acf::kIID_IACFSingleton);
  ASSERT_NE(singleton, nullptr);
  EXPECT_EQ(singleton->GetState(), 0);
  EXPECT_EQ(singleton->Activate(), acf::kOK);
  EXPECT_EQ(singleton->GetState(), 2);
  EXPECT_EQ(singleton->Deactivate(), acf::kOK);
  EXPECT_EQ(singleton->GetState(), 4);
  auto* enumeration = host.Component<acf::IHw_InstanceEnumeration>(acf::kIID_IHw_InstanceEnumeration);
  ASSERT_NE(enumeration, nullptr);
  uint32_t count = 0;
  // Before the set-up there is no host enumerator to forward to.
  EXPECT_EQ(enumeration->GetCount(&count), acf::kPointer);
  void* none = reinterpret_cast<void*>(1);
  EXPECT_EQ(singleton->QueryInterface(acf::kIID_HostString, &none), acf::kNoInterface);
  EXPECT_EQ(none, nullptr);
  enumeration->Release();
  singleton->Release();
  avidhost::EndSession(host, fExports);
}

TEST(AvidErrorReporterTest, WritesTheSourceAfterThePathsLastSeparator) {
  EXPECT_EQ(AvidPlugIn::ReportError(acf::kInvalidArg, "AvidPlugInComponent", 7, "Error Code: ACF_E_INVALIDARG"),
            acf::kNoLog);
  auto record = std::make_shared<avidhost::HostRecord>();
  acf::HostLog* log = avidhost::MakeLog(record);
  AvidPlugIn::SetHostLog(log);
  struct Case {
    const char* file;
    const char* source;
  };
  const Case cases[] = {{"AvidPlugInComponent", "ZARN/AvidPlugInComponent"},
                        {"plugins/avid\\AvidPlugInFormats", "ZARN/avid\\AvidPlugInFormats"},
                        {"C:\\build\\plugins\\AvidPlugInEnumerators", "ZARN/AvidPlugInEnumerators"},
                        {"a/b/Component.cpp", "ZARN/Component.cpp"}};
  for (const Case& c : cases) EXPECT_EQ(AvidPlugIn::ReportError(acf::kFail, c.file, 12, "Error Code: result"), acf::kFail);
  ASSERT_EQ(record->log.size(), 4u);
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(record->log[i].source, cases[i].source);
    EXPECT_EQ(record->log[i].line, 12);
    EXPECT_EQ(record->log[i].message, "Error Code: result");
  }
  EXPECT_EQ(AvidPlugIn::Shutdown(nullptr), acf::kOK);  // releases the kept log
  EXPECT_EQ(log->Release(), 0u);
  EXPECT_EQ(AvidPlugIn::ReportError(acf::kFail, "x", 1, "y"), acf::kNoLog);
}

// The language of the resources: two letters and a terminator each, so the
// user's "de-AT" finds its folder.
TEST_F(AvidEntryTest, StartupSetsTheResourcesUpEvenWithoutASingletonRegistry) {
  ASSERT_TRUE(platform::SetUserLocale("de-AT"));
  const std::string resources =
      platform::HostPath(u"C:\\Program Files (x86)\\ZARN\\Video\\ZARN Video\\Resources");
  ASSERT_FALSE(resources.empty());
  std::filesystem::create_directories(resources + "/de_AT.lproj");
  std::filesystem::create_directories(resources + "/en_US.lproj");
  AvidHost host(false);
  EXPECT_EQ(fExports.startup(host.Unknown()), acf::kOK);
  EXPECT_TRUE(host.Record().singletons.empty());
  Orvanta::ResourceAccess& access = Orvanta::ResourceAccess::Instance();
  EXPECT_EQ(access.GetProductName(), UString(u"Video\\ZARN Video"));
  std::vector<std::u16string> names;
  for (const auto& folder : access.GetSearchList()) names.push_back(std::u16string(folder.GetName().CStr()));
  ASSERT_GE(names.size(), 3u);
  EXPECT_EQ(names[1], u"de_AT.lproj");
  EXPECT_EQ(names[2], u"en_US.lproj");
  platform::SetUserLocale("en-US");
  EXPECT_EQ(fExports.shutdown(host.Unknown()), acf::kOK);
}

}  // namespace
