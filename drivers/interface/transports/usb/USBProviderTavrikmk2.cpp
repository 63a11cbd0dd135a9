#include "drivers/interface/transports/usb/USBProviderTavrikmk2.h"

#include <cstring>
#include <new>

#include "drivers/interface/models/Driver.h"
#include "drivers/interface/models/ModelDescriptor.h"
#include "drivers/interface/models/ModelFactory.h"
#include "drivers/interface/shell/PageMdl.h"
#include "drivers/interface/transports/usb/IOManagerUSBTavrikmk2.h"
#include "drivers/interface/transports/usb/USBClock.h"
#include "drivers/interface/transports/usb/USBPipeReader.h"
#include "drivers/interface/transports/usb/USBRegisterRequest.h"
#include "drivers/interface/transports/usb/USBStreamEngine.h"
#include "drivers/interface/transports/usb/UsbRoutines.h"

namespace {

constexpr USBProviderBase::Traits kTraits = {"USBProviderTavrikmk2", 1, 4, 128, 128, 150, 49'152'000};

void PutBe32(uint8_t* b, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[i] = static_cast<uint8_t>(v >> (24 - 8 * i));
}
uint32_t GetBe32(const uint8_t* b) {
  return uint32_t{b[0]} << 24 | uint32_t{b[1]} << 16 | uint32_t{b[2]} << 8 | b[3];
}

}  // namespace

const uint32_t USBProviderTavrikmk2::kAlternateSizes[kAlternates][2] = {
    {0, 0},     {392, 408}, {584, 408}, {392, 600}, {584, 600},
    {776, 792}, {968, 792}, {776, 984}, {968, 984}, {968, 1024}};

TransportProvider* USBProviderTavrikmk2::Make(const DeviceContext& context) {
  if (!context.deviceObject) return nullptr;
  PDEVICE_OBJECT lower = IoGetLowerDeviceObject(context.deviceObject);
  auto* provider = new (std::nothrow)
      USBProviderTavrikmk2(lower ? lower : context.deviceObject, context.deviceObject, context.ioGuard);
  if (lower) ObDereferenceObject(lower);
  return provider;
}

USBProviderTavrikmk2::USBProviderTavrikmk2(PDEVICE_OBJECT lower, PDEVICE_OBJECT device, RemoveGate* guard)
    : USBProviderBase(kTraits, lower, device, guard) {
  fInputRing = new (std::nothrow) PageMdl(kInputRingBytes, true);
  for (auto& set : fOutputSets)
    for (auto& buffer : set) buffer = static_cast<uint8_t*>(DriverPool::Allocate(kOutputBufferBytes));
}

USBProviderTavrikmk2::~USBProviderTavrikmk2() {
  StatusBlock scratch{};
  if (fEngine) StopStreaming(&scratch, true);
  Close();
  delete fInputRing;
  for (auto& set : fOutputSets)
    for (auto& buffer : set) DriverPool::Free(buffer);
}

void USBProviderTavrikmk2::AdvanceCycleCounter() {
  uint32_t value = CycleCounter();
  while (!__atomic_compare_exchange_n(&fCycleCounter, &value, value == 7 ? 2u : value + 1, false, __ATOMIC_SEQ_CST,
                                      __ATOMIC_SEQ_CST)) {
  }
}

uint8_t* USBProviderTavrikmk2::InputRing() const {
  return fInputRing && !fInputRing->IsEmpty() ? static_cast<uint8_t*>(fInputRing->GetSystemAddress()) : nullptr;
}

ULONG USBProviderTavrikmk2::BuildMessage(const USBRegisterRequest& request, uint8_t sequence, uint8_t* bytes) {
  std::memset(bytes, 0, 10);
  bytes[0] = sequence;
  PutBe32(bytes + 2, request.GetAddress());
  if (request.GetKind() == USBRegisterRequest::kRead) {
    bytes[1] = 4;
    return 6;
  }
  PutBe32(bytes + 6, request.GetValue());
  return 10;
}

bool USBProviderTavrikmk2::TakeNotification(const uint8_t* bytes, ULONG length) {
  if (bytes[1] != 0) return false;
  if (length >= 10 && EnterModel()) {
    fModel->HandleStatusWord(GetBe32(bytes + 6));
    LeaveModel();
  }
  return true;
}

bool USBProviderTavrikmk2::ParseResponse(const uint8_t* bytes, ULONG length, Response* r) {
  r->sequence = bytes[0];
  r->kind = bytes[1];
  if (r->kind == 6 && length >= 11) {
    r->address = GetBe32(bytes + 2);
    r->value = GetBe32(bytes + 7);
    return true;
  }
  if (r->kind == 2 && length >= 6) {
    r->address = GetBe32(bytes + 2);
    return true;
  }
  return false;
}

void USBProviderTavrikmk2::FixConfiguration(uint8_t* descriptor, ULONG length) {
  PatchInterruptEndpoints(reinterpret_cast<USB_CONFIGURATION_DESCRIPTOR*>(descriptor), length);
}

int32_t USBProviderTavrikmk2::ChooseAlternate(uint32_t inSize, uint32_t outSize) {
  if (!fHighSpeed) return 0;
  for (uint32_t i = 0; i < kAlternates; ++i)
    if (kAlternateSizes[i][0] >= inSize && kAlternateSizes[i][1] >= outSize) return static_cast<int32_t>(i);
  // Beyond the table: refused.
  return -1;
}

void USBProviderTavrikmk2::PrepareSelection(USBD_INTERFACE_INFORMATION* info, int32_t alternate, uint32_t inSize,
                                            uint32_t outSize) {
  if (info->NumberOfPipes > 0) info->Pipes[0].MaximumTransferSize = 128;
  if (info->NumberOfPipes > 1) info->Pipes[1].MaximumTransferSize = 128;
  if (alternate != 0 && info->NumberOfPipes > 3) {
    info->Pipes[2].MaximumTransferSize = inSize;
    info->Pipes[3].MaximumTransferSize = outSize;
  }
}

bool USBProviderTavrikmk2::TakePipes(const USBD_INTERFACE_INFORMATION* info, int32_t alternate, uint32_t inSize,
                                     uint32_t outSize) {
  auto find = [&](USBD_PIPE_TYPE type, bool in, auto accept) -> USBD_PIPE_HANDLE {
    for (ULONG i = 0; i < info->NumberOfPipes; ++i) {
      const USBD_PIPE_INFORMATION& p = info->Pipes[i];
      if (p.PipeType == type && USB_ENDPOINT_DIRECTION_IN(p.EndpointAddress) == in && accept(p.MaximumPacketSize))
        return p.PipeHandle;
    }
    return nullptr;
  };
  auto exactly = [](USHORT n) { return [n](USHORT size) { return size == n; }; };
  fResponsePipe = find(UsbdPipeTypeBulk, true, exactly(16));
  if (!fResponsePipe) fResponsePipe = find(UsbdPipeTypeBulk, true, exactly(12));
  fCommandPipe = find(UsbdPipeTypeBulk, false, exactly(16));
  if (!fCommandPipe) fCommandPipe = find(UsbdPipeTypeBulk, false, exactly(12));
  if (!fResponsePipe || !fCommandPipe) return false;
  if (alternate == 0) return true;
  fIsochInPipe = find(UsbdPipeTypeIsochronous, true, [&](USHORT size) { return size >= inSize; });
  fIsochOutPipe = find(UsbdPipeTypeIsochronous, false, [&](USHORT size) { return size >= outSize; });
  fNotifyPipe = find(UsbdPipeTypeBulk, true, exactly(4));
  return fIsochInPipe && fIsochOutPipe && fNotifyPipe;
}

void USBProviderTavrikmk2::OnNotification(const uint8_t*, ULONG) {
  // Each transfer is the engine's tick, whatever it holds.
  if (!TickGateOpen()) return;
  if (auto* engine = dynamic_cast<USBStreamEngine*>(fEngine)) engine->OnPositionWord(0);
}

NTSTATUS USBProviderTavrikmk2::Start() {
  InterlockedExchange(&fBusy, 0);
  InterlockedExchange(&fConfiguring, 0);
  KeSetEvent(&fIdle, IO_NO_INCREMENT, FALSE);
  if (!fResponseReader || !fCommandWriter) return STATUS_UNSUCCESSFUL;
  const NTSTATUS status = SelectAlternate(fInSize, fOutSize);
  if (!NT_SUCCESS(status)) {
    Close();
    return status;
  }
  InterlockedExchange(&fPipesOpen, 1);
  fResponseReader->Start(fResponsePipe);
  fCommandWriter->Start(fCommandPipe);
  uint32_t version = 0;
  if (!NT_SUCCESS(ReadRegister(kVersionRegister, &version)) && !NT_SUCCESS(ReadRegister(kVersionRegister, &version)))
    version = 0;
  fVersion = VersionRecord(version);
  uint32_t unique = 0;
  if (NT_SUCCESS(ReadRegister(kUniqueIdRegister, &unique))) fUniqueId = unique;
  return STATUS_SUCCESS;
}

void USBProviderTavrikmk2::StartStreaming(StatusBlock* status, const StreamStart& start) {
  if (!fHighSpeed || !fResponseReader || !fCommandWriter || !InputRing())
    return Report(status, kErrorBandwidth, 1410);
  if (fEngine) {
    StatusBlock scratch{};
    StopStreaming(&scratch, false);
  }
  if (fClock) fClock->SetReference(fClock);
  const uint32_t r = start.descriptor ? RateCodeOf(*start.descriptor, start.configWord) : 0;
  const uint32_t multiplier = r >= 4 ? 4 : r >= 2 ? 2 : 1;
  const uint32_t g = 8 * multiplier;
  const auto* layout = static_cast<const uint32_t*>(start.layout);
  auto frameBytes = [](uint32_t n) { return 4 * ((n & 2) + 3 * (n / 4)); };
  const uint32_t inSize = layout ? g * frameBytes(layout[1]) + 8 : 0;
  const uint32_t outSize = layout ? g * frameBytes(layout[5]) + 24 : 0;
  if (inSize != fInSize || outSize != fOutSize) {
    // Requests made from here on wait in the queue for the new pipes.
    InterlockedExchange(&fConfiguring, 1);
    WaitIdle();
    InterlockedExchange(&fPipesOpen, 0);
    fResponseReader->Stop();
    fCommandWriter->Stop();
    const NTSTATUS selected = SelectAlternate(inSize, outSize);
    if (!NT_SUCCESS(selected)) {
      Close();
      return Report(status, static_cast<uint32_t>(selected), 1428);
    }
    InterlockedExchange(&fPipesOpen, 1);
    fResponseReader->Start(fResponsePipe);
    fCommandWriter->Start(fCommandPipe);
    SendNext();
  }
  IOManager* made = start.factory ? start.factory->CreateEngine() : nullptr;
  auto* engine = dynamic_cast<USBStreamEngine*>(made);
  if (!engine) {
    delete made;
    return Report(status, kErrorResources, 1440);
  }
  PublishEngine(engine);
  USBEngineSetup setup{};
  setup.factory = start.factory;
  setup.model = fModel;
  setup.audioDevice = start.audioDevice;
  setup.framesPerPacket = g;
  setup.packetsPerPeriod = 2 * start.blockCount / multiplier;
  setup.layout = layout;
  setup.multiplier = multiplier;
  setup.lowerDevice = fLowerDevice;
  setup.sharedStatus = static_cast<SharedStreamStatus*>(start.sharedBlock);
  if (start.clockRoute) {
    setup.clockSource.source = static_cast<int32_t>(start.clockRoute->source);
    setup.clockSource.publish = start.clockRoute->ownsClock;
  }
  setup.timecode = start.timecode;
  setup.rateCode = r;
  setup.secondGeneration = this;
  StatusBlock engineStatus{};
  engine->SetUp(&engineStatus, setup);
  if (engineStatus.code != 0) return Report(status, engineStatus.code, 1458);
  if (fNotifyReader) fNotifyReader->Start(fNotifyPipe);
}

void USBProviderTavrikmk2::StartEngine(StatusBlock* status) {
  if (IsRemoved()) return;
  if (!fEngine) return Report(status, kErrorResources, 1466);
  fEngine->Start();
  auto* engine = dynamic_cast<IOManagerUSBTavrikmk2*>(fEngine);
  if (engine && !engine->IsRunning()) {
    StopStreaming(status, false);
    return Report(status, kErrorSystem, 1470);
  }
  OpenNotifications();
  InterlockedExchange(&fTickGate, 1);
}

void USBProviderTavrikmk2::StopStreaming(StatusBlock* status, bool) {
  InterlockedExchange(&fTickGate, 0);
  // A tick in progress ends before the engine goes.
  CloseNotifications();
  if (fEngine) {
    IOManager* engine = fEngine;
    PublishEngine(nullptr);
    engine->Stop();
    delete engine;
  } else {
    Report(status, kErrorResources, 1478);
  }
  if (fNotifyReader) fNotifyReader->Stop();
  WriteRegisterWord(kStopRegister, 2);
}
