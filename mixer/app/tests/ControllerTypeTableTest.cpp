// What a device controller builds for every device type code from 0 to 25
// with the console's own models and window managers: the model class, the
// transport kind that picks the core device, the live analysis and where it
// is fed from, the stream driver its listener opens, and the window
// manager. The core device of each kind on its real driver is checked
// beside the drivers (tests/unit); here a bench core device stands in, so
// the table runs without a machine.
#include <gtest/gtest.h>

#include <cxxabi.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <typeinfo>
#include <vector>

#include "mixer/analysis/live/VCEQAnalysisController.h"
#include "mixer/app/DeviceController.h"
#include "mixer/app/DeviceListManager.h"
#include "mixer/app/QuorlaAppClient.h"
#include "mixer/app/tests/AppTestSupport.h"
#include "mixer/model/stream/StreamListener.h"

namespace {

using app_testing::TestParts;

class NoQuit : public QuorlaAppClient {
 public:
  void Quit() override {}
};

// The console's window managers; the bench core device.
class RealWindowParts : public TestParts {
 public:
  std::unique_ptr<WindowManager> MakeWindowManager(TransportKind kind, DeviceControllerClient* client,
                                                   Orvanta::RequestHandler* next, Device* device) override {
    return ControllerParts::MakeWindowManager(kind, client, next, device);
  }
};

template <typename T>
std::string ClassOf(T* object) {
  if (!object) return "";
  int status = 0;
  char* name = abi::__cxa_demangle(typeid(*object).name(), nullptr, nullptr, &status);
  std::string text = status == 0 && name ? name : typeid(*object).name();
  std::free(name);
  return text;
}

struct Row {
  int32_t type;
  const char* model;
  TransportKind kind;
  int analysis;  // -1 none, else the source mode
  const char16_t* driver;
  int32_t driverType;
  const char* windows;
};

constexpr int kNone = -1;
constexpr int kPoll = VCEQAnalysisController::kHardwarePoll;
constexpr int kStream = VCEQAnalysisController::kStream;

const Row kRows[] = {
    {0, "", kTransportNone, kNone, u"", 0, ""},
    {1, "", kTransportNone, kNone, u"", 0, ""},
    {2, "DeviceTavrikmk2", kTransportLegacyFireWire, kNone, u"", 0, "WindowManagerLegacy"},
    {3, "DeviceKeldorHD", kTransportLegacyFireWire, kNone, u"", 0, "WindowManagerLegacy"},
    {4, "DeviceOstrel", kTransportLegacyFireWire, kNone, u"", 0, "WindowManagerLegacy"},
    {5, "", kTransportNone, kNone, u"", 0, ""},
    {6, "DeviceLorvak", kTransportLorvak, kStream, u"ZARN Audio ASIO", 6, "WindowManagerLorvak"},
    {7, "DeviceVindle", kTransportLegacyFireWire, kNone, u"", 0, "WindowManagerLegacy"},
    {8, "DeviceSollen8", kTransportLegacyFireWire, kNone, u"", 0, "WindowManagerLegacy"},
    {9, "DeviceSollen8USB", kTransportLorvak, kStream, u"ZARN Audio ASIO", 6, "WindowManagerLorvak"},
    {10, "DeviceQuiven3", kTransportLegacyFireWire, kNone, u"", 0, "WindowManagerLegacy"},
    {11, "DeviceQuiven3", kTransportLegacyFireWire, kNone, u"", 0, "WindowManagerLegacy"},
    {12, "DeviceTavrikmk3", kTransportFireWireFX, kPoll, u"", 0, "WindowManagerWithAnalysisWindows"},
    {13, "DeviceVuvuzara3", kTransportFireWireFX, kPoll, u"", 0, "WindowManagerWithAnalysisWindows"},
    {14, "DeviceZudovaDu3", kTransportFireWireFX, kPoll, u"", 0, "WindowManagerWithAnalysisWindows"},
    {15, "DeviceVavaraZo3", kTransportFireWireFX, kPoll, u"", 0, "WindowManagerWithAnalysisWindows"},
    {16, "DeviceZudovaDu3Hybrid", kTransportFireWireFX, kPoll, u"", 0, "WindowManagerWithAnalysisWindows"},
    {17, "DevicePennaplex", kTransportFirstUSB, kStream, u"ZARN Pennaplex ASIO", 17, "WindowManagerPennaplex"},
    {18, "DeviceTavrikmk3Hybrid", kTransportFireWireFX, kPoll, u"", 0, "WindowManagerWithAnalysisWindows"},
    {19, "DeviceKQR", kTransportPCICard, kStream, u"ZARN PCI ASIO", 19, "WindowManagerLorvak"},
    {20, "DeviceVuvuzara3Hybrid", kTransportFireWireFX, kPoll, u"", 0, "WindowManagerWithAnalysisWindows"},
    {21, "DeviceSollen4", kTransportLorvak, kStream, u"ZARN Audio ASIO", 6, "WindowManagerLorvak"},
    {22, "DevicePlenn16", kTransportFireWireFX, kPoll, u"", 0, "WindowManagerWithAnalysisWindows"},
    {23, "DevicePennaplexII", kTransportSecondUSB, kStream, u"ZARN Pennaplex ASIO", 17, "WindowManagerPennaplexII"},
    {24, "DeviceTavrikmk3Hybrid", kTransportFireWireFX, kPoll, u"", 0, "WindowManagerWithAnalysisWindows"},
    {25, "", kTransportNone, kNone, u"", 0, ""},
};

class ControllerTypeTable : public app_testing::ConsoleTest {
 protected:
  ControllerTypeTable() { ControllerParts::Install(&fRealWindows); }
  ~ControllerTypeTable() override { ControllerParts::Install(&fParts); }
  RealWindowParts fRealWindows;
  NoQuit fApp;
};

TEST_F(ControllerTypeTable, EveryTypeCodeGetsItsModelCoreDeviceAnalysisStreamAndWindows) {
  ASSERT_EQ(std::size(kRows), 26u);
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.type);
    fRealWindows.fCoreKinds.clear();
    fRealWindows.fAttached = {TestParts::Unit(row.type, u"unit", u"ZARN Unit")};
    auto list = std::make_unique<DeviceListManager>(nullptr, nullptr, &fApp);
    ASSERT_EQ(list->GetControllers().size(), 1u);
    DeviceController& controller = *list->GetControllers()[0];
    EXPECT_EQ(ClassOf(controller.GetDevice()), row.model);
    EXPECT_EQ(controller.GetTransportKind(), row.kind);
    if (row.kind == kTransportNone) {
      EXPECT_TRUE(fRealWindows.fCoreKinds.empty());
      EXPECT_EQ(controller.GetCoreDevice(), nullptr);
    } else {
      EXPECT_EQ(fRealWindows.fCoreKinds, std::vector<TransportKind>{row.kind});
      EXPECT_NE(controller.GetCoreDevice(), nullptr);
    }
    VCEQAnalysisController* analysis = controller.GetAnalysisController();
    ASSERT_EQ(analysis != nullptr, row.analysis != kNone);
    if (analysis) { EXPECT_EQ(analysis->GetSourceMode(), row.analysis); }
    const bool streamed = row.analysis == kStream;
    EXPECT_EQ(controller.GetStreamListener() != nullptr, streamed);
    EXPECT_EQ(controller.GetAnalysisStreamDriver().fName, UString(row.driver));
    if (streamed) {
      EXPECT_EQ(controller.GetAnalysisStreamDriver().fUniqueID, UString(row.driver));
      EXPECT_EQ(controller.GetAnalysisStreamDriver().fDeviceType, row.driverType);
      EXPECT_EQ(controller.GetAnalysisStreamDriver().fFound, -1);
    }
    EXPECT_EQ(ClassOf(controller.GetWindowManager()), row.windows);
    list.reset();
  }
}

}  // namespace
