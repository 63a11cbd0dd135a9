#include "drivers/video/pci/tests/VideoCardFixture.h"

#include <atomic>
#include <cstring>
#include <thread>

#include "drivers/video/pci/PCIVideoAdapter.h"
#include "drivers/video/pci/PCIVideoDevice.h"
#include "platform/wdm/hal.h"
#include "platform/wdm/ke.h"
#include "platform/win32/errors.h"
#include "platform/win32/files.h"
#include "platform/win32/handles.h"
#include "platform/win32/sync.h"
#include "platform/win32/clock.h"

namespace {

constexpr uint32_t kPage = 4096;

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

}  // namespace

uint32_t HostClient::Message::U32(size_t at) const { return Get<uint32_t>(payload + at); }
uint64_t HostClient::Message::U64(size_t at) const { return Get<uint64_t>(payload + at); }

HostClient::HostClient() {
  fMemory = static_cast<uint8_t*>(std::aligned_alloc(kPage, 2 * 64 * 1024 + kPage));
  std::memset(fMemory, 0, 2 * 64 * 1024 + kPage);
  fEvent = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  fWait = CreateEventW(nullptr, TRUE, FALSE, nullptr);
}

HostClient::~HostClient() {
  Close();
  CloseHandle(fEvent);
  CloseHandle(fWait);
  std::free(fMemory);
}

bool HostClient::Open() {
  HANDLE h = CreateFileW(u"\\\\.\\ZARNPCIVideoServiceHost", GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                         FILE_FLAG_OVERLAPPED, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  fFile = h;
  return true;
}

void HostClient::Close() {
  if (fFile) CloseHandle(fFile);
  fFile = nullptr;
}

int32_t HostClient::Request(uint32_t code, void* record, uint32_t length) {
  OVERLAPPED o{};
  o.hEvent = fWait;
  DWORD bytes = 0;
  if (!DeviceIoControl(fFile, code, record, length, nullptr, 0, &bytes, &o) && GetLastError() == ERROR_IO_PENDING)
    GetOverlappedResult(fFile, &o, &bytes, TRUE);
  return static_cast<int32_t>(o.Internal);
}

int32_t HostClient::Register(uint32_t count, uint32_t messageSize) {
  uint8_t block[40] = {};
  Put<uint64_t>(block, reinterpret_cast<uintptr_t>(fEvent));
  Put<uint32_t>(block + 8, 1);
  Put<uint32_t>(block + 12, messageSize);
  Put<uint32_t>(block + 16, count);
  fRingBytes = count * messageSize;
  Put<uint64_t>(block + 24, reinterpret_cast<uintptr_t>(fMemory + 2 * 64 * 1024));
  Put<uint64_t>(block + 32, reinterpret_cast<uintptr_t>(fMemory));
  fRead = 0;
  return Request(0x222007, block, 40);
}

int32_t HostClient::Find(const std::string& className, uint32_t capacity, std::vector<uint32_t>* ids,
                         uint32_t* count) {
  uint8_t block[144] = {};
  std::memcpy(block, className.data(), std::min<size_t>(className.size(), 128));
  std::vector<uint32_t> array(capacity + 4, 0xEEEEEEEE);
  Put<uint32_t>(block + 128, capacity);
  Put<uint64_t>(block + 136, reinterpret_cast<uintptr_t>(array.data()));
  const int32_t status = Request(0x22200B, block, 144);
  *count = Get<uint32_t>(block + 132);
  if (ids) *ids = array;
  return status;
}

int32_t HostClient::OpenConnection(uint32_t service, uint32_t type, uint32_t* connection) {
  uint8_t block[12] = {};
  Put<uint32_t>(block, service);
  Put<uint32_t>(block + 4, type);
  Put<uint32_t>(block + 8, 0xEEEEEEEE);
  const int32_t status = Request(0x22200F, block, 12);
  *connection = Get<uint32_t>(block + 8);
  return status;
}

int32_t HostClient::CloseConnection(uint32_t connection) { return Request(0x222013, &connection, 4); }

int32_t HostClient::Call(uint32_t connection, uint32_t selector, const void* in, uint32_t inSize, void* out,
                         uint32_t outSize) {
  uint8_t block[32] = {};
  Put<uint32_t>(block, connection);
  Put<uint32_t>(block + 4, selector);
  Put<uint32_t>(block + 8, inSize);
  Put<uint32_t>(block + 12, outSize);
  Put<uint64_t>(block + 16, reinterpret_cast<uintptr_t>(in));
  Put<uint64_t>(block + 24, reinterpret_cast<uintptr_t>(out));
  return Request(0x222017, block, 32);
}

int32_t HostClient::ReadKey(uint32_t connection, uint32_t key, uint32_t values[4]) {
  uint8_t out[20] = {};
  const int32_t status = Call(connection, 8, &key, 4, out, 20);
  std::memcpy(values, out + 4, 16);
  return status;
}

int32_t HostClient::WriteKey(uint32_t connection, uint32_t key, uint32_t v0, uint32_t v1, uint32_t v2, uint32_t v3) {
  const uint32_t in[5] = {key, v0, v1, v2, v3};
  uint32_t out = 0;
  return Call(connection, 9, in, 20, &out, 4);
}

int32_t HostClient::SetPriority(uint32_t connection, uint32_t priority, const std::u16string& name, uint32_t* outcome) {
  uint8_t in[260] = {};
  Put<uint32_t>(in, priority);
  std::memcpy(in + 4, name.data(), std::min<size_t>(name.size(), 128) * 2);
  uint32_t out[2] = {};
  const int32_t status = Call(connection, 10, in, 260, out, 8);
  *outcome = out[1];
  return status;
}

uint32_t HostClient::WriteOffsetWord() const {
  return __atomic_load_n(reinterpret_cast<const uint32_t*>(fMemory + 2 * 64 * 1024), __ATOMIC_ACQUIRE);
}

void HostClient::SetWriteOffsetWord(uint32_t value) {
  __atomic_store_n(reinterpret_cast<uint32_t*>(fMemory + 2 * 64 * 1024), value, __ATOMIC_RELEASE);
}

std::vector<HostClient::Message> HostClient::Messages() {
  std::vector<Message> out;
  const uint32_t write = WriteOffsetWord();
  while (fRingBytes && fRead != write) {
    Message m;
    std::memcpy(&m.kind, fMemory + fRead, 4);
    std::memcpy(&m.size, fMemory + fRead + 4, 4);
    std::memcpy(m.payload, fMemory + fRead + 8, 56);
    out.push_back(m);
    fRead = (fRead + 64) % fRingBytes;
  }
  return out;
}

std::vector<HostClient::Event> HostClient::Events() {
  std::vector<Event> out;
  for (const Message& m : Messages())
    if (m.kind == 2 && m.size == 32)
      out.push_back({m.U32(0), m.U32(4), m.U64(8), m.U64(16), m.U32(24), m.U32(28)});
  return out;
}

void VideoCardFixture::SetUp() {
  platform::Clock::SetManual(true);
  fMachine = std::make_unique<platform::wdm::Machine>();
  fBuses = std::make_unique<platform::bus::Buses>(*fMachine, fHardware);
  pcivideo::InstallPCIVideoDriver(*fMachine);
}

void VideoCardFixture::RunWhile(const std::function<void()>& work, int64_t stepMs) {
  std::atomic<bool> done{false};
  std::thread t([&] {
    work();
    done = true;
  });
  for (int i = 0; i < 100000 && !done; ++i) {
    Settle();
    if (!done) Run(stepMs, stepMs);
  }
  t.join();
}

void VideoCardFixture::TearDown() {
  std::string left;
  bool stopped = false;
  RunWhile([&] { stopped = fBuses->Stop(&left); });
  EXPECT_TRUE(stopped) << left;
  platform::wdm::UnloadReport report;
  fMachine->UnloadDriver(pcivideo::kPCIVideoServiceName, &report);
  EXPECT_TRUE(report.Clean()) << report.Describe();
  fBuses.reset();
  fMachine.reset();
  for (auto& [slot, unit] : fSlots) fHardware.Pull(slot);
  fSlots.clear();
  platform::Clock::SetManual(false);
}

std::shared_ptr<hardware::PciVideoCard> VideoCardFixture::Card(uint32_t model, bool level) {
  const uint32_t bus = fNextBus++;
  return std::make_shared<hardware::PciVideoCard>("Sarvex", model, 0x5A56000000000000ull + bus, bus, level);
}

std::shared_ptr<hardware::VideoCardBridge> VideoCardFixture::BridgeFor(const hardware::PciVideoCard& card) {
  return std::make_shared<hardware::VideoCardBridge>("bridge", card.UniqueId() ^ 0xB, card.BusNumber());
}

void VideoCardFixture::Boot(std::vector<std::shared_ptr<hardware::PcieUnit>> units) {
  for (auto& u : units) fSlots.emplace_back(fHardware.Plug(u), u);
  ASSERT_EQ(fBuses->Start(), STATUS_SUCCESS);
  Settle();
}

pcivideo::PCIVideoDevice* VideoCardFixture::BootCard(uint32_t model, bool level) {
  fCard = Card(model, level);
  Boot({BridgeFor(*fCard), fCard});
  auto cards = pcivideo::StartedCards();
  return cards.empty() ? nullptr : cards.back();
}

void VideoCardFixture::Pull(const std::shared_ptr<hardware::PcieUnit>& unit) {
  for (auto it = fSlots.begin(); it != fSlots.end(); ++it)
    if (it->second == unit) {
      fHardware.Pull(it->first);
      fSlots.erase(it);
      break;
    }
  Settle();
}

bool VideoCardFixture::Drain(pcivideo::PCIVideoDevice* device) {
  return Until([&] { return device->RecordsHandled() + device->RecordsSkipped() >= fCard->RecordsPosted(); });
}

void VideoCardFixture::Settle() {
  for (int i = 0; i < 3; ++i) {
    platform::wdm::SettleKernel();
    fBuses->SettlePci();
    platform::wdm::SettleInterrupts();
  }
}

void VideoCardFixture::Run(int64_t milliseconds, int64_t stepMs) {
  for (int64_t t = 0; t < milliseconds; t += stepMs) {
    platform::Clock::AdvanceMs(stepMs);
    fBuses->SettlePci();
    platform::wdm::SettleKernel();
    // The card's and the driver's threads finish what the step woke before
    // the clock moves again: a loaded machine must not let the card run a
    // ring ahead of the threads that follow it.
    platform::Clock::WaitForMachineThreadsAsleep(2000);
  }
}
