#include "video/lib/pci/PCIVideoAudioClient.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "platform/win32/handles.h"
#include "platform/win32/sync.h"
#include "platform/win32/threads.h"
#include "video/lib/RecordBytes.h"

using record_bytes::Get;
using record_bytes::Put;

// ---- the buffer thread ----

PCIVideoAudioClient::BufferCallbackThread::BufferCallbackThread(PCIVideoAudioClient* owner) : fOwner(owner) {
  fBufferEvent = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  fStopEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  fDoneEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  if (!fBufferEvent || !fStopEvent || !fDoneEvent) return;
  fThread = CreateThread(nullptr, 0, &BufferCallbackThread::Main, this, 0, nullptr);
  if (fThread) SetThreadPriority(fThread, THREAD_PRIORITY_TIME_CRITICAL);
}

PCIVideoAudioClient::BufferCallbackThread::~BufferCallbackThread() {
  StopThread();
  for (HANDLE h : {fBufferEvent, fStopEvent, fDoneEvent})
    if (h) CloseHandle(h);
}

void PCIVideoAudioClient::BufferCallbackThread::StopThread() {
  if (!fThread) return;
  DWORD code = 0;
  if (GetExitCodeThread(fThread, &code) && code == STILL_ACTIVE) {
    SetEvent(fStopEvent);
    // A thread that does not end in time is left; its handle goes.
    WaitForSingleObject(fDoneEvent, kThreadStopWaitMs);
  }
  CloseHandle(fThread);
  fThread = nullptr;
}

DWORD WINAPI PCIVideoAudioClient::BufferCallbackThread::Main(LPVOID self) {
  static_cast<BufferCallbackThread*>(self)->Run();
  return 0;
}

void PCIVideoAudioClient::BufferCallbackThread::Run() {
  const HANDLE events[2] = {fStopEvent, fBufferEvent};
  while (WaitForMultipleObjects(2, events, FALSE, INFINITE) == WAIT_OBJECT_0 + 1) {
    PCIAudioPositionRecord copy;
    std::memcpy(&copy, &fRecord, sizeof copy);
    PCIVideoAudioClient* owner = fOwner;
    try {
      if (owner && owner->fOwner) owner->fOwner->BufferReady(owner, &copy);
    } catch (...) {
      // The owner's failure ends nothing: the next half comes.
    }
  }
  SetEvent(fDoneEvent);
}

// ---- the connection ----

PCIVideoAudioClient::PCIVideoAudioClient(uint32_t service, Client* owner)
    : PCIVideoServiceClient(service, owner, kUserClientTypeAudio), fOwner(owner) {}

PCIVideoAudioClient::~PCIVideoAudioClient() {
  try {
    Stop();
    FreeAudioBuffer();
    TearDown();
  } catch (...) {
  }
}

PCIVideoAudioClient& PCIVideoAudioClient::operator=(PCIVideoAudioClient& other) {
  if (&other == this) return *this;
  Stop();
  FreeAudioBuffer();
  PCIVideoServiceClient::operator=(other);
  fThread = std::move(other.fThread);
  fBuffer = std::move(other.fBuffer);
  fOwner = other.fOwner;
  fRunning = other.fRunning;
  other.fRunning = false;
  if (fThread) fThread->SetOwner(this);
  return *this;
}

bool PCIVideoAudioClient::Call(uint32_t selector, const void* in, uint32_t inSize, void* out, uint32_t outSize) {
  if (!OpenedSuccessfully()) return false;
  if (StructureIStructureO(selector, in, inSize, out, outSize) != 0) return false;
  return Get<int32_t>(static_cast<const uint8_t*>(out)) == 0;
}

bool PCIVideoAudioClient::CreateAudioBuffer(uint32_t inputs, uint32_t outputs, uint32_t bytesPerChannel,
                                            uint8_t** buffer) {
  if (fBuffer) return false;
  const uint64_t total = uint64_t{bytesPerChannel} * (uint64_t{inputs} + outputs);
  if (total == 0 || total > 0xFFFFFFFFull) return false;
  std::unique_ptr<uint8_t[]> bytes(new (std::nothrow) uint8_t[total]());
  if (!bytes) return false;
  auto thread = std::make_unique<BufferCallbackThread>(this);
  if (thread->IsValid() && OpenedSuccessfully()) {
    uint8_t in[44] = {};
    Put<uint64_t>(in, static_cast<uint64_t>(reinterpret_cast<uintptr_t>(thread->GetBufferEvent())));
    Put<uint32_t>(in + 8, inputs);
    Put<uint32_t>(in + 12, outputs);
    Put<uint32_t>(in + 16, bytesPerChannel);
    Put<uint32_t>(in + 20, static_cast<uint32_t>(total));
    Put<uint64_t>(in + 24, static_cast<uint64_t>(reinterpret_cast<uintptr_t>(bytes.get())));
    Put<uint32_t>(in + 32, sizeof(PCIAudioPositionRecord));
    Put<uint64_t>(in + 36, static_cast<uint64_t>(reinterpret_cast<uintptr_t>(thread->GetRecord())));
    uint8_t out[4] = {};
    if (Call(kPCIVideoMethodCreateAudioBuffer, in, sizeof in, out, sizeof out)) {
      fThread = std::move(thread);
      fBuffer = std::move(bytes);
      if (buffer) *buffer = fBuffer.get();
      return true;
    }
  }
  // The thread goes before the buffer it would have read.
  thread.reset();
  return false;
}

void PCIVideoAudioClient::FreeAudioBuffer() {
  if (fThread) {
    fThread->StopThread();
    uint8_t out[4] = {};
    if (OpenedSuccessfully()) Call(kPCIVideoMethodFreeAudioBuffer, nullptr, 0, out, sizeof out);
  }
  fThread.reset();
  fBuffer.reset();
}

bool PCIVideoAudioClient::Start() {
  if (!fBuffer || !SetProperty(kPropertyRunning, 1)) return false;
  fRunning = true;
  return true;
}

void PCIVideoAudioClient::Stop() {
  if (fRunning) SetProperty(kPropertyRunning, 0);
  fRunning = false;
}

uint32_t PCIVideoAudioClient::GetSampleRate() {
  uint32_t rate = 0;
  return GetProperty(kPropertySampleRate, rate) ? rate : 48000;
}

uint32_t PCIVideoAudioClient::SetSampleRate(uint32_t rate) {
  SetProperty(kPropertySampleRate, rate);
  return GetSampleRate();
}

uint32_t PCIVideoAudioClient::GetNumberOfInputs() {
  uint32_t n = 0;
  return GetProperty(kPropertyInputs, n) ? n : 0;
}

uint32_t PCIVideoAudioClient::GetNumberOfOutputs() {
  uint32_t n = 0;
  return GetProperty(kPropertyOutputs, n) ? n : 0;
}

bool PCIVideoAudioClient::GetChannelInfo(bool input, uint32_t index, char* name, int size, uint32_t& channel) {
  uint8_t in[8] = {};
  in[0] = input ? 1 : 0;
  Put<uint32_t>(in + 4, index);
  uint8_t out[40] = {};
  if (!Call(kPCIVideoMethodGetChannelInfo, in, sizeof in, out, sizeof out)) return false;
  if (name && size > 0) {
    // At most size - 1 characters, always terminated.
    const char* text = reinterpret_cast<const char*>(out + 4);
    const size_t length = std::min<size_t>(strnlen(text, 32), static_cast<size_t>(size - 1));
    std::memcpy(name, text, length);
    name[length] = 0;
  }
  channel = Get<uint32_t>(out + 36);
  return true;
}

bool PCIVideoAudioClient::GetTimeInfo(uint32_t& frameCount, uint32_t& deviceClock) {
  const uint8_t in = 0;
  uint8_t out[16] = {};
  if (!Call(kPCIVideoMethodGetTimeInfo, &in, 1, out, sizeof out) || out[12] == 0) return false;
  frameCount = Get<uint32_t>(out + 4);
  deviceClock = Get<uint32_t>(out + 8);
  return true;
}

bool PCIVideoAudioClient::SetMixMatrix(uint32_t rows, uint32_t columns, uint32_t* gains) {
  uint8_t in[16] = {};
  Put<uint32_t>(in, rows);
  Put<uint32_t>(in + 4, columns);
  Put<uint64_t>(in + 8, static_cast<uint64_t>(reinterpret_cast<uintptr_t>(gains)));
  uint8_t out[4] = {};
  return Call(kPCIVideoMethodSetMixMatrix, in, sizeof in, out, sizeof out);
}
