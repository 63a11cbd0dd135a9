#include "drivers/pcicard/FpgaLoader.h"

#include "drivers/pcicard/PCIKQRNanoDriver.h"

namespace sl {

namespace {

constexpr uint32_t kSerial0 = 0x018C0008;
constexpr uint32_t kSerial1 = 0x01900008;
constexpr uint32_t kPins = 0x018C0024;
constexpr uint32_t kClock = 0x01900024;
constexpr uint32_t kGpioEnable = 0x01B00000;
constexpr uint32_t kGpioDirection = 0x01B00004;
constexpr uint32_t kGpioValue = 0x01B00008;

}  // namespace

SerialPinFpgaLoader::SerialPinFpgaLoader(PCIKQRNanoDriver* hardware) : fHardware(hardware) {
  const uint32_t first[8] = {0, 0, 0, 0x20000001, 0, 0, 0, 0x3800};
  const uint32_t second[8] = {0, 0, 0, 0x20000001, 0, 0, 0, 0x3100};
  for (uint32_t i = 0; i < 8; ++i) fHardware->WriteDsp(kSerial0 + 4 * i, first[i]);
  for (uint32_t i = 0; i < 8; ++i) fHardware->WriteDsp(kSerial1 + 4 * i, second[i]);
}

void SerialPinFpgaLoader::Pulse() {
  fHardware->WriteDsp(kClock, 0x3101);
  fHardware->WriteDsp(kClock, 0x3100);
}

void SerialPinFpgaLoader::Begin() {
  Pulse();
  for (int i = 0; i < 3; ++i) {
    fHardware->WriteDsp(kPins, 0x3800 | 0x40);
    fHardware->WriteDsp(kPins, 0x3800 | 0x48);
  }
  fProgram = 0x08;
}

void SerialPinFpgaLoader::WriteByte(uint8_t byte) {
  for (int b = 0; b < 8; ++b) {
    const uint32_t data = (byte >> b) & 1 ? 0x20 : 0;
    fHardware->WriteDsp(kPins, data | 0x3800 | fProgram | 0x40);
    Pulse();
  }
}

void SerialPinFpgaLoader::Finish() {
  for (int pass = 0; pass < 100; ++pass) {
    for (int i = 0; i < 100; ++i) Pulse();
    if (IsDone()) {
      for (int i = 0; i < 100; ++i) Pulse();
      return;
    }
  }
}

bool SerialPinFpgaLoader::IsDone() { return (fHardware->ReadDsp(kPins) & 0x40) != 0; }

void GpioFpgaLoader::Begin() {
  fHardware->WriteDsp(kGpioEnable, 0xE0);
  fHardware->WriteDsp(kGpioDirection, 0xE0);
  fHardware->WriteDsp(kGpioValue, 0);
  KeStallExecutionProcessor(1);
  fHardware->WriteDsp(kGpioValue, 0x40);
}

void GpioFpgaLoader::WriteByte(uint8_t byte) {
  for (int b = 0; b < 8; ++b) {
    const bool set = (byte >> b) & 1;
    const uint32_t c = set ? 0x60 : 0x40;
    fHardware->WriteDsp(kGpioValue, c);
    fHardware->WriteDsp(kGpioValue, set ? 0xE0 : 0xC0);
    fHardware->WriteDsp(kGpioValue, c);
  }
}

void GpioFpgaLoader::Finish() {
  for (int i = 0; i < 1000; ++i) {
    fHardware->WriteDsp(kGpioValue, 0xC0);
    fHardware->WriteDsp(kGpioValue, 0x40);
  }
  fHardware->WriteDsp(kGpioDirection, 0xC0);
}

}  // namespace sl
