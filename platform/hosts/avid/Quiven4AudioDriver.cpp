#include "platform/hosts/avid/Quiven4AudioDriver.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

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

Quiven4AudioDriver::Quiven4AudioDriver() = default;
Quiven4AudioDriver::~Quiven4AudioDriver() = default;

int32_t Quiven4AudioDriver::InputSample(int32_t channel, int64_t position) {
  // The channel in the top byte, the position below it: any mix-up of
  // channels or halves shows.
  return static_cast<int32_t>((static_cast<uint32_t>(channel + 1) << 24) |
                              ((static_cast<uint32_t>(position) & 0xFFFF) << 8));
}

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

ASIOBool Quiven4AudioDriver::init(void*) { return ASIOTrue; }
void Quiven4AudioDriver::getDriverName(char* name) { std::strcpy(name, "ZARN Quiven4 Audio"); }
int32_t Quiven4AudioDriver::getDriverVersion() { return 1; }
void Quiven4AudioDriver::getErrorMessage(char* text) { text[0] = 0; }

ASIOError Quiven4AudioDriver::start() {
  std::lock_guard<std::mutex> lock(fLock);
  if (fRecords.empty() && fBufferFrames == 0) return ASE_NotPresent;
  fRunning = true;
  return ASE_OK;
}

ASIOError Quiven4AudioDriver::stop() {
  std::lock_guard<std::mutex> lock(fLock);
  fRunning = false;
  return ASE_OK;
}

ASIOError Quiven4AudioDriver::getChannels(int32_t* inputs, int32_t* outputs) {
  if (!inputs || !outputs) return ASE_InvalidParameter;
  *inputs = *outputs = kChannels;
  return ASE_OK;
}

ASIOError Quiven4AudioDriver::getLatencies(int32_t* input, int32_t* output) {
  if (!input || !output) return ASE_InvalidParameter;
  *input = *output = kFrames;
  return ASE_OK;
}

ASIOError Quiven4AudioDriver::getBufferSize(int32_t* minimum, int32_t* maximum, int32_t* preferred,
                                            int32_t* granularity) {
  if (!minimum || !maximum || !preferred || !granularity) return ASE_InvalidParameter;
  *minimum = *maximum = *preferred = kFrames;
  *granularity = 0;
  return ASE_OK;
}

ASIOError Quiven4AudioDriver::canSampleRate(ASIOSampleRate rate) {
  return std::find(std::begin(kRates), std::end(kRates), rate) != std::end(kRates) ? ASE_OK : ASE_NoClock;
}

ASIOError Quiven4AudioDriver::getSampleRate(ASIOSampleRate* rate) {
  if (!rate) return ASE_InvalidParameter;
  std::lock_guard<std::mutex> lock(fLock);
  *rate = fRate;
  return ASE_OK;
}

ASIOError Quiven4AudioDriver::setSampleRate(ASIOSampleRate rate) {
  if (canSampleRate(rate) != ASE_OK) return ASE_NoClock;
  std::lock_guard<std::mutex> lock(fLock);
  fRate = rate;
  return ASE_OK;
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
ASIOError Quiven4AudioDriver::getSamplePosition(ASIOSamples*, ASIOTimeStamp*) { return ASE_NotPresent; }

ASIOError Quiven4AudioDriver::getChannelInfo(ASIOChannelInfo* info) {
  if (!info || info->channel < 0 || info->channel >= kChannels) return ASE_InvalidParameter;
  info->isActive = ASIOFalse;
  info->channelGroup = info->channel / 8;
  info->type = ASIOSTInt32LSB;
  std::snprintf(info->name, sizeof info->name, "%s %d", info->isInput ? "In" : "Out", info->channel + 1);
  return ASE_OK;
}

ASIOError Quiven4AudioDriver::createBuffers(ASIOBufferInfo* infos, int32_t channels, int32_t bufferSize,
                                            ASIOCallbacks* callbacks) {
  if (channels < 0 || channels > 2 * kChannels || (channels > 0 && !infos) || bufferSize != kFrames || !callbacks)
    return ASE_InvalidParameter;
  for (int32_t i = 0; i < channels; ++i)
    if (infos[i].channelNum < 0 || infos[i].channelNum >= kChannels) return ASE_InvalidParameter;
  std::lock_guard<std::mutex> lock(fLock);
  if (fRunning) return ASE_InvalidMode;
  fRecords.assign(static_cast<size_t>(channels), Record{});
  for (int32_t i = 0; i < channels; ++i) {
    Record& r = fRecords[static_cast<size_t>(i)];
    r.input = infos[i].isInput != ASIOFalse;
    r.channel = infos[i].channelNum;
    for (int half = 0; half < 2; ++half) {
      r.halves[half].assign(static_cast<size_t>(bufferSize), 0);
      infos[i].buffers[half] = r.halves[half].data();
    }
  }
  fBufferFrames = bufferSize;
  fCallbacks = callbacks;
  fHalf = 0;
  return ASE_OK;
}

ASIOError Quiven4AudioDriver::disposeBuffers() {
  std::lock_guard<std::mutex> lock(fLock);
  fRunning = false;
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

ASIOError Quiven4AudioDriver::SetMixMatrix(int32_t inputs, int32_t outputs, const float* gains) {
  if (inputs < 0 || outputs < 0 || inputs > kChannels || outputs > kChannels || (inputs * outputs > 0 && !gains))
    return ASE_InvalidParameter;
  std::lock_guard<std::mutex> lock(fLock);
  fMatrix.assign(gains, gains + inputs * outputs);
  return ASE_OK;
}

int32_t Quiven4AudioDriver::Reserved() { return 0; }

LONG Quiven4AudioDriver::IsBankEnabled(uint32_t bankType, uint32_t direction, uint8_t* enabled) {
  if (!enabled || bankType > 3 || direction > 1) return kBadArgument;
  std::lock_guard<std::mutex> lock(fLock);
  *enabled = (fPresent[direction] >> bankType) & 1;
  return kOK;
}

LONG Quiven4AudioDriver::SetEnabledBanks(uint32_t inputTypes, uint32_t outputTypes) {
  {
    std::lock_guard<std::mutex> lock(fLock);
    // A bank the unit does not have cannot be enabled.
    if ((inputTypes & ~fPresent[1]) || (outputTypes & ~fPresent[0])) return kBadArgument;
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

void Quiven4AudioDriver::SetBanksPresent(uint32_t inputTypes, uint32_t outputTypes) {
  {
    std::lock_guard<std::mutex> lock(fLock);
    fPresent[1] = inputTypes & 0xF;
    fPresent[0] = outputTypes & 0xF;
    fEnabled[1] &= fPresent[1];
    fEnabled[0] &= fPresent[0];
  }
  Notify();
}

uint32_t Quiven4AudioDriver::EnabledBanks(uint32_t direction) const {
  std::lock_guard<std::mutex> lock(fLock);
  return fEnabled[direction & 1];
}

bool Quiven4AudioDriver::IsRunning() const {
  std::lock_guard<std::mutex> lock(fLock);
  return fRunning;
}

bool Quiven4AudioDriver::RunHalf(int64_t position, uint64_t time) {
  ASIOCallbacks* callbacks;
  int32_t half;
  {
    std::lock_guard<std::mutex> lock(fLock);
    if (!fRunning || !fCallbacks) return false;
    callbacks = fCallbacks;
    half = fHalf;
    for (Record& r : fRecords)
      if (r.input)
        for (int32_t f = 0; f < fBufferFrames; ++f)
          r.halves[half][static_cast<size_t>(f)] = InputSample(r.channel, position + f);
    fHalfWritten = false;
  }
  ASIOTime info{};
  info.timeInfo.flags = kSystemTimeValid | kSamplePositionValid | kSampleRateValid;
  info.timeInfo.samplePosition = {static_cast<uint32_t>(static_cast<uint64_t>(position) >> 32),
                                  static_cast<uint32_t>(position)};
  info.timeInfo.systemTime = {static_cast<uint32_t>(time >> 32), static_cast<uint32_t>(time)};
  {
    std::lock_guard<std::mutex> lock(fLock);
    info.timeInfo.sampleRate = fRate;
  }
  callbacks->bufferSwitchTimeInfo(&info, half, ASIOTrue);
  std::lock_guard<std::mutex> lock(fLock);
  // The host's outputs of the half go out (silence when it never said they
  // were ready).
  for (Record& r : fRecords) {
    if (r.input) continue;
    std::vector<int32_t>& played = fPlayed[r.channel];
    if (fHalfWritten)
      played.insert(played.end(), r.halves[half].begin(), r.halves[half].end());
    else
      played.insert(played.end(), static_cast<size_t>(fBufferFrames), 0);
  }
  fHalf = half ^ 1;
  return true;
}

std::vector<int32_t> Quiven4AudioDriver::Played(int32_t channel) const {
  std::lock_guard<std::mutex> lock(fLock);
  return channel >= 0 && channel < kChannels ? fPlayed[channel] : std::vector<int32_t>();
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
