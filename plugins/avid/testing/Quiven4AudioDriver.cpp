#include "plugins/avid/testing/Quiven4AudioDriver.h"

#include <algorithm>
#include <bit>
#include <cstdio>
#include <cstring>
#include <map>

#include "clientapi/common/NotificationCallbacks.h"
#include "clientapi/fw/InterfaceOperations.h"
#include "platform/win32/clock.h"

namespace avidhost {

namespace {

constexpr LONG kOK = 0;
constexpr LONG kBadArgument = 1;
constexpr double kRates[] = {44100, 48000};

// The option lists: sample rate conversion, additional audio delay,
// programmable meters, word clock output.
const char16_t* const kOptionItems[4][4] = {
    {u"Off", u"On", nullptr, nullptr},
    {u"None", u"1 Frame", u"2 Frames", nullptr},
    {u"Peak", u"VU", u"Peak Hold", nullptr},
    {u"Word Clock", u"Video Reference", nullptr, nullptr},
};
constexpr char16_t kDriverVersion[] = u"1.4.2";
constexpr char16_t kFirmwareVersion[] = u"3.07";

void CopyText(const char16_t* text, WCHAR* buffer, uint32_t capacity) {
  if (!buffer || capacity == 0) return;
  uint32_t i = 0;
  for (; text && text[i] && i + 1 < capacity; ++i) buffer[i] = static_cast<WCHAR>(text[i]);
  buffer[i] = 0;
}

uint32_t OptionItemCount(uint32_t option) {
  uint32_t count = 0;
  while (count < 4 && kOptionItems[option][count]) ++count;
  return count;
}

}  // namespace

namespace {

// The switches of the interface driver reach the object that started the
// run their token names; a switch of an ended run finds none.
std::mutex gRunsLock;
std::map<uint64_t, Quiven4AudioDriver*> gRuns;
uint64_t gNextRun = 1;

// Samples of one channel in a row of the interface driver's block.
constexpr uint32_t kRowFrames = 16;

struct Stamp {
  uint64_t position;
  uint64_t zero1;
  uint64_t period;
  uint64_t zero2;
};

bool Failed(const StatusBlock& status) { return status.code != 0; }

int BankCount(uint32_t banks) { return std::popcount(banks & 0xFu); }

// The interface driver's kind of a channel's bank (analog 0, AES/EBU 4,
// ADAT 1, SDI 10) as the bank type; 4 for another.
uint32_t BankOfKind(uint32_t kind) {
  switch (kind) {
    case 0: return 0;
    case 4: return 1;
    case 1: return 2;
    case 10: return 3;
    default: return 4;
  }
}

}  // namespace

Quiven4AudioDriver::Quiven4AudioDriver() = default;

Quiven4AudioDriver::~Quiven4AudioDriver() { StopStreaming(); }

HRESULT Quiven4AudioDriver::QueryInterface(REFIID iid, void** object) {
  if (!object) return E_POINTER;
  if (iid == IID_IUnknown || iid == kQuiven4AudioControlClass) {
    *object = static_cast<IASIO*>(this);
  } else if (iid == zarnasio::kASIOExtensionsID) {
    *object = static_cast<ZARNAsio::ASIOExtensions*>(this);
  } else if (iid == kQuiven4AudioControlInterface) {
    *object = static_cast<Quiven4AudioControl*>(this);
  } else {
    *object = nullptr;
    return E_NOINTERFACE;
  }
  AddRef();
  return S_OK;
}

ULONG Quiven4AudioDriver::AddRef() { return ++fRefs; }
ULONG Quiven4AudioDriver::Release() { return --fRefs; }

Quiven4AudioDriver::UnitLayout Quiven4AudioDriver::ReadUnitLayout() {
  UnitLayout layout;
  // The unit's place among the interface driver's devices: its channel
  // codes carry it above their low byte.
  uint32_t position = 0;
  for (;; ++position) {
    StatusBlock status{};
    uint64_t device = 0;
    zarnfw::GetDeviceIdAtIndex(&status, &device, sizeof device, position);
    if (Failed(status) || device == 0) return layout;
    if (zarnfw::GetDeviceModel(&status, device) == kQuiven4ModelCode && !Failed(status)) break;
  }
  for (uint32_t direction = 0; direction < 2; ++direction) {
    StatusBlock status{};
    const bool input = direction == 1;
    const uint32_t count = input ? zarnfw::GetInputChannelCount(&status) : zarnfw::GetOutputChannelCount(&status);
    if (Failed(status)) return UnitLayout{};
    layout.totals[direction] = count;
    bool first = true;
    for (uint32_t i = 0; i < count; ++i) {
      const uint32_t code = input ? zarnfw::GetInputChannelCode(&status, i) : zarnfw::GetOutputChannelCode(&status, i);
      uint32_t bank = 4, index = 0;
      if (!Failed(status) && code / 256 == position) {
        const uint32_t kind = zarnfw::GetChannelBank(&status, code, input ? 1 : 0);
        index = zarnfw::GetChannelBankIndex(&status, code, input ? 1 : 0);
        if (!Failed(status)) bank = BankOfKind(kind);
        // The driver answers the analog kind at index 0 for a channel
        // beyond the unit's count: the analog bank, when there is one,
        // comes first.
        if (bank == 0 && index == 0 && !first) bank = 4;
        first = false;
      }
      layout.bank[direction].push_back(bank);
      layout.index[direction].push_back(index);
    }
  }
  layout.found = true;
  return layout;
}

uint32_t Quiven4AudioDriver::PresentBanks(const UnitLayout& layout, uint32_t direction) {
  uint32_t banks = 0;
  for (uint32_t bank : layout.bank[direction & 1])
    if (bank < 4) banks |= 1u << bank;
  return banks;
}

int32_t Quiven4AudioDriver::BlockChannel(const UnitLayout& layout, uint32_t enabled, uint32_t direction,
                                         int32_t channel) {
  // The channel's bank: the (channel / 8)-th enabled one, in bank order.
  int nth = channel / kChannelsPerBank;
  uint32_t bank = 4;
  for (uint32_t b = 0; b < 4; ++b)
    if ((enabled >> b) & 1 && nth-- == 0) {
      bank = b;
      break;
    }
  if (bank == 4) return -1;
  const std::vector<uint32_t>& banks = layout.bank[direction & 1];
  for (size_t i = 0; i < banks.size(); ++i)
    if (banks[i] == bank && layout.index[direction & 1][i] == static_cast<uint32_t>(channel % kChannelsPerBank))
      return static_cast<int32_t>(i);
  return -1;
}

uint32_t Quiven4AudioDriver::ChannelsOf(uint32_t enabled) {
  return static_cast<uint32_t>(std::min(BankCount(enabled), 2) * kChannelsPerBank);
}

ASIOBool Quiven4AudioDriver::init(void*) {
  // With the interface driver there; its streams start only with the unit
  // on it.
  Layout(true);
  StatusBlock status{};
  zarnfw::GetSampleRate(&status);
  return Failed(status) ? ASIOFalse : ASIOTrue;
}

Quiven4AudioDriver::UnitLayout Quiven4AudioDriver::Layout(bool fresh) {
  {
    std::lock_guard<std::mutex> lock(fLock);
    if (!fresh && fLayout.found) return fLayout;
  }
  UnitLayout layout = ReadUnitLayout();
  std::lock_guard<std::mutex> lock(fLock);
  fLayout = layout;
  return layout;
}

void Quiven4AudioDriver::getDriverName(char* name) { std::strcpy(name, "ZARN Quiven4 Audio"); }
int32_t Quiven4AudioDriver::getDriverVersion() { return 1; }
void Quiven4AudioDriver::getErrorMessage(char* text) { text[0] = 0; }

ASIOError Quiven4AudioDriver::start() {
  uint32_t enabled[2];
  {
    std::lock_guard<std::mutex> lock(fLock);
    if (fRunning) return ASE_OK;
    if (fRecords.empty() || !fCallbacks) return ASE_NotPresent;
    enabled[0] = fEnabled[0];
    enabled[1] = fEnabled[1];
  }
  // The run's token, then the interface driver's client: its switches
  // carry the token, and reach this object once the run is in place.
  uint64_t run;
  {
    std::lock_guard<std::mutex> lock(gRunsLock);
    run = gNextRun++;
    gRuns[run] = this;
  }
  StatusBlock status{};
  const uint32_t client = zarnfw::RegisterClient(&status, 1, ClientTarget{});
  if (Failed(status) || client == 0) {
    EndRun(run, 0);
    return ASE_HWMalfunction;
  }
  const auto release = [&] { EndRun(run, client); };
  const ClientTarget target{clientapi::CallbackWord(&Quiven4AudioDriver::OnBufferSwitch), run, 0};
  zarnfw::SetClientBufferTarget(&status, client, target);
  if (!Failed(status)) zarnfw::StartClientAudio(&status, client);
  if (!Failed(status)) zarnfw::MapClientBuffers(&status, client);
  const uint32_t frames = Failed(status) ? 0 : zarnfw::GetBufferSize(&status) * kRowFrames;
  const uint32_t rate = Failed(status) ? 0 : zarnfw::GetSampleRate(&status);
  if (Failed(status)) {
    release();
    return ASE_HWMalfunction;
  }
  // The unit's channels as the driver counts them now that its audio runs.
  const UnitLayout layout = Layout(true);
  if (!layout.found) {
    release();
    return ASE_NotPresent;
  }
  std::unique_lock<std::mutex> lock(fLock);
  if (frames != static_cast<uint32_t>(fBufferFrames)) {
    // The driver's period changed since the buffers were made.
    lock.unlock();
    release();
    return ASE_InvalidMode;
  }
  for (Record& r : fRecords)
    r.blockChannel = BlockChannel(layout, enabled[r.input ? 1 : 0], r.input ? 1 : 0, r.channel);
  fClient = client;
  fRun = run;
  fOutputTotal = layout.totals[0];
  fRowWords = kRowFrames * (layout.totals[0] + layout.totals[1]);
  fHalf = 0;
  fLastStamp = 0;
  fPosition = 0;
  fSwitches = 0;
  fLost = 0;
  fRate = rate;
  fRunning = true;
  return ASE_OK;
}

void Quiven4AudioDriver::StopStreaming() {
  uint32_t client;
  uint64_t run;
  {
    std::lock_guard<std::mutex> lock(fLock);
    client = fClient;
    run = fRun;
    fRunning = false;
    fClient = 0;
    fRun = 0;
  }
  // No switch touches the block from here on: each checks the run under
  // the object's lock before it copies.
  EndRun(run, client);
}

void Quiven4AudioDriver::EndRun(uint64_t run, uint32_t client) {
  if (run) {
    std::lock_guard<std::mutex> lock(gRunsLock);
    gRuns.erase(run);
  }
  if (!client) return;
  StatusBlock status{};
  zarnfw::UnmapClientBuffers(&status, client);
  zarnfw::StopClientAudio(&status, client);
  zarnfw::UnregisterClient(&status, client);
}

ASIOError Quiven4AudioDriver::stop() {
  StopStreaming();
  return ASE_OK;
}

ASIOError Quiven4AudioDriver::getChannels(int32_t* inputs, int32_t* outputs) {
  if (!inputs || !outputs) return ASE_InvalidParameter;
  std::lock_guard<std::mutex> lock(fLock);
  *inputs = static_cast<int32_t>(ChannelsOf(fEnabled[1]));
  *outputs = static_cast<int32_t>(ChannelsOf(fEnabled[0]));
  return ASE_OK;
}

ASIOError Quiven4AudioDriver::getLatencies(int32_t* input, int32_t* output) {
  if (!input || !output) return ASE_InvalidParameter;
  StatusBlock status{};
  *input = static_cast<int32_t>(zarnfw::GetInputLatency(&status));
  *output = static_cast<int32_t>(zarnfw::GetOutputLatency(&status));
  return Failed(status) ? ASE_NotPresent : ASE_OK;
}

ASIOError Quiven4AudioDriver::getBufferSize(int32_t* minimum, int32_t* maximum, int32_t* preferred,
                                            int32_t* granularity) {
  if (!minimum || !maximum || !preferred || !granularity) return ASE_InvalidParameter;
  StatusBlock status{};
  const uint32_t frames = zarnfw::GetBufferSize(&status) * kRowFrames;
  if (Failed(status) || frames == 0) return ASE_NotPresent;
  *minimum = *maximum = *preferred = static_cast<int32_t>(frames);
  *granularity = 0;
  return ASE_OK;
}

ASIOError Quiven4AudioDriver::canSampleRate(ASIOSampleRate rate) {
  return std::find(std::begin(kRates), std::end(kRates), rate) != std::end(kRates) ? ASE_OK : ASE_NoClock;
}

ASIOError Quiven4AudioDriver::getSampleRate(ASIOSampleRate* rate) {
  if (!rate) return ASE_InvalidParameter;
  StatusBlock status{};
  const uint32_t current = zarnfw::GetSampleRate(&status);
  if (Failed(status) || current == 0) return ASE_NotPresent;
  *rate = current;
  return ASE_OK;
}

ASIOError Quiven4AudioDriver::setSampleRate(ASIOSampleRate rate) {
  if (canSampleRate(rate) != ASE_OK) return ASE_NoClock;
  StatusBlock status{};
  if (zarnfw::GetSampleRate(&status) == static_cast<uint32_t>(rate) && !Failed(status)) return ASE_OK;
  {
    std::lock_guard<std::mutex> lock(fLock);
    if (fRunning) return ASE_InvalidMode;
  }
  status = {};
  zarnfw::SetSampleRate(&status, static_cast<uint32_t>(rate), 0);
  return Failed(status) ? ASE_NoClock : ASE_OK;
}

ASIOError Quiven4AudioDriver::getClockSources(ASIOClockSource* clocks, int32_t* count) {
  if (!count) return ASE_InvalidParameter;
  if (clocks && *count > 0) {
    clocks[0] = {};
    clocks[0].isCurrentSource = ASIOTrue;
    std::strcpy(clocks[0].name, "Internal");
  }
  *count = 1;
  return ASE_OK;
}

ASIOError Quiven4AudioDriver::setClockSource(int32_t reference) { return reference == 0 ? ASE_OK : ASE_InvalidParameter; }

ASIOError Quiven4AudioDriver::getSamplePosition(ASIOSamples* position, ASIOTimeStamp* time) {
  if (!position || !time) return ASE_InvalidParameter;
  std::lock_guard<std::mutex> lock(fLock);
  if (!fRunning || fSwitches == 0) return ASE_SPNotAdvancing;
  const uint64_t p = static_cast<uint64_t>(fPosition);
  *position = {static_cast<uint32_t>(p >> 32), static_cast<uint32_t>(p)};
  *time = {static_cast<uint32_t>(fSystemTime >> 32), static_cast<uint32_t>(fSystemTime)};
  return ASE_OK;
}

ASIOError Quiven4AudioDriver::getChannelInfo(ASIOChannelInfo* info) {
  if (!info || info->channel < 0 || info->channel >= kMaxChannels) return ASE_InvalidParameter;
  info->isActive = ASIOFalse;
  info->channelGroup = info->channel / kChannelsPerBank;
  info->type = ASIOSTInt32LSB;
  std::snprintf(info->name, sizeof info->name, "%s %d", info->isInput ? "In" : "Out", info->channel + 1);
  return ASE_OK;
}

ASIOError Quiven4AudioDriver::createBuffers(ASIOBufferInfo* infos, int32_t channels, int32_t bufferSize,
                                            ASIOCallbacks* callbacks) {
  if (channels < 0 || channels > 2 * kMaxChannels || (channels > 0 && !infos) || !callbacks)
    return ASE_InvalidParameter;
  int32_t preferred = 0, unused = 0;
  if (getBufferSize(&unused, &unused, &preferred, &unused) != ASE_OK) return ASE_NotPresent;
  if (bufferSize != preferred) return ASE_InvalidParameter;
  std::lock_guard<std::mutex> lock(fLock);
  if (fRunning) return ASE_InvalidMode;
  for (int32_t i = 0; i < channels; ++i) {
    const uint32_t direction = infos[i].isInput != ASIOFalse ? 1 : 0;
    if (infos[i].channelNum < 0 || infos[i].channelNum >= static_cast<int32_t>(ChannelsOf(fEnabled[direction])))
      return ASE_InvalidParameter;
  }
  // The halves stay with the object until it goes: a switch still in the
  // host when the buffers are disposed writes into memory that is there.
  fRecords.resize(static_cast<size_t>(channels));
  for (int32_t i = 0; i < channels; ++i) {
    Record& r = fRecords[static_cast<size_t>(i)];
    r.input = infos[i].isInput != ASIOFalse;
    r.channel = infos[i].channelNum;
    r.blockChannel = -1;
    for (int half = 0; half < 2; ++half) {
      r.halves[half].assign(static_cast<size_t>(bufferSize), 0);
      infos[i].buffers[half] = r.halves[half].data();
    }
  }
  fBufferFrames = bufferSize;
  fCallbacks = callbacks;
  fTimeInfo = callbacks->asioMessage && callbacks->bufferSwitchTimeInfo &&
              callbacks->asioMessage(kAsioSupportsTimeInfo, 0, nullptr, nullptr) != 0;
  fHalf = 0;
  return ASE_OK;
}

ASIOError Quiven4AudioDriver::disposeBuffers() {
  StopStreaming();
  std::lock_guard<std::mutex> lock(fLock);
  fRecords.clear();
  fBufferFrames = 0;
  fCallbacks = nullptr;
  return ASE_OK;
}

ASIOError Quiven4AudioDriver::controlPanel() { return ASE_NotPresent; }
ASIOError Quiven4AudioDriver::future(int32_t, void*) { return ASE_InvalidParameter; }

ASIOError Quiven4AudioDriver::outputReady() {
  std::lock_guard<std::mutex> lock(fLock);
  fHalfWritten = true;
  return ASE_OK;
}

void Quiven4AudioDriver::OnBufferSwitch(uint64_t context, const void* stamp, uint64_t current, uint64_t other) {
  Quiven4AudioDriver* self = nullptr;
  {
    std::lock_guard<std::mutex> lock(gRunsLock);
    const auto found = gRuns.find(context);
    if (found != gRuns.end()) self = found->second;
  }
  if (self && stamp && current && other) self->HandleBufferSwitch(context, stamp, current, other);
}

void Quiven4AudioDriver::HandleBufferSwitch(uint64_t run, const void* stampBytes, uint64_t current, uint64_t other) {
  Stamp stamp{};
  std::memcpy(&stamp, stampBytes, sizeof stamp);
  ASIOCallbacks* callbacks;
  int32_t half;
  bool timeInfo;
  ASIOTime info{};
  {
    std::lock_guard<std::mutex> lock(fLock);
    if (!fRunning || run != fRun || !fCallbacks) return;
    const auto* block = reinterpret_cast<const int32_t*>(static_cast<uintptr_t>(current));
    const uint32_t frames = static_cast<uint32_t>(fBufferFrames);
    // The unit's inputs of the period into the host's half.
    half = fHalf;
    for (Record& r : fRecords) {
      if (!r.input) continue;
      int32_t* to = r.halves[half].data();
      if (r.blockChannel < 0) {
        std::fill(to, to + frames, 0);
        continue;
      }
      const uint32_t column = (fOutputTotal + static_cast<uint32_t>(r.blockChannel)) * kRowFrames;
      for (uint32_t f = 0; f < frames; ++f)
        to[f] = block[static_cast<size_t>(f / kRowFrames) * fRowWords + column + f % kRowFrames];
    }
    // The driver's period positions run one period apart: a jump is a
    // period this object never saw.
    if (stamp.position != 0) {
      if (fLastStamp != 0 && stamp.position != fLastStamp + frames) {
        const uint64_t gap = stamp.position > fLastStamp ? (stamp.position - fLastStamp) / frames : 0;
        fLost += gap > 1 ? gap - 1 : 1;
        fPosition += static_cast<int64_t>(gap > 1 ? (gap - 1) * frames : 0);
      }
      fLastStamp = stamp.position;
    }
    LARGE_INTEGER now{};
    QueryPerformanceCounter(&now);
    fSystemTime = static_cast<uint64_t>(now.QuadPart);
    const uint64_t position = static_cast<uint64_t>(fPosition);
    info.timeInfo.flags = kSystemTimeValid | kSamplePositionValid;
    info.timeInfo.samplePosition = {static_cast<uint32_t>(position >> 32), static_cast<uint32_t>(position)};
    info.timeInfo.systemTime = {static_cast<uint32_t>(fSystemTime >> 32), static_cast<uint32_t>(fSystemTime)};
    if (fRate > 0) {
      info.timeInfo.sampleRate = fRate;
      info.timeInfo.flags |= kSampleRateValid;
    }
    ++fSwitches;
    fHalfWritten = false;
    callbacks = fCallbacks;
    timeInfo = fTimeInfo;
  }
  if (timeInfo)
    callbacks->bufferSwitchTimeInfo(&info, half, ASIOTrue);
  else if (callbacks->bufferSwitch)
    callbacks->bufferSwitch(half, ASIOTrue);
  std::lock_guard<std::mutex> lock(fLock);
  if (!fRunning || run != fRun) return;
  // The host's outputs of the half into the block half the unit plays
  // next (silent when the host never said they were ready).
  auto* block = reinterpret_cast<int32_t*>(static_cast<uintptr_t>(other));
  const uint32_t frames = static_cast<uint32_t>(fBufferFrames);
  if (fHalfWritten)
    for (const Record& r : fRecords) {
      if (r.input || r.blockChannel < 0) continue;
      const int32_t* from = r.halves[half].data();
      const uint32_t column = static_cast<uint32_t>(r.blockChannel) * kRowFrames;
      for (uint32_t f = 0; f < frames; ++f)
        block[static_cast<size_t>(f / kRowFrames) * fRowWords + column + f % kRowFrames] = from[f];
    }
  fPosition += frames;
  fHalf = half ^ 1;
}

ASIOError Quiven4AudioDriver::SetMixMatrix(int32_t inputs, int32_t outputs, const float* gains) {
  if (inputs < 0 || outputs < 0 || inputs > kMaxChannels || outputs > kMaxChannels || (inputs * outputs > 0 && !gains))
    return ASE_InvalidParameter;
  std::lock_guard<std::mutex> lock(fLock);
  fMatrix.assign(gains, gains + inputs * outputs);
  return ASE_OK;
}

int32_t Quiven4AudioDriver::Reserved() { return 0; }

LONG Quiven4AudioDriver::IsBankEnabled(uint32_t bankType, uint32_t direction, uint8_t* enabled) {
  if (!enabled || bankType > 3 || direction > 1) return kBadArgument;
  *enabled = (PresentBanks(Layout(false), direction) >> bankType) & 1;
  return kOK;
}

LONG Quiven4AudioDriver::SetEnabledBanks(uint32_t inputTypes, uint32_t outputTypes) {
  const UnitLayout layout = Layout(false);
  {
    std::lock_guard<std::mutex> lock(fLock);
    // A bank the unit does not carry cannot be enabled; the streams take
    // the new banks at their next start.
    if ((inputTypes & ~PresentBanks(layout, 1)) || (outputTypes & ~PresentBanks(layout, 0))) return kBadArgument;
    fEnabled[1] = inputTypes;
    fEnabled[0] = outputTypes;
  }
  Notify();
  return kOK;
}

LONG Quiven4AudioDriver::GetPhonesAssign(uint32_t* value) {
  if (!value) return kBadArgument;
  std::lock_guard<std::mutex> lock(fLock);
  *value = fPhones;
  return kOK;
}

LONG Quiven4AudioDriver::SetPhonesAssign(uint32_t value) {
  // 4 x bank type + pair + 1: 1 to 16.
  if (value < 1 || value > 16) return kBadArgument;
  {
    std::lock_guard<std::mutex> lock(fLock);
    fPhones = value;
  }
  Notify();
  return kOK;
}

LONG Quiven4AudioDriver::GetOptionItemName(uint32_t option, uint32_t index, WCHAR* name, uint32_t capacity) {
  if (!name || capacity == 0) return kBadArgument;
  name[0] = 0;
  if (option > 3 || index >= OptionItemCount(option)) return kBadArgument;
  CopyText(kOptionItems[option][index], name, std::min(capacity, kQuiven4TextCapacity));
  return kOK;
}

LONG Quiven4AudioDriver::GetOptionValue(uint32_t option, uint32_t* index) {
  if (!index || option > 3) return kBadArgument;
  std::lock_guard<std::mutex> lock(fLock);
  *index = fOptions[option];
  return kOK;
}

LONG Quiven4AudioDriver::SetOptionValue(uint32_t option, uint32_t index) {
  if (option > 3 || index >= OptionItemCount(option)) return kBadArgument;
  {
    std::lock_guard<std::mutex> lock(fLock);
    fOptions[option] = index;
  }
  Notify();
  return kOK;
}

LONG Quiven4AudioDriver::SetListener(ZARNAsio::Quiven4AudioAPI::Listener* listener) {
  std::lock_guard<std::mutex> lock(fLock);
  fListener = listener;
  return kOK;
}

LONG Quiven4AudioDriver::GetVersionString(uint32_t kind, WCHAR* text, uint32_t capacity) {
  if (!text || capacity == 0) return kBadArgument;
  if (kind > 1) {
    text[0] = 0;
    return kBadArgument;
  }
  CopyText(kind == 0 ? kDriverVersion : kFirmwareVersion, text, std::min(capacity, kQuiven4TextCapacity));
  return kOK;
}

void Quiven4AudioDriver::Notify() {
  ZARNAsio::Quiven4AudioAPI::Listener* listener;
  {
    std::lock_guard<std::mutex> lock(fLock);
    listener = fListener;
  }
  if (listener) listener->Notify();
}

uint32_t Quiven4AudioDriver::EnabledBanks(uint32_t direction) const {
  std::lock_guard<std::mutex> lock(fLock);
  return fEnabled[direction & 1];
}

bool Quiven4AudioDriver::IsRunning() const {
  std::lock_guard<std::mutex> lock(fLock);
  return fRunning;
}

uint64_t Quiven4AudioDriver::Switches() const {
  std::lock_guard<std::mutex> lock(fLock);
  return fSwitches;
}

uint64_t Quiven4AudioDriver::LostPeriods() const {
  std::lock_guard<std::mutex> lock(fLock);
  return fLost;
}

HRESULT Quiven4AudioDriverRegistration::Factory::QueryInterface(REFIID iid, void** object) {
  if (!object) return E_POINTER;
  if (iid == IID_IUnknown || iid == IID_IClassFactory) {
    *object = static_cast<IClassFactory*>(this);
    return S_OK;
  }
  *object = nullptr;
  return E_NOINTERFACE;
}

HRESULT Quiven4AudioDriverRegistration::Factory::CreateInstance(IUnknown* outer, REFIID iid, void** object) {
  if (!object) return E_POINTER;
  *object = nullptr;
  if (outer) return CLASS_E_NOAGGREGATION;
  return driver.QueryInterface(iid, object);
}

Quiven4AudioDriverRegistration::Quiven4AudioDriverRegistration() {
  if (CoRegisterClassObject(kQuiven4AudioControlClass, &fFactory, CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, &fCookie) !=
      S_OK)
    fCookie = 0;
}

Quiven4AudioDriverRegistration::~Quiven4AudioDriverRegistration() {
  if (fCookie) CoRevokeClassObject(fCookie);
}

}  // namespace avidhost
