#include "asio/AsioDriver.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "asio/AsioTexts.h"
#include "clientapi/common/NotificationCallbacks.h"
#include "clientapi/sl/CardApi.h"
#include "clientapi/sl/CardOperations.h"
#include "clientapi/sl/StrandlokSession.h"
#include "clientapi/sl/ZARN_Exception.h"
#include "platform/ui/messagebox.h"
#include "platform/win32/clock.h"
#include "platform/win32/handles.h"
#include "platform/win32/threads.h"

namespace zarnasio {

namespace {

// One card driver call: a status with a non-zero code ends the caller's
// sequence as a ZARN_Exception.
template <class F, class... A>
uint32_t Card(F function, A... arguments) {
  StatusBlock status{};
  const uint32_t result = function(&status, arguments...);
  zarn::ZARN_Exception::ThrowIfError(status);
  return result;
}

// The card's channel names are wide; the host's are bytes.
std::string Narrow(const WCHAR* text) {
  std::string out;
  for (; *text; ++text) out.push_back(*text < 0x100 ? static_cast<char>(*text) : '?');
  return out;
}

void CopyName(char* to, const char* from) {
  // Cut to 31 characters and always terminated.
  std::memset(to, 0, 32);
  std::memcpy(to, from, std::min<size_t>(std::strlen(from), 31));
}

std::atomic<bool> gOfflineWarningShowing{false};

}  // namespace

std::atomic<int32_t>& ModuleObjectCount() {
  static std::atomic<int32_t> count{0};
  return count;
}

AsioDriver::AsioDriver() { ++ModuleObjectCount(); }

AsioDriver::~AsioDriver() = default;

HRESULT AsioDriver::QueryInterface(REFIID iid, void** object) {
  if (!object) return E_POINTER;
  // Hosts ask for the driver's class ID as the interface.
  if (iid == IID_IUnknown || iid == kDriverClassID) {
    *object = static_cast<IASIO*>(this);
    AddRef();
    return S_OK;
  }
  *object = nullptr;
  return E_NOINTERFACE;
}

ULONG AsioDriver::AddRef() { return ++fRefs; }

ULONG AsioDriver::Release() {
  const ULONG left = --fRefs;
  if (left == 0) Destroy();
  return left;
}

ASIOError AsioDriver::MapDriverError(int32_t code) {
  switch (code) {
    case 2:
    case 10:
    case 14:
      return ASE_InvalidParameter;
    case 3:
    case 4:
    case 7:
    case 8:
    case 11:
    case 15:
      return ASE_InvalidMode;
    case 16:
      return ASE_NoMemory;
    default:
      return ASE_NotPresent;
  }
}

uint32_t AsioDriver::BufferFrames() { return 16 * Card(zarn::GetBufferMultiple) * Card(zarn::GetBufferSize); }

bool AsioDriver::IsClockTrusted() { return Card(zarn::GetClockLockState) != 0 || Card(zarn::GetClockSource) == 3; }

int32_t AsioDriver::HostMessage(int32_t selector, int32_t value) {
  if (!fCallbacksSet.load() || !fCallbacks.asioMessage) return 0;
  return fCallbacks.asioMessage(selector, value, nullptr, nullptr);
}

ASIOBool AsioDriver::init(void* sysHandle) {
  try {
    if (!CheckHostVersion()) return ASIOFalse;
    fHostWindow = sysHandle;
    fInputs.clear();
    fOutputs.clear();
    {
      // The session is made under the API lock before the sign-in.
      zarn::WithMutexLocked locked;
      StatusBlock status{};
      if (!zarn::EnsureApiSession(&status)) return ASIOFalse;
      const ClientTarget events{clientapi::CallbackWord(&AsioDriver::OnDriverEvent),
                                clientapi::ContextWord(&fSignIn), 0};
      fSignIn.clientId = Card(zarn::RegisterClient, 1u, events);
    }
    fSignIn.owner = this;
    fSignIn.countdown = &fCountdown;
    fSignIn.signedIn = 1;
    if (Card(zarn::GetEnabledOutputCount) == 0) {
      HWND owner = static_cast<HWND>(fHostWindow);
      MessageBoxA(owner, kNoOutputsText, nullptr, MB_ICONERROR | MB_TASKMODAL);
      for (;;) {
        if (LaunchConsole(fHostWindow, nullptr) != 0) break;
        if (Card(zarn::GetEnabledOutputCount) > 0) {
          Card(zarn::SaveDriverPrefs);
          break;
        }
        if (MessageBoxA(owner, kNoOutputsText, nullptr, MB_RETRYCANCEL | MB_ICONERROR | MB_TASKMODAL) != IDRETRY)
          break;
      }
      if (Card(zarn::GetEnabledOutputCount) == 0) return ASIOFalse;
    }
    fClockTrusted = IsClockTrusted();
    const uint32_t rate = Card(zarn::GetSampleRate);
    fRateMultiple = rate <= 48000 ? 1 : rate <= 96000 ? 2 : 4;
    const ClientTarget buffers{clientapi::CallbackWord(&AsioDriver::OnBufferNotification),
                               clientapi::ContextWord(this), 0};
    Card(zarn::SetClientBufferTarget, fSignIn.clientId, buffers);
    fBufferFrames = BufferFrames();
    fSamplePosition = 0;
    fDoubledInputLatency = 2 * static_cast<int32_t>(Card(zarn::GetInputLatency));
    return ASIOTrue;
  } catch (...) {
    return ASIOFalse;
  }
}

void AsioDriver::getDriverName(char* name) { std::snprintf(name, 32, "%s", kDriverName); }

int32_t AsioDriver::getDriverVersion() { return 3; }

void AsioDriver::getErrorMessage(char* text) { text[0] = 0; }

ASIOError AsioDriver::start() {
  return Guarded(true, [&] {
    if (fOffline) return ASE_NotPresent;
    fBufferFrames = BufferFrames();
    fBufferIndex = 0;
    fSamplePosition = 0;
    fStarted = true;
    return ASE_OK;
  });
}

ASIOError AsioDriver::stop() {
  fStarted = false;
  return ASE_OK;
}

ASIOError AsioDriver::getChannels(int32_t* inputs, int32_t* outputs) {
  return Guarded(true, [&] {
    const uint32_t in = Card(zarn::GetEnabledInputCount);
    const uint32_t out = Card(zarn::GetEnabledOutputCount);
    if (in == 0 && out == 0) return ASE_NotPresent;
    if (inputs) *inputs = static_cast<int32_t>(in);
    if (outputs) *outputs = static_cast<int32_t>(out);
    return ASE_OK;
  });
}

ASIOError AsioDriver::getLatencies(int32_t* input, int32_t* output) {
  return Guarded(true, [&] {
    const uint32_t in = Card(zarn::GetInputLatency);
    const uint32_t out = Card(zarn::GetOutputLatency);
    if (input) *input = static_cast<int32_t>(in);
    if (output) *output = static_cast<int32_t>(out);
    return ASE_OK;
  });
}

ASIOError AsioDriver::getBufferSize(int32_t* minimum, int32_t* maximum, int32_t* preferred, int32_t* granularity) {
  return Guarded(true, [&] {
    const int32_t frames = static_cast<int32_t>(BufferFrames());
    if (minimum) *minimum = frames;
    if (maximum) *maximum = frames;
    if (preferred) *preferred = frames;
    if (granularity) *granularity = 0;
    return ASE_OK;
  });
}

ASIOError AsioDriver::canSampleRate(ASIOSampleRate rate) {
  return Guarded(true, [&] {
    for (uint32_t i = 0;; ++i) {
      const uint32_t listed = Card(zarn::GetSampleRateAtIndex, i);
      if (listed == 0) return ASE_NoClock;
      if (static_cast<double>(listed) == rate) return ASE_OK;
    }
  });
}

ASIOError AsioDriver::getSampleRate(ASIOSampleRate* rate) {
  return Guarded(true, [&] {
    double value;
    if (fClockTrusted) {
      if (fPendingRate != 0) {
        value = fPendingRate;
        HostMessage(kAsioResetRequest, 0);
      } else {
        value = Card(zarn::GetSampleRate);
      }
      fReportedRate = value;
    } else {
      value = fEstimatedRate != 0 ? fEstimatedRate : static_cast<double>(Card(zarn::GetSampleRate));
    }
    if (rate) *rate = value;
    return ASE_OK;
  });
}

ASIOError AsioDriver::setSampleRate(ASIOSampleRate rate) {
  return Guarded(true, [&] {
    if (static_cast<double>(Card(zarn::GetSampleRate)) == rate) return ASE_OK;
    if (!fClockTrusted) return ASE_InvalidMode;
    if (canSampleRate(rate) != ASE_OK) return ASE_NoClock;
    const uint32_t value = static_cast<uint32_t>(rate);
    if (!Card(zarn::SampleRateChangeNeedsRestart, value)) {
      Card(zarn::SetSampleRate, value, 0u);
      return ASE_OK;
    }
    // Another rate multiple needs the engine stopped: the host lets the
    // driver go, and its release makes the change.
    fSavedSettings.reset();
    fPendingRate = rate;
    HostMessage(kAsioResetRequest, 0);
    return ASE_OK;
  });
}

std::vector<ClockSourceEntry> AsioDriver::BuildClockSourceList() {
  static const char* const kWords[] = {kClockInternal, kClockControlTrack, kClockAdat, kClockSmpte};
  std::vector<ClockSourceEntry> list;
  WCHAR model[64] = {};
  Card(zarn::GetCardModelName, model, 64u);
  auto add = [&](int32_t index, const std::string& name) {
    ClockSourceEntry entry{index, {}};
    CopyName(entry.name, name.c_str());
    list.push_back(entry);
  };
  for (uint32_t source = 0; source < 4; ++source)
    if (Card(zarn::IsClockSourceAvailable, source)) add(static_cast<int32_t>(source), Narrow(model) + ": " + kWords[source]);
  const uint32_t slots = Card(zarn::GetInterfaceCount);
  for (uint32_t i = 0; i < slots; ++i) {
    if (!Card(zarn::IsInterfacePresent, i)) continue;
    WCHAR slot[64] = {};
    Card(zarn::GetInterfaceSlotName, i, slot, 64u);
    if (Card(zarn::IsClockSourceAvailable, i + 4)) add(static_cast<int32_t>(i + 4), Narrow(slot) + ": " + kClockVideo);
    uint64_t id = 0;
    Card(zarn::GetInterfaceId, &id, 8u, i);
    for (uint32_t j = 0;; ++j) {
      WCHAR source[64] = {};
      StatusBlock status{};
      if (!zarn::GetInterfaceClockSourceName(&status, id, j, source, 64u) || status.code != 0) break;
      add(static_cast<int32_t>(j | (i + 8) << 16), Narrow(slot) + ": " + Narrow(source));
    }
  }
  return list;
}

int32_t AsioDriver::CurrentClockSourceIndex() {
  const uint32_t s = Card(zarn::GetClockSource);
  if (s < 8) return static_cast<int32_t>(s);
  const uint32_t slot = s - 8;
  if (slot < Card(zarn::GetInterfaceCount) && Card(zarn::IsInterfacePresent, slot)) {
    uint64_t id = 0;
    Card(zarn::GetInterfaceId, &id, 8u, slot);
    return static_cast<int32_t>(Card(zarn::GetInterfaceSyncBank, id) | s << 16);
  }
  return -1;
}

ASIOError AsioDriver::getClockSources(ASIOClockSource* clocks, int32_t* count) {
  return Guarded(true, [&] {
    if (!clocks || !count) return ASE_InvalidParameter;
    const std::vector<ClockSourceEntry> list = BuildClockSourceList();
    const int32_t current = CurrentClockSourceIndex();
    ASIOClockSource& one = clocks[0];
    one = ASIOClockSource{0, -1, -1, ASIOTrue, {}};
    const ClockSourceEntry* named = list.empty() ? nullptr : &list.front();
    for (const ClockSourceEntry& entry : list)
      if (entry.index == current) named = &entry;
    if (named) CopyName(one.name, named->name);
    *count = 1;
    return ASE_OK;
  });
}

ASIOError AsioDriver::setClockSource(int32_t) { return ASE_OK; }

ASIOError AsioDriver::getSamplePosition(ASIOSamples* position, ASIOTimeStamp* time) {
  const uint64_t samples = fSamplePosition.load();
  if (position) *position = ASIOSamples{static_cast<uint32_t>(samples >> 32), static_cast<uint32_t>(samples)};
  const uint64_t ns = static_cast<uint64_t>(fPeriodTime.load()) * 1000000ull;
  if (time) *time = ASIOTimeStamp{static_cast<uint32_t>(ns >> 32), static_cast<uint32_t>(ns)};
  return ASE_OK;
}

ASIOError AsioDriver::getChannelInfo(ASIOChannelInfo* info) {
  return Guarded(true, [&] {
    if (!info) return ASE_InvalidParameter;
    info->isActive = ASIOTrue;
    info->channelGroup = 0;
    info->type = ASIOSTInt32LSB;
    WCHAR name[64] = {};
    char text[160];
    const uint32_t index = static_cast<uint32_t>(info->channel);
    if (info->isInput) {
      const uint32_t id = Card(zarn::GetEnabledInputAt, index);
      Card(zarn::GetInputChannelName, id, name, 64u);
      const uint32_t inBank = Card(zarn::GetChannelIndexInBank, id);
      std::snprintf(text, sizeof text, "%s %d", Narrow(name).c_str(), static_cast<int>(inBank + 1));
    } else {
      const uint32_t id = Card(zarn::GetEnabledOutputAt, index);
      Card(zarn::GetOutputChannelName, id, name, 64u);
      const uint32_t pair = Card(zarn::GetChannelIndexInBank, id) & ~1u;
      std::snprintf(text, sizeof text, "%s %d-%d", Narrow(name).c_str(), static_cast<int>(pair + 1),
                    static_cast<int>(pair + 2));
    }
    CopyName(info->name, text);
    return ASE_OK;
  });
}

ASIOError AsioDriver::createBuffers(ASIOBufferInfo* infos, int32_t channels, int32_t bufferSize,
                                    ASIOCallbacks* callbacks) {
  return Guarded(true, [&] {
    if (fOffline) return ASE_NotPresent;
    if (static_cast<uint32_t>(bufferSize) != BufferFrames() || bufferSize <= 0) return ASE_InvalidMode;
    if (!callbacks || (channels > 0 && !infos)) return ASE_InvalidParameter;
    {
      std::lock_guard<std::recursive_mutex> lock(fLock);
      fBufferFrames = static_cast<uint32_t>(bufferSize);
      const uint32_t inputs = Card(zarn::GetEnabledInputCount);
      const uint32_t outputs = Card(zarn::GetEnabledOutputCount);
      const bool packed = Card(zarn::IsFeatureSupported, 4u) != 0;
      for (int32_t i = 0; i < channels; ++i) {
        ASIOBufferInfo& info = infos[i];
        const bool input = info.isInput != 0;
        const uint32_t count = input ? inputs : outputs;
        if (info.channelNum < 0 || static_cast<uint32_t>(info.channelNum) >= count) return ASE_InvalidMode;
        auto record = std::make_unique<BufferRecord>(input, info.channelNum, static_cast<uint32_t>(bufferSize),
                                                     packed, inputs, outputs);
        info.buffers[0] = record->Half(0);
        info.buffers[1] = record->Half(1);
        (input ? fInputs : fOutputs).push_back(std::move(record));
      }
      fCallbacks = *callbacks;
      fCallbacksSet = true;
    }
    if (HostMessage(kAsioSupportsTimeInfo, 0) != 0) {
      fHostTakesTimeInfo = true;
      HostMessage(kAsioSupportsTimeCode, 0);
    }
    if (!fStartedOnce) {
      fStartedOnce = true;
      StartStreaming();
      if (!fClockTrusted) {
        EstimateSampleRate();
        for (int i = 0; i < 15 && fEstimatedRate == 0; ++i) {
          Sleep(400);
          EstimateSampleRate();
        }
      }
    }
    return ASE_OK;
  });
}

void AsioDriver::PrepareStream(uint32_t channels, uint32_t frames, bool packed, const ASIOCallbacks& callbacks) {
  std::lock_guard<std::recursive_mutex> lock(fLock);
  fBufferFrames = frames;
  for (uint32_t c = 0; c < channels; ++c) {
    fInputs.push_back(std::make_unique<BufferRecord>(true, static_cast<int32_t>(c), frames, packed, channels, channels));
    fOutputs.push_back(std::make_unique<BufferRecord>(false, static_cast<int32_t>(c), frames, packed, channels, channels));
  }
  fCallbacks = callbacks;
  fCallbacksSet = true;
  fStarted = fRunning = true;
}

void AsioDriver::FreeBuffers() {
  std::lock_guard<std::recursive_mutex> lock(fLock);
  fInputs.clear();
  fOutputs.clear();
}

ASIOError AsioDriver::disposeBuffers() {
  if (fStarted) fStarted = false;
  fCallbacksSet = false;
  FreeBuffers();
  return ASE_OK;
}

void AsioDriver::MonitorBytes(int32_t gain, int32_t pan, uint8_t* gainByte, uint8_t* panByte) {
  if (static_cast<uint32_t>(pan) == 0x80000000u) {
    *gainByte = 0;
    *panByte = 64;
    return;
  }
  if (gain >= 0x20000000) {
    *gainByte = 128;
  } else {
    const uint32_t v = static_cast<uint16_t>((gain >> 15) + 1);
    uint32_t root = 0;
    while ((root + 1) * (root + 1) <= v) ++root;
    *gainByte = static_cast<uint8_t>(root);
  }
  *panByte = static_cast<uint8_t>((pan / 2 + 0x3FFFFF) / 0x7FFFFF);
}

void AsioDriver::SetMonitorFromHost(const BufferRecord& input, const BufferRecord& output, bool on, uint8_t gain,
                                    uint8_t pan) {
  const uint32_t inputId = Card(zarn::GetEnabledInputAt, static_cast<uint32_t>(input.Channel()));
  const uint32_t outputId = Card(zarn::GetEnabledOutputAt, static_cast<uint32_t>(output.Channel()));
  uint8_t block[7] = {};
  uint32_t active = 0, enabled = 0;
  Card(zarn::GetInputInfo, inputId, &active, &enabled, static_cast<void*>(block), 1u);
  block[0] = on ? 1 : 0;
  // The whole signed output field: its default -1 must not survive in the
  // upper bytes of a channel id.
  const int32_t channel = static_cast<int32_t>(outputId);
  std::memcpy(block + 1, &channel, 4);
  block[5] = gain;
  block[6] = pan;
  StatusBlock ignored{};
  zarn::SetInputMonitor(&ignored, inputId, block, 1);
  StatusBlock ignoredCommit{};
  zarn::CommitMixer(&ignoredCommit);
}

ASIOError AsioDriver::future(int32_t selector, void* params) {
  return Guarded(true, [&]() -> ASIOError {
    switch (selector) {
      case kAsioEnableTimeCodeRead:
        fTimeCodeRead = true;
        return ASE_SUCCESS;
      case kAsioDisableTimeCodeRead:
        fTimeCodeRead = false;
        return ASE_SUCCESS;
      case kAsioCanInputMonitor:
      case kAsioCanTimeInfo:
      case kAsioCanTimeCode:
        return ASE_SUCCESS;
      case kAsioSetInputMonitor: {
        auto* monitor = static_cast<ASIOInputMonitor*>(params);
        if (!monitor || monitor->input < 0) return ASE_SUCCESS;
        if (!fMonitorTakeover) {
          if (monitor->state == 0) return ASE_SUCCESS;
          Card(zarn::SetMonitorTakeover, 1u);
          fMonitorTakeover = true;
        }
        if (static_cast<size_t>(monitor->input) >= fInputs.size() || monitor->output < 0 ||
            static_cast<size_t>(monitor->output) >= fOutputs.size())
          return ASE_InvalidParameter;
        uint8_t gain = 0, pan = 0;
        MonitorBytes(monitor->gain, monitor->pan, &gain, &pan);
        SetMonitorFromHost(*fInputs[static_cast<size_t>(monitor->input)],
                           *fOutputs[static_cast<size_t>(monitor->output)], monitor->state != 0, gain, pan);
        return ASE_SUCCESS;
      }
      default:
        return ASE_InvalidParameter;
    }
  });
}

ASIOError AsioDriver::outputReady() {
  uint32_t* base = fOutputBase.load();
  if (!fStarted || !fRunning || !base) return ASE_OK;
  // Called from the host's buffer switch: the index is still the half it
  // was handed.
  for (auto& record : fOutputs) record->AddOut(base, fBufferIndex);
  StatusBlock status{};
  zarn::ServiceBuffers(&status);
  return ASE_OK;
}

void AsioDriver::StartStreaming() {
  Card(zarn::StartClientAudio, fSignIn.clientId);
  fRunning = true;
}

void AsioDriver::StopStreaming() {
  std::lock_guard<std::recursive_mutex> lock(fLock);
  if (fRunning && fSignIn.signedIn.load()) {
    StatusBlock status{};
    zarn::StopClientAudio(&status, fSignIn.clientId);
  }
  fRunning = false;
  fOutputBase = nullptr;
  // A period queued before the stop must not reach the host after it.
  zarn::DiscardPendingNotifications();
}

void AsioDriver::OnBufferNotification(uint64_t context, const void* timing, uint64_t inputBase, uint64_t outputBase) {
  auto* driver = reinterpret_cast<AsioDriver*>(static_cast<uintptr_t>(context));
  std::lock_guard<std::recursive_mutex> lock(driver->fLock);
  if (driver->fStarted && driver->fRunning) {
    driver->ProcessBuffer(timing, reinterpret_cast<const uint32_t*>(static_cast<uintptr_t>(inputBase)),
                          reinterpret_cast<uint32_t*>(static_cast<uintptr_t>(outputBase)));
    return;
  }
  StatusBlock status{};
  zarn::ServiceBuffers(&status);
  driver->fPeriodTime = timeGetTime();
  driver->fSamplePosition += driver->fBufferFrames;
}

void AsioDriver::ProcessBuffer(const void* timing, const uint32_t* inputBase, uint32_t* outputBase) {
  fPeriodTime = timeGetTime();
  for (auto& record : fInputs) record->CopyIn(inputBase, fBufferIndex);
  fOutputBase = outputBase;
  if (fCallbacksSet.load()) {
    if (fHostTakesTimeInfo && fCallbacks.bufferSwitchTimeInfo) {
      AsioTimeInfo& info = fTime.timeInfo;
      const uint64_t ns = static_cast<uint64_t>(fPeriodTime.load()) * 1000000ull;
      const uint64_t samples = fSamplePosition.load();
      info.systemTime = ASIOTimeStamp{static_cast<uint32_t>(ns >> 32), static_cast<uint32_t>(ns)};
      info.samplePosition = ASIOSamples{static_cast<uint32_t>(samples >> 32), static_cast<uint32_t>(samples)};
      info.speed = 1.0;
      fTime.timeCode.speed = 1.0;
      const double rate = fClockTrusted ? fReportedRate : fEstimatedRate;
      info.flags = rate == info.sampleRate ? 15u : 31u;
      info.sampleRate = rate;
      const uint64_t from = fTimeCodeValidFrom.load();
      if (from != 0 && fSamplePosition > from) {
        fTimeCodeValid = true;
        fTimeCodeValidFrom = 0;
      }
      if (fTimeCodeRead) {
        int64_t cardPosition = 0;
        if (timing) std::memcpy(&cardPosition, timing, sizeof cardPosition);
        const uint64_t samples = static_cast<uint64_t>(cardPosition - fDoubledInputLatency - static_cast<int64_t>(fBufferFrames));
        fTime.timeCode.timeCodeSamples = ASIOSamples{static_cast<uint32_t>(samples >> 32), static_cast<uint32_t>(samples)};
        fTime.timeCode.flags = fTimeCodeValid ? 267u : 0u;
      } else {
        fTime.timeCode.flags = 0;
      }
      fCallbacks.bufferSwitchTimeInfo(&fTime, fBufferIndex, ASIOTrue);
    } else if (fCallbacks.bufferSwitch) {
      fCallbacks.bufferSwitch(fBufferIndex, ASIOTrue);
    }
  }
  fSamplePosition += fBufferFrames;
  fBufferIndex = 1 - fBufferIndex;
  if (fCountdown.load() > 0 && --fCountdown == 0) {
    try {
      RecheckClock();
    } catch (...) {
    }
  }
  if (!fClockTrusted) EstimateSampleRate();
}

void AsioDriver::EstimateSampleRate() {
  const double m = fRateMultiple;
  const uint64_t now = static_cast<uint64_t>(fPeriodTime.load()) * 1000;
  const uint64_t elapsed = now - fWindowStartTime;
  if (elapsed <= 1000000) return;
  if (fWindowStartTime != 0 && elapsed < 5000000) {
    const int32_t frames = static_cast<int32_t>(fSamplePosition - fWindowStartPosition);
    const int32_t micros = static_cast<int32_t>(elapsed);
    const double measured = frames / (micros * 1e-6);
    double target = 0;
    if (41900 * m < measured && measured < 50650 * m) {
      const double threshold = fEstimatedRate == 44100 * m ? 46267 : fEstimatedRate == 48000 * m ? 45720 : 46000;
      target = (measured > threshold * m ? 48000 : 44100) * m;
    }
    if (target != fEstimatedRate && !fConsoleOpen &&
        (target == 0 || std::fabs(fLastMeasuredRate - measured) < 250 * m))
      fEstimatedRate = target;
    if (measured < 0) return;
    fLastMeasuredRate = measured;
  }
  fWindowStartPosition = fSamplePosition;
  fWindowStartTime = now;
}

void AsioDriver::RecheckClock() {
  const bool trusted = IsClockTrusted();
  if (trusted == fClockTrusted) return;
  const double rate = Card(zarn::GetSampleRate);
  if (trusted) {
    if (fEstimatedRate != rate) {
      fEstimatedRate = rate;
      if (fCallbacksSet.load() && fCallbacks.sampleRateDidChange) fCallbacks.sampleRateDidChange(rate);
    }
  } else {
    fEstimatedRate = rate;
    fLastMeasuredRate = 0;
    fWindowStartTime = 0;
  }
  fClockTrusted = trusted;
}

void AsioDriver::OnDriverEvent(uint64_t context, uint32_t code, uint32_t value, uint32_t) {
  auto* signIn = reinterpret_cast<ClientSignIn*>(static_cast<uintptr_t>(context));
  AsioDriver* driver = signIn->owner;
  switch (code) {
    case 3:
      signIn->signedIn = 0;
      if (!gOfflineWarningShowing.exchange(true)) {
        HANDLE thread = CreateThread(nullptr, 0, [](LPVOID) -> DWORD {
          ShowOfflineWarning();
          return 0;
        }, nullptr, 0, nullptr);
        if (thread) CloseHandle(thread);
        else gOfflineWarningShowing = false;
      }
      break;
    case 5:
      if (signIn->countdown) *signIn->countdown = 2;
      break;
    case 1:
      if (!driver) break;
      if (value == 1) {
        driver->fTimeCodeValidFrom = driver->fSamplePosition + 24000;
      } else if (value != 3 && value != 4) {
        driver->fTimeCodeValid = false;
        driver->fTimeCodeValidFrom = 0;
      }
      break;
    default:
      break;
  }
}

void AsioDriver::ShowOfflineWarning() {
  MessageBoxA(nullptr, kOfflineText, kDriverName, MB_ICONWARNING | MB_TASKMODAL | MB_SETFOREGROUND | MB_TOPMOST);
  gOfflineWarningShowing = false;
}

bool AsioDriver::TakeSnapshot(SettingsSnapshot* snapshot) {
  const uint32_t size = Card(zarn::GetSettingsSize);
  snapshot->size = size;
  snapshot->bytes = std::make_unique<uint8_t[]>(size ? size : 1);
  uint32_t length = 0;
  Card(zarn::ReadSettings, static_cast<void*>(snapshot->bytes.get()), size, &length);
  return true;
}

void AsioDriver::ApplySnapshot(const SettingsSnapshot& snapshot) {
  Card(zarn::ApplySettings, static_cast<void*>(snapshot.bytes.get()), snapshot.size, 3u);
}

void AsioDriver::Destroy() {
  try {
    StopStreaming();
  } catch (...) {
  }
  try {
    if (fMonitorTakeover) {
      Card(zarn::SetMonitorTakeover, 0u);
      Card(zarn::CommitMixer);
    }
  } catch (...) {
  }
  FreeBuffers();
  fCallbacksSet = false;
  const bool signedIn = fSignIn.signedIn.load() != 0;
  try {
    if (signedIn) {
      if (fSavedSettings) {
        ApplySnapshot(*fSavedSettings);
        Card(zarn::SaveDriverPrefs);
      } else if (fPendingRate != 0) {
        if (Card(zarn::AreClientBuffersUnmapped)) {
          const uint32_t count = Card(zarn::BeginConfigChange);
          Card(zarn::SetSampleRate, static_cast<uint32_t>(fPendingRate), count);
          Card(zarn::SaveDriverPrefs);
          Card(zarn::EndConfigChange, count);
        } else {
          MessageBoxA(static_cast<HWND>(fHostWindow), kRateBusyText, nullptr, MB_ICONERROR | MB_TASKMODAL);
        }
      }
    }
  } catch (...) {
  }
  Sleep(10);
  Sleep(10);
  fSavedSettings.reset();
  if (signedIn) {
    StatusBlock status{};
    zarn::UnregisterClient(&status, fSignIn.clientId);
    Sleep(100);
  }
  zarn::DestroyApiSession();
  Sleep(100);
  // Lowered last: until here the module's code still runs, so it must not
  // be unloadable before.
  delete this;
  --ModuleObjectCount();
}

}  // namespace zarnasio
