#include "drivers/video/fwvideo/tests/FWVideoTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "drivers/bus/BusDriver.h"
#include "drivers/video/fwvideo/FWVideoBusRequest.h"
#include "drivers/video/fwvideo/FWVideoDriver.h"
#include "drivers/video/fwvideo/FWVideoProtocol.h"
#include "drivers/video/fwvideo/FireWireNode.h"
#include "hardware/MachineDescription.h"
#include "platform/win32/clock.h"
#include "platform/win32/files.h"
#include "platform/win32/handles.h"
#include "platform/win32/sync.h"

namespace fwvideo_test {

VideoBus::VideoBus(const std::string& line) {
  platform::Clock::SetManual(true);
  fMachine = std::make_unique<platform::wdm::Machine>();
  fBuses = std::make_unique<platform::bus::Buses>(*fMachine, fHardware);
  hardware::MachineDescription d;
  std::string error;
  EXPECT_TRUE(hardware::MachineDescription::Parse(line + "\n", &d, &error)) << error;
  fSlots = fHardware.Apply(d);
  for (uint32_t slot : fSlots)
    if (auto unit = std::dynamic_pointer_cast<hardware::FwVideoUnit>(fHardware.Find(slot))) fUnits.push_back(unit);
  EXPECT_EQ(fUnits.size(), 3u);
  EXPECT_EQ(fBuses->Start(), STATUS_SUCCESS);
  platform::wdm::SettleKernel();
}

VideoBus::~VideoBus() {
  std::string report;
  if (!fStopped) {
    EXPECT_TRUE(StopClean(&report)) << report;
  }
  fBuses.reset();
  fMachine.reset();
  platform::Clock::SetManual(false);
}

PDEVICE_OBJECT VideoBus::Pdo(hardware::FwVideoNode::Role role) {
  return fBuses->ChildOf(fSlots.at(static_cast<size_t>(role)));
}

void VideoBus::Settle() {
  fBuses->Settle1394();
  platform::wdm::SettleKernel();
  fBuses->Settle1394();
}

bool VideoBus::StopClean(std::string* report) {
  fStopped = true;
  Settle();
  return fBuses->Stop(report);
}

TestTarget::TestTarget(PDEVICE_OBJECT pdo) : fPdo(pdo) { RefreshGeneration(); }

bool TestTarget::RefreshGeneration() {
  ++fRefreshes;
  IRB irb{};
  irb.FunctionNumber = REQUEST_GET_GENERATION_COUNT;
  if (!NT_SUCCESS(CallBus(&irb, fPdo))) return false;
  fGeneration = irb.u.GetGenerationCount.GenerationCount;
  return true;
}

void RecordingEvents::NodeJoined(FireWireNode* node) {
  std::lock_guard<std::mutex> lock(fLock);
  ++fJoined;
  node->SetHandle(fNextHandle++);
}

void RecordingEvents::NodeLeft(FireWireNode*) {
  std::lock_guard<std::mutex> lock(fLock);
  ++fLeft;
}

void RecordingEvents::PostToAll(ULONG key, ULONG a, ULONG b, ULONG c, ULONG exceptClient) {
  std::lock_guard<std::mutex> lock(fLock);
  fPosts.push_back({0, key, a, b, c, exceptClient});
}

void RecordingEvents::PostTo(ULONG clientId, ULONG key, ULONG a, ULONG b, ULONG c) {
  std::lock_guard<std::mutex> lock(fLock);
  fPosts.push_back({clientId, key, a, b, c, 0});
}

std::vector<RecordingEvents::Post> RecordingEvents::Posts(ULONG key) {
  std::lock_guard<std::mutex> lock(fLock);
  std::vector<Post> out;
  for (const Post& p : fPosts)
    if (key == 0 || p.key == key) out.push_back(p);
  return out;
}

void RecordingEvents::Clear() {
  std::lock_guard<std::mutex> lock(fLock);
  fPosts.clear();
}

// ---- the booted machine ----

VideoMachine::VideoMachine(bool softwareBus) {
  platform::Clock::SetManual(true);
  fMachine = std::make_unique<platform::wdm::Machine>();
  fBuses = std::make_unique<platform::bus::Buses>(*fMachine, fHardware);
  if (softwareBus) {
    EXPECT_EQ(AddSoftwareBus(*fMachine, &fSoftwareBus), STATUS_SUCCESS);
  }
  EXPECT_TRUE(InstallFWVideoDriver(*fMachine));
  fLoaded = NT_SUCCESS(fMachine->LoadDriver(kFWVideoServiceName));
  EXPECT_EQ(fBuses->Start(), STATUS_SUCCESS);
  Settle();
}

VideoMachine::~VideoMachine() {
  for (uint32_t slot : fPlugged) fHardware.Pull(slot);
  fPlugged.clear();
  Settle();
  if (fLoaded) fMachine->UnloadDriver(kFWVideoServiceName);
  Settle();
  fBuses.reset();
  fMachine.reset();
  platform::Clock::SetManual(false);
}

std::vector<uint32_t> VideoMachine::Plug(const std::string& line) {
  hardware::MachineDescription d;
  std::string error;
  EXPECT_TRUE(hardware::MachineDescription::Parse(line + "\n", &d, &error)) << error;
  std::vector<uint32_t> slots;
  for (const auto& unit : d.units)
    for (const auto& made : hardware::MakeUnits(unit)) slots.push_back(fHardware.Plug(made));
  fPlugged.insert(fPlugged.end(), slots.begin(), slots.end());
  Settle();
  return slots;
}

void VideoMachine::Pull(const std::vector<uint32_t>& slots) {
  for (uint32_t slot : slots) {
    fHardware.Pull(slot);
    fPlugged.erase(std::remove(fPlugged.begin(), fPlugged.end(), slot), fPlugged.end());
  }
  Settle();
}

void VideoMachine::Settle() {
  using platform::Clock;
  // Whenever the kernel's work stands still the clock moves to the next
  // deadline (a reset's settling, the control device's last second), up
  // to three seconds ahead.
  const platform::Ticks limit = Clock::Now() + 3000 * platform::kTicksPerMillisecond;
  for (int step = 0; step < 400; ++step) {
    fBuses->Settle1394();
    const bool idle = platform::wdm::SettleKernel(true, 20) && SoftwareBusWorkerIdle();
    const platform::Ticks next = std::min(Clock::NextDeadline(), platform::wdm::NextTimerDue());
    if (next == platform::kNever || next > limit) {
      if (idle) return;
      continue;
    }
    if (next > Clock::Now()) Clock::Advance(next - Clock::Now());
  }
}

PDEVICE_OBJECT VideoMachine::FunctionDevice(uint32_t slot) {
  PDEVICE_OBJECT pdo = fBuses->ChildOf(slot);
  return pdo ? pdo->AttachedDevice : nullptr;
}

std::vector<std::u16string> VideoMachine::SoftwareBusChildren() {
  std::vector<std::u16string> ids;
  if (!fSoftwareBus) return ids;
  for (PDEVICE_OBJECT child : fMachine->Children(fSoftwareBus)) {
    platform::wdm::Machine::DeviceInfo info;
    if (fMachine->Describe(child, &info) && !info.hardwareIds.empty()) ids.push_back(info.hardwareIds[0]);
  }
  return ids;
}

std::vector<std::u16string> VideoMachine::EnabledInterfaces(const GUID& guid) {
  std::vector<std::u16string> links;
  GUID filter = guid;
  PVOID entry = nullptr;
  IoRegisterPlugPlayNotification(
      EventCategoryDeviceInterfaceChange, PNPNOTIFY_DEVICE_INTERFACE_INCLUDE_EXISTING_INTERFACES, &filter, nullptr,
      [](PVOID record, PVOID context) {
        auto* r = static_cast<PDEVICE_INTERFACE_CHANGE_NOTIFICATION>(record);
        if (r->Event == GUID_DEVICE_INTERFACE_ARRIVAL)
          static_cast<std::vector<std::u16string>*>(context)->emplace_back(
              r->SymbolicLinkName->Buffer, r->SymbolicLinkName->Length / sizeof(WCHAR));
        return static_cast<NTSTATUS>(STATUS_SUCCESS);
      },
      &links, &entry);
  IoUnregisterPlugPlayNotification(entry);
  return links;
}

bool VideoMachine::UnloadClean(std::string* report) {
  platform::wdm::UnloadReport r;
  fMachine->UnloadDriver(kFWVideoServiceName, &r);
  fLoaded = false;
  if (report) *report = r.Describe();
  return r.Clean();
}

void SetChildValue(int index, const std::u16string& hardwareId) {
  UNICODE_STRING path;
  RtlInitUnicodeString(&path, u"\\Registry\\Machine\\System\\CurrentControlSet\\Services\\ZARNFWVideo\\Children");
  OBJECT_ATTRIBUTES attributes;
  InitializeObjectAttributes(&attributes, &path, OBJ_CASE_INSENSITIVE | OBJ_KERNEL_HANDLE, nullptr, nullptr);
  HANDLE key = nullptr;
  ASSERT_EQ(ZwCreateKey(&key, KEY_WRITE, &attributes, 0, nullptr, REG_OPTION_NON_VOLATILE, nullptr), STATUS_SUCCESS);
  char16_t name[2] = {static_cast<char16_t>(u'0' + index), 0};
  UNICODE_STRING valueName;
  RtlInitUnicodeString(&valueName, name);
  std::u16string data = hardwareId;
  EXPECT_EQ(ZwSetValueKey(key, &valueName, 0, REG_SZ, data.data(), static_cast<ULONG>((data.size() + 1) * 2)),
            STATUS_SUCCESS);
  ZwClose(key);
}

// ---- the user-mode client ----

UserClient::UserClient() {
  fDevice = CreateFileW(reinterpret_cast<LPCWSTR>(kFWVideoUserDeviceName), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                        OPEN_EXISTING, 0, nullptr);
  fEvent = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  const uint32_t magic = kHeaderMagic, magic2 = kHeaderMagic2, size = kHeaderBytes;
  std::memcpy(fHeader + kHeaderMagicAt, &magic, 4);
  std::memcpy(fHeader + kHeaderSizeAt, &size, 4);
  std::memcpy(fHeader + kHeaderMagic2At, &magic2, 4);
  const uint64_t event = reinterpret_cast<uint64_t>(fEvent);
  std::memcpy(fHeader + kHeaderEventAt, &event, 8);
}

UserClient::~UserClient() {
  Close();
  if (fEvent) CloseHandle(fEvent);
}

bool UserClient::IsOpen() const { return fDevice != INVALID_HANDLE_VALUE; }

void UserClient::Close() {
  if (fDevice != INVALID_HANDLE_VALUE) CloseHandle(fDevice);
  fDevice = INVALID_HANDLE_VALUE;
}

uint32_t UserClient::Send(uint32_t function, uint32_t selector, uint64_t argument, BOOL* ok) {
  alignas(8) uint8_t block[kCallBlockBytes] = {};
  const uint64_t header = reinterpret_cast<uint64_t>(fHeaderAddress);
  std::memcpy(block + kCallHeaderAt, &header, 8);
  std::memcpy(block + kCallArgumentAt, &argument, 8);
  std::memcpy(block + kCallSelectorAt, &selector, 4);
  uint32_t result = 0xFFFFFFFF;
  DWORD bytes = 0;
  const BOOL done =
      DeviceIoControl(fDevice, FWVideoIoctl(function), block, sizeof block, &result, sizeof result, &bytes, nullptr);
  if (ok) *ok = done;
  return result;
}

bool UserClient::OpenSession(uint32_t kind) { return Send(1, 0, kind) == 1; }

uint8_t* UserClient::Ring() const {
  uint64_t ring = 0;
  std::memcpy(&ring, fHeader + kHeaderRingAt, 8);
  return reinterpret_cast<uint8_t*>(static_cast<uintptr_t>(ring));
}

std::vector<UserClient::Record> UserClient::Drain() {
  std::vector<Record> out;
  uint8_t* ring = Ring();
  if (!ring) return out;
  auto* write = reinterpret_cast<uint32_t*>(ring + kRingWriteIndexAt);
  auto* read = reinterpret_cast<uint32_t*>(ring + kRingReadIndexAt);
  uint32_t r = __atomic_load_n(read, __ATOMIC_ACQUIRE);
  while (r != __atomic_load_n(write, __ATOMIC_ACQUIRE)) {
    const uint8_t* record = ring + r * kRingRecordBytes;
    Record rec{};
    std::memcpy(&rec.type, record + kRecordTypeAt, 4);
    std::memcpy(&rec.payloadAddress, record + kRecordPayloadAddressAt, 8);
    rec.flag = record[kRecordFlagAt];
    rec.payload.assign(record + kRecordPayloadAt, record + kRecordPayloadAt + 40);
    out.push_back(rec);
    r = r + 1 >= kFWVideoRingRecords ? 0 : r + 1;
    __atomic_store_n(read, r, __ATOMIC_RELEASE);
  }
  return out;
}

}  // namespace fwvideo_test
