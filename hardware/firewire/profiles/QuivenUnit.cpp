#include "hardware/firewire/profiles/QuivenUnit.h"

#include <chrono>

#include "platform/win32/clock.h"
#include "platform/win32/handles.h"
#include "platform/win32/sync.h"

namespace hardware {

FireWireUnit::Profile QuivenUnit::MakeProfile(QuivenUnit* self) {
  Profile profile = DefaultProfile(kQuiven4ProductId);
  profile.rateFieldMask = 0x70;
  profile.rateFieldShift = 4;
  // The channels by bank in the frames of the later models (their MIDI
  // places and sample position bit).
  profile.layoutFor = [self, frame = profile.stream](uint32_t rateCode) {
    StreamLayout l = self->LayoutFor(rateCode);
    l.listenMidiFlag = frame.listenMidiFlag;
    l.listenMidiData = frame.listenMidiData;
    l.positionBit = frame.positionBit;
    l.edgeWord = frame.edgeWord;
    return l;
  };
  return profile;
}

StreamLayout QuivenUnit::LayoutFor(uint32_t rateCode) const {
  const uint32_t banks = Register(kMainConfigRegister);
  const uint32_t mode = Register(kConversionModeRegister);
  auto count = [](uint32_t bits) { return 8u * static_cast<uint32_t>(__builtin_popcount(bits & 0xF)); };
  StreamLayout l;
  if (rateCode >= 4) {
    l.inputs = mode >= 1 && mode <= 5 ? 16 : 8;
    l.outputs = mode < 6 ? 8 : 16;
  } else {
    l.inputs = count(banks);
    l.outputs = count(banks >> 8);
  }
  l.sendSlots = l.inputs + 4;
  l.listenSlots = l.outputs + 4;
  l.sendSampleOffset = l.listenSampleOffset = 12;
  return l;
}

QuivenUnit::QuivenUnit(std::string name, const ConfigRom::Fields& fields, bool ownClock)
    : FireWireUnit(std::move(name), fields, MakeProfile(this)) {
  SetRegister(kMainConfigRegister, kPowerOnBanks);
  // The lock bit is the unit's: a host's write of the word keeps it.
  SetWriteHook(kConfigWord, [this](FireWireUnit&, uint32_t, uint32_t) { SetVideoReference(fLocked); });
  SetReadHandler([this](uint64_t address, uint8_t* bytes, uint32_t length) {
    // Elsewhere outside the register space the unit answers zeros.
    const uint32_t word = (address & 0xFFFFFFFFFFFFull) == kHostStatusAddress ? fHostStatus.load() : 0;
    for (uint32_t i = 4; i < length; ++i) bytes[i] = 0;
    if (length < 4) return false;
    bytes[0] = static_cast<uint8_t>(word >> 24);
    bytes[1] = static_cast<uint8_t>(word >> 16);
    bytes[2] = static_cast<uint8_t>(word >> 8);
    bytes[3] = static_cast<uint8_t>(word);
    return true;
  });
  fMixer = std::make_unique<QuivenMixer>(*this);
  if (!ownClock) return;
  fStopEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  fThread = std::thread([this] { Run(); });
}

QuivenUnit::~QuivenUnit() {
  if (fThread.joinable()) {
    {
      std::lock_guard<std::mutex> lock(fClockLock);
      fStop = true;
    }
    fStopped.notify_all();
    SetEvent(fStopEvent);
    fThread.join();
  }
  if (fStopEvent) CloseHandle(fStopEvent);
  SetReadHandler(nullptr);
  fMixer.reset();
}

// The unit's thread and a test may both call it: one at a time, so the
// blocks go out in the order of the stream.
void QuivenUnit::ServiceTo(int64_t now) {
  std::lock_guard<std::mutex> lock(fServiceLock);
  const uint64_t address = uint64_t{Register(kStatusAddressHigh)} << 32 | Register(kStatusAddressLow);
  if (address != 0 && address != fReportedTo && SendStatusQuadlet(kReadyBit)) fReportedTo = address;
  fMixer->Service(now);
}

void QuivenUnit::Run() {
  for (;;) {
    ServiceTo(platform::Clock::Now());
    if (platform::Clock::IsManual()) {
      std::unique_lock<std::mutex> lock(fClockLock);
      if (fStopped.wait_for(lock, std::chrono::milliseconds(2), [this] { return fStop; })) break;
      continue;
    }
    {
      std::lock_guard<std::mutex> lock(fClockLock);
      if (fStop) break;
    }
    if (WaitForSingleObject(fStopEvent, 1) == WAIT_OBJECT_0) break;
  }
}

void QuivenUnit::SetVideoReference(bool locked) {
  fLocked = locked;
  const uint32_t word = Register(kConfigWord);
  SetRegister(kConfigWord, locked ? word | kVideoLockBit : word & ~kVideoLockBit);
}

std::shared_ptr<FireWireUnit> MakeQuivenUnit(uint32_t productId, const std::string& name,
                                             const ConfigRom::Fields& fields) {
  if (!QuivenUnit::IsQuiven(productId)) return nullptr;
  return std::make_shared<QuivenUnit>(name, fields);
}

}  // namespace hardware
