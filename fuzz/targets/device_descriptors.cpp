// What a unit tells the drivers about itself as they start it: the
// configuration ROM of a FireWire unit (vendor, model, specifier, software
// and firmware versions, unique id, extra unit-directory entries, a
// directory length that claims more than it holds, several unit
// directories) and the device and configuration descriptors of a USB unit,
// any bytes. The unit is plugged into a booted machine with the package's
// drivers (the interface driver with its children's wave and MIDI drivers,
// the USB MIDI driver, the FireWire video driver) and pulled again. Whether
// a driver takes the unit or refuses it: every pool allocation its start
// made (device objects among them) is gone once the unit is, and the
// machine takes a well-formed unit after it.
//
// Byte 0 bit 0 clear: a FireWire unit, byte 1 the product whose profile it
// is, then its ROM's fields. Set: a USB unit, byte 1 the product, then its
// device descriptor's fields and its configuration descriptor (the rest).
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "drivers/bus/BusDriver.h"
#include "drivers/interface/shell/DriverInstall.h"
#include "drivers/interface/shell/ShellDriver.h"
#include "drivers/midi/interface/InterfaceMidiAdapter.h"
#include "drivers/midi/port/ZarnMidiDriver.h"
#include "drivers/midi/usb/UsbMidiDriver.h"
#include "drivers/video/fwvideo/FWVideoDriver.h"
#include "drivers/wave/WavePackages.h"
#include "drivers/wave/interface/AudioBoss.h"
#include "fuzz/FuzzCheck.h"
#include "hardware/Hardware.h"
#include "hardware/MachineDescription.h"
#include "hardware/dspmixer/DspMixerUnit.h"
#include "hardware/effectsmixer/EffectsMixerUnit.h"
#include "hardware/firewire/FireWireUnit.h"
#include "hardware/firewire/profiles/FirstGenerationUnits.h"
#include "hardware/firewire/profiles/QuivenUnit.h"
#include "hardware/fwvideo/FwVideoNode.h"
#include "hardware/fwvideo/FwVideoUnit.h"
#include "hardware/usb/FirstGenerationUsbUnit.h"
#include "hardware/usb/SecondGenerationUsbUnit.h"
#include "hardware/usbmidi/UsbMidiUnit.h"
#include "platform/bus/Buses.h"
#include "platform/wdm/Machine.h"
#include "platform/wdm/DriverPackage.h"
#include "platform/wdm/ke.h"
#include "platform/wdm/pool.h"
#include "platform/win32/clock.h"

namespace {

using Bytes = std::vector<uint8_t>;

struct Reader {
  const uint8_t* data;
  size_t size;
  size_t at = 0;
  uint8_t U8() { return at < size ? data[at++] : 0; }
  uint16_t U16() { return static_cast<uint16_t>(U8() | U8() << 8); }
  uint32_t U24() { return U16() | static_cast<uint32_t>(U8()) << 16; }
  uint64_t U64() { return U24() | uint64_t{U24()} << 24 | uint64_t{U16()} << 48; }
  Bytes Rest() {
    Bytes rest(data + (at < size ? at : size), data + size);
    at = size;
    return rest;
  }
};

// A USB unit of a real profile whose configuration descriptor is the one
// given (a unit with broken firmware).
template <typename Base>
class BrokenDescriptor : public Base {
 public:
  template <typename... Args>
  BrokenDescriptor(Bytes descriptor, Args&&... args) : Base(std::forward<Args>(args)...), fBytes(std::move(descriptor)) {}
  Bytes ConfigurationDescriptorBytes(uint8_t index) const override { return index == 0 ? fBytes : Bytes{}; }

 private:
  Bytes fBytes;
};

class World {
 public:
  World() {
    platform::Clock::SetManual(true);
    fMachine = std::make_unique<platform::wdm::Machine>();
    fBuses = std::make_unique<platform::bus::Buses>(*fMachine, fHardware);
    FUZZ_CHECK(AddSoftwareBus(*fMachine) == STATUS_SUCCESS);
    FUZZ_CHECK(InstallInterfaceDriver(*fMachine));
    FUZZ_CHECK(NT_SUCCESS(fMachine->LoadDriver(kInterfaceDriverServiceName)));
    FUZZ_CHECK(InstallFWVideoDriver(*fMachine));
    platform::wdm::InstallLinkedDriver(*fMachine, wave::InterfaceWaveDriverPackage(), &wave::ZFWAWaveDriverEntry);
    InstallZfwaMidiDriver(*fMachine);
    InstallUsbMidiDriver(*fMachine);
    InstallZarnMidiDriver(*fMachine);
    FUZZ_CHECK(NT_SUCCESS(fMachine->LoadDriver(kFWVideoServiceName)));
    FUZZ_CHECK(fBuses->Start() == STATUS_SUCCESS);
    Settle();
  }
  ~World() {
    std::string left;
    fBuses->Stop(&left);
    fBuses.reset();
    fMachine.reset();
    platform::Clock::SetManual(false);
  }
  // Until the kernel, the buses and Plug and Play have nothing left to do
  // now and nothing due within a few seconds of machine time (a removal
  // that waits for its device's users waits on this clock).
  void Settle() {
    using platform::Clock;
    const platform::Ticks limit = Clock::Now() + 3000 * platform::kTicksPerMillisecond;
    for (int step = 0; step < 400; ++step) {
      fBuses->Settle1394();
      fBuses->SettleUsb();
      const bool idle = platform::wdm::SettleKernel(true, 20) && SoftwareBusWorkerIdle();
      const platform::Ticks next = std::min(Clock::NextDeadline(), platform::wdm::NextTimerDue());
      if (next == platform::kNever || next > limit) {
        if (idle) return;
        Clock::AdvanceMs(1);
        continue;
      }
      if (next > Clock::Now()) Clock::Advance(next - Clock::Now());
    }
  }
  std::vector<uint32_t> Plug(const std::vector<std::shared_ptr<hardware::Unit>>& units) {
    std::vector<uint32_t> slots;
    for (const auto& unit : units) slots.push_back(fHardware.Plug(unit));
    Settle();
    return slots;
  }
  // Which loaded driver holds the allocations of a tag (for the report of
  // a leak).
  void DescribeHolders(ULONG tag) const {
    for (const char16_t* service : {kInterfaceDriverServiceName, kFWVideoServiceName, u"ZFWAWave64", kUsbMidiServiceName}) {
      PDRIVER_OBJECT driver = fMachine->Driver(service);
      if (!driver) continue;
      for (const auto& usage : platform::wdm::Pool::UsageOf(driver))
        if (usage.tag == tag) {
          std::string name;
          for (const char16_t* p = service; *p; ++p) name.push_back(static_cast<char>(*p));
          std::fprintf(stderr, "  %s holds %zu (%zu bytes)\n", name.c_str(), usage.allocations, usage.bytes);
        }
    }
    for (const auto& usage : platform::wdm::Pool::UsageOf(nullptr))
      if (usage.tag == tag) std::fprintf(stderr, "  no driver holds %zu (%zu bytes)\n", usage.allocations, usage.bytes);
  }
  void Pull(const std::vector<uint32_t>& slots) {
    for (uint32_t slot : slots) fHardware.Pull(slot);
    Settle();
  }

 private:
  std::unique_ptr<platform::wdm::Machine> fMachine;
  hardware::Hardware fHardware;
  std::unique_ptr<platform::bus::Buses> fBuses;
};

World& TheWorld() {
  static World world;
  return world;
}

std::vector<std::shared_ptr<hardware::Unit>> FireWireUnits(Reader& in) {
  const uint32_t product = in.U8() % 48;
  const uint8_t flags = in.U8();
  hardware::ConfigRom::Fields fields;
  fields.vendorId = (flags & 1) ? in.U24() : hardware::kSimulatedVendorId;
  fields.modelId = (flags & 2) ? in.U24() : product;
  fields.specifierId = (flags & 4) ? in.U24() : fields.vendorId;
  fields.softwareVersion = (flags & 8) ? in.U24() : product;
  fields.firmwareVersion = in.U24();
  fields.uniqueId = (flags & 16) ? in.U64() : (uint64_t{fields.vendorId} << 40) | (uint64_t{product} << 16) | 1;
  for (uint8_t n = in.U8() % 9; n > 0; --n) fields.extraUnitEntries.push_back({in.U8(), in.U24()});
  fields.unitLengthExcess = in.U8() % 8;
  for (uint8_t n = in.U8() % 4; n > 0; --n) fields.moreUnitSoftwareVersions.push_back(in.U24());
  fields.unitIndex = in.U8() % (1 + fields.moreUnitSoftwareVersions.size());
  const std::string name = "Fuzzed";
  if ((flags & 32) && hardware::FwVideoNode::IsVideoProduct(product)) {
    std::vector<std::shared_ptr<hardware::Unit>> units;
    for (auto& unit : hardware::FwVideoNode::Make(name, fields)) units.push_back(unit);
    return units;
  }
  std::shared_ptr<hardware::FireWireUnit> unit;
  if (hardware::EffectsMixerUnit::HasEffectsMixer(product))
    unit = std::make_shared<hardware::EffectsMixerUnit>(name, fields, true);
  else if (hardware::DspMixerUnit::HasDspMixer(product))
    unit = std::make_shared<hardware::DspMixerUnit>(name, fields);
  else if (!(unit = hardware::MakeFirstGenerationUnit(product, name, fields)) &&
           !(unit = hardware::MakeQuivenUnit(product, name, fields)))
    unit = std::make_shared<hardware::FireWireUnit>(name, fields);
  return {unit};
}

// `own`: the unit's own descriptors instead of the input's.
std::vector<std::shared_ptr<hardware::Unit>> UsbUnits(Reader& in, bool own = false) {
  static const uint16_t kProducts[] = {48, 51, 53, 55, 57, 69, 71, 3, 4, 0x201, 0x202, 0x203, 0x204, 0x205};
  const uint16_t product = kProducts[in.U8() % (sizeof kProducts / sizeof kProducts[0])];
  const uint8_t flags = in.U8();
  hardware::UsbUnit::DeviceDescriptor device;
  if (hardware::UsbMidiUnit::IsUsbMidi(product))
    device = hardware::UsbMidiUnit::DescriptorOf(product, hardware::UsbMidiUnit::ProfileOf(product));
  device.idVendor = static_cast<uint16_t>(hardware::kSimulatedVendorId & 0xFFFF);
  device.idProduct = product;
  if (flags & 1) {
    device.bcdUSB = in.U16();
    device.bDeviceClass = in.U8();
    device.bDeviceSubClass = in.U8();
    device.bDeviceProtocol = in.U8();
    device.bMaxPacketSize0 = in.U8();
    device.bcdDevice = in.U16();
    device.iManufacturer = in.U8();
    device.iProduct = in.U8();
    device.iSerialNumber = in.U8();
    device.bNumConfigurations = in.U8();
  }
  const uint64_t serial = 0x5A52000000000000ull | product;
  Bytes descriptor = in.Rest();
  const std::string name = "Fuzzed";
  if (own) {
    if (hardware::UsbMidiUnit::IsUsbMidi(product))
      return {std::make_shared<hardware::UsbMidiUnit>(name, device, serial, hardware::UsbMidiUnit::ProfileOf(product))};
    if (hardware::SecondGenerationUsbUnit::IsSecondGeneration(product))
      return {std::make_shared<hardware::SecondGenerationUsbUnit>(name, device, serial, 0x01020304u)};
    return {std::make_shared<hardware::FirstGenerationUsbUnit>(name, device, serial)};
  }
  if (hardware::UsbMidiUnit::IsUsbMidi(product))
    return {std::make_shared<BrokenDescriptor<hardware::UsbMidiUnit>>(std::move(descriptor), name, device, serial,
                                                                       hardware::UsbMidiUnit::ProfileOf(product))};
  if (hardware::SecondGenerationUsbUnit::IsSecondGeneration(product))
    return {std::make_shared<BrokenDescriptor<hardware::SecondGenerationUsbUnit>>(std::move(descriptor), name, device,
                                                                                 serial, 0x01020304u)};
  return {std::make_shared<BrokenDescriptor<hardware::FirstGenerationUsbUnit>>(std::move(descriptor), name, device,
                                                                              serial)};
}

std::map<ULONG, size_t> PoolNow() {
  std::map<ULONG, size_t> out;
  for (const auto& usage : platform::wdm::Pool::Usage()) out[usage.tag] = usage.allocations;
  return out;
}

// Whether no tag holds more allocations than it did (allocations the
// machine had in flight when the count was taken may be gone since).
bool NoMoreThan(const std::map<ULONG, size_t>& now, const std::map<ULONG, size_t>& before) {
  for (const auto& [tag, count] : now)
    if (count > (before.count(tag) ? before.at(tag) : size_t{0})) return false;
  return true;
}

// Removal runs on the machine's worker threads and waits on its clock:
// the machine is given time (of its own clock, and real time for its
// threads) until what the unit made is gone, or plainly never goes. Device
// objects are pool of the machine's own tag, so they are counted too (the
// machine's device list is not asked: a removal in progress holds it while
// it waits on the clock).
bool CheckBack(const std::map<ULONG, size_t>& pool, bool strict = true) {
  // First in small steps; then, for what a driver frees only when a timer
  // of its own fires (a retry, a watchdog), in steps of a second, up to
  // five minutes of the machine's time.
  int rounds = 0;
  for (; rounds < 200 && !NoMoreThan(PoolNow(), pool); ++rounds) {
    platform::Clock::AdvanceMs(10);
    TheWorld().Settle();
  }
  int seconds = 0;
  for (; seconds < 300 && !NoMoreThan(PoolNow(), pool); ++seconds) {
    platform::Clock::AdvanceMs(1000);
    TheWorld().Settle();
  }
  if (seconds > 0) std::fprintf(stderr, "the unit's allocations went after %d s of the machine's time\n", seconds);
  // A driver's own thread may still be at work in real time, whatever the
  // clock says: the interface driver's worker saves its preferences after
  // the arrivals settle, key by key into the hive, and on a loaded machine
  // the unit can be gone before it is done. What it holds while it works
  // is no leak: the count is taken once the machine's threads are asleep.
  if (!NoMoreThan(PoolNow(), pool)) platform::Clock::WaitForMachineThreadsAsleep(10'000);
  const auto after = PoolNow();
  if (!strict) return NoMoreThan(after, pool);
  if (!NoMoreThan(after, pool)) {
    for (const auto& [tag, count] : after)
      if (count > (pool.count(tag) ? pool.at(tag) : size_t{0})) {
        std::fprintf(stderr, "pool tag %08X: %zu allocations, %zu before\n", static_cast<unsigned>(tag), count,
                     pool.count(tag) ? pool.at(tag) : size_t{0});
        TheWorld().DescribeHolders(tag);
      }
    FUZZ_CHECK(NoMoreThan(after, pool));
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  World& world = TheWorld();
  static const bool warm = [&] {
    // What the drivers keep once they served a unit of a kind (per driver,
    // until it unloads) is there before any input: each kind once.
    for (const char* seed : {"\x00\x15\x00", "\x00\x24\x20", "\x01\x00\x00", "\x01\x09\x00", "\x01\x07\x00"}) {
      Reader warmup{reinterpret_cast<const uint8_t*>(seed) + 1, 2};
      world.Pull(world.Plug(seed[0] ? UsbUnits(warmup, true) : FireWireUnits(warmup)));
    }
    return true;
  }();
  (void)warm;
  world.Settle();
  const auto pool = PoolNow();
  Reader in{data + 1, size - 1};
  const auto units = (data[0] & 1) ? UsbUnits(in) : FireWireUnits(in);
  world.Pull(world.Plug(units));
  CheckBack(pool);
  // A well-formed unit after it: a FireWire interface of the package.
  hardware::ConfigRom::Fields fields;
  fields.vendorId = hardware::kSimulatedVendorId;
  fields.uniqueId = (uint64_t{fields.vendorId} << 40) | 0x0000150001ull;
  fields.modelId = fields.softwareVersion = 21;
  fields.specifierId = fields.vendorId;
  fields.firmwareVersion = 0x010400;
  const auto good = world.Plug({std::make_shared<hardware::EffectsMixerUnit>("Tavrikmk3", fields, true)});
  FUZZ_CHECK(!NoMoreThan(PoolNow(), pool));  // the interface driver took it
  world.Pull(good);
  // Its removal leaves nothing either.
  CheckBack(pool);
  return 0;
}
