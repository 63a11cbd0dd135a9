// The model factory builds the Tavrik and Keldor classes for products 1
// and 2 once the model classes are installed, and refuses products whose
// class is not there.
#include <gtest/gtest.h>

#include <memory>
#include <typeinfo>
#include <vector>

#include "drivers/interface/devices/DriverKeldor.h"
#include "drivers/interface/devices/DriverLorvak.h"
#include "drivers/interface/devices/DriverOstrel.h"
#include "drivers/interface/devices/DriverPlenn16.h"
#include "drivers/interface/devices/DriverQuiven4.h"
#include "drivers/interface/devices/DriverSollen8.h"
#include "drivers/interface/devices/DriverTavrikmk2.h"
#include "drivers/interface/devices/DriverVavarazo3.h"
#include "drivers/interface/devices/DriverVuvuzara3.h"
#include "drivers/interface/devices/DriverZudovadu3.h"
#include "drivers/interface/devices/ZarnDspAudioDevices.h"
#include "drivers/interface/devices/ZarnKeldorAudioDevice.h"
#include "drivers/interface/devices/ZarnPlenn16AudioDevice.h"
#include "drivers/interface/devices/ZarnQuivenAudioDevices.h"
#include "drivers/interface/devices/ZarnTavrikAudioDevice.h"
#include "drivers/interface/devices/ZarnTavrikmk3AudioDevice.h"
#include "drivers/interface/devices/ZarnVuvuzara3AudioDevice.h"
#include "drivers/interface/devices/ZarnZudovadu3AudioDevice.h"
#include "drivers/interface/host/DriverHoster.h"
#include "drivers/interface/devices/DriverTavrik.h"
#include "drivers/interface/devices/DriverTavrikmk3.h"
#include "drivers/interface/devices/ModelClasses.h"
#include "drivers/interface/tests/models/ModelTestSupport.h"

namespace {

using model_test::FakeProvider;

TransportProvider* MakeProvider(ProviderKind, uint32_t, const DeviceContext&) { return new FakeProvider; }

TEST(ModelClassesTest, ProductsOneAndTwoGetTheirClasses) {
  Driver::SetProviderMaker(&MakeProvider);
  model_classes::Install();
  struct Case {
    uint32_t product;
    uint32_t modelCode;
  };
  for (const Case& c : {Case{1, 0}, Case{2, 1}}) {
    DeviceContext context;
    NTSTATUS status = STATUS_UNSUCCESSFUL;
    Driver* model = ModelFactory::BuildDriverModel(c.product, kBusFireWire, context, &status);
    ASSERT_NE(model, nullptr) << c.product;
    EXPECT_EQ(status, STATUS_SUCCESS);
    EXPECT_EQ(model->GetModelDescriptorId(), c.modelCode);
    if (c.modelCode == 0) {
      EXPECT_NE(dynamic_cast<DriverTavrik*>(model), nullptr);
    } else {
      EXPECT_NE(dynamic_cast<DriverKeldor*>(model), nullptr);
    }
    delete model;
  }
  // Product 21 (model code 12) gets the Tavrikmk3's class; without a
  // descriptor the maker builds nothing.
  DeviceContext context;
  NTSTATUS status = STATUS_UNSUCCESSFUL;
  Driver* mk3 = ModelFactory::BuildDriverModel(21, kBusFireWire, context, &status);
  ASSERT_NE(mk3, nullptr);
  EXPECT_NE(dynamic_cast<DriverTavrikmk3*>(mk3), nullptr);
  delete mk3;
  EXPECT_EQ(model_classes::MakeModel(17, context, nullptr, nullptr, kBusFireWire), nullptr);
  ModelFactory::SetModelMaker(nullptr);
  Driver::SetProviderMaker(nullptr);
}

// Every product of the factory's table: the model code, the driver model
// class the factory builds and the audio device class its code gets.
TEST(ModelClassesTest, EveryProductOfTheFactoryGetsItsModelClassAndAudioDevice) {
  Driver::SetProviderMaker(&MakeProvider);
  model_classes::Install();
  const bool hadHost = DriverHoster::Existing() != nullptr;
  StatusBlock hostStatus = {};
  DriverHoster* host = DriverHoster::Instance(&hostStatus);
  ASSERT_NE(host, nullptr);
  struct Case {
    uint32_t product;
    uint32_t modelCode;
    const std::type_info* model;
    const std::type_info* device;
  };
  const Case cases[] = {
      {1, 0, &typeid(DriverTavrik), &typeid(ZarnTavrikAudioDevice)},
      {2, 1, &typeid(DriverKeldor), &typeid(ZarnKeldorAudioDevice)},
      {3, 2, &typeid(DriverTavrikmk2), &typeid(ZarnTavrikmk2AudioDevice)},
      {5, 3, &typeid(DriverKeldorHD), &typeid(ZarnKeldorHDAudioDevice)},
      {9, 4, &typeid(DriverOstrel), &typeid(ZarnOstrelAudioDevice)},
      {4, 5, &typeid(DriverUpdater), &typeid(ZarnUpdaterAudioDevice)},
      {10, 5, &typeid(DriverUpdater), &typeid(ZarnUpdaterAudioDevice)},
      {14, 5, &typeid(DriverUpdater), &typeid(ZarnUpdaterAudioDevice)},
      {16, 5, &typeid(DriverUpdater), &typeid(ZarnUpdaterAudioDevice)},
      {22, 5, &typeid(DriverUpdater), &typeid(ZarnUpdaterAudioDevice)},
      {24, 5, &typeid(DriverUpdater), &typeid(ZarnUpdaterAudioDevice)},
      {26, 5, &typeid(DriverUpdater), &typeid(ZarnUpdaterAudioDevice)},
      {28, 5, &typeid(DriverUpdater), &typeid(ZarnUpdaterAudioDevice)},
      {13, 7, &typeid(DriverVindle), &typeid(ZarnVindleAudioDevice)},
      {15, 8, &typeid(DriverSollen8), &typeid(ZarnSollen8AudioDevice)},
      {17, 10, &typeid(DriverQuiven3), &typeid(ZarnQuiven3AudioDevice)},
      {33, 11, &typeid(DriverQuiven4), &typeid(ZarnQuiven4AudioDevice)},
      {21, 12, &typeid(DriverTavrikmk3), &typeid(ZarnTavrikmk3AudioDevice)},
      {23, 13, &typeid(DriverVuvuzara3), &typeid(ZarnVuvuzara3AudioDevice)},
      {25, 14, &typeid(DriverZudovadu3), &typeid(ZarnZudovadu3AudioDevice)},
      {27, 15, &typeid(DriverVavarazo3), &typeid(ZarnVavarazo3AudioDevice)},
      {48, 16, &typeid(DriverZudovadu3), &typeid(ZarnZudovadu3AudioDevice)},
      {53, 18, &typeid(DriverTavrikmk3Hybrid), &typeid(ZarnTavrikmk3AudioDevice)},
      {55, 20, &typeid(DriverVuvuzara3Hybrid), &typeid(ZarnVuvuzara3AudioDevice)},
      {57, 22, &typeid(DriverPlenn16), &typeid(ZarnPlenn16AudioDevice)},
      {71, 24, &typeid(DriverTavrikmk3Hybrid), &typeid(ZarnTavrikmk3AudioDevice)},
      {51, 6, &typeid(DriverLorvak), &typeid(ZarnLorvakAudioDevice)},
      {69, 21, &typeid(DriverSollen4), &typeid(ZarnSollen4AudioDevice)},
      {87, 9, &typeid(DriverSollen8USB), &typeid(ZarnSollen8USBAudioDevice)},
  };
  // The table names every product the factory knows, and no other.
  uint32_t known = 0;
  for (uint32_t id = 0; id < 256; ++id) known += ModelFactory::FindProduct(id) ? 1 : 0;
  EXPECT_EQ(known, sizeof cases / sizeof cases[0]);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.product);
    const ModelProduct* product = ModelFactory::FindProduct(c.product);
    ASSERT_NE(product, nullptr);
    EXPECT_EQ(product->modelCode, c.modelCode);
    const uint32_t bus = product->busKind == ModelProduct::kDetected ? kBusFireWire : product->busKind;
    DeviceContext context;
    NTSTATUS status = STATUS_UNSUCCESSFUL;
    std::unique_ptr<Driver> model(ModelFactory::BuildDriverModel(c.product, bus, context, &status));
    std::unique_ptr<AudioDevice> device(model_classes::MakeAudioDevice(*host, c.modelCode, 0x5A524E00000000ull | c.product, 0));
    if (!c.model) {
      EXPECT_EQ(model, nullptr);
      EXPECT_EQ(device, nullptr);
      continue;
    }
    ASSERT_NE(model, nullptr);
    EXPECT_EQ(status, STATUS_SUCCESS);
    EXPECT_EQ(typeid(*model), *c.model);
    EXPECT_EQ(model->GetModelDescriptorId(), c.modelCode);
    ASSERT_NE(device, nullptr);
    EXPECT_EQ(typeid(*device), *c.device);
    EXPECT_EQ(device->GetModelCode(), c.modelCode);
  }
  if (!hadHost) DriverHoster::DestroyInstance();
  ModelFactory::SetModelMaker(nullptr);
  Driver::SetProviderMaker(nullptr);
}

}  // namespace
