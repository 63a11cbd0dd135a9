#include "drivers/interface/tests/host/HostTestSupport.h"

#include <sys/mman.h>

#include <cstring>

#include "drivers/interface/shell/ApiSession.h"
#include "platform/win32/handles.h"
#include "platform/win32/sync.h"

namespace host_test {

int FakeAudioDevice::sLive = 0;
uint32_t FakeAudioDevice::sNextInputs = 2;
HANDLE FakeAudioDevice::sResetSeen = nullptr;

void FakeAudioDevice::OnEngineReset() {
  ++engineResets;
  if (sResetSeen) ReleaseSemaphore(sResetSeen, 1, nullptr);
}
uint32_t FakeAudioDevice::sNextOutputs = 2;

AudioDevice* CreateFakeDevice(DriverHoster&, uint32_t modelCode, uint64_t uniqueId, uint64_t) {
  auto* device = new (std::nothrow) FakeAudioDevice(modelCode, uniqueId);
  if (device) {
    device->inputs = FakeAudioDevice::sNextInputs;
    device->outputs = FakeAudioDevice::sNextOutputs;
  }
  return device;
}

Driver* ModelToken(int n) {
  static char tokens[8];
  return reinterpret_cast<Driver*>(&tokens[n & 7]);
}

HostMachine::HostMachine() {
  FakeAudioDevice::sNextInputs = 2;
  FakeAudioDevice::sNextOutputs = 2;
  DriverHoster::SetAudioDeviceCreator(CreateFakeDevice);
  fMachine = std::make_unique<interface_testing::InterfaceDriverMachine>(&fSwitch);
  StatusBlock status{};
  DriverHoster::Instance(&status)->SetBusClient(&fBus);
}

HostMachine::~HostMachine() {
  // Handles first (their sessions drop their clients), then the host.
  DriverHoster::DestroyInstance();
  fMachine.reset();
  DriverHoster::SetAudioDeviceCreator(nullptr);
}

DriverHoster& HostMachine::Host() {
  StatusBlock status{};
  return *DriverHoster::Instance(&status);
}

FakeAudioDevice* HostMachine::Device(uint64_t uniqueId) {
  return static_cast<FakeAudioDevice*>(Host().FindDevice(DeviceIdOf(uniqueId)));
}

FakeAudioDevice* HostMachine::Arrive(uint64_t uniqueId, uint32_t modelCode, int model) {
  Host().AddDevice(ModelToken(model), uniqueId, modelCode);
  return Device(uniqueId);
}

ApiClient::ApiClient() { fUser.Attach(); }

uint32_t ApiClient::Call(uint32_t selector, std::vector<uint8_t> block, BOOL* ok) {
  const uint64_t status = reinterpret_cast<uint64_t>(&fStatus);
  std::memcpy(block.data(), &status, sizeof(status));
  return CallAt(selector, block.data(), ok);
}

uint32_t ApiClient::CallAt(uint32_t selector, const void* paramBlock, BOOL* ok) {
  return fUser.Send(3, selector, reinterpret_cast<uint64_t>(paramBlock), ok);
}

uint32_t ApiClient::Register(uint32_t kind, uint64_t callback, uint64_t context) {
  ClientTarget target{callback, context, 0};
  return Call(6, Block().U32(kind).Bytes(&target, sizeof(target)).Done());
}

std::vector<Event> ApiClient::Events() {
  for (const auto& record : fUser.Drain(sizeof(EventPayload))) {
    if (record.kind != kNotifyEvent) continue;
    EventPayload payload;
    std::memcpy(&payload, record.payload.data(), sizeof(payload));
    fPending.push_back({payload.target.callback, payload.target.context, payload.code, payload.first, payload.second});
  }
  std::vector<Event> events;
  events.swap(fPending);
  return events;
}

std::vector<Event> ApiClient::WaitForEvent(uint32_t code) {
  std::vector<Event> seen;
  for (;;) {
    for (const Event& e : Events()) seen.push_back(e);
    for (const Event& e : seen)
      if (e.code == code) return seen;
    WaitForSingleObject(fUser.Event(), INFINITE);
  }
}

Block& Block::Bytes(const void* p, size_t n) {
  const auto* b = static_cast<const uint8_t*>(p);
  fBytes.insert(fBytes.end(), b, b + n);
  return *this;
}

GuardedPage::GuardedPage() {
  void* p = mmap(nullptr, 8192, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  fBase = static_cast<uint8_t*>(p);
  mprotect(fBase + 4096, 4096, PROT_NONE);
}

GuardedPage::~GuardedPage() { munmap(fBase, 8192); }

uint8_t* GuardedPage::PlaceAtEnd(const std::vector<uint8_t>& bytes) {
  uint8_t* at = Guard() - bytes.size();
  std::memcpy(at, bytes.data(), bytes.size());
  return at;
}

}  // namespace host_test
