// The DSP model's hardware tests: both models' interfaces plugged into the
// booted machine's service host, an open service client on each, and the
// interfaces' quadlet memory and method log to read what arrived.
#pragma once

#include <memory>
#include <ostream>
#include <vector>

#include "mixer/Source/Device/usb/PennaplexServiceClient.h"
#include "mixer/Source/Device/usb/PennaplexServiceFactory.h"
#include "mixer/Source/Device/usb/dsp/PX1.h"
#include "mixer/Source/Device/usb/dsp/PX2.h"
#include "mixer/Source/Device/usb/tests/UsbServiceBench.h"

constexpr uint32_t Dsp(uint32_t parameter) { return 0xF0000000u + parameter; }

class PXUnitTest : public UsbServiceTest {
 protected:
  using Call = hardware::PennaplexUnit::MethodCall;

  void SetUp() override {
    UsbServiceTest::SetUp();
    const uint32_t first = fBench.Plug(hardware::PennaplexUnit::kModelFirst, 0x0101, 0x150003);
    const uint32_t second = fBench.Plug(hardware::PennaplexUnit::kModelSecond, 0x0202, 0x160004);
    fFactory.EnumerateServices();
    ASSERT_EQ(fFactory.Count(), 2u);
    fUnit1 = fBench.Unit(first);
    fUnit2 = fBench.Unit(second);
    fClient1 = std::make_unique<PennaplexServiceClient>(fFactory.ServiceAt(0));
    fClient2 = std::make_unique<PennaplexServiceClient>(fFactory.ServiceAt(1));
    ASSERT_TRUE(fClient1->Open());
    ASSERT_TRUE(fClient2->Open());
    ASSERT_EQ(Host().UnitOf(fFactory.ServiceAt(0).ServiceID()), fUnit1);
    fUnit1->ClearMethodLog();
    fUnit2->ClearMethodLog();
  }
  void TearDown() override {
    fClient1.reset();
    fClient2.reset();
    UsbServiceTest::TearDown();
  }

  static Call Single(uint32_t address, uint32_t value) { return Call{1, {address, value}, 0}; }
  static Call Block(uint32_t address, uint32_t stride, std::vector<uint32_t> values) {
    std::vector<uint32_t> words{address, stride, uint32_t(values.size())};
    words.insert(words.end(), values.begin(), values.end());
    words.resize(11, 0);
    return Call{3, words, 0};
  }

  PennaplexServiceFactory fFactory;
  std::shared_ptr<hardware::PennaplexUnit> fUnit1, fUnit2;
  std::unique_ptr<PennaplexServiceClient> fClient1, fClient2;
  Pennaplex1::PX1 fPX1;
  Pennaplex2::PX2 fPX2;
};

namespace hardware {
inline std::ostream& operator<<(std::ostream& out, const PennaplexUnit::MethodCall& c) {
  out << "method " << c.fSelector << " {";
  for (uint32_t w : c.fWords) out << " 0x" << std::hex << w << std::dec;
  return out << " } status " << c.fStatus;
}
}  // namespace hardware
