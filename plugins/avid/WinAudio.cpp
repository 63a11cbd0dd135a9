#include "plugins/avid/WinAudio.h"

#include <algorithm>
#include <atomic>
#include <cstring>

#include "asio/pcivideo/PCIVideoASIO.h"
#include "platform/win32/threads.h"
#include "plugins/avid/CounterTime.h"
#include "plugins/avid/Quiven4AudioAPIWin.h"
#include "plugins/avid/ZARNDevice.h"
#include "video/lib/VideoConfig.h"
#include "video/lib/VideoIsoc.h"
#include "videoconsole/audio/Quiven4AudioControl.h"

namespace AvidPlugIn {

namespace {

constexpr const char* kSource = "AvidPlugInWinAudio";
// The FireWire units' audio driver object.
constexpr CLSID kFireWireAudioClassID = {0x35E63F42, 0xC4BD, 0x11D1, {0x85, 0xB2, 0x00, 0x10, 0x4B, 0x2E, 0xDC, 0x4D}};

// The engine the driver's callbacks go to.
std::atomic<WinAudio*> gEngine{nullptr};

int64_t Samples(const ASIOSamples& s) { return static_cast<int64_t>((static_cast<uint64_t>(s.hi) << 32) | s.lo); }
uint64_t Stamp(const ASIOTimeStamp& s) { return (static_cast<uint64_t>(s.hi) << 32) | s.lo; }

}  // namespace

WinAudio::WinAudio(ZARNDevice& adaptor) : Audio(adaptor), fSlot(TlsAlloc()) {
  fCallbacks.bufferSwitch = &WinAudio::BufferSwitch;
  fCallbacks.sampleRateDidChange = &WinAudio::RateChanged;
  fCallbacks.asioMessage = &WinAudio::Message;
  fCallbacks.bufferSwitchTimeInfo = &WinAudio::BufferSwitchTimeInfo;
  gEngine = this;
}

WinAudio::~WinAudio() {
  Stop();
  JoinStopThread();
  Release();
  WinAudio* self = this;
  gEngine.compare_exchange_strong(self, nullptr);
  if (fSlot != TLS_OUT_OF_INDEXES) TlsFree(fSlot);
}

void WinAudio::Release() {
  fAPI.reset();
  if (fExtensions) fExtensions->Release();
  fExtensions = nullptr;
  if (fDriver) fDriver->Release();
  fDriver = nullptr;
}

bool WinAudio::Initialize() {
  if (fSlot == TLS_OUT_OF_INDEXES) {
    ReportError(acf::kFail, kSource, __LINE__, "Error Code: err");
    return false;
  }
  fResetRequested = false;
  const unsigned long softwareID = fAdaptor.GetConfig()->GetSoftwareID();
  CLSID clsid;
  if (softwareID == 1 || softwareID == 2) {
    clsid = zarnasio::kPCIVideoClassID;
  } else if (softwareID == 36) {
    clsid = kFireWireAudioClassID;
  } else {
    ReportError(acf::kUnexpected, kSource, __LINE__, "Error Code: err");
    return false;
  }
  // The stream driver convention: the class id is also the interface id.
  HRESULT created = CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, clsid, reinterpret_cast<void**>(&fDriver));
  if (FAILED(created) || !fDriver) {
    fDriver = nullptr;
    ReportError(static_cast<ACFRESULT>(created), kSource, __LINE__, "Error Code: err");
    return false;
  }
  HRESULT queried = fDriver->QueryInterface(zarnasio::kASIOExtensionsID, reinterpret_cast<void**>(&fExtensions));
  if (FAILED(queried) || !fExtensions) {
    fExtensions = nullptr;
    ReportError(static_cast<ACFRESULT>(queried), kSource, __LINE__, "Error Code: err");
    Release();
    return false;
  }
  // Only the FireWire units' driver object has the audio interface.
  Quiven4AudioControl* control = nullptr;
  if (SUCCEEDED(fDriver->QueryInterface(kQuiven4AudioControlInterface, reinterpret_cast<void**>(&control))) &&
      control) {
    fAPI = std::make_unique<Quiven4AudioAPIWin>(control);
    control->Release();
  }
  if (!fAdaptor.ConfigureAudio(fAPI.get())) {
    Release();
    return false;
  }
  if (fDriver->init(nullptr) != ASIOTrue) {
    ReportError(acf::kUnexpected, kSource, __LINE__, "Error Code: err");
    Release();
    return false;
  }
  return true;
}

uint32_t WinAudio::GetBufferSize() {
  int32_t minimum = 0, maximum = 0, preferred = 0, granularity = 0;
  if (!fDriver || fDriver->getBufferSize(&minimum, &maximum, &preferred, &granularity) != ASE_OK) return 0;
  return preferred > 0 ? static_cast<uint32_t>(preferred) : 0;
}

double WinAudio::GetSampleRate() {
  ASIOSampleRate rate = 0;
  if (!fDriver || fDriver->getSampleRate(&rate) != ASE_OK) return 0;
  return rate;
}

ACFRESULT WinAudio::SetSampleRate(double rate) {
  if (!fDriver) return acf::kUnexpected;
  if (GetSampleRate() == rate) return acf::kOK;
  ASIOError error;
  if (!IsStarted()) {
    // Without buffers the driver may not change its rate: empty ones.
    fDriver->createBuffers(nullptr, 0, static_cast<int32_t>(GetBufferSize()), &fCallbacks);
    error = fDriver->setSampleRate(rate);
    fDriver->disposeBuffers();
  } else {
    error = fDriver->setSampleRate(rate);
  }
  if (fResetRequested) {
    Stop();
    Release();
    if (!Initialize()) return acf::kUnexpected;
  }
  if (error != ASE_OK) return ReportError(acf::kUnexpected, kSource, __LINE__, "Error Code: err");
  return acf::kOK;
}

ACFRESULT WinAudio::SetExtensionFlag(int32_t, int32_t, int32_t) {
  if (!fExtensions) return acf::kUnexpected;
  // The PCI video driver's second method takes no arguments.
  fExtensions->Reserved();
  return acf::kOK;
}

bool WinAudio::IsCallbackThread() { return fCallbackThread != 0 && fCallbackThread == GetCurrentThreadId(); }

uint32_t WinAudio::GetDriverInputCount() {
  int32_t inputs = 0, outputs = 0;
  if (!fDriver || fDriver->getChannels(&inputs, &outputs) != ASE_OK) return 0;
  return static_cast<uint32_t>(std::max(inputs, 0));
}

uint32_t WinAudio::GetDriverOutputCount() {
  int32_t inputs = 0, outputs = 0;
  if (!fDriver || fDriver->getChannels(&inputs, &outputs) != ASE_OK) return 0;
  return static_cast<uint32_t>(std::max(outputs, 0));
}

ACFRESULT WinAudio::StartDriver() {
  if (!fDriver) return acf::kUnexpected;
  int32_t inputLatency = 0, outputLatency = 0;
  fDriver->getLatencies(&inputLatency, &outputLatency);
  fLatency = fRate > 0 ? static_cast<uint64_t>(SecondsToTicks((inputLatency + outputLatency) / fRate)) : 0;
  int32_t inputs = 0, outputs = 0;
  fDriver->getChannels(&inputs, &outputs);
  // The 32 records hold 16 of each direction, whatever the driver reports.
  fDriverInputs = std::clamp<int32_t>(inputs, 0, static_cast<int32_t>(kMaxChannels));
  fDriverOutputs = std::clamp<int32_t>(outputs, 0, static_cast<int32_t>(kMaxChannels));
  const int32_t inputSwap = fAdaptor.AreBanksSwapped(1) && fDriverInputs == 16 ? 8 : 0;
  const int32_t outputSwap = fAdaptor.AreBanksSwapped(0) && fDriverOutputs == 16 ? 8 : 0;
  fRecordCount = 0;
  for (int32_t i = 0; i < fDriverInputs; ++i) fRecords[fRecordCount++] = {ASIOTrue, i ^ inputSwap, {nullptr, nullptr}};
  for (int32_t i = 0; i < fDriverOutputs; ++i)
    fRecords[fRecordCount++] = {ASIOFalse, i ^ outputSwap, {nullptr, nullptr}};
  ASIOError error = fDriver->createBuffers(fRecords, fRecordCount, static_cast<int32_t>(fBufferSize), &fCallbacks);
  if (error != ASE_OK) return ReportError(acf::kUnexpected, kSource, __LINE__, "Error Code: err");
  for (int half = 0; half < 2; ++half) {
    std::fill(std::begin(fInputPointers[half]), std::end(fInputPointers[half]), nullptr);
    std::fill(std::begin(fOutputPointers[half]), std::end(fOutputPointers[half]), nullptr);
    for (int32_t i = 0; i < fDriverInputs; ++i)
      fInputPointers[half][i] = static_cast<const int32_t*>(fRecords[i].buffers[half]);
    for (int32_t i = 0; i < fDriverOutputs; ++i)
      fOutputPointers[half][i] = static_cast<int32_t*>(fRecords[fDriverInputs + i].buffers[half]);
  }
  error = fDriver->start();
  if (error != ASE_OK) {
    fDriver->disposeBuffers();
    return ReportError(acf::kUnexpected, kSource, __LINE__, "Error Code: err");
  }
  return acf::kOK;
}

void WinAudio::StopDriver() {
  if (!fDriver) return;
  if (fDriver->stop() != ASE_OK) ReportError(acf::kUnexpected, kSource, __LINE__, "Error Code: err");
  if (fDriver->disposeBuffers() != ASE_OK) ReportError(acf::kUnexpected, kSource, __LINE__, "Error Code: err");
}

ACFRESULT WinAudio::SendMixMatrix(uint32_t rows, uint32_t columns, const float* gains) {
  if (!fExtensions) return acf::kUnexpected;
  if (fExtensions->SetMixMatrix(static_cast<int32_t>(rows), static_cast<int32_t>(columns), gains) != ASE_OK)
    return ReportError(acf::kUnexpected, kSource, __LINE__, "Error Code: err");
  return acf::kOK;
}

int32_t WinAudio::Message(int32_t selector, int32_t, void*, double*) {
  WinAudio* engine = gEngine;
  if (!engine) return 0;
  if (selector == kAsioResetRequest) {
    engine->fResetRequested = true;
    return 1;
  }
  if (selector == kAsioSupportsTimeInfo) return zarnasio::kExtendedTimeAnswer;
  return 0;
}

ASIOTime* WinAudio::BufferSwitchTimeInfo(ASIOTime* time, int32_t half, ASIOBool) {
  WinAudio* engine = gEngine;
  if (!engine || !time) return nullptr;
  engine->OnBuffer(time, half);
  return nullptr;
}

void WinAudio::OnBuffer(const ASIOTime* time, int32_t half) {
  fCallbackThread = GetCurrentThreadId();
  if (!TlsGetValue(fSlot)) {
    acf::HostAudioClient* client;
    {
      Orvanta::Mutex::WithLock lock(fLock);
      client = fClient;
    }
    if (client) client->ThreadStarted();
    TlsSetValue(fSlot, this);
  }
  const uint32_t flags = time->timeInfo.flags;
  const double speed = (flags & kSpeedValid) ? time->timeInfo.speed : 1.0;
  uint64_t systemTime = Stamp(time->timeInfo.systemTime);
  if (systemTime >> 63) {
    // A video field index: the engine's counter time of that field.
    VideoIsoc* isoc = fAdaptor.GetIsoc().get();
    systemTime = isoc ? isoc->TimestampToSystemTime(static_cast<unsigned long>(systemTime & ~(1ull << 63))) : 0;
  }
  if (fOutputsEnabled) systemTime += fLatency;
  const int h = half & 1;
  // Channels the engine does not fill are silent.
  for (int32_t i = static_cast<int32_t>(fOutputs); i < fDriverOutputs; ++i)
    if (fOutputPointers[h][i]) std::memset(fOutputPointers[h][i], 0, fBufferSize * sizeof(int32_t));
  ProcessBuffer(Samples(time->timeInfo.samplePosition), systemTime, flags, speed, fInputPointers[h], fOutputPointers[h]);
  if (fDriver) fDriver->outputReady();
  fCallbackThread = 0;
}

}  // namespace AvidPlugIn
