#include "hardware/pcicard/PciKqrCard.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/win32/clock.h"

namespace hardware {

namespace {

constexpr uint32_t kWindow1Base = 0x01800000;
constexpr uint32_t kSerial0Pins = 0x018C0024;
constexpr uint32_t kSerial1Pins = 0x01900024;
constexpr uint32_t kGpioValue = 0x01B00008;

// Control block words.
constexpr uint32_t kChannelTable = 20;
constexpr uint32_t kDmaPoint = 44;
constexpr uint32_t kRun = 84;
constexpr uint32_t kBufferAddress = 92;
constexpr uint32_t kPeriodSamples = 96;
constexpr uint32_t kPeriodCount = 100;
constexpr uint32_t kInputSlots = 104;
constexpr uint32_t kOutputSlots = 108;
constexpr uint32_t kClockConfig = 128;
constexpr uint32_t kRateWord = 152;
constexpr uint32_t kStopAck = 244;
constexpr uint32_t kCopySource = 248;
constexpr uint32_t kCopyDestination = 252;
constexpr uint32_t kCopyLength = 256;
constexpr uint32_t kCopyRequest = 116;
constexpr uint32_t kSwitch = 260;
constexpr uint32_t kMeterRequest = 124;
constexpr uint32_t kSwitchHandshake = 264;
constexpr uint32_t kRampStart = 268;
constexpr uint32_t kTrimUpdate = 272;

uint32_t Crc32(const uint8_t* data, size_t n) {
  uint32_t crc = 0xFFFFFFFFu;
  for (size_t i = 0; i < n; ++i) {
    crc ^= data[i];
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1)));
  }
  return ~crc;
}

uint32_t Le32(const uint8_t* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24); }

// Byte offsets (low, middle, high) of sample k within its 12-byte run of
// four packed samples.
constexpr uint8_t kPacked[4][3] = {{1, 2, 3}, {6, 7, 0}, {11, 4, 5}, {8, 9, 10}};

int32_t UnpackSample(const uint8_t* run, int k) {
  const uint8_t* base = run + 12 * (k / 4);
  const auto& o = kPacked[k % 4];
  const uint32_t v = base[o[0]] | (base[o[1]] << 8) | (base[o[2]] << 16);
  return static_cast<int32_t>(v << 8) >> 8;
}

void PackSample(uint8_t* run, int k, int32_t sample) {
  uint8_t* base = run + 12 * (k / 4);
  const auto& o = kPacked[k % 4];
  base[o[0]] = static_cast<uint8_t>(sample);
  base[o[1]] = static_cast<uint8_t>(sample >> 8);
  base[o[2]] = static_cast<uint8_t>(sample >> 16);
}

}  // namespace

PciKqrCard::ImageSizes PciKqrCard::SizesFor(uint16_t deviceId) {
  if (deviceId == 3) return {59215, 37696, 0x100000, 13952, 0x80000000u, 0x100000, 0x8000FFFCu, 0x80020000u, true};
  return {37177, 28272, 0x40000, 0, 0, 0, 0x0003FFFCu, 0x00030000u, false};
}

PciKqrCard::PciKqrCard(std::string name, uint16_t deviceId, uint64_t serial)
    : PcieUnit(std::move(name), Identity{kVendorId, deviceId, kVendorId, deviceId, 1, 0x040100}, serial),
      fSizes(SizesFor(deviceId)) {}

std::vector<PcieUnit::Bar> PciKqrCard::Bars() const {
  return {{Bar::Kind::kPort, 16}, {Bar::Kind::kMemory, 0x400000}, {Bar::Kind::kMemory, 0x800000}};
}

void PciKqrCard::Fpga::Start() {
  active = true;
  done = false;
  bits = 0;
  byte = 0;
  data.clear();
}

void PciKqrCard::Fpga::Clock(bool bit) {
  if (!active) return;
  byte |= static_cast<uint8_t>(bit) << bits;
  if (++bits < 8) return;
  data.push_back(byte);
  bits = 0;
  byte = 0;
  if (data.size() == 12 && std::memcmp(data.data(), "ZFPG", 4) != 0) active = false;
  if (data.size() >= 12 && data.size() == Le32(&data[4])) {
    done = Crc32(data.data() + 12, data.size() - 12) == Le32(&data[8]);
    active = false;
  }
}

uint32_t PciKqrCard::ReadBar(uint32_t bar, uint32_t offset, uint32_t width) {
  std::lock_guard<std::mutex> lock(fLock);
  CatchUp(platform::Clock::Now());
  uint32_t value = 0xFFFFFFFFu;
  if (bar == 0) {
    switch (offset & ~3u) {
      case 0:
        value = fPending ? 2u : 0u;
        break;
      case 4:
        value = fControl;
        break;
      case 8:
        value = fPage;
        break;
      default:
        value = 0;
    }
  } else if (bar == 1) {
    value = ReadDsp((fPage << 22) | (offset & 0x3FFFFC));
  } else if (bar == 2) {
    value = ReadDsp(kWindow1Base + (offset & 0x7FFFFC));
  }
  if (width < 4) value = (value >> (8 * (offset & 3))) & ((1u << (8 * width)) - 1);
  return value;
}

void PciKqrCard::WriteBar(uint32_t bar, uint32_t offset, uint32_t width, uint32_t value) {
  (void)width;
  bool raise = false;
  bool sooner = false;
  {
    std::lock_guard<std::mutex> lock(fLock);
    const int64_t now = platform::Clock::Now();
    CatchUp(now);
    const int64_t dueBefore = std::min(fBooted ? INT64_MAX : fBootAt, fNextPeriod);

    if (bar == 0) {
      switch (offset & ~3u) {
        case 0: {
          const bool wasMasked = fMasked;
          fMasked = (value & 4) != 0;
          raise = wasMasked && !fMasked && fPending;
          break;
        }
        case 4: {
          const uint32_t previous = fControl;
          fControl = value;
          if (value == 1) {
            // Held in reset the DSP forgets its mixer program and peaks.
            fMixer = MixerDsp();
            fBooted = false;
            fBootAt = INT64_MAX;
            fNextPeriod = INT64_MAX;
            fPending = false;
          } else if (value == 2 && previous != 2) {
            StartDsp(now);
          }
          break;
        }
        case 8:
          fPage = value & 0x3FF;
          break;
      }
    } else if (bar == 1) {
      WriteDsp((fPage << 22) | (offset & 0x3FFFFC), value);
    } else if (bar == 2) {
      WriteRegister(kWindow1Base + (offset & 0x7FFFFC), value);
    }
    // A write that starts the boot or the periods brings the card's next
    // piece of work forward: the bus hears of it, or on the running clock
    // it would sleep until something else woke it.
    sooner = std::min(fBooted ? INT64_MAX : fBootAt, fNextPeriod) < dueBefore;
  }
  if (raise)
    if (Host* host = GetHost()) host->RaiseInterrupt();
  // Outside the card's lock: the bus asks NextDue under its own.
  if (sooner)
    if (Host* host = GetHost()) host->WorkDue();
}

uint32_t PciKqrCard::ReadDsp(uint32_t address) {
  if (address == kSerial0Pins) return (fSerialPins & ~0x40u) | (fFpga.done ? 0x40u : 0u);
  return fMemory.Read(address);
}

void PciKqrCard::WriteRegister(uint32_t address, uint32_t value) {
  fRegisterWrites.emplace_back(address, value);
  const uint32_t ack = fSizes.serialPins ? 0x01A40000u : 0x01C00000u;
  if (address == ack) {
    fPending = false;
    return;
  }
  if (address == kSerial0Pins) {
    const bool program = (value & 0x08) != 0;
    if (program && !(fSerialPins & 0x08)) fFpga.Start();
    fSerialPins = value;
  } else if (address == kSerial1Pins) {
    if ((value & 1) && !(fSerialClock & 1)) fFpga.Clock((fSerialPins & 0x20) != 0);
    fSerialClock = value;
  } else if (address == kGpioValue) {
    if ((value & 0x40) && !(fGpioValue & 0x40)) fFpga.Start();
    if ((value & 0x80) && !(fGpioValue & 0x80)) fFpga.Clock((value & 0x20) != 0);
    fGpioValue = value;
  }
  fMemory.Write(address, value);
}

void PciKqrCard::WriteDsp(uint32_t address, uint32_t value) {
  if (address >= kWindow1Base && address < kWindow1Base + 0x800000) {
    WriteRegister(address, value);
    return;
  }
  fMemory.Write(address, value);
  if (!fBooted) return;
  const uint32_t block = fSizes.controlBlock;
  if (address < block || address >= block + 0x400) return;
  const int64_t now = platform::Clock::Now();
  switch (address - block) {
    case kRun:
      if (value == 1 && fNextPeriod == INT64_MAX) {
        fNextPeriod = now + PeriodTicks();
      } else if (value == 0) {
        fNextPeriod = INT64_MAX;
        if (fStopAck) fMemory.Write(block + kStopAck, 1);
      }
      break;
    case kCopyLength:
    case kCopyRequest: {
      // The DSP copies only once the host has asked for it: the length
      // alone is a copy being prepared.
      const uint32_t length = fMemory.Read(block + kCopyLength);
      if (!length || fMemory.Read(block + kCopyRequest) != 1) break;
      const uint32_t source = fMemory.Read(block + kCopySource);
      const uint32_t destination = fMemory.Read(block + kCopyDestination);
      if (Host* host = GetHost())
        if (auto* bytes = static_cast<const uint8_t*>(host->Dma(source, length))) {
          for (uint32_t i = 0; i + 4 <= length; i += 4) fMemory.Write(destination + i, Le32(bytes + i));
          fMixer.OnCopy(destination, length);
        }
      fMemory.Write(block + kCopyLength, 0);
      break;
    }
    case kMeterRequest:
      fMixer.SetMeterSlots(fSizes.serialPins ? 24 : 48);
      fMixer.OnMeterRequest(fMemory, block, value);
      break;
    case kSwitch:
      if (value) fMixer.OnSwitch(fMemory, block);
      fMemory.Write(block + kSwitchHandshake, 1);
      break;
    case kRampStart:
      if (value) fMixer.OnRamp(fMemory, block);
      [[fallthrough]];
    case kTrimUpdate:
      // Applied at once: the ramp and the trims are done before the next
      // sample.
      if (value) fMemory.Write(address, 0);
      break;
  }
}

bool PciKqrCard::SectionLoaded(uint32_t address, uint32_t length, uint32_t clear) const {
  if (!fMemory.Written(address, clear) || length < 12) return false;
  std::vector<uint8_t> bytes(length);
  fMemory.ReadBytes(address, bytes.data(), length);
  return std::memcmp(bytes.data(), "ZDSP", 4) == 0 && Le32(&bytes[4]) == length &&
         Crc32(bytes.data() + 12, length - 12) == Le32(&bytes[8]);
}

void PciKqrCard::StartDsp(int64_t now) {
  if (fDead || !fFpga.done) return;
  if (!SectionLoaded(0, fSizes.section1, fSizes.section1Clear)) return;
  if (fSizes.section2 && !SectionLoaded(fSizes.section2Address, fSizes.section2, fSizes.section2Clear)) return;
  fBootAt = now + kBootDelay;
}

void PciKqrCard::CatchUp(int64_t now) {
  if (!fBooted && fBootAt <= now) Publish();
}

void PciKqrCard::Publish() {
  const uint32_t b = fSizes.controlBlock;
  const uint32_t tables[] = {0x400, 0x600, 0x1000, 0x2000, 0x5000, 0x8000, 0x8100, 0x8400, 0x8600, 0x8800, 0x8900};
  for (uint32_t i = 0; i < 11; ++i) fMemory.Write(b + 4 * i, b + tables[i]);
  fMemory.Write(fSizes.bootWord, b);
  // Ready for a program switch.
  fMemory.Write(b + kSwitchHandshake, 1);
  fBooted = true;
  fBootAt = INT64_MAX;
}

int64_t PciKqrCard::PeriodTicks() const {
  const uint32_t block = fSizes.controlBlock;
  uint64_t samples = fMemory.Read(block + kPeriodSamples);
  if (!samples) samples = 256;
  const uint32_t rateWord = fMemory.Read(block + kRateWord);
  uint64_t rate = rateWord ? 4194304000000ull / rateWord : 48000;
  if (fMemory.Read(block + kClockConfig) & 0x1000) rate *= 2;
  return static_cast<int64_t>(samples * platform::kTicksPerSecond / rate);
}

uint32_t PciKqrCard::NominalRate() const {
  const uint32_t block = fSizes.controlBlock;
  const uint32_t rateWord = fMemory.Read(block + kRateWord);
  uint32_t rate = rateWord ? static_cast<uint32_t>(std::llround(4194304000000.0 / rateWord)) : 48000;
  if (fMemory.Read(block + kClockConfig) & 0x1000) rate *= 2;
  return rate;
}

void PciKqrCard::RunPeriod() {
  const uint32_t block = fSizes.controlBlock;
  const uint32_t periods = std::max<uint32_t>(1, fMemory.Read(block + kPeriodCount));
  const uint32_t groups = std::max<uint32_t>(1, fMemory.Read(block + kPeriodSamples) / 16);
  const uint32_t outputs = fMemory.Read(block + kOutputSlots);
  const uint32_t inputs = fMemory.Read(block + kInputSlots);
  const uint32_t groupWords = kBlockWords * (outputs + inputs + 2);
  const uint64_t ringWords = static_cast<uint64_t>(periods) * groups * groupWords;
  const uint32_t bus = fMemory.Read(block + kBufferAddress);
  Host* host = GetHost();
  auto* ring = host && ringWords < (1ull << 30) ? static_cast<uint32_t*>(host->Dma(bus, static_cast<uint32_t>(ringWords * 4)))
                                                : nullptr;
  const uint64_t k = fPeriodIndex % periods;
  const uint32_t channelTable = fMemory.Read(block + kChannelTable);
  fLastOutput.assign(outputs, {});
  // The configuration word: bit 12 runs the links and the DMA at twice the
  // base rate; bits 24 to 27 name the links that then run at half rate.
  const uint32_t config = fMemory.Read(block + kClockConfig);
  const double rate = static_cast<double>(platform::kTicksPerSecond) * fMemory.Read(block + kPeriodSamples) /
                      std::max<int64_t>(1, PeriodTicks());
  if (fMixer.Active()) fMixer.BeginPeriod(fMemory, block);
  {
    // The timecode generator starts on the flag in word 0 of the period's
    // first frame group; the reader may set the sample counter the groups
    // then carry.
    const uint32_t rateWord = fMemory.Read(block + kRateWord);
    const uint32_t base = rateWord ? static_cast<uint32_t>((4194304000000ull + rateWord / 2) / rateWord) : 48000;
    const bool start = ring && ring[k * groups * groupWords] == 1;
    fTimecode.RunPeriod(fMemory, block, 16 * groups, config & 0x1000 ? 2 * base : base, start, &fSampleCounter);
  }
  const uint32_t nominal = NominalRate();
  for (const auto& box : fBoxes)
    if (box) box->SetStreamRate(nominal);
  for (uint32_t g = 0; g < groups; ++g) {
    const uint64_t first = fSampleCounter + 16ull * g;
    uint32_t* group = ring ? ring + (k * groups + g) * groupWords : nullptr;
    // The host's samples of the group's output slots, frame by frame.
    fPlayed.assign(static_cast<size_t>(outputs) * 16, 0);
    if (group)
      for (uint32_t s = 0; s < outputs; ++s) {
        const auto* run = reinterpret_cast<const uint8_t*>(group + kBlockWords * (1 + s));
        for (int n = 0; n < 16; ++n) {
          const int32_t v = UnpackSample(run, n);
          fLastOutput[s].push_back(v);
          fPlayed[static_cast<size_t>(n) * outputs + s] = v;
        }
      }
    // Frame by frame: what the boxes' input converters deliver, the mix of
    // it with the played samples, played out of the boxes.
    for (int n = 0; n < 16; ++n) {
      int32_t in[MixerDsp::kChannels] = {};
      int32_t out[MixerDsp::kChannels] = {};
      for (uint32_t link = 0; link < 4; ++link)
        if (BreakoutBox* box = fBoxes[link].get()) box->ConvertInputs(first + n, rate, in + 24 * link);
      std::copy(in, in + MixerDsp::kChannels, fGroupInputs[n]);
      if (fMixer.Active()) {
        fMixer.SetPlayed(fPlayed.data() + static_cast<size_t>(n) * outputs, outputs);
        fMixer.Frame(in, out);
      }
      for (uint32_t link = 0; link < 4; ++link)
        if (BreakoutBox* box = fBoxes[link].get()) box->PlayOutputs(first + n, rate, out + 24 * link);
    }
    if (group) {
      for (uint32_t s = 0; s < inputs; ++s) {
        auto* run = reinterpret_cast<uint8_t*>(group + kBlockWords * (1 + outputs + s));
        // The channel table: byte s (at index s XOR 3) names the input the
        // slot carries, link x 25 + channel.
        const uint32_t index = s ^ 3;
        const uint32_t entry = (fMemory.Read(channelTable + 4 * (index / 4)) >> (8 * (index % 4))) & 0xFF;
        const uint32_t link = entry / 25, channel = entry % 25;
        const bool boxed = link < 4 && fBoxes[link] && channel < 24;
        for (int n = 0; n < 16; ++n) {
          const double t = static_cast<double>(first + n) / rate;
          int32_t v = fSineHz > 0 ? static_cast<int32_t>(std::lround(0x3FFFFF * std::sin(2 * M_PI * fSineHz * t))) : 0;
          if (boxed) v = fGroupInputs[n][24 * link + channel];
          else if (link < 4 && fBoxes[link]) v = 0;
          PackSample(run, n, v);
        }
      }
      uint32_t* last = group + kBlockWords * (1 + outputs + inputs);
      for (int w = 0; w < 5; ++w) last[w] = 0;  // idle links
      uint32_t linkBits = 0;
      for (uint32_t link = 0; link < 4; ++link) {
        BreakoutBox* box = fBoxes[link].get();
        if (!box) continue;
        linkBits |= 1u << link;
        const uint32_t word = group[2 * link + 1];
        if (word & (1u << (17 + link))) box->Receive(static_cast<uint8_t>(word >> 8));
        // A half-rate link carries one byte per two frame groups: the box
        // is asked on the first and its byte stands in both, so a host that
        // reads either group of the pair sees it once.
        const bool halfRate = (config & 0x1000) && (config & (1u << (24 + link)));
        const bool second = halfRate && (((first / 16) & 1) != 0);
        uint8_t byte = 0;
        if (second) {
          if (fHalfRateHeld[link] >= 0) last[link] = (1u << 24) | (static_cast<uint32_t>(fHalfRateHeld[link]) << 16);
          fHalfRateHeld[link] = -1;
        } else if (box->Transmit(&byte)) {
          last[link] = (1u << 24) | (static_cast<uint32_t>(byte) << 16);
          fHalfRateHeld[link] = halfRate ? byte : -1;
        } else {
          fHalfRateHeld[link] = -1;
        }
      }
      last[5] = static_cast<uint32_t>(first >> 32);
      last[6] = static_cast<uint32_t>(first);
      if (SyncPortDevice* sync = fSyncDevice.get()) {
        if (group[9] & (1u << 16)) sync->Receive(static_cast<uint8_t>(group[9] >> 8));
        uint8_t byte = 0;
        if (sync->Transmit(&byte)) last[4] = (1u << 24) | (static_cast<uint32_t>(byte) << 16);
      }
      last[7] = 0;
      last[8] = linkBits;
    }
  }
  if (fMixer.Running()) {
    // The DSP's load in tenths of a percent: the program's cycles and two
    // a voice for the frame stage, of a 150 MHz DSP's cycles per frame.
    const double budget = 150e6 / std::max(1.0, rate);
    const uint32_t load = static_cast<uint32_t>(std::min(1000.0, 1000.0 * (fMixer.LastCycles() + 360) / budget));
    fMemory.Write(block + 296, std::max(fMemory.Read(block + 296), load));
    fMemory.Write(block + 300, fMemory.Read(block + 300) + load);
    fMemory.Write(block + 304, fMemory.Read(block + 304) + 1);
  }
  fSampleCounter += 16ull * groups;
  ++fPeriodIndex;
  ++fPeriods;
  fMemory.Write(block + kDmaPoint, bus + static_cast<uint32_t>(4 * (fPeriodIndex % periods) * groups * groupWords));
}

int64_t PciKqrCard::NextDue() const {
  std::lock_guard<std::mutex> lock(fLock);
  return std::min(fBooted ? INT64_MAX : fBootAt, fNextPeriod);
}

void PciKqrCard::Advance(int64_t now) {
  bool raise = false;
  {
    std::lock_guard<std::mutex> lock(fLock);
    CatchUp(now);
    if (fNextPeriod <= now && fBooted && fControl == 2) {
      RunPeriod();
      fNextPeriod += PeriodTicks();
      fPending = true;
      raise = !fMasked;
    }
  }
  if (raise)
    if (Host* host = GetHost()) host->RaiseInterrupt();
}

void PciKqrCard::SetDeadDsp(bool dead) {
  std::lock_guard<std::mutex> lock(fLock);
  fDead = dead;
}
void PciKqrCard::SetStopAcknowledge(bool acknowledge) {
  std::lock_guard<std::mutex> lock(fLock);
  fStopAck = acknowledge;
}
bool PciKqrCard::FpgaDone() const {
  std::lock_guard<std::mutex> lock(fLock);
  return fFpga.done;
}
bool PciKqrCard::DspBooted() const {
  std::lock_guard<std::mutex> lock(fLock);
  return fBooted;
}
uint32_t PciKqrCard::ControlPort() const {
  std::lock_guard<std::mutex> lock(fLock);
  return fControl;
}
uint32_t PciKqrCard::PagePort() const {
  std::lock_guard<std::mutex> lock(fLock);
  return fPage;
}
bool PciKqrCard::InterruptMasked() const {
  std::lock_guard<std::mutex> lock(fLock);
  return fMasked;
}
uint32_t PciKqrCard::ControlBlockAddress() const { return fSizes.controlBlock; }
uint32_t PciKqrCard::DspWord(uint32_t address) const {
  std::lock_guard<std::mutex> lock(fLock);
  return fMemory.Read(address);
}
void PciKqrCard::SetDspWord(uint32_t address, uint32_t value) {
  std::lock_guard<std::mutex> lock(fLock);
  fMemory.Write(address, value);
}
uint64_t PciKqrCard::Periods() const {
  std::lock_guard<std::mutex> lock(fLock);
  return fPeriods;
}
std::vector<std::pair<uint32_t, uint32_t>> PciKqrCard::RegisterWrites() const {
  std::lock_guard<std::mutex> lock(fLock);
  return fRegisterWrites;
}
std::vector<int32_t> PciKqrCard::LastOutput(uint32_t slot) const {
  std::lock_guard<std::mutex> lock(fLock);
  return slot < fLastOutput.size() ? fLastOutput[slot] : std::vector<int32_t>{};
}
void PciKqrCard::SetInputSine(double hz) {
  std::lock_guard<std::mutex> lock(fLock);
  fSineHz = hz;
}

void PciKqrCard::PlugBox(uint32_t link, std::shared_ptr<BreakoutBox> box) {
  std::lock_guard<std::mutex> lock(fLock);
  if (link >= 4) return;
  fBoxes[link] = std::move(box);
  if (fBoxes[link]) fBoxes[link]->PowerUp(link);
}

void PciKqrCard::PullBox(uint32_t link) {
  std::lock_guard<std::mutex> lock(fLock);
  if (link >= 4 || !fBoxes[link]) return;
  fBoxes[link]->SaveCapture();
  fBoxes[link].reset();
}

void PciKqrCard::PlugSyncDevice(std::shared_ptr<SyncPortDevice> device) {
  std::lock_guard<std::mutex> lock(fLock);
  fSyncDevice = std::move(device);
}

std::shared_ptr<BreakoutBox> PciKqrCard::Box(uint32_t link) const {
  std::lock_guard<std::mutex> lock(fLock);
  return link < 4 ? fBoxes[link] : nullptr;
}

bool PciKqrCard::SetTimecodeInput(const std::string& word) {
  std::lock_guard<std::mutex> lock(fLock);
  return fTimecode.SetInput(word);
}

bool PciKqrCard::SetTimecodeCapture(const std::string& path, std::string* error) {
  std::lock_guard<std::mutex> lock(fLock);
  return fTimecode.SetCapture(path, error);
}

bool PciKqrCard::TimecodeGeneratorRunning() const {
  std::lock_guard<std::mutex> lock(fLock);
  return fTimecode.GeneratorRunning();
}

}  // namespace hardware
