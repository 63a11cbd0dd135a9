// The capture entry of the loaded module on a machine without video
// devices: the module description of each family's presets, the selectors
// that need no device, the library's load, and the capture road played to
// its end.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "framework/items/ResourceAccess.h"
#include "platform/com/libloaderapi.h"
#include "platform/com/objbase.h"
#include "platform/hosts/premiere/PremiereHost.h"
#include "platform/hosts/premiere/RecorderRoad.h"
#include "platform/ui/testing/ScriptedDialogs.h"

using namespace premiere_host;

namespace {

constexpr const char16_t* kModuleFile = u"ZARNPremiereLib.prm";
constexpr uint64_t kBothFamilies = kFireWireFamilyMask | kPCIFamilyMask;

class ModuleRecorderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(fHost.InstallModule(ZARN_PREMIERE_MODULE, kModuleFile));
    ASSERT_TRUE(fHost.LoadModule(kModuleFile));
  }
  void TearDown() override {
    fHost.UnloadModule();
    EXPECT_TRUE(fHost.Faults().empty()) << fHost.Faults().front();
  }
  int32_t Startup(uint64_t mask, int32_t preset, RecorderModuleInfo& info) {
    const int32_t result = fHost.CallRecorder(mask, preset, kRecordStartup, reinterpret_cast<intptr_t>(&info));
    fHost.CallRecorder(mask, preset, kRecordShutdown);
    return result;
  }
  static std::u16string Name(const RecorderModuleInfo& info) { return std::u16string(info.fName); }
  PremiereHost fHost;
};

int32_t WordAt(const RecorderModuleInfo& info, size_t offset) {
  int32_t value;
  std::memcpy(&value, reinterpret_cast<const uint8_t*>(&info) + offset, 4);
  return value;
}

}  // namespace

TEST_F(ModuleRecorderTest, SelectorsWithoutAnInstanceAnswerFromTheTable) {
  struct Case {
    int32_t selector;
    int32_t result;
  };
  for (const Case& c : {Case{13, 11}, Case{29, 0}, Case{99, 1}, Case{27, 1}, Case{3, 1}, Case{12, 1}}) {
    SCOPED_TRACE(c.selector);
    EXPECT_EQ(fHost.CallRecorder(kPCIFamilyMask, 0, c.selector), c.result);
  }
}

TEST_F(ModuleRecorderTest, StartupWithoutADeviceDescribesTheFireWirePreset) {
  RecorderModuleInfo info;
  std::memset(&info, 0xAB, sizeof(info));
  ASSERT_EQ(Startup(kFireWireFamilyMask, 0, info), 0);
  EXPECT_EQ(Name(info), u"ZARN FireWire Uncompressed 10 bit 720x480");
  EXPECT_EQ(+info.fFileType, 0x41564956u);  // 'AVIV'
  EXPECT_EQ(+info.fSubtype, 0x55636D70u);   // 'Ucmp'
  EXPECT_EQ(+info.fPixelAspect, 0x000A000Bu);
  EXPECT_EQ(+info.fAVIV, 0x41564956u);
  EXPECT_EQ(std::memcmp(info.fPresetID, "1CBD228A-2073-4147-A26C-3EE8CCEB56DE", 37), 0);
  const std::pair<size_t, int32_t> fixed[] = {{12, 1},  {16, 1},  {20, 0},  {48, 1},  {52, 0},  {56, 1},
                                              {60, 0},  {64, 1},  {68, 1},  {72, 12}, {76, 1},  {144, 0},
                                              {156, 720}, {160, 480}, {164, 720}, {168, 480}, {176, 0}, {180, 0},
                                              {700, 0}, {704, 0}};
  for (const auto& [offset, value] : fixed) EXPECT_EQ(WordAt(info, offset), value) << "offset " << offset;
  for (size_t offset = 24; offset < 48; offset += 4) EXPECT_EQ(WordAt(info, offset), 0) << "offset " << offset;
}

TEST_F(ModuleRecorderTest, StartupSizesNamesAndTablesFollowTheFamily) {
  RecorderModuleInfo info{};
  ASSERT_EQ(Startup(kFireWireFamilyMask, 12, info), 0);
  EXPECT_EQ(Name(info), u"ZARN FireWire DVCProHD 1440x1080");
  EXPECT_EQ(WordAt(info, 156), 1440);
  EXPECT_EQ(WordAt(info, 160), 1080);
  EXPECT_EQ(WordAt(info, 164), 1440);
  EXPECT_EQ(WordAt(info, 168), 1080);
  EXPECT_EQ(+info.fPixelAspect, 0x00030004u);

  RecorderModuleInfo pci{};
  ASSERT_EQ(Startup(kPCIFamilyMask, 2, pci), 0);
  EXPECT_EQ(Name(pci), u"ZARN PCI Compressed MXF");
  EXPECT_EQ(WordAt(pci, 156), 720);
  EXPECT_EQ(WordAt(pci, 164), 1920);
  EXPECT_EQ(WordAt(pci, 168), 1080);
  EXPECT_EQ(+pci.fFileType, 0x4D584620u);  // 'MXF '

  // Both families' bits: the FireWire table, whose index 12 the PCI table
  // lacks.
  RecorderModuleInfo both{};
  ASSERT_EQ(Startup(kBothFamilies, 12, both), 0);
  EXPECT_EQ(Name(both), u"ZARN FireWire DVCProHD 1440x1080");
}

TEST_F(ModuleRecorderTest, StartupRefusesAPresetOrMaskItHasNoRowForAndLeavesTheRecord) {
  struct Case {
    uint64_t mask;
    int32_t preset;
  };
  for (const Case& c : {Case{kPCIFamilyMask, 3}, Case{kFireWireFamilyMask, 13}, Case{0x8, 0}, Case{kPCIFamilyMask, -1}}) {
    SCOPED_TRACE(c.preset);
    RecorderModuleInfo info;
    std::memset(&info, 0x5C, sizeof(info));
    RecorderModuleInfo before = info;
    EXPECT_EQ(Startup(c.mask, c.preset, info), 19);
    EXPECT_EQ(std::memcmp(&info, &before, sizeof(info)), 0);
  }
}

TEST_F(ModuleRecorderTest, TheLibraryLoadSetsUpTheResourcesOnceAndOtherReasonsOnlySucceed) {
  Orvanta::ResourceAccess& resources = Orvanta::ResourceAccess::Instance();
  EXPECT_EQ(resources.GetProductName(), UString(u"Video\\Adobe Support"));
  HMODULE module = GetModuleHandleW(kModuleFile);
  ASSERT_NE(module, nullptr);
  auto entry = reinterpret_cast<DllEntryPoint>(GetProcAddress(module, "DllMain"));
  ASSERT_NE(entry, nullptr);
  for (DWORD reason : {DWORD(DLL_PROCESS_DETACH), DWORD(DLL_THREAD_ATTACH), DWORD(DLL_THREAD_DETACH)})
    EXPECT_TRUE(entry(module, reason, nullptr));
  EXPECT_EQ(resources.GetProductName(), UString(u"Video\\Adobe Support"));
}

TEST_F(ModuleRecorderTest, TheCaptureRoadWithoutADeviceWarnsOnceAndRecordsNothing) {
  platform::ui::testing::ScriptedMessageBoxes boxes;
  RecorderRoad road(fHost, kPCIFamilyMask, 1);
  road.SetCapture(u"C:\\Users\\editor\\Capture\\clip.avi", true, true, 300);
  const auto steps = road.Play(nullptr, 1);
  const std::vector<std::pair<int32_t, int32_t>> expected = {
      {kRecordStartup, 0},      {kRecordOpen, 0},         {kRecordShowOptions, 0}, {kRecordSetActive, 0},
      {kRecordIdle, 0},         {kRecordPrepRecord8, 19}, {kRecordStartRecord, 0}, {kRecordServiceRecord, 0},
      {kRecordStopRecord, 19},  {kRecordCloseRecord, 20}, {kRecordClose, 0},       {kRecordShutdown, 0}};
  ASSERT_EQ(steps.size(), expected.size());
  for (size_t i = 0; i < steps.size(); ++i) {
    EXPECT_EQ(steps[i].selector, expected[i].first) << i;
    EXPECT_EQ(steps[i].result, expected[i].second) << "selector " << steps[i].selector;
  }
  ASSERT_EQ(boxes.Boxes().size(), 1u);
  EXPECT_EQ(boxes.Boxes()[0].text, u"No device of this type could be found.");
  EXPECT_EQ(boxes.Boxes()[0].caption, u"ZARN Video");
  EXPECT_EQ(boxes.Boxes()[0].style, 0x50030u);
  // Read out of the packed record first: EXPECT_EQ binds a reference.
  const int32_t notRecording = road.fStatus.fNotRecording;
  EXPECT_EQ(notRecording, 1);
  EXPECT_EQ(platform::com::ThreadApartmentCount(), 0);
}

TEST_F(ModuleRecorderTest, AStartupWithoutItsShutdownIsAFaultOfTheHost) {
  RecorderRoad road(fHost, kFireWireFamilyMask, 0);
  ASSERT_EQ(road.Startup(), 0);
  EXPECT_EQ(platform::com::ThreadApartmentCount(), 1);
  // A second apartment on the thread: Shutdown undoes one, so the road
  // sees the thread as a Shutdown that forgot its CoUninitialize leaves it.
  ASSERT_EQ(CoInitialize(nullptr), S_FALSE);
  EXPECT_EQ(road.Shutdown(), 0);
  ASSERT_EQ(fHost.Faults().size(), 1u);
  EXPECT_EQ(fHost.Faults()[0], "Shutdown did not undo the COM apartment Startup made");
  fHost.ClearFaults();
  CoUninitialize();
  EXPECT_EQ(platform::com::ThreadApartmentCount(), 0);
}
