#include "drivers/interface/transports/usb/USBProvider.h"

#include <cstring>
#include <new>

#include "drivers/interface/models/Driver.h"
#include "drivers/interface/models/ModelDescriptor.h"
#include "drivers/interface/models/ModelFactory.h"
#include "drivers/interface/shell/PageMdl.h"
#include "drivers/interface/transports/usb/USBClock.h"
#include "drivers/interface/transports/usb/USBPipeReader.h"
#include "drivers/interface/transports/usb/USBRegisterRequest.h"
#include "drivers/interface/transports/usb/USBStreamEngine.h"
#include "drivers/interface/transports/usb/UsbRoutines.h"

namespace {

constexpr USBProviderBase::Traits kTraits = {"USBProvider", 0, 4, 256, 256, 100, 60'000'000};
// The largest block a 256-byte command message holds after its header.
constexpr uint32_t kMaxBlock = 256 - 8;

void PutLe32(uint8_t* b, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[i] = static_cast<uint8_t>(v >> (8 * i));
}
uint32_t GetLe32(const uint8_t* b) {
  return uint32_t{b[0]} | uint32_t{b[1]} << 8 | uint32_t{b[2]} << 16 | uint32_t{b[3]} << 24;
}

}  // namespace

TransportProvider* USBProvider::Make(const DeviceContext& context) {
  if (!context.deviceObject) return nullptr;
  PDEVICE_OBJECT lower = IoGetLowerDeviceObject(context.deviceObject);
  auto* provider = new (std::nothrow) USBProvider(lower ? lower : context.deviceObject, context.deviceObject,
                                                  context.ioGuard);
  if (lower) ObDereferenceObject(lower);
  return provider;
}

USBProvider::USBProvider(PDEVICE_OBJECT lower, PDEVICE_OBJECT device, RemoveGate* guard)
    : USBProviderBase(kTraits, lower, device, guard) {
  fInput = new (std::nothrow) PageMdl(kStreamBufferBytes, true);
  fOutput = new (std::nothrow) PageMdl(kStreamBufferBytes, true);
}

USBProvider::~USBProvider() {
  StatusBlock scratch{};
  if (fEngine) StopStreaming(&scratch, true);
  Close();
  delete fInput;
  delete fOutput;
}

uint8_t* USBProvider::InputBuffer() const {
  return fInput && !fInput->IsEmpty() ? static_cast<uint8_t*>(fInput->GetSystemAddress()) : nullptr;
}

uint8_t* USBProvider::OutputBuffer() const {
  return fOutput && !fOutput->IsEmpty() ? static_cast<uint8_t*>(fOutput->GetSystemAddress()) : nullptr;
}

// ---- messages ----

ULONG USBProvider::BuildMessage(const USBRegisterRequest& request, uint8_t sequence, uint8_t* bytes) {
  std::memset(bytes, 0, 12);
  bytes[0] = sequence;
  switch (request.GetKind()) {
    case USBRegisterRequest::kRead:
      bytes[1] = 4;
      PutLe32(bytes + 2, request.GetAddress());
      return 6;
    case USBRegisterRequest::kWrite:
      PutLe32(bytes + 4, request.GetAddress());
      PutLe32(bytes + 8, request.GetValue());
      return 12;
    case USBRegisterRequest::kBlock: {
      const uint32_t n = request.GetLength() > kMaxBlock ? kMaxBlock : request.GetLength();
      bytes[1] = 1;
      bytes[2] = static_cast<uint8_t>(n);
      PutLe32(bytes + 4, request.GetAddress());
      if (request.Block()) std::memcpy(bytes + 8, request.Block(), n);
      return 8 + n;
    }
  }
  return 0;
}

bool USBProvider::TakeNotification(const uint8_t* bytes, ULONG length) {
  if (bytes[1] == 0) {
    if (length == 12 && GetLe32(bytes + 4) == kStatusTag && EnterModel()) {
      fModel->HandleStatusWord(GetLe32(bytes + 8));
      LeaveModel();
    }
    return true;
  }
  if (bytes[1] == 1) {
    // The length byte is bounded by the data the transfer carried.
    if (length >= 8 && GetLe32(bytes + 4) == kBlockTag && EnterModel()) {
      const ULONG n = bytes[2] < length - 8 ? bytes[2] : length - 8;
      fModel->HandleStatusBlock(bytes + 8, n);
      LeaveModel();
    }
    return true;
  }
  return false;
}

bool USBProvider::ParseResponse(const uint8_t* bytes, ULONG length, Response* r) {
  r->sequence = bytes[0];
  r->kind = bytes[1];
  if (r->kind == 6 && length >= 12) {
    r->address = GetLe32(bytes + 4);
    r->value = GetLe32(bytes + 8);
    return true;
  }
  if (r->kind == 2 && length >= 7) {
    r->address = GetLe32(bytes + 3);
    return true;
  }
  return false;
}

// ---- configuration ----

void USBProvider::FixConfiguration(uint8_t* d, ULONG length) {
  // The notification endpoint (number 5) is opened as a bulk pipe.
  for (ULONG at = 0; at + 7 <= length && d[at] >= 2; at += d[at]) {
    if (d[at + 1] != USB_ENDPOINT_DESCRIPTOR_TYPE) continue;
    if ((d[at + 3] & USB_ENDPOINT_TYPE_MASK) == USB_ENDPOINT_TYPE_INTERRUPT && (d[at + 2] & 0x7F) == 5) {
      d[at + 3] = static_cast<uint8_t>((d[at + 3] & ~USB_ENDPOINT_TYPE_MASK) | USB_ENDPOINT_TYPE_BULK);
      d[at + 6] = 1;
    }
  }
}

int32_t USBProvider::ChooseAlternate(uint32_t inSize, uint32_t outSize) {
  if (inSize == 0 || outSize == 0 || !fHighSpeed) return 0;
  if (!NT_SUCCESS(ReadConfiguration())) return 0;
  auto* config = reinterpret_cast<USB_CONFIGURATION_DESCRIPTOR*>(fConfiguration);
  for (LONG alternate = 0;; ++alternate) {
    USB_INTERFACE_DESCRIPTOR* d = USBD_ParseConfigurationDescriptorEx(config, config, 0, alternate, -1, -1, -1);
    if (!d) return 0;
    // The endpoints that follow the interface descriptor.
    auto* bytes = reinterpret_cast<uint8_t*>(d);
    const ULONG end = fConfigurationLength - static_cast<ULONG>(bytes - fConfiguration);
    uint32_t inCapacity = 0, outCapacity = 0;
    for (ULONG at = bytes[0]; at + 7 <= end && bytes[at] >= 2 && bytes[at + 1] != USB_INTERFACE_DESCRIPTOR_TYPE;
         at += bytes[at]) {
      if (bytes[at + 1] != USB_ENDPOINT_DESCRIPTOR_TYPE) continue;
      if ((bytes[at + 3] & USB_ENDPOINT_TYPE_MASK) != USB_ENDPOINT_TYPE_ISOCHRONOUS) continue;
      const uint32_t packet = bytes[at + 4] | bytes[at + 5] << 8;
      const uint32_t capacity = (packet & 0x7FF) * (1 + ((packet >> 11) & 3));
      (USB_ENDPOINT_DIRECTION_IN(bytes[at + 2]) ? inCapacity : outCapacity) = capacity;
    }
    if (inCapacity >= inSize && outCapacity >= outSize && inCapacity && outCapacity) return alternate;
  }
}

bool USBProvider::TakePipes(const USBD_INTERFACE_INFORMATION* info, int32_t, uint32_t, uint32_t) {
  if (info->NumberOfPipes < 2) return false;
  fCommandPipe = info->Pipes[0].PipeHandle;
  fResponsePipe = info->Pipes[1].PipeHandle;
  if (info->NumberOfPipes > 4) {
    fIsochOutPipe = info->Pipes[2].PipeHandle;
    fIsochInPipe = info->Pipes[3].PipeHandle;
    fNotifyPipe = info->Pipes[4].PipeHandle;
  }
  return fCommandPipe && fResponsePipe;
}

void USBProvider::ForgetPipes() {
  fAlternate = -1;
  fCommandPipe = fResponsePipe = fIsochInPipe = fIsochOutPipe = fNotifyPipe = nullptr;
}

// ---- Start and reset ----

NTSTATUS USBProvider::Start() {
  InterlockedExchange(&fBusy, 0);
  InterlockedExchange(&fConfiguring, 0);
  KeSetEvent(&fIdle, IO_NO_INCREMENT, FALSE);
  if (!fResponseReader || !fCommandWriter) return STATUS_UNSUCCESSFUL;
  NTSTATUS status = SelectAlternate(0, 0);
  if (!NT_SUCCESS(status)) {
    Close();
    ForgetPipes();
    status = SelectAlternate(0, 0);
    if (!NT_SUCCESS(status)) {
      Close();
      ForgetPipes();
      return status;
    }
  }
  if (!fCommandPipe || !fResponsePipe) {
    Close();
    return STATUS_INSUFFICIENT_RESOURCES;
  }
  InterlockedExchange(&fPipesOpen, 1);
  fResponseReader->Start(fResponsePipe);
  fCommandWriter->Start(fCommandPipe);
  WriteRegisterWord(kControlRegister, 0);
  uint32_t version = 0;
  if (!NT_SUCCESS(ReadRegister(kVersionRegister, &version))) version = 0;
  fVersion = VersionRecord(version);
  uint32_t unique = 0;
  if (NT_SUCCESS(ReadRegister(kUniqueIdRegister, &unique))) fUniqueId = unique;
  return STATUS_SUCCESS;
}

void USBProvider::ResetDevice() {
  if (IsEngineRunning() || !fResponseReader || !fCommandWriter) return;
  InterlockedExchange(&fPipesOpen, 0);
  WaitIdle();
  fResponseReader->Stop();
  fCommandWriter->Stop();
  KeCancelTimer(&fTimer);
  CancelAll(STATUS_CANCELLED);
  ResetPort(fLowerDevice);
  fResponseReader->Start(fResponsePipe);
  fCommandWriter->Start(fCommandPipe);
  InterlockedExchange(&fConfiguring, 0);
  InterlockedExchange(&fPipesOpen, 1);
}

// ---- register blocks ----

AsyncRequest* USBProvider::CreateBlockWriteRequest(uint64_t address, uint32_t length) {
  if (length == 0 || length > kMaxBlock) return nullptr;
  return MakeRequest(USBRegisterRequest::kBlock, static_cast<uint32_t>(address), length, nullptr, nullptr);
}

bool USBProvider::WriteBlock(uint64_t address, const void* data, uint32_t length) {
  AsyncRequest* request = CreateBlockWriteRequest(address, length);
  if (!request) return false;
  request->SetData(data, length);
  const NTSTATUS status = request->Execute();
  request->Release();
  return NT_SUCCESS(status);
}

// ---- streams ----

USBIsochReader* USBProvider::CreateInputStream(USBIsochReader::Callback completion, void* engine) {
  uint8_t* buffer = InputBuffer();
  if (!fIsochInPipe || !buffer || !fClock || !fInSize || fInSize * kStreamPackets > kStreamBufferBytes) return nullptr;
  auto* reader = new (std::nothrow) USBIsochReader(completion, engine, fLowerDevice, fIsochInPipe, buffer,
                                                   fInSize * kStreamPackets, fInSize, fClock->BusTime());
  if (reader && !reader->IsValid()) {
    delete reader;
    return nullptr;
  }
  return reader;
}

USBIsochWriter* USBProvider::CreateOutputStream(USBIsochWriter::Callback completion, void* engine) {
  uint8_t* buffer = OutputBuffer();
  if (!fIsochOutPipe || !buffer || !fOutSize || fOutSize * kStreamPackets > kStreamBufferBytes) return nullptr;
  auto* writer = new (std::nothrow) USBIsochWriter(fLowerDevice, completion, engine, fIsochOutPipe, buffer,
                                                   fOutSize * kStreamPackets, fOutSize);
  if (writer && !writer->IsValid()) {
    delete writer;
    return nullptr;
  }
  return writer;
}

void USBProvider::OnNotification(const uint8_t* bytes, ULONG length) {
  if (length < 4 || !bytes) return;
  auto* engine = dynamic_cast<USBStreamEngine*>(fEngine);
  if (!engine) return;
  engine->OnPositionWord(uint32_t{bytes[0]} << 24 | uint32_t{bytes[1]} << 16 | uint32_t{bytes[2]} << 8 | bytes[3]);
}

void USBProvider::StartStreaming(StatusBlock* status, const StreamStart& start) {
  // 1.
  if (!fHighSpeed || !fResponseReader || !fCommandWriter || !InputBuffer() || !OutputBuffer())
    return Report(status, kErrorBandwidth, 1210);
  if (fEngine) {
    StatusBlock scratch{};
    StopStreaming(&scratch, false);
  }
  // 2.
  if (fClock) fClock->SetReference(fClock);
  // 3.
  const uint32_t r = start.descriptor ? RateCodeOf(*start.descriptor, start.configWord) : 0;
  const uint32_t multiplier = r >= 4 ? 4 : r >= 2 ? 2 : 1;
  const uint32_t g = 8 * multiplier;
  const uint32_t packets = 2 * start.blockCount / multiplier;
  fStreamWord = 2 * start.blockCount;
  // 4.
  const auto* layout = static_cast<const uint32_t*>(start.layout);
  const uint32_t inSize = layout ? g * FrameBytes(layout[1]) : 0;
  const uint32_t outSize = layout ? g * FrameBytes(layout[5]) : 0;
  // 5.
  if (inSize != fInSize || outSize != fOutSize || fAlternate < 0) {
    // Requests made from here on wait in the queue for the new pipes.
    InterlockedExchange(&fConfiguring, 1);
    WaitIdle();
    InterlockedExchange(&fPipesOpen, 0);
    fResponseReader->Stop();
    fCommandWriter->Stop();
    const NTSTATUS selected = SelectAlternate(inSize, outSize);
    if (!NT_SUCCESS(selected)) {
      Close();
      ForgetPipes();
      fStreamWord = 0;
      return Report(status, static_cast<uint32_t>(selected), 1236);
    }
    InterlockedExchange(&fPipesOpen, 1);
    fResponseReader->Start(fResponsePipe);
    fCommandWriter->Start(fCommandPipe);
    SendNext();
  }
  // 6.
  std::memset(InputBuffer(), 0, kStreamBufferBytes);
  std::memset(OutputBuffer(), 0, kStreamBufferBytes);
  if (!fIsochInPipe || !fIsochOutPipe || !fNotifyPipe) {
    fStreamWord = 0;
    return Report(status, kErrorResources, 1250);
  }
  // 7.
  IOManager* made = start.factory ? start.factory->CreateEngine() : nullptr;
  auto* engine = dynamic_cast<USBStreamEngine*>(made);
  if (!engine) {
    delete made;
    fStreamWord = 0;
    return Report(status, kErrorResources, 1258);
  }
  PublishEngine(engine);
  USBEngineSetup setup{};
  setup.factory = start.factory;
  setup.model = fModel;
  setup.audioDevice = start.audioDevice;
  setup.framesPerPacket = g;
  setup.packetsPerPeriod = packets;
  setup.layout = layout;
  setup.multiplier = multiplier;
  setup.lowerDevice = fLowerDevice;
  setup.sharedStatus = static_cast<SharedStreamStatus*>(start.sharedBlock);
  if (start.clockRoute) {
    setup.clockSource.source = static_cast<int32_t>(start.clockRoute->source);
    setup.clockSource.publish = start.clockRoute->ownsClock;
  }
  setup.timecode = start.timecode;
  setup.provider = this;
  setup.rateCode = r;
  StatusBlock engineStatus{};
  engine->SetUp(&engineStatus, setup);
  // 8.
  if (engineStatus.code != 0) return Report(status, engineStatus.code, 1283);
  if (fNotifyReader) fNotifyReader->Start(fNotifyPipe);
  if (fModel) fModel->WriteConfigRegisters(status);
}

void USBProvider::StartEngine(StatusBlock* status) {
  OpenNotifications();
  if (fAlternate >= 0 && fCommandPipe && fResponsePipe && fIsochInPipe && fIsochOutPipe && !IsRemoved()) {
    if (!fEngine) return Report(status, kErrorResources, 1301);
    fEngine->Start();
    InterlockedExchange(&fRunning, 1);
    return;
  }
  StatusBlock scratch{};
  StopStreaming(&scratch, false);
  Report(status, kErrorSystem, 1308);
}

void USBProvider::StopStreaming(StatusBlock* status, bool) {
  InterlockedExchange(&fRunning, 0);
  CloseNotifications();
  if (fNotifyReader) fNotifyReader->Stop();
  fStreamWord = 0;
  if (!fEngine) return Report(status, kErrorResources, 1320);
  IOManager* engine = fEngine;
  PublishEngine(nullptr);
  engine->Stop();
  delete engine;
}
