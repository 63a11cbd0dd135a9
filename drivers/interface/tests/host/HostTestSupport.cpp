#include "drivers/interface/tests/host/HostTestSupport.h"

#include <sys/mman.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <thread>

#include "drivers/interface/shell/RegistryKey.h"
#include "platform/win32/clock.h"

#include "drivers/interface/shell/ApiSession.h"
#include "platform/win32/handles.h"
#include "platform/win32/errors.h"
#include "platform/win32/registry.h"
#include "platform/win32/sync.h"

namespace host_test {

int FakeAudioDevice::sLive = 0;
std::vector<DeviceCall> FakeAudioDevice::sCalls;

namespace {
std::mutex gCallsLock;
}  // namespace

void FakeAudioDevice::Log(const char* what) {
  std::lock_guard<std::mutex> lock(gCallsLock);
  sCalls.push_back({what, fUnique, platform::Clock::Now() / platform::kTicksPerMillisecond});
}

std::vector<std::string> FakeAudioDevice::CallsOf(const char* prefix) {
  std::lock_guard<std::mutex> lock(gCallsLock);
  std::vector<std::string> out;
  for (const DeviceCall& call : sCalls) {
    if (call.what.rfind(prefix, 0) != 0) continue;
    char id[32];
    std::snprintf(id, sizeof(id), " %llx", static_cast<unsigned long long>(call.uniqueId));
    out.push_back(call.what + id);
  }
  return out;
}

void FakeAudioDevice::GetDeviceName(char16_t* buffer, uint32_t count) {
  DriverHoster::CopyWideString(buffer, count, (name + suffix).c_str());
}

void FakeAudioDevice::ClockSourceName(uint32_t source, char16_t* buffer, uint32_t count) {
  std::u16string text = u"Source ";
  for (char c : std::to_string(source)) text += static_cast<char16_t>(c);
  DriverHoster::CopyWideString(buffer, count, text.c_str());
}

void FakeAudioDevice::ApplyClock(StatusBlock*, bool takeover, uint32_t source, bool isClock, uint32_t rateIndex) {
  std::lock_guard<std::mutex> hold(fClockLock);
  clockApplied.push_back({takeover, source, isClock, rateIndex});
}

void FakeAudioDevice::StartStreaming(StatusBlock* status, uint32_t bufferMult, uint32_t totalChannels,
                                     uint32_t firstOutput, uint32_t firstInput, EngineSyncBlock* sync) {
  Log("start-streaming");
  starts.push_back({bufferMult, totalChannels, firstOutput, firstInput, sync});
  firstInputChannel = firstInput;
  if (failStart) {
    DriverHoster::SetDriverError(status, failStart, "Fake", 1);
    return;
  }
  fStreaming = true;
}

void FakeAudioDevice::StartClock(StatusBlock*) { Log("start-clock"); }

void FakeAudioDevice::StopStreaming(StatusBlock*, bool fullStop) {
  Log("stop-streaming");
  stops.push_back(fullStop);
  fStreaming = false;
}

void FakeAudioDevice::ProcessPeriod(uint32_t, int32_t* currentHalf, int32_t*, uint64_t* position, uint64_t* period) {
  periods.push_back(currentHalf);
  *position += positionStep;
  *period += periodStep;
  if (marker)
    for (uint32_t c = 0; c < inputs; ++c) currentHalf[(firstInputChannel + c) * 16] = marker;
}

void FakeAudioDevice::CompletePeriod(uint32_t, int32_t* currentHalf) { completed.push_back(currentHalf); }

void FakeAudioDevice::SetStreaming(StatusBlock*, bool on) { streamingSwitch.push_back(on); }

void FakeAudioDevice::LoadPrefs(StatusBlock*, RegistryKey& key) {
  ++loads;
  ULONG value = 0;
  if (key.GetDword(u"FakeSetting", &value)) setting = value;
}

void FakeAudioDevice::SavePrefs(StatusBlock* status, RegistryKey& key) {
  if (failSave) {
    DriverHoster::SetDriverError(status, failSave, "Fake", 2);
    return;
  }
  key.SetDword(u"FakeSetting", setting);
}

int64_t RunOnManualClock(const std::function<void()>& operation) {
  std::atomic<bool> done{false};
  const platform::Ticks start = platform::Clock::Now();
  std::thread runner([&] {
    operation();
    done = true;
  });
  while (!done) {
    const platform::Ticks next = platform::Clock::NextDeadline();
    const platform::Ticks now = platform::Clock::Now();
    if (next != platform::kNever && next > now)
      platform::Clock::Advance(next - now);
    else
      std::this_thread::yield();
  }
  runner.join();
  return (platform::Clock::Now() - start) / platform::kTicksPerMillisecond;
}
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
  {
    std::lock_guard<std::mutex> lock(gCallsLock);
    FakeAudioDevice::sCalls.clear();
  }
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

void HostMachine::Settle(ApiClient& client) {
  platform::Clock::AdvanceMs(DriverHoster::kSettleMs);
  int seen = 0;
  while (seen < 2) {
    for (const Event& e : client.WaitForEvent(32)) seen += e.code == 32 ? 1 : 0;
  }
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

void ApiClient::Pump() {
  for (const auto& record : fUser.Drain(sizeof(BufferSwitchPayload))) {
    if (record.kind != kNotifyEvent) {
      fPeriods.push_back(record);
      continue;
    }
    EventPayload payload;
    std::memcpy(&payload, record.payload.data(), sizeof(payload));
    fPending.push_back({payload.target.callback, payload.target.context, payload.code, payload.first, payload.second});
  }
}

std::vector<interface_test::UserClient::Record> ApiClient::Periods() {
  Pump();
  std::vector<interface_test::UserClient::Record> periods;
  periods.swap(fPeriods);
  return periods;
}

bool ReadMachineValue(const char16_t* subKey, const char16_t* name, DWORD* type, std::vector<uint8_t>* data) {
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, subKey, 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
  DWORD size = 0;
  bool ok = RegQueryValueExW(key, name, nullptr, type, nullptr, &size) == ERROR_SUCCESS;
  if (ok) {
    data->assign(size, 0);
    ok = RegQueryValueExW(key, name, nullptr, type, data->data(), &size) == ERROR_SUCCESS;
  }
  RegCloseKey(key);
  return ok;
}

bool ReadMachineDword(const char16_t* subKey, const char16_t* name, DWORD* value) {
  DWORD type = 0;
  std::vector<uint8_t> data;
  if (!ReadMachineValue(subKey, name, &type, &data) || type != REG_DWORD || data.size() != 4) return false;
  std::memcpy(value, data.data(), 4);
  return true;
}

void WriteMachineValue(const char16_t* subKey, const char16_t* name, DWORD type, const void* data, DWORD size) {
  HKEY key = nullptr;
  if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, subKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr) !=
      ERROR_SUCCESS)
    return;
  RegSetValueExW(key, name, 0, type, static_cast<const BYTE*>(data), size);
  RegCloseKey(key);
}

void WriteMachineDword(const char16_t* subKey, const char16_t* name, DWORD value) {
  WriteMachineValue(subKey, name, REG_DWORD, &value, sizeof(value));
}

std::vector<Event> ApiClient::Events() {
  Pump();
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
