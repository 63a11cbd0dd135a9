// The model factory builds the Tavrik and Keldor classes for products 1
// and 2 once the model classes are installed, and refuses products whose
// class is not there.
#include <gtest/gtest.h>

#include "drivers/interface/devices/DriverKeldor.h"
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
  // Product 21 (model code 12) gets the Tavrikmk3's class; product 17
  // (model code 10) has no class here yet.
  DeviceContext context;
  NTSTATUS status = STATUS_UNSUCCESSFUL;
  Driver* mk3 = ModelFactory::BuildDriverModel(21, kBusFireWire, context, &status);
  ASSERT_NE(mk3, nullptr);
  EXPECT_NE(dynamic_cast<DriverTavrikmk3*>(mk3), nullptr);
  delete mk3;
  status = STATUS_SUCCESS;
  EXPECT_EQ(ModelFactory::BuildDriverModel(17, kBusFireWire, context, &status), nullptr);
  ModelFactory::SetModelMaker(nullptr);
  Driver::SetProviderMaker(nullptr);
}

}  // namespace
