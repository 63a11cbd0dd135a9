// Child records, the identifier pool and the batched enumeration, on the
// manual clock.
#include <gtest/gtest.h>

#include <string>

#include "drivers/bus/BusDriver.h"
#include "drivers/bus/testing/BusTestMachine.h"
#include "drivers/bus/testing/TestBusClient.h"

namespace {

using bustest::BusTestMachine;

SoftwareBusStatistics Stats() {
  SoftwareBusStatistics s{};
  EXPECT_TRUE(ReadSoftwareBusStatistics(&s));
  return s;
}

class ChildRecords : public ::testing::Test {
 protected:
  void SetUp() override {
    fTest = std::make_unique<BusTestMachine>();
    bustest::SetInitialChildren({});
    ASSERT_EQ(fTest->LoadClient(), STATUS_SUCCESS);
    fBus = bustest::ClientState().bus;
    ASSERT_NE(fBus, nullptr);
  }
  std::unique_ptr<BusTestMachine> fTest;
  ChildBus* fBus = nullptr;
};

TEST_F(ChildRecords, IdentifiersComeFromThePoolTopDownAndAFreedOneIsNextOut) {
  EXPECT_EQ(bustest::AddChild("ZarnTest\\A", 1), 255u);
  EXPECT_EQ(bustest::AddChild("ZarnTest\\A", 2), 254u);
  EXPECT_EQ(bustest::AddChild("ZarnTest\\A", 3), 253u);
  // No device exists yet: the record is freed at once and its identifier
  // is the next one handed out.
  EXPECT_TRUE(fTest->Children().empty());
  bustest::RemoveChild(254);
  EXPECT_EQ(Stats().records, 2u);
  EXPECT_EQ(bustest::AddChild("ZarnTest\\A", 4), 254u);
  EXPECT_EQ(bustest::AddChild("ZarnTest\\A", 5), 252u);
  // Identifier 0 names nothing.
  fBus->RemoveChild(0);
  EXPECT_EQ(Stats().records, 4u);
}

TEST_F(ChildRecords, PoolOf255AndRefusalsRecordNothing) {
  for (ULONG i = 0; i < 255; ++i) ASSERT_EQ(bustest::AddChild("ZarnTest\\A", i), 255u - i) << i;
  EXPECT_EQ(bustest::AddChild("ZarnTest\\A", 1000), 0u);
  EXPECT_EQ(Stats().records, 255u);
  bustest::RemoveChild(7);
  EXPECT_EQ(bustest::AddChild("ZarnTest\\A", 1000), 7u);
  for (ULONG id = 1; id <= 255; ++id) bustest::RemoveChild(id);
  EXPECT_EQ(Stats().records, 0u);

  // A client that never registered, a null client, a null description.
  struct Stranger : BusClient {
    void Disconnect() override {}
  } stranger;
  ChildDescription description{};
  description.instance = 1;
  EXPECT_EQ(fBus->AddChild(&stranger, &description), 0u);
  EXPECT_EQ(fBus->AddChild(nullptr, &description), 0u);
  EXPECT_EQ(fBus->AddChild(bustest::Client(), nullptr), 0u);
  EXPECT_EQ(Stats().records, 0u);
  EXPECT_FALSE(fBus->RegisterClient(nullptr));
  EXPECT_FALSE(fBus->UnregisterClient(nullptr));

  // SetChildContext of an unknown identifier answers null and stores
  // nothing (the parent object's count does not move).
  LONG references = bustest::ParentObject().References();
  struct Context : ChildContext {
    bool Reattach() override { return true; }
    void Detach() override {}
  } context;
  EXPECT_EQ(fBus->SetChildContext(42, &context), nullptr);
  EXPECT_EQ(bustest::ParentObject().References(), references);
  EXPECT_EQ(fBus->GetInterfaceVersion(), 1u);
}

TEST_F(ChildRecords, ParentObjectIsHeldFromAddUntilRemoveAndHandedOutWithAReference) {
  LONG start = bustest::ParentObject().References();
  ULONG id = bustest::AddChild("ZarnTest\\A", 1);
  EXPECT_EQ(bustest::ParentObject().References(), start + 1);
  struct Context : ChildContext {
    bool Reattach() override { return true; }
    void Detach() override {}
  } context;
  ChildParentObject* parent = fBus->SetChildContext(id, &context);
  EXPECT_EQ(parent, &bustest::ParentObject());
  EXPECT_EQ(bustest::ParentObject().References(), start + 2);
  parent->Release();
  // A null context clears the stored one and adds no reference.
  EXPECT_EQ(fBus->SetChildContext(id, nullptr), &bustest::ParentObject());
  EXPECT_EQ(bustest::ParentObject().References(), start + 1);
  bustest::RemoveChild(id);
  EXPECT_EQ(bustest::ParentObject().References(), start);
  EXPECT_EQ(bustest::ParentObject().Queries(), 0);  // slot 0 is never called
}

TEST_F(ChildRecords, ChangesLessThan2000MsApartMakeOnePassAndOneRelationsQuery) {
  SoftwareBusStatistics before = Stats();
  for (int i = 0; i < 5; ++i) {
    if (i) fTest->AdvanceMs(500);
    ASSERT_NE(bustest::AddChild("ZarnTest\\A", static_cast<ULONG>(i)), 0u);
  }
  // Nothing before 2000 ms after the fifth call.
  fTest->AdvanceMs(1999);
  EXPECT_TRUE(fTest->Children().empty());
  EXPECT_EQ(Stats().enumerationPasses, before.enumerationPasses);
  fTest->AdvanceMs(1);
  SoftwareBusStatistics after = Stats();
  EXPECT_EQ(fTest->Children().size(), 5u);
  EXPECT_EQ(after.liveChildDevices, 5);
  EXPECT_EQ(after.enumerationPasses, before.enumerationPasses + 1);
  EXPECT_EQ(after.relationsInvalidations, before.relationsInvalidations + 1);
  EXPECT_EQ(after.relationsQueries, before.relationsQueries + 1);
  EXPECT_EQ(after.workerWakeups, before.workerWakeups + 1);

  // With nothing pending the worker wakes every 180 s and does nothing.
  fTest->AdvanceMs(179'999);
  EXPECT_EQ(Stats().workerWakeups, after.workerWakeups);
  fTest->AdvanceMs(1);
  SoftwareBusStatistics idle = Stats();
  EXPECT_EQ(idle.workerWakeups, after.workerWakeups + 1);
  EXPECT_EQ(idle.enumerationPasses, after.enumerationPasses);
  EXPECT_EQ(idle.relationsQueries, after.relationsQueries);
  fTest->AdvanceMs(180'000);
  EXPECT_EQ(Stats().workerWakeups, after.workerWakeups + 2);
  EXPECT_EQ(Stats().enumerationPasses, after.enumerationPasses);
}

TEST_F(ChildRecords, IdentifierWithoutItsNulIsCutTo255CharactersAndNothingPastTheField) {
  ChildDescription description{};
  description.instance = 1;
  description.kindId = bustest::kTestChildKind;
  for (char& c : description.hardwareId) c = 'A';
  description.parentObject = &bustest::ParentObject();
  ASSERT_NE(bustest::AddChild(description), 0u);
  fTest->AdvanceMs(2000);
  auto children = fTest->Children();
  ASSERT_EQ(children.size(), 1u);
  platform::wdm::Machine::DeviceInfo info;
  ASSERT_TRUE(fTest->Machine().Describe(children[0], &info));
  EXPECT_EQ(info.deviceId, std::u16string(255, u'A'));
  EXPECT_EQ(info.hardwareIds, std::vector<std::u16string>{std::u16string(255, u'A')});
  EXPECT_TRUE(info.driverless);
}

}  // namespace
