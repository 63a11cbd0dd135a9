// The model factory: the product table (model, bus kind and transport
// classes by product and detected bus), the bus from the hardware id, the
// model descriptors, and what CreateDriver and the Create* calls build.
#include <gtest/gtest.h>

#include <vector>

#include "drivers/interface/models/ModelFactory.h"
#include "drivers/interface/models/RegisterMap.h"
#include "drivers/interface/tests/models/ModelTestSupport.h"
#include "platform/wdm/pool.h"

namespace {

constexpr uint32_t kAllBuses[] = {kBusFireWire, kBusUSB, kBusPCIExpress};

struct FactoryCase {
  uint32_t product;
  uint32_t detected;
  uint32_t modelCode;
  uint32_t busKind;
  EngineKind engine;
  InputBufferChoice buffer;
  InputProgramChoice program;
};

constexpr InputBufferChoice FW(uint32_t variant, uint8_t data, uint8_t flag, bool on) {
  return {InputBufferKind::kFireWire, variant, data, flag, on};
}
constexpr InputBufferChoice kUsbBuffer = {InputBufferKind::kUSB, 0, 0, 0, false};
constexpr InputBufferChoice kMk2Buffer = {InputBufferKind::kUSBTavrikmk2, 0, 0, 0, false};
constexpr InputProgramChoice Prog(uint32_t variant) { return {InputProgramKind::kFireWire, variant}; }
constexpr InputProgramChoice kNoProgram = {InputProgramKind::kNone, 0};
constexpr InputProgramChoice kMk2Program = {InputProgramKind::kUSBTavrikmk2, 0};

const FactoryCase kCases[] = {
    {1, kBusFireWire, 0, 0, EngineKind::kFireWireOutputDelay, FW(1, 0, 0, false), Prog(1)},
    {1, kBusUSB, 0, 0, EngineKind::kFireWireOutputDelay, FW(1, 0, 0, false), Prog(1)},
    {2, kBusFireWire, 1, 0, EngineKind::kFireWireInputDelay, FW(2, 0, 0, false), Prog(2)},
    {3, kBusUSB, 2, 1, EngineKind::kUSBTavrikmk2, kMk2Buffer, kMk2Program},
    {3, kBusFireWire, 2, 0, EngineKind::kFireWire, FW(4, 2, 0, true), Prog(3)},
    {5, kBusFireWire, 3, 0, EngineKind::kFireWire, FW(3, 2, 0, false), Prog(3)},
    {9, kBusUSB, 4, 0, EngineKind::kFireWire, FW(3, 2, 0, true), Prog(3)},
    {4, kBusFireWire, 5, 0, EngineKind::kFireWire, FW(5, 2, 0, false), Prog(4)},
    {4, kBusUSB, 5, 1, EngineKind::kFireWire, FW(5, 2, 0, false), Prog(4)},
    {28, kBusPCIExpress, 5, 2, EngineKind::kFireWire, FW(5, 2, 0, false), Prog(4)},
    {13, kBusFireWire, 7, 0, EngineKind::kFireWire, FW(3, 2, 0, true), Prog(3)},
    {15, kBusFireWire, 8, 0, EngineKind::kFireWire, FW(3, 2, 0, true), Prog(3)},
    {17, kBusFireWire, 10, 0, EngineKind::kFireWire, FW(6, 2, 0, true), Prog(3)},
    {33, kBusPCIExpress, 11, 0, EngineKind::kFireWire, FW(6, 2, 0, true), Prog(3)},
    {21, kBusFireWire, 12, 0, EngineKind::kFireWire, FW(7, 3, 4, true), Prog(3)},
    {23, kBusUSB, 13, 0, EngineKind::kFireWire, FW(7, 3, 4, true), Prog(3)},
    {25, kBusFireWire, 14, 0, EngineKind::kFireWire, FW(7, 3, 4, true), Prog(3)},
    {27, kBusFireWire, 15, 0, EngineKind::kFireWire, FW(7, 3, 4, true), Prog(3)},
    {48, kBusUSB, 16, 1, EngineKind::kUSB, kUsbBuffer, kNoProgram},
    {48, kBusFireWire, 16, 0, EngineKind::kFireWire, FW(7, 3, 4, true), Prog(3)},
    {53, kBusUSB, 18, 1, EngineKind::kUSB, kUsbBuffer, kNoProgram},
    {53, kBusFireWire, 18, 0, EngineKind::kFireWire, FW(7, 3, 4, true), Prog(3)},
    {55, kBusUSB, 20, 1, EngineKind::kUSB, kUsbBuffer, kNoProgram},
    {57, kBusFireWire, 22, 0, EngineKind::kFireWire, FW(7, 3, 4, true), Prog(3)},
    {71, kBusUSB, 24, 1, EngineKind::kUSB, kUsbBuffer, kNoProgram},
    {71, kBusPCIExpress, 24, 2, EngineKind::kFireWire, FW(7, 3, 4, true), Prog(3)},
    {51, kBusUSB, 6, 1, EngineKind::kUSB, kUsbBuffer, kNoProgram},
    {51, kBusFireWire, 6, 0, EngineKind::kFireWire, FW(3, 3, 4, true), Prog(3)},
    {69, kBusUSB, 21, 1, EngineKind::kUSB, kUsbBuffer, kNoProgram},
    {69, kBusFireWire, 21, 0, EngineKind::kFireWire, FW(3, 3, 4, true), Prog(3)},
    {87, kBusUSB, 9, 1, EngineKind::kUSB, kUsbBuffer, kNoProgram},
    {87, kBusFireWire, 9, 1, EngineKind::kUSB, kUsbBuffer, kNoProgram},
};

void ExpectBuffer(const InputBufferChoice& actual, const InputBufferChoice& expected) {
  EXPECT_EQ(actual.kind, expected.kind);
  EXPECT_EQ(actual.variant, expected.variant);
  EXPECT_EQ(actual.midiDataByte, expected.midiDataByte);
  EXPECT_EQ(actual.midiFlagByte, expected.midiFlagByte);
  EXPECT_EQ(actual.midiOn, expected.midiOn);
}

TEST(ModelFactoryTest, ProductTable) {
  for (const FactoryCase& c : kCases) {
    SCOPED_TRACE(::testing::Message() << "product " << c.product << " detected bus " << c.detected);
    ModelFactory* factory = ModelFactory::ForProduct(c.product, c.detected);
    ASSERT_NE(factory, nullptr);
    EXPECT_EQ(factory->GetProduct().modelCode, c.modelCode);
    EXPECT_EQ(factory->GetBusKind(), c.busKind);
    const TransportChoice& choice = factory->GetTransportChoice();
    EXPECT_EQ(choice.engine, c.engine);
    ExpectBuffer(choice.inputBuffer, c.buffer);
    EXPECT_EQ(choice.inputProgram.kind, c.program.kind);
    EXPECT_EQ(choice.inputProgram.variant, c.program.variant);
    delete factory;
  }
}

TEST(ModelFactoryTest, FireWireOnlyProductsKeepBusKindZero) {
  for (uint32_t product : {1u, 2u, 5u, 9u, 13u, 15u, 17u, 21u, 23u, 25u, 27u, 33u}) {
    for (uint32_t bus : kAllBuses) {
      ModelFactory* factory = ModelFactory::ForProduct(product, bus);
      ASSERT_NE(factory, nullptr) << product;
      EXPECT_EQ(factory->GetBusKind(), 0u) << product << " on " << bus;
      delete factory;
    }
  }
}

TEST(ModelFactoryTest, UpdaterProductsFollowTheDetectedBus) {
  for (uint32_t product : {4u, 10u, 14u, 16u, 22u, 24u, 26u, 28u}) {
    for (uint32_t bus : kAllBuses) {
      ModelFactory* factory = ModelFactory::ForProduct(product, bus);
      ASSERT_NE(factory, nullptr) << product;
      EXPECT_EQ(factory->GetProduct().modelCode, 5u);
      EXPECT_EQ(factory->GetBusKind(), bus);
      delete factory;
    }
  }
}

TEST(ModelFactoryTest, UnknownProductsGetNoFactory) {
  for (uint32_t product : {0u, 6u, 7u, 8u, 11u, 12u, 18u, 19u, 20u, 29u, 34u, 49u, 88u, 0xFFFFFFu}) {
    EXPECT_EQ(ModelFactory::FindProduct(product), nullptr) << product;
    EXPECT_EQ(ModelFactory::ForProduct(product, kBusFireWire), nullptr) << product;
  }
}

TEST(ModelFactoryTest, EveryProductNamesAModelWithADescriptor) {
  for (uint32_t product = 0; product < 100; ++product) {
    const ModelProduct* row = ModelFactory::FindProduct(product);
    if (!row) continue;
    const ModelDescriptor* descriptor = FindModelDescriptor(row->modelCode);
    ASSERT_NE(descriptor, nullptr) << product;
    EXPECT_EQ(descriptor->modelCode, row->modelCode);
  }
}

TEST(ModelFactoryTest, BusFromHardwareId) {
  const std::pair<const char16_t*, int> cases[] = {
      {u"1394\\Maker&Unit", 0}, {u"USB\\VID_1234&PID_0030", 1}, {u"PCI\\VEN_8086", 2}, {u"1394", 0},
      {u"USBX\\1", -1},         {u"HDAUDIO\\FUNC_01", -1},      {u"", -1},           {nullptr, -1},
  };
  for (const auto& [id, expected] : cases) {
    uint32_t bus = 77;
    const bool found = ModelFactory::BusKindFromHardwareId(id, &bus);
    EXPECT_EQ(found, expected >= 0);
    EXPECT_EQ(bus, expected >= 0 ? static_cast<uint32_t>(expected) : 77u);
  }
}

TEST(ModelDescriptorTest, DescriptorValues) {
  struct Case {
    uint32_t code;
    uint64_t config;
    uint32_t mute, unmute, reconfig, final, rateMask, rateShift;
  };
  constexpr uint64_t kB00 = 0xFFFFF0000B00ull;
  constexpr uint64_t kB14 = 0xFFFFF0000B14ull;
  const Case cases[] = {
      {0, kB00, 0x88, 0x88, 0x08, 0x08, 0x4, 2},
      {1, kB14, 0x21000000, 0x20000000, 0, 0x21000000, 0x18, 3},
      {2, kB14, 0x21000000, 0x20000000, 0, 0x21000000, 0x18, 3},
      {3, kB14, 0, 0, 0, 0, 0x38, 3},
      {4, kB14, 0x06000000, 0x06000000, 0x04000000, 0x04000000, 0x38, 3},
      {5, kB14, 0x06000000, 0x06000000, 0x04000000, 0x04000000, 0x38, 3},
      {6, kB14, 0x02000000, 0x02000000, 0, 0, 0x300, 8},
      {21, kB14, 0x02000000, 0x02000000, 0, 0, 0x300, 8},
      {7, kB14, 0x02000000, 0x02000000, 0, 0, 0x18, 3},
      {9, kB14, 0x02000000, 0x02000000, 0, 0, 0x18, 3},
      {10, kB14, 0x02000000, 0x02000000, 0, 0, 0x70, 4},
      {11, kB14, 0x02000000, 0x02000000, 0, 0, 0x70, 4},
      {12, kB14, 0x02000000, 0x02000000, 0, 0, 0x700, 8},
      {16, kB14, 0x02000000, 0x02000000, 0, 0, 0x700, 8},
      {18, kB14, 0x02000000, 0x02000000, 0, 0, 0x700, 8},
      {20, kB14, 0x02000000, 0x02000000, 0, 0, 0x700, 8},
      {22, kB14, 0x02000000, 0x02000000, 0, 0, 0x700, 8},
      {24, kB14, 0x02000000, 0x02000000, 0, 0, 0x700, 8},
  };
  for (const Case& c : cases) {
    const ModelDescriptor* d = FindModelDescriptor(c.code);
    ASSERT_NE(d, nullptr) << c.code;
    EXPECT_EQ(d->configRegister, c.config) << c.code;
    EXPECT_EQ(d->muteMask, c.mute) << c.code;
    EXPECT_EQ(d->unmuteBits, c.unmute) << c.code;
    EXPECT_EQ(d->reconfigurationStopBits, c.reconfig) << c.code;
    EXPECT_EQ(d->finalStopBits, c.final) << c.code;
    EXPECT_EQ(d->rateFieldMask, c.rateMask) << c.code;
    EXPECT_EQ(d->rateFieldShift, c.rateShift) << c.code;
  }
  for (uint32_t code : {17u, 19u, 23u, 25u}) EXPECT_EQ(FindModelDescriptor(code), nullptr) << code;
}

TEST(ModelDescriptorTest, RateCodeAndMultiplier) {
  const ModelDescriptor* mk3 = FindModelDescriptor(12);
  EXPECT_EQ(RateCodeOf(*mk3, 0x02000500), 5u);
  EXPECT_EQ(RateCodeOf(*FindModelDescriptor(0), 0x4), 1u);
  const uint32_t multipliers[] = {1, 1, 2, 2, 4, 4};
  for (uint32_t code = 0; code < 6; ++code) EXPECT_EQ(RateMultiplierOfCode(code), multipliers[code]) << code;
}

// The model maker and transport maker record what the factory asks for.
struct Made {
  static inline uint32_t modelCode = 0;
  static inline uint32_t busKind = 0;
  static inline uint32_t productId = 0;
  static inline ModelFactory* factory = nullptr;
  static inline std::vector<EngineKind> engines;
  static inline std::vector<InputBufferChoice> buffers;
  static inline std::vector<InputProgramChoice> programs;
};

int gToken = 0;

Driver* MakeModel(uint32_t productId, DeviceContext& context, ModelFactory* factory, const ModelDescriptor* descriptor,
                  uint32_t busKind) {
  Made::modelCode = descriptor->modelCode;
  Made::busKind = busKind;
  Made::productId = productId;
  Made::factory = factory;
  return new (std::nothrow) model_test::FakeModel(productId, context, factory, descriptor, busKind);
}

class ModelFactoryMakeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ModelFactory::SetModelMaker(&MakeModel);
    ModelFactory::SetTransportMaker({
        [](EngineKind kind) {
          Made::engines.push_back(kind);
          return reinterpret_cast<IOManager*>(&gToken);
        },
        [](const InputBufferChoice& c) {
          Made::buffers.push_back(c);
          return reinterpret_cast<InputBuffer*>(&gToken);
        },
        [](const InputProgramChoice& c) {
          Made::programs.push_back(c);
          return reinterpret_cast<InputProgram*>(&gToken);
        },
        nullptr,
    });
    Made::engines.clear();
    Made::buffers.clear();
    Made::programs.clear();
  }
  void TearDown() override {
    ModelFactory::SetModelMaker(nullptr);
    ModelFactory::SetTransportMaker({});
  }
  DeviceContext context;
};

TEST_F(ModelFactoryMakeTest, CreateDriverHandsOverTheFactoryAndItsBusKind) {
  ModelFactory* factory = ModelFactory::ForProduct(23, kBusUSB);
  ASSERT_NE(factory, nullptr);
  Driver* model = factory->CreateDriver(context, 23);
  ASSERT_NE(model, nullptr);
  EXPECT_EQ(Made::modelCode, 13u);
  EXPECT_EQ(Made::busKind, 0u);
  EXPECT_EQ(Made::productId, 23u);
  EXPECT_EQ(model->GetFactory(), factory);
  EXPECT_EQ(model->GetModelDescriptorId(), 13u);
  delete model;  // destroys the factory too
}

TEST_F(ModelFactoryMakeTest, WithoutModelClassesThereIsNoModel) {
  ModelFactory::SetModelMaker(nullptr);
  ModelFactory* factory = ModelFactory::ForProduct(21, kBusFireWire);
  ASSERT_NE(factory, nullptr);
  EXPECT_EQ(factory->CreateDriver(context, 21), nullptr);
  delete factory;
}

TEST_F(ModelFactoryMakeTest, TransportObjectsFollowTheChoice) {
  ModelFactory* usb = ModelFactory::ForProduct(3, kBusUSB);
  ModelFactory* fw = ModelFactory::ForProduct(3, kBusFireWire);
  ModelFactory* sollen = ModelFactory::ForProduct(87, kBusFireWire);
  for (ModelFactory* f : {usb, fw, sollen}) {
    ASSERT_NE(f, nullptr);
    f->CreateEngine();
    f->CreateInputBuffer();
  }
  const InputProgram* token = reinterpret_cast<InputProgram*>(&gToken);
  EXPECT_EQ(usb->CreateInputProgram(), token);
  EXPECT_EQ(fw->CreateInputProgram(), token);
  // Product 87 has no input program object.
  EXPECT_EQ(sollen->CreateInputProgram(), nullptr);
  EXPECT_EQ(Made::engines, (std::vector<EngineKind>{EngineKind::kUSBTavrikmk2, EngineKind::kFireWire, EngineKind::kUSB}));
  ASSERT_EQ(Made::buffers.size(), 3u);
  EXPECT_EQ(Made::buffers[0].kind, InputBufferKind::kUSBTavrikmk2);
  EXPECT_EQ(Made::buffers[1].variant, 4u);
  EXPECT_EQ(Made::buffers[2].kind, InputBufferKind::kUSB);
  ASSERT_EQ(Made::programs.size(), 2u);
  EXPECT_EQ(Made::programs[0].kind, InputProgramKind::kUSBTavrikmk2);
  EXPECT_EQ(Made::programs[1].variant, 3u);
  // No timecode maker installed: the same real engine for every product,
  // at its defaults (30 fps, no reader input, no writer output).
  TimecodeEngine* timecode = usb->CreateTimecodeEngine();
  ASSERT_NE(timecode, nullptr);
  EXPECT_EQ(timecode->RateNumber(), 3u);
  EXPECT_EQ(timecode->ReaderMode(), TimecodeEngine::kNone);
  delete timecode;
  delete usb;
  delete fw;
  delete sollen;
}

TransportProvider* MakeReadyProvider(ProviderKind, uint32_t, const DeviceContext&) {
  return new model_test::FakeProvider;
}

TEST_F(ModelFactoryMakeTest, BuildDriverModelStartsTheModel) {
  Driver::SetProviderMaker(&MakeReadyProvider);
  NTSTATUS status = STATUS_PENDING;
  Driver* model = ModelFactory::BuildDriverModel(48, kBusUSB, context, &status);
  Driver::SetProviderMaker(nullptr);
  ASSERT_NE(model, nullptr);
  EXPECT_EQ(status, STATUS_SUCCESS);
  EXPECT_TRUE(model->IsStarted());
  EXPECT_EQ(model->GetModelDescriptorId(), 16u);
  EXPECT_EQ(model->GetBusKind(), kBusUSB);
  EXPECT_EQ(model->GetFactory()->GetBusKind(), kBusUSB);
  delete model;
  EXPECT_EQ(model_test::FakeModel::live, 0);
}

TEST_F(ModelFactoryMakeTest, BuildDriverModelFailures) {
  NTSTATUS status = STATUS_SUCCESS;
  // An unknown product.
  EXPECT_EQ(ModelFactory::BuildDriverModel(6, kBusFireWire, context, &status), nullptr);
  EXPECT_FALSE(NT_SUCCESS(status));
  // No provider: Start fails and the model is destroyed again.
  status = STATUS_SUCCESS;
  EXPECT_EQ(ModelFactory::BuildDriverModel(21, kBusFireWire, context, &status), nullptr);
  EXPECT_EQ(status, STATUS_UNSUCCESSFUL);
  EXPECT_EQ(Made::modelCode, 12u);
  EXPECT_EQ(model_test::FakeModel::live, 0);
  // No model class for the product.
  ModelFactory::SetModelMaker(nullptr);
  status = STATUS_SUCCESS;
  EXPECT_EQ(ModelFactory::BuildDriverModel(21, kBusFireWire, context, &status), nullptr);
  EXPECT_FALSE(NT_SUCCESS(status));
}

// Fails the driver's pool allocations after `allow` of them succeeded.
class PoolFailure {
 public:
  explicit PoolFailure(int allow) {
    platform::wdm::Pool::SetFailureHook([this, allow](POOL_TYPE, SIZE_T, ULONG tag) {
      return tag == DriverPool::kTag && fSeen++ >= allow;
    });
  }
  ~PoolFailure() { platform::wdm::Pool::SetFailureHook({}); }

 private:
  int fSeen = 0;
};

TEST_F(ModelFactoryMakeTest, ShortMemoryLeavesNothingBehind) {
  const size_t before = platform::wdm::Pool::Allocations(DriverPool::kTag);
  {
    PoolFailure failure(0);
    EXPECT_EQ(ModelFactory::ForProduct(21, kBusFireWire), nullptr);
  }
  {
    // The factory is made, the model is not: the factory goes again.
    Driver::SetProviderMaker(&MakeReadyProvider);
    PoolFailure failure(1);
    NTSTATUS status = STATUS_SUCCESS;
    EXPECT_EQ(ModelFactory::BuildDriverModel(21, kBusFireWire, context, &status), nullptr);
    EXPECT_EQ(status, STATUS_INSUFFICIENT_RESOURCES);
    Driver::SetProviderMaker(nullptr);
  }
  EXPECT_EQ(platform::wdm::Pool::Allocations(DriverPool::kTag), before);
}

}  // namespace
