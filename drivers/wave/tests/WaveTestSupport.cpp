#include "drivers/wave/tests/WaveTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>

#include "drivers/interface/host/DriverHoster.h"
#include "drivers/interface/testing/TestAudioUnit.h"
#include "drivers/interface/shell/ControlProtocol.h"
#include "drivers/wave/common/KeepAlive.h"
#include "drivers/wave/common/ParentCalls.h"
#include "drivers/wave/common/WaveSession.h"
#include "platform/wdm/wdm.h"
#include "platform/win32/errors.h"
#include "platform/win32/registry.h"

namespace wave_test {

namespace {

constexpr const char16_t* kCardService = u"FakeZarnSL";
FakeCardParent* gCard = nullptr;
PDEVICE_OBJECT gCardDevice = nullptr;

// The size of each card operation's ParamBlock (the caller's StatusBlock
// address, then its arguments): the parent reads no further.
size_t CardBlockSize(uint32_t selector) {
  switch (selector) {
    case wave::kCardRegisterClient:
    case wave::kCardSetClientBufferTarget:
      return 36;  // value, then the client target
    case wave::kCardSetSampleRate:
      return 16;
    case 4:  // GetCardModelName: a buffer descriptor
      return 20;
    case 63:  // channel names: the channel, a buffer descriptor
    case 77:
      return 24;
    case 61:  // enabled channel at, index in bank
    case 75:
    case 80:
    case wave::kCardIsFeatureSupported:
    case wave::kCardUnregisterClient:
    case wave::kCardStartClientAudio:
    case wave::kCardStopClientAudio:
    case wave::kCardGetSampleRateAtIndex:
    case wave::kCardSampleRateChangeNeedsRestart:
      return 12;
    default:
      return 8;
  }
}

uint32_t CardGateway(uint64_t block, uint32_t type, uint32_t selector, uint64_t argument, FILE_OBJECT*) {
  return gCard ? gCard->Gateway(block, type, selector, argument) : 0;
}

NTSTATUS Complete(PIRP irp, NTSTATUS status, ULONG_PTR information) {
  irp->IoStatus.Status = status;
  irp->IoStatus.Information = information;
  IoCompleteRequest(irp, IO_NO_INCREMENT);
  return status;
}

NTSTATUS CardCreateClose(PDEVICE_OBJECT, PIRP irp) { return Complete(irp, STATUS_SUCCESS, 0); }

NTSTATUS CardControl(PDEVICE_OBJECT, PIRP irp) {
  PIO_STACK_LOCATION stack = IoGetCurrentIrpStackLocation(irp);
  if (stack->Parameters.DeviceIoControl.IoControlCode != kIoctlRawGetGateway ||
      stack->Parameters.DeviceIoControl.OutputBufferLength < 8)
    return Complete(irp, STATUS_INVALID_DEVICE_REQUEST, 0);
  const uint64_t entry = reinterpret_cast<uint64_t>(&CardGateway);
  std::memcpy(irp->AssociatedIrp.SystemBuffer, &entry, 8);
  return Complete(irp, STATUS_SUCCESS, 8);
}

void CardUnload(PDRIVER_OBJECT) {
  UNICODE_STRING link;
  RtlInitUnicodeString(&link, reinterpret_cast<PCWSTR>(u"\\DosDevices\\ZARNSL"));
  IoDeleteSymbolicLink(&link);
  if (gCardDevice) IoDeleteDevice(gCardDevice);
  gCardDevice = nullptr;
}

NTSTATUS CardEntry(PDRIVER_OBJECT driver, PUNICODE_STRING) {
  driver->MajorFunction[IRP_MJ_CREATE] = CardCreateClose;
  driver->MajorFunction[IRP_MJ_CLOSE] = CardCreateClose;
  driver->MajorFunction[IRP_MJ_DEVICE_CONTROL] = CardControl;
  driver->DriverUnload = CardUnload;
  UNICODE_STRING name, link;
  RtlInitUnicodeString(&name, reinterpret_cast<PCWSTR>(u"\\Device\\FakeZarnSL"));
  RtlInitUnicodeString(&link, reinterpret_cast<PCWSTR>(u"\\DosDevices\\ZARNSL"));
  NTSTATUS status = IoCreateDevice(driver, 0, &name, FILE_DEVICE_UNKNOWN, 0, FALSE, &gCardDevice);
  if (!NT_SUCCESS(status)) return status;
  return IoCreateSymbolicLink(&link, &name);
}

}  // namespace

// Every test lets go of what it opened: a session or keep-alive left over
// would hold the parent running and carry into the next test.
void ExpectNothingLeft() {
  EXPECT_EQ(wave::WaveSession::Current(wave::WaveParent::Interface), nullptr) << "interface session left open";
  EXPECT_EQ(wave::WaveSession::Current(wave::WaveParent::Card), nullptr) << "card session left open";
  EXPECT_EQ(wave::KeepAlive::Current(wave::KeepAliveKind::WaveCyclic), nullptr) << "keep-alive left";
  EXPECT_EQ(wave::KeepAlive::Current(wave::KeepAliveKind::WaveRT), nullptr) << "keep-alive left";
}

void ForgetKernelClients() {
  ZFWAKernelDestroyClient();
  SLKernelDestroyClient();
  ZFWAKernelSetEnabled(true);
  SLKernelSetEnabled(true);
}

// ---- card ----

FakeCardParent::FakeCardParent() : fMachine(std::make_unique<platform::wdm::Machine>()) {
  gCard = this;
  fMachine->RegisterDriver(kCardService, CardEntry);
  fMachine->LoadDriver(kCardService);
}

FakeCardParent::~FakeCardParent() {
  ExpectNothingLeft();
  ForgetKernelClients();
  fMachine->UnloadDriver(kCardService);
  fMachine.reset();
  gCard = nullptr;
}

FakeCardParent* FakeCardParent::Current() { return gCard; }

std::vector<CardCall> FakeCardParent::Calls() {
  std::lock_guard<std::mutex> hold(fLock);
  return fCalls;
}

std::vector<uint32_t> FakeCardParent::Selectors() {
  std::vector<uint32_t> out;
  for (const CardCall& c : Calls()) out.push_back(c.selector);
  return out;
}

uint32_t FakeCardParent::Gateway(uint64_t, uint32_t type, uint32_t selector, uint64_t argument) {
  if (type == 1) {
    ++fOpens;
    return argument == kKernelAttachValue ? 1 : 0;
  }
  if (type == 2) {
    ++fCloses;
    return 1;
  }
  if (type != 3) return 0;
  if (selector == 0) return fVersionAnswer;
  CardCall call{selector, KeGetCurrentIrql(), {}};
  const auto* block = reinterpret_cast<const uint8_t*>(static_cast<uintptr_t>(argument));
  if (block) {
    const size_t size = CardBlockSize(selector);
    for (size_t at = 8; at + 4 <= size && call.args.size() < 4; at += 4) {
      uint32_t word;
      std::memcpy(&word, block + at, 4);
      call.args.push_back(word);
    }
    if (selector == wave::kCardSetClientBufferTarget) std::memcpy(&fTarget, block + 12, sizeof(fTarget));
  }
  std::lock_guard<std::mutex> hold(fLock);
  fCalls.push_back(call);
  const auto error = fErrors.find(selector);
  if (error != fErrors.end() && block) {
    uint64_t statusAddress;
    std::memcpy(&statusAddress, block, 8);
    if (statusAddress) reinterpret_cast<StatusBlock*>(static_cast<uintptr_t>(statusAddress))->code = error->second;
  }
  if (block && (selector == 4 || selector == 63 || selector == 77)) {
    const uint32_t arg = selector == 4 ? 0 : call.args[0];
    const auto text = fTexts.find({selector, arg});
    BufferDescriptor buffer;
    std::memcpy(&buffer, block + (selector == 4 ? 8 : 12), sizeof(buffer));
    if (text != fTexts.end() && buffer.address && buffer.capacity) {
      const size_t n = std::min<size_t>(text->second.size(), buffer.capacity - 1);
      auto* out = reinterpret_cast<char16_t*>(static_cast<uintptr_t>(buffer.address));
      std::memcpy(out, text->second.data(), n * sizeof(char16_t));
      out[n] = 0;
    }
  }
  if (selector == 6) return fNextId++;
  if (selector == 23 && fRateFollows && !call.args.empty()) fAnswers[21] = call.args[0];
  if (!call.args.empty()) {
    const auto specific = fAnswersFor.find({selector, call.args[0]});
    if (specific != fAnswersFor.end()) return specific->second;
  }
  const auto found = fAnswers.find(selector);
  return found == fAnswers.end() ? 0 : found->second;
}

// ---- interface ----

InterfaceParent::InterfaceParent() : fMachine(std::make_unique<interface_testing::InterfaceDriverMachine>()) {
  uint32_t id = 0x8000;
  fMachine->Switch().SetHandler(6, [id](const interface_testing::MethodCall&, ParamBlockReader&) mutable {
    return id++;
  });
  fMachine->Switch().SetHandler(12, [this](const interface_testing::MethodCall& call, ParamBlockReader&) {
    std::lock_guard<std::mutex> hold(fLock);
    if (call.paramBytes.size() >= 36) std::memcpy(&fTarget, call.paramBytes.data() + 12, sizeof(fTarget));
    return 0u;
  });
}

InterfaceParent::~InterfaceParent() {
  ExpectNothingLeft();
  ForgetKernelClients();
  fMachine.reset();
}

void InterfaceParent::SetAnswer(uint32_t selector, uint32_t result) {
  fMachine->Switch().SetHandler(selector,
                                [result](const interface_testing::MethodCall&, ParamBlockReader&) { return result; });
}

std::vector<uint32_t> InterfaceParent::Selectors() {
  std::vector<uint32_t> out;
  for (const auto& c : fMachine->Switch().Calls()) out.push_back(c.selector);
  return out;
}

ClientTarget InterfaceParent::BufferTarget() {
  std::lock_guard<std::mutex> hold(fLock);
  return fTarget;
}

bool HoldInterfaceRate(uint32_t rate) {
  for (int attempt = 0; attempt < 5; ++attempt) {
    StatusBlock status{};
    DriverHoster* host = DriverHoster::Instance(&status);
    host->SetSampleRate(&status, rate);
    host->SaveDriverPrefs(&status);
    platform::wdm::AdvanceAndSettle(DriverHoster::kSettleMs * platform::kTicksPerMillisecond);
    if (host->GetSampleRate(&status) == rate) return true;
  }
  return false;
}

void SetWaveFlags(uint32_t flags) {
  const DWORD value = flags;
  platform::RegistryCreateKey(DriverHoster::kWaveServiceKey);
  platform::RegistrySetValue(DriverHoster::kWaveServiceKey, u"WAVE_FLAGS", REG_DWORD, &value, sizeof(value));
}

bool AddConnectedInterface(uint64_t uniqueId) {
  StatusBlock status{};
  static char model;
  DriverHoster::Instance(&status)->AddDevice(reinterpret_cast<Driver*>(&model), uniqueId, 12);
  platform::wdm::AdvanceAndSettle(DriverHoster::kSettleMs * platform::kTicksPerMillisecond);
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (interface_testing::TestAudioUnit::Live().empty() ||
         !interface_testing::TestAudioUnit::Live()[0]->IsConnected()) {
    if (std::chrono::steady_clock::now() >= until) return false;
    platform::wdm::SettleKernel();
    std::this_thread::yield();
  }
  return true;
}

// ---- blocks ----

InterfaceBlock::InterfaceBlock(uint32_t in, uint32_t out, uint32_t rows)
    : inputs(in), outputs(out), subBlocks(rows), words(static_cast<size_t>(in + out) * 16 * rows) {}

int32_t& InterfaceBlock::Output(uint32_t channel, uint32_t subBlock, uint32_t frame) {
  return words[(static_cast<size_t>(subBlock) * (inputs + outputs) + channel) * 16 + frame];
}

int32_t& InterfaceBlock::Input(uint32_t channel, uint32_t subBlock, uint32_t frame) {
  return words[(static_cast<size_t>(subBlock) * (inputs + outputs) + outputs + channel) * 16 + frame];
}

std::u16string RegistryText(const std::u16string& key, const std::u16string& value) {
  platform::RegistryValue v;
  if (platform::RegistryQueryValue(key, value, &v) != ERROR_SUCCESS) return u"<missing>";
  return platform::RegistryDataToString(v.data);
}

}  // namespace wave_test
