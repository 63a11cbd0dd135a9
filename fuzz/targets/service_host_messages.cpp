// What a program may send the PCI video service host on its file: any of
// the five requests with any record and length (rings, service lookups,
// connections opened and closed, method calls with any selector, sizes and
// buffers, good or not), on one booted card. Whatever one client sends:
// its requests come back, another client that behaves finds the card's
// service, opens a configuration connection and reads the card's status,
// and once the first client's file is closed nothing it made is left in
// the kernel (every pool allocation it caused is freed).
//
// Input: a list of requests, each a kind byte then its fields as the bytes
// come (a field past the end is 0).
#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <sys/mman.h>

#include "drivers/video/pci/PCIVideoAdapter.h"
#include "fuzz/FuzzCheck.h"
#include "hardware/Hardware.h"
#include "hardware/pcivideo/PciVideoCard.h"
#include "hardware/pcivideo/VideoCardBridge.h"
#include "platform/bus/Buses.h"
#include "platform/wdm/Machine.h"
#include "platform/wdm/hal.h"
#include "platform/wdm/ke.h"
#include "platform/wdm/pool.h"
#include "platform/win32/clock.h"
#include "platform/win32/errors.h"
#include "platform/win32/files.h"
#include "platform/win32/handles.h"
#include "platform/win32/sync.h"

namespace {

constexpr uint32_t kCnfg = 0x636E6667;
constexpr uint32_t kAudi = 0x61756469;
constexpr const char* kClass = "com_zarn_driver_PCIVideo_Device";
constexpr uint32_t kCodes[5] = {0x222007, 0x22200B, 0x22200F, 0x222013, 0x222017};
constexpr uint32_t kSizes[5] = {40, 144, 12, 4, 32};

template <typename T>
void Put(uint8_t* p, T v) {
  std::memcpy(p, &v, sizeof v);
}
template <typename T>
T Get(const uint8_t* p) {
  T v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

// The booted card, once for the program.
class World {
 public:
  World() {
    platform::Clock::SetManual(true);
    fMachine = std::make_unique<platform::wdm::Machine>();
    fBuses = std::make_unique<platform::bus::Buses>(*fMachine, fHardware);
    pcivideo::InstallPCIVideoDriver(*fMachine);
    auto card = std::make_shared<hardware::PciVideoCard>("Sarvex", 1, 0x5A56000000000001ull, 1, false);
    auto bridge = std::make_shared<hardware::VideoCardBridge>("bridge", card->UniqueId() ^ 0xB, card->BusNumber());
    fSlots.push_back(fHardware.Plug(bridge));
    fSlots.push_back(fHardware.Plug(card));
    FUZZ_CHECK(fBuses->Start() == STATUS_SUCCESS);
    Settle();
  }
  ~World() {
    std::string left;
    RunWhile([&] { fBuses->Stop(&left); });
    platform::wdm::UnloadReport report;
    fMachine->UnloadDriver(pcivideo::kPCIVideoServiceName, &report);
    if (!report.Clean()) std::fprintf(stderr, "the video driver did not unload clean: %s\n", report.Describe().c_str());
    fBuses.reset();
    fMachine.reset();
    for (uint32_t slot : fSlots) fHardware.Pull(slot);
    platform::Clock::SetManual(false);
  }
  void Settle() {
    for (int i = 0; i < 3; ++i) {
      platform::wdm::SettleKernel();
      fBuses->SettlePci();
      platform::wdm::SettleInterrupts();
    }
  }
  // The work on a thread of its own while the card's clock runs: card
  // commands complete in machine time.
  void RunWhile(const std::function<void()>& work) {
    std::atomic<bool> done{false};
    std::thread t([&] {
      work();
      done = true;
    });
    for (int i = 0; i < 20000 && !done; ++i) {
      Settle();
      if (done) break;
      platform::Clock::AdvanceMs(5);
      fBuses->SettlePci();
      platform::wdm::SettleKernel();
    }
    FUZZ_CHECK(done);  // every request came back within 100 s of the card's time
    t.join();
  }

 private:
  std::unique_ptr<platform::wdm::Machine> fMachine;
  hardware::Hardware fHardware;
  std::unique_ptr<platform::bus::Buses> fBuses;
  std::vector<uint32_t> fSlots;
};

World& TheWorld() {
  static World world;
  return world;
}

// A client's file on the host and the memory it hands out.
class Client {
 public:
  static constexpr size_t kArena = 3 * 4096;
  // The arena's pages and, right after them, a page no access reaches: an
  // address past the arena is one the program does not own.
  Client() {
    void* pages = mmap(nullptr, kArena + 4096, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    FUZZ_CHECK(pages != MAP_FAILED);
    fArena = static_cast<uint8_t*>(pages);
    FUZZ_CHECK(mprotect(fArena + kArena, 4096, PROT_NONE) == 0);
    fEvent = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    fWait = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    fFile = CreateFileW(u"\\\\.\\ZARNPCIVideoServiceHost", GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                        FILE_FLAG_OVERLAPPED, nullptr);
    FUZZ_CHECK(fFile != INVALID_HANDLE_VALUE);
  }
  ~Client() {
    Close();
    CloseHandle(fEvent);
    CloseHandle(fWait);
    munmap(fArena, kArena + 4096);
  }
  void Close() {
    if (fFile && fFile != INVALID_HANDLE_VALUE) CloseHandle(fFile);
    fFile = nullptr;
  }
  int32_t Request(uint32_t code, void* record, uint32_t length) {
    int32_t status = 0;
    TheWorld().RunWhile([&] {
      OVERLAPPED o{};
      o.hEvent = fWait;
      DWORD bytes = 0;
      if (!DeviceIoControl(fFile, code, record, length, nullptr, 0, &bytes, &o) && GetLastError() == ERROR_IO_PENDING)
        GetOverlappedResult(fFile, &o, &bytes, TRUE);
      status = static_cast<int32_t>(o.Internal);
    });
    return status;
  }
  // An address the input names: inside the arena, or one no program owns.
  uint64_t Address(uint16_t pick) {
    if (pick == 0) return 0;
    if (pick == 0xFFFF) return 0xFFFFFFFFFFFF0000ull;  // not mapped
    if (pick == 0xFFFE) return reinterpret_cast<uintptr_t>(fArena + kArena);  // just past it: no access
    return reinterpret_cast<uintptr_t>(fArena + pick % kArena);
  }
  uint8_t* Arena() { return fArena; }
  HANDLE Event() const { return fEvent; }

 private:
  HANDLE fFile = nullptr;
  HANDLE fEvent = nullptr;
  HANDLE fWait = nullptr;
  uint8_t* fArena = nullptr;
};

struct Reader {
  const uint8_t* data;
  size_t size;
  size_t at = 0;
  bool More() const { return at < size; }
  uint8_t U8() { return at < size ? data[at++] : 0; }
  uint16_t U16() { return static_cast<uint16_t>(U8() | U8() << 8); }
  uint32_t U32() { return U16() | static_cast<uint32_t>(U16()) << 16; }
};

// One client's conversation; the ids it learnt are reused by later
// requests, so that opens, calls and closes meet real services and
// connections.
void Converse(Client& client, Reader& in) {
  std::vector<uint32_t> services = {1};
  std::vector<uint32_t> connections = {0};
  for (int requests = 0; in.More() && requests < 40; ++requests) {
    const uint8_t kind = in.U8();
    const uint32_t n = kind % 5;
    uint8_t record[160] = {};
    // Bit 7: a length other than the request's own.
    uint32_t length = kSizes[n];
    if (kind & 0x80) length = in.U8() % 160;
    switch (n) {
      case 0: {  // a ring
        Put<uint64_t>(record, (kind & 0x40) ? in.U32() : reinterpret_cast<uintptr_t>(client.Event()));
        Put<uint32_t>(record + 8, in.U32());
        Put<uint32_t>(record + 12, (kind & 0x20) ? in.U32() : 64);
        Put<uint32_t>(record + 16, in.U16());
        Put<uint64_t>(record + 24, client.Address(in.U16()));
        Put<uint64_t>(record + 32, client.Address(in.U16()));
        break;
      }
      case 1: {  // services by class name
        const size_t name = (kind & 0x40) ? in.U8() % 129 : std::strlen(kClass);
        for (size_t k = 0; k < name && k < 128; ++k) record[k] = (kind & 0x40) ? in.U8() : kClass[k];
        Put<uint32_t>(record + 128, in.U8() % 20);
        Put<uint64_t>(record + 136, client.Address(in.U16()));
        break;
      }
      case 2: {  // a connection
        Put<uint32_t>(record, (kind & 0x40) ? in.U32() : services[in.U8() % services.size()]);
        const uint8_t type = in.U8();
        Put<uint32_t>(record + 4, type & 1 ? kAudi : type & 2 ? in.U32() : kCnfg);
        break;
      }
      case 3:  // closing one
        Put<uint32_t>(record, (kind & 0x40) ? in.U32() : connections[in.U8() % connections.size()]);
        break;
      default: {  // a method call, its input from the input
        Put<uint32_t>(record, (kind & 0x40) ? in.U32() : connections[in.U8() % connections.size()]);
        Put<uint32_t>(record + 4, in.U8() % 24);
        const uint32_t inSize = in.U16() % 600, outSize = in.U16() % 600;
        Put<uint32_t>(record + 8, inSize);
        Put<uint32_t>(record + 12, outSize);
        const uint16_t from = in.U16(), to = in.U16();
        Put<uint64_t>(record + 16, client.Address(from));
        Put<uint64_t>(record + 24, client.Address(to));
        const uint64_t at = client.Address(from);
        const uint64_t base = reinterpret_cast<uintptr_t>(client.Arena());
        for (uint32_t k = 0; k < inSize && at >= base && at - base + k < Client::kArena; ++k)
          client.Arena()[at - base + k] = in.U8();
        break;
      }
    }
    const int32_t status = client.Request(kCodes[n], record, length);
    if (status != 0 || length != kSizes[n]) continue;
    if (n == 1) {
      const uint32_t capacity = Get<uint32_t>(record + 128);
      const uint64_t array = Get<uint64_t>(record + 136);
      const uint64_t base = reinterpret_cast<uintptr_t>(client.Arena());
      const uint32_t count = std::min(Get<uint32_t>(record + 132), capacity);
      for (uint32_t k = 0; k < count && array >= base && array - base + 4 * k + 4 <= Client::kArena; ++k)
        services.push_back(Get<uint32_t>(client.Arena() + (array - base) + 4 * k));
    }
    if (n == 2) connections.push_back(Get<uint32_t>(record + 8));
  }
}

// The library's way in: the service, a configuration connection, the
// card's status (method 8, card value 0), and the connection closed.
void BehavedClientIsServed() {
  Client client;
  uint8_t find[144] = {};
  std::memcpy(find, kClass, std::strlen(kClass));
  Put<uint32_t>(find + 128, 4);
  Put<uint64_t>(find + 136, client.Address(16));
  FUZZ_CHECK(client.Request(0x22200B, find, 144) == 0);
  FUZZ_CHECK(Get<uint32_t>(find + 132) == 1);
  const uint32_t service = Get<uint32_t>(client.Arena() + 16);
  uint8_t open[12] = {};
  Put<uint32_t>(open, service);
  Put<uint32_t>(open + 4, kCnfg);
  FUZZ_CHECK(client.Request(0x22200F, open, 12) == 0);
  const uint32_t connection = Get<uint32_t>(open + 8);
  uint8_t call[32] = {};
  Put<uint32_t>(call, connection);
  Put<uint32_t>(call + 4, 8);
  Put<uint32_t>(call + 8, 4);
  Put<uint32_t>(call + 12, 20);
  std::memset(client.Arena() + 64, 0, 4);
  Put<uint64_t>(call + 16, client.Address(64));
  Put<uint64_t>(call + 24, client.Address(128));
  FUZZ_CHECK(client.Request(0x222017, call, 32) == 0);
  uint32_t close = connection;
  FUZZ_CHECK(client.Request(0x222013, &close, 4) == 0);
}

std::map<ULONG, size_t> PoolNow() {
  std::map<ULONG, size_t> out;
  for (const auto& usage : platform::wdm::Pool::Usage()) out[usage.tag] = usage.allocations;
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  World& world = TheWorld();
  world.Settle();
  const auto before = PoolNow();
  {
    Client client;
    Reader in{data, size};
    Converse(client, in);
    BehavedClientIsServed();
  }
  world.RunWhile([] {});
  world.Settle();
  const auto after = PoolNow();
  if (after != before) {
    for (const auto& [tag, count] : after)
      if (before.count(tag) == 0 || before.at(tag) != count)
        std::fprintf(stderr, "pool tag %08X: %zu allocations, %zu before\n", static_cast<unsigned>(tag), count,
                     before.count(tag) ? before.at(tag) : size_t{0});
    FUZZ_CHECK(after == before);
  }
  return 0;
}
