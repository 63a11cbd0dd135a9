// The PCI card's settings stream as the console's Load... hands it to the
// driver: any bytes, with any of the apply flags, through the client
// library's call on the booted card with a breakout box. A stream the
// driver refuses (an error in the status, or a version before 3) leaves
// every setting as it was, byte for byte of the stream the driver writes;
// one it takes leaves settings whose own stream, applied again, changes
// nothing. Either way the driver still answers and writes a whole stream.
//
// Input: byte 0 the flags (bits 0-2: general, enables, monitors), the rest
// the stream.
#include <cstdio>
#include <cstdlib>
#include <atomic>
#include <cstring>
#include <thread>
#include <memory>
#include <string>
#include <vector>

#include "clientapi/sl/CardApi.h"
#include "clientapi/sl/CardOperations.h"
#include "drivers/pcicard/SLDriver.h"
#include "drivers/pcicard/ZarnSLDriver.h"
#include "fuzz/FuzzCheck.h"
#include "hardware/Hardware.h"
#include "hardware/pcicard/BreakoutBox.h"
#include "hardware/pcicard/CardBridge.h"
#include "hardware/pcicard/PciKqrCard.h"
#include "platform/bus/Buses.h"
#include "platform/wdm/Machine.h"
#include "platform/wdm/ke.h"
#include "platform/win32/clock.h"

namespace {

using Bytes = std::vector<uint8_t>;

// The card and its bridge on a machine of their own, booted once for the
// program, with a client registered as the console registers.
class World {
 public:
  World() {
    platform::Clock::SetManual(true);
    fMachine = std::make_unique<platform::wdm::Machine>();
    fBuses = std::make_unique<platform::bus::Buses>(*fMachine, fHardware);
    FUZZ_CHECK(sl::InstallSLDriver(*fMachine));
    fCard = std::make_shared<hardware::PciKqrCard>("PCI-KQR", 4, 0x5A53000000000001ull);
    fCard->PlugBox(0, std::make_shared<hardware::BreakoutBox>(hardware::BreakoutBox::Model::kPyrrin));
    fSlots.push_back(fHardware.Plug(std::make_shared<hardware::CardBridge>("PCIBridge", 0x104C0001)));
    fSlots.push_back(fHardware.Plug(fCard));
    FUZZ_CHECK(fBuses->Start() == STATUS_SUCCESS);
    platform::wdm::SettleKernel();
    fBuses->SettlePci();
    StatusBlock s{};
    FUZZ_CHECK(zarn::RegisterClient(&s, 1, ClientTarget{}) != 0);
    for (int i = 0; i < 40 && !sl::SLDriver::GetCardObject()->Interface(0); ++i) {
      zarn::PollInterfaceConnections(&s);
      Run(100);
    }
    FUZZ_CHECK(sl::SLDriver::GetCardObject()->Interface(0) != nullptr);
  }
  ~World() {
    zarn::DestroyApiSession();
    platform::wdm::UnloadReport report;
    fMachine->UnloadDriver(sl::kServiceName, &report);
    if (!report.Clean()) std::fprintf(stderr, "the card driver did not unload clean: %s\n", report.Describe().c_str());
    std::string left;
    fBuses->Stop(&left);
    fBuses.reset();
    fMachine.reset();
    for (uint32_t slot : fSlots) fHardware.Pull(slot);
    platform::Clock::SetManual(false);
  }

  void Run(int milliseconds) {
    for (int i = 0; i < milliseconds; ++i) {
      platform::Clock::AdvanceMs(1);
      fBuses->SettlePci();
    }
  }

  // The driver's stream as the console's Save... reads it.
  Bytes Read() {
    StatusBlock s{};
    const uint32_t size = zarn::GetSettingsSize(&s);
    FUZZ_CHECK(s.code == 0 && size > 0);
    Bytes bytes(size);
    uint32_t reached = 0;
    zarn::ReadSettings(&s, bytes.data(), size, &reached);
    FUZZ_CHECK(s.code == 0);
    FUZZ_CHECK(reached == size);
    return bytes;
  }

  // On a thread of its own while the card's clock runs: a new sample rate
  // waits for the links to go idle in machine time.
  uint32_t Apply(Bytes bytes, uint32_t flags, uint32_t* code) {
    StatusBlock s{};
    uint32_t consumed = 0;
    std::atomic<bool> done{false};
    std::thread caller([&] {
      consumed =
          zarn::ApplySettings(&s, bytes.empty() ? nullptr : bytes.data(), static_cast<uint32_t>(bytes.size()), flags);
      done = true;
    });
    for (int i = 0; i < 100000 && !done; ++i) {
      if (platform::Clock::WaitForMachineThreadsAsleep(50) && !done) Run(1);
    }
    FUZZ_CHECK(done);  // the call came back within 100 s of the card's time
    caller.join();
    *code = s.code;
    return consumed;
  }

 private:
  std::unique_ptr<platform::wdm::Machine> fMachine;
  hardware::Hardware fHardware;
  std::unique_ptr<platform::bus::Buses> fBuses;
  std::shared_ptr<hardware::PciKqrCard> fCard;
  std::vector<uint32_t> fSlots;
};

World& TheWorld() {
  static World world;
  return world;
}

uint32_t VersionOf(const Bytes& stream) {
  if (stream.size() < 4) return 0;
  uint32_t v;
  std::memcpy(&v, stream.data(), 4);
  return v;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  World& world = TheWorld();
  const uint32_t flags = data[0] & 7;
  const Bytes stream(data + 1, data + size);
  const Bytes before = world.Read();
  uint32_t code = 0;
  const uint32_t consumed = world.Apply(stream, flags, &code);
  FUZZ_CHECK(consumed <= stream.size());
  const Bytes after = world.Read();
  if (code != 0 || VersionOf(stream) < 3) {
    // Refused, or a stream of nothing to apply.
    FUZZ_CHECK(consumed == 0 || code == 0);
    FUZZ_CHECK(after == before);
    return 0;
  }
  // Taken: the settings now are a stream the driver takes back as it is.
  FUZZ_CHECK(consumed > 0);
  uint32_t again = 0;
  FUZZ_CHECK(world.Apply(after, 7, &again) == after.size());
  FUZZ_CHECK(again == 0);
  FUZZ_CHECK(world.Read() == after);
  return 0;
}
