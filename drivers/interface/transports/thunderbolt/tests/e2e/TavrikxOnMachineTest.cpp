// The Tavrikx on the booted machine: a simulated interface on the PCI
// Express bus, started by Plug and Play with the real model classes, whose
// product the model factory takes from the unit's register 0xF0000002.
#include <gtest/gtest.h>

#include <cstring>

#include "drivers/interface/models/Driver.h"
#include "drivers/interface/models/TransportProvider.h"
#include "drivers/interface/shell/FunctionalDevice.h"
#include "drivers/interface/tests/pnp/PnpTestSupport.h"
#include "drivers/interface/transports/thunderbolt/ThunderboltProvider.h"
#include "hardware/pcie/ThunderboltUnit.h"

namespace {

constexpr const char* kTavrikxLine = "pcie Tavrikx product=71 unique=0x5A524E0000470001";

TEST(TavrikxOnMachine, PlugAndPlayStartsTheModelOfTheProductTheUnitReports) {
  pnp_test::PnpMachine machine(false, false);
  const uint32_t slot = machine.Plug(kTavrikxLine);
  machine.Settle();
  FunctionalDevice* functional = machine.FunctionalOf(slot);
  ASSERT_NE(functional, nullptr);
  Driver* model = functional->Model();
  ASSERT_NE(model, nullptr) << std::hex << functional->StartFailure();
  EXPECT_EQ(model->GetModelDescriptorId(), 24u);
  EXPECT_EQ(model->GetProductId(), 71u);
  auto* provider = dynamic_cast<ThunderboltProvider*>(model->GetProvider());
  ASSERT_NE(provider, nullptr);
  EXPECT_EQ(provider->ProductId(), 71u);
  // The product came from the unit's own register space.
  auto unit = std::dynamic_pointer_cast<hardware::ThunderboltUnit>(machine.Hardware().Find(slot));
  ASSERT_NE(unit, nullptr);
  bool readProduct = false;
  for (const auto& c : unit->Commands())
    if (c.bytes.size() == 6 && c.bytes[1] == 4 && c.bytes[2] == 0x02 && c.bytes[5] == 0xF0) readProduct = true;
  EXPECT_TRUE(readProduct);
  EXPECT_TRUE(unit->Running());

  machine.Pull(slot);
  machine.Settle();
  EXPECT_EQ(machine.FunctionalOf(slot), nullptr);
  EXPECT_FALSE(unit->Running() && unit->DmaRunning());
}

}  // namespace
