#include "drivers/interface/testing/TestAudioUnit.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "drivers/interface/host/DriverHoster.h"
#include "drivers/interface/host/QuorlaAPIImpl.h"
#include "drivers/interface/host/TalkbackConfig.h"
#include "drivers/interface/shell/ByteFifo.h"
#include "platform/win32/clock.h"
#include "platform/win32/sync.h"
#include "platform/wdm/ke.h"

namespace interface_testing {

namespace {

std::mutex gLiveLock;
std::vector<TestAudioUnit*> gLive;

void CopyText(char16_t* buffer, uint32_t count, const std::u16string& text) {
  DriverHoster::CopyWideString(buffer, count, text.c_str());
}

std::u16string Wide(const std::string& text) { return std::u16string(text.begin(), text.end()); }

}  // namespace

TestAudioUnit::Options TestAudioUnit::sNextOptions;

TestAudioUnit::TestAudioUnit(DriverHoster* host, uint32_t modelCode, uint64_t uniqueId)
    : TestAudioUnit(host, modelCode, uniqueId, Options{}) {}

TestAudioUnit::TestAudioUnit(DriverHoster* host, uint32_t modelCode, uint64_t uniqueId, const Options& options)
    : fHost(host), fModelCode(modelCode), fUniqueId(uniqueId), fOptions(options) {
  // Channel numbers differ from their index, so a lookup that mixes the two
  // shows.
  for (uint32_t i = 0; i < options.inputs; ++i) inputChannels.push_back(static_cast<uint8_t>(0x10 + i));
  for (uint32_t i = 0; i < options.outputs; ++i) outputChannels.push_back(static_cast<uint8_t>(0x20 + i));
  talkbackRecord.talkbackInput = TalkbackRecord::kNoInput;
  talkbackRecord.listenbackInput = TalkbackRecord::kNoInput;
  talkbackRecord.talkbackDimLevel = 64;
  talkbackRecord.listenbackDimLevel = 100;
  fMessages = std::make_unique<ByteFifo>(kMixerMessageQueueBytes);
  fStream = std::make_unique<ByteFifo>(kMixerMessageQueueBytes);
  fMeters[0] = std::make_unique<ByteFifo>(kMeterQueueBytes);
  fMeters[1] = std::make_unique<ByteFifo>(kMeterQueueBytes);
  if (options.talkback) fTalkback.reset(new (std::nothrow) TalkbackConfig(*this));
  if (options.mixer) fMixer.reset(new (std::nothrow) QuorlaAPIImpl(*this));
  std::lock_guard<std::mutex> lock(gLiveLock);
  gLive.push_back(this);
}

// The unit's buffer periods on the machine clock: a timer re-armed at each
// exact period boundary (a period is rarely a whole number of ticks).
struct TestAudioUnit::PeriodClock {
  KTIMER timer;
  KDPC dpc;
  DriverHoster* host = nullptr;
  platform::Ticks start = 0;
  // Read by the test beside the DPC that counts it.
  std::atomic<uint64_t> periods{0};
  uint64_t framesPerPeriod = 0;
  uint32_t rate = 0;
  volatile LONG running = 0;

  platform::Ticks Boundary(uint64_t n) const {
    return start + static_cast<platform::Ticks>(n * framesPerPeriod * platform::kTicksPerSecond / rate);
  }
  void ArmNext() {
    LARGE_INTEGER due;
    const platform::Ticks wait = Boundary(periods + 1) - platform::Clock::Now();
    due.QuadPart = -(wait > 0 ? wait : 1);
    KeSetTimer(&timer, due, &dpc);
  }
  static void Expired(PKDPC, PVOID context, PVOID, PVOID) {
    auto* self = static_cast<PeriodClock*>(context);
    if (!InterlockedCompareExchange(&self->running, 0, 0)) return;
    const uint64_t period = ++self->periods;
    self->host->OnStreamTick(1, static_cast<uint32_t>(period % DriverHoster::kTickTimeWrap));
    if (InterlockedCompareExchange(&self->running, 0, 0)) self->ArmNext();
  }
  void Start(DriverHoster* owner, uint32_t bufferMult, uint32_t sampleRate) {
    Stop();
    host = owner;
    rate = sampleRate;
    framesPerPeriod = static_cast<uint64_t>(bufferMult) * 16;
    start = platform::Clock::Now();
    periods = 0;
    InterlockedExchange(&running, 1);
    ArmNext();
  }
  void Stop() {
    InterlockedExchange(&running, 0);
    KeCancelTimer(&timer);
    KeFlushQueuedDpcs();
  }
};

uint64_t TestAudioUnit::PeriodsEnded() const { return fPeriodClock ? fPeriodClock->periods.load() : 0; }

TestAudioUnit::~TestAudioUnit() {
  if (fPeriodClock) fPeriodClock->Stop();
  std::lock_guard<std::mutex> lock(gLiveLock);
  gLive.erase(std::remove(gLive.begin(), gLive.end(), this), gLive.end());
}

AudioDevice* TestAudioUnit::Create(DriverHoster& host, uint32_t modelCode, uint64_t uniqueId, uint64_t) {
  return new (std::nothrow) TestAudioUnit(&host, modelCode, uniqueId, sNextOptions);
}

std::vector<TestAudioUnit*> TestAudioUnit::Live() {
  std::lock_guard<std::mutex> lock(gLiveLock);
  return gLive;
}

void TestAudioUnit::Log(const std::string& text) {
  std::lock_guard<std::mutex> lock(fLogLock);
  fCalls.push_back(text);
}

std::string TestAudioUnit::Args(std::initializer_list<uint64_t> values) {
  std::string out;
  for (uint64_t v : values) out += " " + std::to_string(v);
  return out;
}

std::vector<std::string> TestAudioUnit::Calls() {
  std::lock_guard<std::mutex> lock(fLogLock);
  return fCalls;
}

std::string TestAudioUnit::LastCall() {
  std::lock_guard<std::mutex> lock(fLogLock);
  return fCalls.empty() ? std::string() : fCalls.back();
}

void TestAudioUnit::ClearCalls() {
  std::lock_guard<std::mutex> lock(fLogLock);
  fCalls.clear();
}

// ---- the unit's side ----

void TestAudioUnit::ReceiveMidi(const std::vector<uint8_t>& bytes) {
  if (fHost) fHost->PostMidiBytes(GetDeviceId(), bytes.data(), static_cast<uint32_t>(bytes.size()));
}

void TestAudioUnit::ReceiveMachineControl(const std::vector<uint8_t>& bytes) {
  if (fHost) fHost->OnMachineControlMessage(bytes.data(), static_cast<uint32_t>(bytes.size()));
}

void TestAudioUnit::ReceiveMachineControlInPeriod(const std::vector<uint8_t>& bytes) {
  std::lock_guard<std::mutex> lock(fLogLock);
  fPeriodMessages.push_back(bytes);
}

void TestAudioUnit::PressPedal(bool down) {
  if (fHost) fHost->OnPedal(down);
}

void TestAudioUnit::QueueMixerMessage(const std::vector<uint8_t>& packet) {
  // Each message is kept with its length, so a read takes one whole message.
  const uint8_t length[2] = {static_cast<uint8_t>(packet.size()), static_cast<uint8_t>(packet.size() >> 8)};
  fMessages->Write(length, 2);
  fMessages->Write(packet.data(), static_cast<uint32_t>(packet.size()));
}

void TestAudioUnit::QueueStreamBytes(const std::vector<uint8_t>& bytes) {
  fStream->Write(bytes.data(), static_cast<uint32_t>(bytes.size()));
}

uint32_t TestAudioUnit::QueuedStreamBytes() { return fStream->Available(); }

void TestAudioUnit::QueueMeterBytes(uint32_t queue, const std::vector<uint8_t>& bytes) {
  fMeters[queue & 1]->Write(bytes.data(), static_cast<uint32_t>(bytes.size()));
}

uint32_t TestAudioUnit::QueuedMixerMessageBytes() { return fMessages->Available(); }

void TestAudioUnit::PanelSetFader(uint32_t mix, uint16_t level) {
  fHardware.mixes[mix].fader = level;
  fHardware.mixes[mix].mixChanges |= MixerImage::kFaderOrOutputChanged;
}

void TestAudioUnit::PanelSetLevel(uint32_t mix, uint32_t input, uint16_t level) {
  fHardware.mixes[mix].entries[input].level = level;
  fHardware.mixes[mix].entryChanges |= 1u << input;
}

// ---- identity and the host's basic operations ----

uint32_t TestAudioUnit::GetDeviceId() const { return static_cast<uint32_t>(fUniqueId) + 0x100; }

uint32_t TestAudioUnit::HasCapability(uint32_t value) {
  Log("HasCapability" + Args({value}));
  return value == 3 ? (midiPort ? 1 : 0) : 1;
}

void TestAudioUnit::GetDeviceName(char16_t* buffer, uint32_t count) { CopyText(buffer, count, name + fSuffix); }

void TestAudioUnit::BindDriverModel(Driver* model) { fModel = model; }
void TestAudioUnit::UnbindDriverModel() { fModel = nullptr; }

void TestAudioUnit::ClockSourceName(uint32_t source, char16_t* buffer, uint32_t count) {
  for (size_t i = 0; i < clockSources.size() && i < clockSourceNames.size(); ++i)
    if (clockSources[i] == source) return CopyText(buffer, count, clockSourceNames[i]);
  CopyText(buffer, count, source == 0 ? u"Internal" : u"SMPTE");
}

void TestAudioUnit::ApplyClock(StatusBlock*, bool monitorTakeover, uint32_t source, bool isClockDevice,
                               uint32_t rateIndex) {
  Log("ApplyClock" + Args({monitorTakeover, source, isClockDevice, rateIndex}));
}

void TestAudioUnit::StartStreaming(StatusBlock*, uint32_t bufferMult, uint32_t totalChannels, uint32_t firstOutput,
                                   uint32_t firstInput, EngineSyncBlock*) {
  Log("StartStreaming");
  fBufferMult = bufferMult;
  fTotalChannels = totalChannels;
  fFirstOutput = firstOutput;
  fFirstInput = firstInput;
  fStreaming = true;
  if (fOptions.periodRate != 0 && fHost && bufferMult != 0) {
    if (!fPeriodClock) {
      fPeriodClock = std::make_unique<PeriodClock>();
      KeInitializeTimer(&fPeriodClock->timer);
      KeInitializeDpc(&fPeriodClock->dpc, &PeriodClock::Expired, fPeriodClock.get());
    }
    fPeriodClock->Start(fHost, bufferMult, fOptions.periodRate);
  }
}

void TestAudioUnit::StopStreaming(StatusBlock*, bool fullStop) {
  Log("StopStreaming" + Args({fullStop}));
  if (fPeriodClock) fPeriodClock->Stop();
  fStreaming = false;
}

void TestAudioUnit::ProcessPeriod(uint32_t, int32_t* currentHalf, int32_t* otherHalf, uint64_t* position,
                                  uint64_t* period) {
  // The other half still holds the outputs the clients wrote last period
  // (the host clears them after this period's notifications).
  if (fOptions.loopback && fStreaming && currentHalf && otherHalf) {
    const uint32_t channels = std::min(GetInputChannelCount(), GetOutputChannelCount());
    const size_t rowWords = static_cast<size_t>(fTotalChannels) * 16;
    for (uint32_t row = 0; row < fBufferMult; ++row)
      for (uint32_t k = 0; k < channels; ++k)
        std::memcpy(currentHalf + row * rowWords + (fFirstInput + k) * 16,
                    otherHalf + row * rowWords + (fFirstOutput + k) * 16, 16 * sizeof(int32_t));
  }
  std::vector<std::vector<uint8_t>> messages;
  {
    std::lock_guard<std::mutex> lock(fLogLock);
    messages.swap(fPeriodMessages);
  }
  for (const std::vector<uint8_t>& m : messages) ReceiveMachineControl(m);
  *position += periodPosition.load();
  *period += 1;
}

void TestAudioUnit::SetOpticalInputMode(uint32_t mode) {
  Log("SetOpticalInputMode" + Args({mode}));
  opticalIn = mode;
  // The optical inputs come and go with the mode.
  inputChannels.resize(fOptions.inputs + (mode == 1 ? 8 : 0));
  for (uint32_t i = 0; i < inputChannels.size(); ++i) inputChannels[i] = static_cast<uint8_t>(0x10 + i);
}

void TestAudioUnit::SetOpticalOutputMode(uint32_t mode) {
  Log("SetOpticalOutputMode" + Args({mode}));
  opticalOut = mode;
}

// ---- identity and state ----

void TestAudioUnit::GetInfoString(StatusBlock* status, uint32_t kind, char16_t* buffer, uint32_t count) {
  Log("GetInfoString" + Args({kind, count}));
  switch (kind) {
    case 0: CopyText(buffer, count, name + fSuffix); return;
    case 1: CopyText(buffer, count, firmwareVersion); return;
    case 2: CopyText(buffer, count, bootVersion); return;
    case 3: CopyText(buffer, count, Wide(std::to_string(static_cast<uint32_t>(fUniqueId)))); return;
    default: DriverHoster::SetDriverError(status, kErrorBadParameter, "TestAudioUnit", __LINE__);
  }
}

uint32_t TestAudioUnit::GetFeatureWord() {
  Log("GetFeatureWord");
  return 0xFEA7;
}

void TestAudioUnit::RecallHardwarePreset(uint32_t value) { Log("RecallHardwarePreset" + Args({value})); }

uint32_t TestAudioUnit::ReadInfoBlock(uint32_t index, uint8_t* block16) {
  Log("ReadInfoBlock" + Args({index}));
  std::memset(block16, 0, 16);
  if (index < 8) {
    const std::u16string& n = presetNames[index];
    std::memcpy(block16, n.data(), std::min<size_t>(n.size() * 2, 14));
  }
  return index < 8 ? 1 : 0;
}

void TestAudioUnit::StorePreset(uint32_t index, const char16_t* text, uint32_t count) {
  std::u16string stored;
  for (uint32_t i = 0; i < count && text[i]; ++i) stored += text[i];
  Log("StorePreset" + Args({index}) + " " + std::string(stored.begin(), stored.end()));
  if (index < 8) presetNames[index] = stored;
}

uint32_t TestAudioUnit::TransportStatus() {
  Log("TransportStatus");
  return 0x7A;
}

bool TestAudioUnit::IsTransportReady() {
  Log("IsTransportReady");
  return transportReady;
}

uint64_t TestAudioUnit::TransportUniqueId() {
  Log("TransportUniqueId");
  return fUniqueId;
}

uint32_t TestAudioUnit::GetRateState(StatusBlock*) {
  Log("GetRateState");
  return rateState;
}

uint32_t TestAudioUnit::GetDeviceFlag(uint32_t index) {
  Log("GetDeviceFlag" + Args({index}));
  return index + 0x50;
}

// ---- channel directory ----

uint8_t TestAudioUnit::InputChannelAt(uint32_t index) { return index < inputChannels.size() ? inputChannels[index] : 0; }

uint8_t TestAudioUnit::OutputChannelAt(uint32_t index) {
  return index < outputChannels.size() ? outputChannels[index] : 0;
}

uint32_t TestAudioUnit::InputIndexOf(uint32_t channel, uint8_t* flag) {
  for (uint32_t i = 0; i < inputChannels.size(); ++i)
    if (inputChannels[i] == channel) {
      *flag = 1;
      return i;
    }
  *flag = 0;
  return 0xFFFF;
}

uint32_t TestAudioUnit::OutputIndexOf(uint32_t channel, uint8_t* flag) {
  for (uint32_t i = 0; i < outputChannels.size(); ++i)
    if (outputChannels[i] == channel) {
      *flag = 1;
      return i;
    }
  *flag = 0;
  return 0xFFFF;
}

namespace {

// The group holding the channel at `index`: its number, the index's place
// in it; false past the last group.
bool GroupOf(const std::vector<TestAudioUnit::ChannelGroup>& groups, uint32_t index, size_t* group,
             uint32_t* place) {
  uint32_t start = 0;
  for (size_t g = 0; g < groups.size(); ++g) {
    if (index < start + groups[g].size) {
      *group = g;
      *place = index - start;
      return true;
    }
    start += groups[g].size;
  }
  return false;
}

uint32_t IndexOf(const std::vector<uint8_t>& channels, uint32_t channel) {
  for (uint32_t i = 0; i < channels.size(); ++i)
    if (channels[i] == channel) return i;
  return 0xFFFFFFFF;
}

}  // namespace

void TestAudioUnit::InputChannelName(uint32_t channel, char16_t* buffer, uint32_t count) {
  if (!inputBankName.empty()) return CopyText(buffer, count, inputBankName);
  size_t group;
  uint32_t place;
  if (!fOptions.inputGroups.empty() && GroupOf(fOptions.inputGroups, IndexOf(inputChannels, channel), &group, &place))
    return CopyText(buffer, count, fOptions.inputGroups[group].name + u" " + Wide(std::to_string(place + 1)));
  CopyText(buffer, count, Wide("In " + std::to_string(channel)));
}

void TestAudioUnit::OutputChannelName(uint32_t channel, char16_t* buffer, uint32_t count) {
  size_t group;
  uint32_t place;
  if (!fOptions.outputGroups.empty() &&
      GroupOf(fOptions.outputGroups, IndexOf(outputChannels, channel), &group, &place))
    return CopyText(buffer, count, fOptions.outputGroups[group].name + u" " + Wide(std::to_string(place + 1)));
  CopyText(buffer, count, Wide("Out " + std::to_string(channel)));
}

uint32_t TestAudioUnit::InputChannelKind(uint32_t channel) {
  if (fOptions.inputGroups.empty()) return 0x100 + channel;
  size_t group;
  uint32_t place;
  if (!GroupOf(fOptions.inputGroups, IndexOf(inputChannels, channel), &group, &place) || place != 0) return 0;
  return fOptions.inputGroups[group].size;
}

uint32_t TestAudioUnit::OutputChannelKind(uint32_t channel) {
  if (fOptions.outputGroups.empty()) return 0x200 + channel;
  size_t group;
  uint32_t place;
  if (!GroupOf(fOptions.outputGroups, IndexOf(outputChannels, channel), &group, &place) || place != 0) return 0;
  return fOptions.outputGroups[group].size;
}

void TestAudioUnit::GetChannelBank(uint32_t channel, bool input, uint32_t* bank, uint32_t* index) {
  *bank = (input ? 10 : 20) + channel / 4;
  *index = channel % 4;
}

uint32_t TestAudioUnit::PairPartner(uint32_t direction, uint32_t channel) {
  Log("PairPartner" + Args({direction, channel}));
  return positionPartners ? channel % 8 : channel ^ 1;
}

// ---- optical and bank modes ----

bool TestAudioUnit::OpticalModeName(uint32_t mode, char16_t* buffer, uint32_t count) {
  static const char16_t* const kNames[] = {u"ADAT", u"S/PDIF", u"Off"};
  if (mode >= 3) return false;
  CopyText(buffer, count, kNames[mode]);
  return true;
}

uint32_t TestAudioUnit::GetBankModeName(StatusBlock*, uint32_t bank, uint8_t direction, char16_t* buffer,
                                        uint32_t count, uint32_t index) {
  Log("GetBankModeName" + Args({bank, direction, index}));
  CopyText(buffer, count, Wide("Bank mode " + std::to_string(index)));
  return index < 3 ? 1 : 0;
}

uint32_t TestAudioUnit::GetBankMode(StatusBlock*, uint32_t bank, uint8_t direction) {
  Log("GetBankMode" + Args({bank, direction}));
  return bank < 4 ? bankModes[bank] : 0;
}

bool TestAudioUnit::FailSet(StatusBlock* status) {
  if (failNextSet == 0) return false;
  DriverHoster::SetDriverError(status, failNextSet, "TestAudioUnit", __LINE__);
  failNextSet = 0;
  return true;
}

void TestAudioUnit::SetBankMode(StatusBlock* status, uint32_t bank, uint8_t direction, uint32_t mode) {
  Log("SetBankMode" + Args({bank, direction, mode}));
  if (FailSet(status)) return;
  if (bank < 4) bankModes[bank] = mode;
}

// ---- model options ----

bool TestAudioUnit::GetOptionName(uint32_t option, char16_t* buffer, uint32_t count) {
  Log("GetOptionName" + Args({option}));
  if (listedOptions) {
    if (option >= optionNames.size()) return false;
    CopyText(buffer, count, optionNames[option]);
    return true;
  }
  if (option >= 4) return false;
  CopyText(buffer, count, Wide("Option " + std::to_string(option)));
  return true;
}

bool TestAudioUnit::GetOptionChoiceName(StatusBlock*, uint32_t option, uint32_t choice, char16_t* buffer,
                                        uint32_t count) {
  Log("GetOptionChoiceName" + Args({option, choice}));
  if (listedOptions) {
    if (option >= optionNames.size() || choice >= optionChoiceNames.size()) return false;
    CopyText(buffer, count, optionChoiceNames[choice]);
    return true;
  }
  CopyText(buffer, count, Wide("Choice " + std::to_string(choice)));
  return option < 4;
}

uint32_t TestAudioUnit::GetOption(StatusBlock* status, uint32_t option) {
  Log("GetOption" + Args({option}));
  // Listed options past the fourth stand at their first choice.
  if (listedOptions && option >= 4 && option < optionNames.size()) return 0;
  if (option >= 4) {
    DriverHoster::SetDriverError(status, kErrorBadParameter, "TestAudioUnit", __LINE__);
    return 0;
  }
  return options[option];
}

void TestAudioUnit::SetOption(StatusBlock* status, uint32_t option, uint32_t choice) {
  Log("SetOption" + Args({option, choice}));
  if (FailSet(status)) return;
  if (option >= 4) {
    DriverHoster::SetDriverError(status, kErrorBadParameter, "TestAudioUnit", __LINE__);
    return;
  }
  options[option] = choice;
}

uint32_t TestAudioUnit::GetReturnAssign() {
  Log("GetReturnAssign");
  return 3;
}

uint32_t TestAudioUnit::GetReturnAssignName(uint32_t index, char16_t* buffer, uint32_t count) {
  Log("GetReturnAssignName" + Args({index}));
  CopyText(buffer, count, Wide("Return " + std::to_string(index)));
  return 1;
}

uint32_t TestAudioUnit::GetPhonesAssign() {
  Log("GetPhonesAssign");
  return phonesAssign;
}

uint32_t TestAudioUnit::GetPhonesAssignName(uint32_t index, char16_t* buffer, uint32_t count) {
  Log("GetPhonesAssignName" + Args({index}));
  if (!phonesNames.empty()) {
    CopyText(buffer, count, index < phonesNames.size() ? phonesNames[index] : std::u16string());
    if (index >= phonesNames.size()) return 0;
    return index < phonesValues.size() ? phonesValues[index] : index + 1;
  }
  CopyText(buffer, count, Wide("Phones " + std::to_string(index)));
  return 1;
}

void TestAudioUnit::SetPhonesAssign(uint32_t value) {
  Log("SetPhonesAssign" + Args({value}));
  phonesAssign = value;
}

uint32_t TestAudioUnit::GetMainsOutsVolumeAssign() {
  Log("GetMainsOutsVolumeAssign");
  return mainsAssign;
}

void TestAudioUnit::SetMainsOutsVolumeAssign(uint32_t value) {
  Log("SetMainsOutsVolumeAssign" + Args({value}));
  mainsAssign = value;
}

uint32_t TestAudioUnit::GetSRCMode(StatusBlock*, uint32_t index) {
  Log("GetSRCMode" + Args({index}));
  return index < 4 ? srcModes[index] : 0;
}

uint32_t TestAudioUnit::GetSRCModeName(StatusBlock*, char16_t* buffer, uint32_t count, uint32_t index) {
  Log("GetSRCModeName" + Args({index}));
  CopyText(buffer, count, Wide("SRC " + std::to_string(index)));
  return settingListLength == 0 || index < settingListLength ? 1 : 0;
}

void TestAudioUnit::SetSRCMode(StatusBlock*, uint32_t index, uint32_t mode) {
  Log("SetSRCMode" + Args({index, mode}));
  if (index < 4) srcModes[index] = mode;
}

uint32_t TestAudioUnit::GetAddAudioDelay(StatusBlock*) {
  Log("GetAddAudioDelay");
  return audioDelay;
}

uint32_t TestAudioUnit::GetAddAudioDelayName(StatusBlock*, char16_t* buffer, uint32_t count, uint32_t index) {
  Log("GetAddAudioDelayName" + Args({index}));
  CopyText(buffer, count, Wide("Delay " + std::to_string(index)));
  return settingListLength == 0 || index < settingListLength ? 1 : 0;
}

void TestAudioUnit::SetAddAudioDelay(StatusBlock*, uint32_t value) {
  Log("SetAddAudioDelay" + Args({value}));
  audioDelay = value;
}

uint32_t TestAudioUnit::GetPMeters(StatusBlock*) {
  Log("GetPMeters");
  return pMeters;
}

uint32_t TestAudioUnit::GetPMetersName(StatusBlock*, char16_t* buffer, uint32_t count, uint32_t index) {
  Log("GetPMetersName" + Args({index}));
  CopyText(buffer, count, Wide("Meters " + std::to_string(index)));
  return settingListLength == 0 || index < settingListLength ? 1 : 0;
}

void TestAudioUnit::SetPMeters(StatusBlock*, uint32_t value) {
  Log("SetPMeters" + Args({value}));
  pMeters = value;
}

uint32_t TestAudioUnit::GetWordOut(StatusBlock*) {
  Log("GetWordOut");
  return wordOut;
}

uint32_t TestAudioUnit::GetWordOutName(StatusBlock*, char16_t* buffer, uint32_t count, uint32_t index) {
  Log("GetWordOutName" + Args({index}));
  CopyText(buffer, count, Wide("Word " + std::to_string(index)));
  return settingListLength == 0 || index < settingListLength ? 1 : 0;
}

void TestAudioUnit::SetWordOut(StatusBlock*, uint32_t value) {
  Log("SetWordOut" + Args({value}));
  wordOut = value;
}

void TestAudioUnit::SetSyncAudioToVideo(StatusBlock* status, uint32_t value) {
  Log("SetSyncAudioToVideo" + Args({value}));
  if (FailSet(status)) return;
  syncToVideo = value;
}

uint32_t TestAudioUnit::GetSyncAudioToVideo(StatusBlock*) {
  Log("GetSyncAudioToVideo");
  return syncToVideo;
}

uint32_t TestAudioUnit::GetMainConfigWord() {
  Log("GetMainConfigWord");
  return mainConfigWord;
}

void TestAudioUnit::SetMainConfigWord(uint32_t word) {
  Log("SetMainConfigWord" + Args({word}));
  mainConfigWord = word;
}

uint32_t TestAudioUnit::GetDeviceParameter(uint32_t index) {
  Log("GetDeviceParameter" + Args({index}));
  return 0x600 + index;
}

uint32_t TestAudioUnit::GetGenericItem(uint32_t item) {
  Log("GetGenericItem" + Args({item}));
  return item < 3 ? genericItems[item] : 0;
}

uint32_t TestAudioUnit::GetGenericItemName(uint32_t item, uint32_t index, char16_t* buffer, uint32_t count,
                                           uint32_t* result) {
  Log("GetGenericItemName" + Args({item, index}));
  if (!genericAnswers.empty()) {
    CopyText(buffer, count, Wide("Item " + std::to_string(item) + "." + std::to_string(index)));
    *result = 0x700 + index;
    return index < genericAnswers.size() ? genericAnswers[index] : 10;
  }
  CopyText(buffer, count, Wide("Item " + std::to_string(item) + "." + std::to_string(index)));
  *result = 0x700 + index;
  return item < 3 ? 1 : 0;
}

uint32_t TestAudioUnit::SetGenericItem(uint32_t item, uint32_t value) {
  Log("SetGenericItem" + Args({item, value}));
  if (item >= 3) return 0;
  genericItems[item] = value;
  return 1;
}

// ---- monitoring ----

bool TestAudioUnit::SetMonitorInput(StatusBlock*, bool takeover, uint8_t left, uint8_t right, bool on) {
  Log("SetMonitorInput" + Args({takeover, left, right, on}));
  uint8_t& l = takeover ? takeoverLeft : monitorLeft;
  uint8_t& r = takeover ? takeoverRight : monitorRight;
  const bool changed = l != left || r != right || monitorOn != on;
  l = left;
  r = right;
  monitorOn = on;
  return changed;
}

void TestAudioUnit::GetMonitorInput(bool takeover, uint32_t* left, uint32_t* right, uint32_t* flag) {
  Log("GetMonitorInput" + Args({takeover}));
  *left = takeover ? takeoverLeft : monitorLeft;
  *right = takeover ? takeoverRight : monitorRight;
  *flag = monitorOn ? 1 : 0;
}

void TestAudioUnit::GetDefaultMonitorInput(uint32_t* left, uint32_t* right) {
  *left = 0;
  *right = 1;
}

bool TestAudioUnit::CanMonitorInput(uint32_t channel) { return channel < 0x14; }

// ---- timecode ----

void TestAudioUnit::SelectTimecodeSource(uint32_t number) {
  Log("SelectTimecodeSource" + Args({number}));
  selectedSource = number;
}

void TestAudioUnit::SelectTimecodeDestination(uint32_t number) {
  Log("SelectTimecodeDestination" + Args({number}));
  selectedDestination = number;
}

uint32_t TestAudioUnit::TimecodeSourceAt(uint32_t index) {
  return index < timecodeSources.size() ? timecodeSources[index] : 0;
}

void TestAudioUnit::TimecodeSourceName(uint32_t source, char16_t* buffer, uint32_t count) {
  CopyText(buffer, count, Wide("LTC " + std::to_string(source)));
}

uint32_t TestAudioUnit::TimecodeDestinationAt(uint32_t index) {
  return index < timecodeDestinations.size() ? timecodeDestinations[index] : 0;
}

void TestAudioUnit::TimecodeDestinationName(uint32_t destination, uint32_t* result, char16_t* buffer,
                                            uint32_t count) {
  CopyText(buffer, count, Wide("Out " + std::to_string(destination)));
  *result = 0x800 + destination;
}

void TestAudioUnit::SetSMPTEFormat(uint32_t frameRate, uint32_t frameFormat) {
  Log("SetSMPTEFormat" + Args({frameRate, frameFormat}));
}

void TestAudioUnit::SetFreewheel(uint32_t addressMsec, uint32_t clockMsec) {
  Log("SetFreewheel" + Args({addressMsec, clockMsec}));
}

void TestAudioUnit::SetGenerationMode(uint32_t mode) { Log("SetGenerationMode" + Args({mode})); }
void TestAudioUnit::SetTimecodeOutputLevel(uint32_t level) { Log("SetTimecodeOutputLevel" + Args({level})); }
void TestAudioUnit::StartGenerator(uint64_t start) { Log("StartGenerator" + Args({start})); }
void TestAudioUnit::StopGenerator() { Log("StopGenerator"); }

bool TestAudioUnit::IsReaderLocked() {
  Log("IsReaderLocked");
  return true;
}

uint32_t TestAudioUnit::ReaderTime() {
  Log("ReaderTime");
  return 0x01020304;
}

void TestAudioUnit::SetTransportState(uint32_t state) { Log("SetTransportState" + Args({state})); }

uint32_t TestAudioUnit::TransportStateFromReader() {
  if (fOptions.logPeriodCalls) Log("TransportStateFromReader");
  return fReaderTransport.load();
}

void TestAudioUnit::PollReader() {
  if (fOptions.logPeriodCalls) Log("PollReader");
}

void TestAudioUnit::ReportReaderFormat(uint32_t format) {
  std::lock_guard<std::mutex> lock(fLogLock);
  fReaderFormats.push_back(format);
}

bool TestAudioUnit::ReaderFormat(uint32_t* format) {
  if (fOptions.logPeriodCalls) Log("ReaderFormat");
  std::lock_guard<std::mutex> lock(fLogLock);
  if (fReaderFormats.empty()) return false;
  if (format) *format = fReaderFormats.front();
  fReaderFormats.erase(fReaderFormats.begin());
  return true;
}

void TestAudioUnit::SetTimecodePosition(uint64_t position) {
  if (fOptions.logPeriodCalls) Log("SetTimecodePosition" + Args({position}));
}
void TestAudioUnit::SetStampPosition(uint64_t position) {
  if (fOptions.logPeriodCalls) Log("SetStampPosition" + Args({position}));
}

// ---- panel, MIDI, registers ----

void TestAudioUnit::SetPanelMode(bool on) {
  Log("SetPanelMode" + Args({on}));
  panelMode = on;
}

void TestAudioUnit::RefreshPanel() { Log("RefreshPanel"); }

void TestAudioUnit::SendPanelEvent(uint32_t code, uint32_t value, uint32_t third, uint32_t fourth) {
  Log("SendPanelEvent" + Args({code, value, third, fourth}));
}

void TestAudioUnit::EnableMidiPort(bool on) { Log("EnableMidiPort" + Args({on})); }

uint32_t TestAudioUnit::SendMidiBytes(const uint8_t* bytes, uint32_t count) {
  const uint32_t taken = count < midiTake ? count : midiTake;
  midiSent.emplace_back(bytes, bytes + taken);
  std::string text = "SendMidiBytes";
  for (uint32_t i = 0; i < taken; ++i) text += " " + std::to_string(bytes[i]);
  Log(text);
  return taken;
}

uint32_t TestAudioUnit::ReadQuadlet(StatusBlock*, uint64_t address) {
  Log("ReadQuadlet" + Args({address}));
  const auto it = registers.find(address);
  return it == registers.end() ? 0 : it->second;
}

void TestAudioUnit::WriteQuadlet(StatusBlock*, uint64_t address, uint32_t value) {
  Log("WriteQuadlet" + Args({address, value}));
  registers[address] = value;
}

// ---- talkback ----

uint32_t TestAudioUnit::IsTalkbackSupported(StatusBlock*) {
  Log("IsTalkbackSupported");
  return fModel ? 1 : 0;
}

void TestAudioUnit::SetTalkback(bool on) {
  Log("SetTalkback" + Args({on}));
  fTalkbackOn = on;
}

void TestAudioUnit::SetListenback(bool on) {
  Log("SetListenback" + Args({on}));
  fListenbackOn = on;
}

void TestAudioUnit::SetTalkbackLink(bool on) {
  Log("SetTalkbackLink" + Args({on}));
  fLinkOn = on;
}

uint32_t TestAudioUnit::GetTalkback(StatusBlock*) { return fTalkbackOn; }
uint32_t TestAudioUnit::GetListenback(StatusBlock*) { return fListenbackOn; }
uint32_t TestAudioUnit::GetTalkbackLink() { return fLinkOn; }
bool TestAudioUnit::OutputNumberingOffset(StatusBlock*, uint32_t) { return fOptions.outputsFromOne; }

void TestAudioUnit::GetMonitorConfig(TalkbackRecord* record) { *record = talkbackRecord; }

void TestAudioUnit::ApplyTalkbackConfig(const TalkbackRecord& record) {
  Log("ApplyTalkbackConfig");
  talkbackWrites.push_back(record);
  talkbackRecord = record;
}

// ---- mixer ----

void TestAudioUnit::ReadMixerImage(MixerImage* image) {
  // The change bits say what changed on the unit since the last read.
  *image = fHardware;
  for (MixBlock& m : fHardware.mixes) m.entryChanges = m.mixChanges = 0;
  fHardware.flagWord &= ~MixerImage::kFlagChangeBits;
  for (InputRecord& r : fHardware.inputs) r.changes = 0;
  fHardware.pairingChanges = 0;
  for (uint32_t& w : fHardware.balanceWidthChanges) w = 0;
}

void TestAudioUnit::WriteMixerImage(const MixerImage& image) {
  Log("WriteMixerImage");
  mixerWrites.push_back(image);
  for (uint32_t m = 0; m < MixerImage::kMixes; ++m) {
    const MixBlock& from = image.mixes[m];
    MixBlock& to = fHardware.mixes[m];
    if (from.mixChanges & MixerImage::kFaderOrOutputChanged) {
      to.fader = from.fader;
      to.output = from.output;
    }
    for (uint32_t i = 0; i < MixerImage::kInputs; ++i)
      if (from.entryChanges & (1u << i)) to.entries[i] = from.entries[i];
  }
}

void TestAudioUnit::RestoreMixerImage(const MixerImage& image) {
  Log("RestoreMixerImage");
  mixerRestores.push_back(image);
  fHardware = image;
}

void TestAudioUnit::ResetMixer(StatusBlock*) { Log("ResetMixer"); }

void TestAudioUnit::ReadMixerMeters(const uint8_t* request8, uint8_t* result144) {
  uint32_t first = 0;
  std::memcpy(&first, request8, 4);
  Log("ReadMixerMeters" + Args({first}));
  if (!mixerMeters.empty()) {
    std::memset(result144, 0, kMixerMeterResultBytes);
    std::memcpy(result144, mixerMeters.data(),
                std::min<size_t>(kMixerMeterResultBytes, mixerMeters.size() * sizeof(int32_t)));
    return;
  }
  for (uint32_t i = 0; i < kMixerMeterResultBytes; ++i) result144[i] = static_cast<uint8_t>(first + i);
}

uint32_t TestAudioUnit::MixerMessageMaxSize() { return 248; }

void TestAudioUnit::ReadMixerMessage(MixerMessageRecord* record) {
  uint8_t length[2];
  if (fMessages->Available() < 2 || fMessages->Read(length, 2) != 2) return;
  const uint32_t n = length[0] | (length[1] << 8);
  record->length = fMessages->Read(record->data, std::min<uint32_t>(n, sizeof(record->data)));
  if (n > sizeof(record->data)) fMessages->Skip(n - sizeof(record->data));
}

void TestAudioUnit::SendMixerMessage(const MixerMessageRecord& record) {
  mixerMessagesSent.emplace_back(record.data, record.data + std::min<uint32_t>(record.length, 256));
  Log("SendMixerMessage" + Args({record.length}));
}

void TestAudioUnit::PeekMixerMessage(const PeekRequest& request, MixerMessageRecord* result) {
  if (fStream->Available() < request.wanted) return;
  const uint32_t n = std::min<uint32_t>(request.wanted, 256);
  result->length = fStream->Read(result->data, n);
  fStream->Skip(request.consume);
}

void TestAudioUnit::ReadMeterBlock(MeterQueueBlock* block) {
  if (fMeters[0]->Available() < 192 || fMeters[1]->Available() < 192) return;
  fMeters[0]->Read(block->first, 192);
  fMeters[1]->Read(block->second, 192);
  block->count = 384;
}

}  // namespace interface_testing
