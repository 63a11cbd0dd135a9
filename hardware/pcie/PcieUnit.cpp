#include "hardware/pcie/PcieUnit.h"

#include <algorithm>
#include <cstring>

namespace hardware {

namespace {

void Put16(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}

}  // namespace

PcieUnit::PcieUnit(std::string name, const Identity& identity, uint64_t serial)
    : Unit(BusFamily::kPcie, std::move(name)), fIdentity(identity), fSerial(serial) {
  Put16(&fSpace[kVendorId], identity.vendorId);
  Put16(&fSpace[kDeviceId], identity.deviceId);
  fSpace[kRevisionId] = identity.revision;
  fSpace[kClassCode] = static_cast<uint8_t>(identity.classCode);
  fSpace[kClassCode + 1] = static_cast<uint8_t>(identity.classCode >> 8);
  fSpace[kClassCode + 2] = static_cast<uint8_t>(identity.classCode >> 16);
  fSpace[kHeaderType] = 0;
  Put16(&fSpace[kSubsystemVendorId], identity.subsystemVendorId);
  Put16(&fSpace[kSubsystemId], identity.subsystemId);
}

bool PcieUnit::IsFixed(uint32_t offset) {
  return offset < kCommand || (offset >= kRevisionId && offset < 0x0C) || offset == kHeaderType ||
         (offset >= kSubsystemVendorId && offset < 0x30) || offset == 0x34;
}

uint32_t PcieUnit::ReadConfig(uint32_t offset, void* buffer, uint32_t length) const {
  if (offset >= kConfigSpaceBytes) return 0;
  const uint32_t n = std::min(length, kConfigSpaceBytes - offset);
  std::lock_guard<std::mutex> lock(fLock);
  std::memcpy(buffer, &fSpace[offset], n);
  return n;
}

uint32_t PcieUnit::WriteConfig(uint32_t offset, const void* buffer, uint32_t length) {
  if (offset >= kConfigSpaceBytes) return 0;
  const uint32_t n = std::min(length, kConfigSpaceBytes - offset);
  const auto* bytes = static_cast<const uint8_t*>(buffer);
  std::lock_guard<std::mutex> lock(fLock);
  for (uint32_t i = 0; i < n; ++i)
    if (!IsFixed(offset + i)) fSpace[offset + i] = bytes[i];
  return n;
}

void PcieUnit::PresetConfig(uint32_t offset, const void* buffer, uint32_t length) {
  if (offset >= kConfigSpaceBytes) return;
  const uint32_t n = std::min(length, kConfigSpaceBytes - offset);
  std::lock_guard<std::mutex> lock(fLock);
  std::memcpy(&fSpace[offset], buffer, n);
}

uint32_t PcieUnit::ReadBar(uint32_t, uint32_t, uint32_t) { return 0xFFFFFFFFu; }
void PcieUnit::WriteBar(uint32_t, uint32_t, uint32_t, uint32_t) {}

void PcieUnit::AttachHost(Host* host) { fHost.store(host); }
PcieUnit::Host* PcieUnit::GetHost() const { return fHost.load(); }

}  // namespace hardware
