// The timecode connections every audio device selects on its model's
// engine: the request for none (4095) gives (0, 2) on every class, the
// dedicated connector (0, 0) where the list starts with it, and any other
// index the audio channel of the class's offset, by bus where it differs.
#include <gtest/gtest.h>

#include <memory>
#include <new>

#include "drivers/interface/devices/DriverSollen8.h"
#include "drivers/interface/devices/ModelClasses.h"
#include "drivers/interface/devices/ZarnTavrikmk3AudioDevice.h"
#include "drivers/interface/devices/tests/ModelOnFakeProvider.h"
#include "drivers/interface/host/DriverHoster.h"
#include "drivers/interface/models/FWAudioDevice.h"
#include "drivers/interface/models/ModelFactory.h"
#include "drivers/interface/transports/TimecodeEngine.h"

namespace {

using model_test::FakeProvider;

TransportProvider* MakeProvider(ProviderKind, uint32_t, const DeviceContext&) { return new FakeProvider; }

TEST(TimecodeSelectionTest, EachClassSelectsItsChannelsAndNoneAsZeroTwo) {
  Driver::SetProviderMaker(&MakeProvider);
  model_classes::Install();
  const bool hadHost = DriverHoster::Existing() != nullptr;
  StatusBlock hostStatus = {};
  DriverHoster* host = DriverHoster::Instance(&hostStatus);
  ASSERT_NE(host, nullptr);
  const struct {
    uint32_t product, bus, index;
    uint32_t source, sourceMode, destination, destinationMode;
  } cases[] = {
      {1, kBusFireWire, 1, 1, 1, 1, 1},    // Tavrik
      {2, kBusFireWire, 1, 1, 1, 1, 1},    // Keldor
      {3, kBusFireWire, 0, 0, 0, 0, 0},    // Tavrikmk2: the connector
      {3, kBusFireWire, 1, 2, 1, 4, 1},
      {5, kBusFireWire, 1, 3, 1, 5, 1},    // KeldorHD
      {9, kBusFireWire, 1, 3, 1, 5, 1},    // Ostrel
      {13, kBusFireWire, 1, 3, 1, 5, 1},   // Vindle
      {15, kBusFireWire, 1, 3, 1, 3, 1},   // Sollen8
      {87, kBusUSB, 1, 3, 1, 5, 1},        // Sollen8 USB
      {51, kBusFireWire, 1, 5, 1, 5, 1},   // Lorvak
      {51, kBusUSB, 1, 5, 1, 7, 1},
      {69, kBusFireWire, 1, 5, 1, 5, 1},   // Sollen4
      {21, kBusFireWire, 0, 0, 0, 0, 0},   // Tavrikmk3: the connector
      {21, kBusFireWire, 1, 2, 1, 4, 1},
      {53, kBusUSB, 1, 2, 1, 6, 1},        // Tavrikmk3 Hybrid over USB
      {23, kBusFireWire, 1, 3, 1, 5, 1},   // Vuvuzara3
      {55, kBusUSB, 1, 3, 1, 7, 1},        // Vuvuzara3 Hybrid over USB
      {27, kBusFireWire, 1, 3, 1, 5, 1},   // Vavarazo3
      {25, kBusFireWire, 1, 3, 1, 5, 1},   // Zudovadu3
      {48, kBusUSB, 1, 3, 1, 7, 1},        // Zudovadu3 Hybrid over USB
      {57, kBusFireWire, 1, 5, 1, 7, 1},   // Plenn16
      {57, kBusUSB, 1, 5, 1, 9, 1},
      {17, kBusFireWire, 0, 0, 0, 0, 0},   // Quiven3: the connector
      {17, kBusFireWire, 1, 0, 1, 4, 1},   // source n: channel n - 1
      {33, kBusFireWire, 2, 1, 1, 5, 1},   // Quiven4
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "product " << c.product << " bus " << c.bus << " index " << c.index);
    DeviceContext context;
    NTSTATUS status = STATUS_UNSUCCESSFUL;
    std::unique_ptr<Driver> model(ModelFactory::BuildDriverModel(c.product, c.bus, context, &status));
    ASSERT_NE(model, nullptr);
    ASSERT_EQ(model->Start(), STATUS_SUCCESS);
    const ModelProduct* product = ModelFactory::FindProduct(c.product);
    std::unique_ptr<AudioDevice> created(
        model_classes::MakeAudioDevice(*host, product->modelCode, 0x5A524E0000000000ull | c.product, 0));
    auto* device = dynamic_cast<FWAudioDevice*>(created.get());
    ASSERT_NE(device, nullptr);
    device->BindDriverModel(model.get());
    TimecodeEngine* engine = model->GetTimecodeEngine();
    ASSERT_NE(engine, nullptr);
    device->SelectTimecodeSource(c.index);
    device->SelectTimecodeDestination(c.index);
    EXPECT_EQ(engine->ReaderChannel(), c.source);
    EXPECT_EQ(engine->ReaderMode(), c.sourceMode);
    EXPECT_EQ(engine->WriterChannel(), c.destination);
    EXPECT_EQ(engine->WriterMode(), c.destinationMode);
    device->SelectTimecodeSource(4095);
    device->SelectTimecodeDestination(4095);
    EXPECT_EQ(engine->ReaderChannel(), 0u);
    EXPECT_EQ(engine->ReaderMode(), 2u);
    EXPECT_EQ(engine->WriterChannel(), 0u);
    EXPECT_EQ(engine->WriterMode(), 2u);
    device->UnbindDriverModel();
  }
  if (!hadHost) DriverHoster::DestroyInstance();
  ModelFactory::SetModelMaker(nullptr);
  Driver::SetProviderMaker(nullptr);
}

// The mk3 devices take the driver model's TOSLINK as 3 both ways: a model
// that reports 3 reads as 2, and 2 is given to the model as 3. Any model
// that keeps its optical modes shows it; the Sollen8's does.
TEST(TimecodeSelectionTest, TheMk3DevicesCountToslinkAsModeThree) {
  Driver::SetProviderMaker(&model_test::MakeNextProvider);
  auto* provider = new FakeProvider;
  provider->registers[0xFFFFF0000C04ull] = 0x0300;  // input mode 3
  model_test::NextProvider() = provider;
  DeviceContext context;
  std::unique_ptr<DriverSollen8> model(
      new (std::nothrow) DriverSollen8(15, context, nullptr, FindModelDescriptor(DriverSollen8::kModelCode), kBusFireWire));
  ASSERT_EQ(model->Start(), STATUS_SUCCESS);
  ZarnTavrikmk3AudioDevice device(nullptr, 0x5A524E0000150009ull, 12);
  device.BindDriverModel(model.get());
  EXPECT_EQ(model->GetOpticalInputMode(), 3u);
  EXPECT_EQ(device.GetOpticalInputMode(), 2u);
  device.SetOpticalOutputMode(2);
  EXPECT_EQ(model->GetOpticalOutputMode(), 3u);
  EXPECT_EQ(device.GetOpticalOutputMode(), 2u);
  device.SetOpticalOutputMode(1);
  EXPECT_EQ(device.GetOpticalOutputMode(), 1u);
  device.UnbindDriverModel();
  model.reset();
  Driver::SetProviderMaker(nullptr);
}

}  // namespace
