#include "video/lib/pci/PCISony9PinPort.h"

#include "video/lib/pci/PCIVideoConfig.h"

namespace {
constexpr uint32_t kRingBytes = 128;
}

PCISony9PinPort::PCISony9PinPort(VideoConfigPtr config) : fConfig(config) {}
PCISony9PinPort::PCISony9PinPort(const PCISony9PinPort& other) : Sony9PinPort(other), fConfig(other.fConfig) {}
PCISony9PinPort& PCISony9PinPort::operator=(const PCISony9PinPort& other) {
  fConfig = other.fConfig;
  return *this;
}
PCISony9PinPort::~PCISony9PinPort() = default;

bool PCISony9PinPort::Open() { return true; }

void PCISony9PinPort::Write(const void* data, uint32_t length, bool atFrameEdge) {
  if (auto* pci = dynamic_cast<PCIVideoConfig*>(fConfig.get()))
    pci->Send9Pin(static_cast<const uint8_t*>(data), length, atFrameEdge);
}

uint32_t PCISony9PinPort::Read(void* buffer, uint32_t capacity) {
  auto* pci = dynamic_cast<PCIVideoConfig*>(fConfig.get());
  if (!pci || capacity < kRingBytes) return 0;
  return pci->Receive9Pin(static_cast<uint8_t*>(buffer), capacity);
}
