// A firmware image for the USB interfaces, as the resources folder may
// hold it, written into a plugged interface behind the family's service
// host. An image the writer refuses (not 65536 bytes, or no valid version
// word at 0x2000) reaches the interface not at all: no register and no
// flash quadlet is read or written. One it writes lands whole in the flash
// with the interface's serial at 0x2004, update mode is left, and the
// interface then runs the image's version.
//
// Byte 0 bit 0 set: the rest is the file as it is. Clear: the rest,
// repeated, fills a 65536-byte image; with bit 1 set its version word is
// made a valid one (0x10 0000 and up, from bytes 1 to 3).
#include <cstdint>
#include <memory>
#include <vector>

#include "fuzz/FuzzCheck.h"
#include "hardware/servicehost/PennaplexServiceHostBench.h"
#include "hardware/usb/PennaplexUnit.h"
#include "mixer/Source/Device/usb/PXUserServiceHost.h"
#include "mixer/Source/Device/usb/PennaplexFirmwareWriter.h"
#include "mixer/Source/Device/usb/PennaplexServiceFactory.h"
#include "mixer/Source/Device/usb/ServiceListManager.h"

namespace {

using Bytes = std::vector<uint8_t>;
constexpr uint32_t kSerial = 0x00054321;

struct World {
  World() {
    FUZZ_CHECK(bench.Booted());
    ServiceListManager::Clear();
    PXUserServiceHost::Instance().Close();
    unit = bench.Unit(bench.Plug(50, kSerial, 0x150003));
    FUZZ_CHECK(unit != nullptr);
    PennaplexServiceFactory factory;
    factory.EnumerateServices();
    client = std::make_unique<PennaplexServiceClient>(factory.ServiceAt(0));
    FUZZ_CHECK(client->Open());
  }
  ~World() {
    client.reset();
    ServiceListManager::Clear();
    PXUserServiceHost::Instance().Close();
  }
  uint32_t Calls() const { return unit->Calls(0) + unit->Calls(1) + unit->Calls(2) + unit->Calls(3); }

  hardware::PennaplexServiceHostBench bench;
  std::shared_ptr<hardware::PennaplexUnit> unit;
  std::unique_ptr<PennaplexServiceClient> client;
};

World& TheWorld() {
  static World world;
  return world;
}

uint32_t BigEndian(const Bytes& image, size_t at) {
  return uint32_t{image[at]} << 24 | uint32_t{image[at + 1]} << 16 | uint32_t{image[at + 2]} << 8 | image[at + 3];
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  World& world = TheWorld();
  Bytes image;
  if (data[0] & 1) {
    image.assign(data + 1, data + size);
  } else if (size > 1) {
    image.resize(kFirmwareImageBytes);
    for (size_t i = 0; i < image.size(); ++i) image[i] = data[1 + i % (size - 1)];
    if (data[0] & 2) {
      image[kFirmwareVersionOffset] = 0;
      image[kFirmwareVersionOffset + 1] = static_cast<uint8_t>(0x10 | (image[kFirmwareVersionOffset + 1] & 0x0F));
    }
  }
  std::vector<uint32_t> flash(kFirmwareImageBytes / 4);
  for (uint32_t i = 0; i < flash.size(); ++i) flash[i] = world.unit->Quadlet(kFlashBase + 4 * i);
  const uint32_t calls = world.Calls();
  const uint32_t running = world.unit->Quadlet(0);

  const int result = WriteFirmwareImage(world.client.get(), image.data(), static_cast<uint32_t>(image.size()), 0);
  FUZZ_CHECK(world.unit->Quadlet(kUpdateModeRegister) == 0);
  if (result == 1) {
    FUZZ_CHECK(world.Calls() == calls);
    for (uint32_t i = 0; i < flash.size(); ++i) FUZZ_CHECK(world.unit->Quadlet(kFlashBase + 4 * i) == flash[i]);
    FUZZ_CHECK(world.unit->Quadlet(0) == running);
    return 0;
  }
  FUZZ_CHECK(result == 0);  // a healthy interface takes an image the writer sends
  FUZZ_CHECK(image.size() == kFirmwareImageBytes);
  for (uint32_t i = 0; i < flash.size(); ++i) {
    const uint32_t expected = 4 * i == kFirmwareSerialOffset ? kSerial : BigEndian(image, 4 * i);
    FUZZ_CHECK(world.unit->Quadlet(kFlashBase + 4 * i) == expected);
  }
  FUZZ_CHECK(ReadCurrentFirmwareVersion(world.client.get()) == BigEndian(image, kFirmwareVersionOffset));
  return 0;
}
