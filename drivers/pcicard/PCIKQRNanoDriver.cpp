#include "drivers/pcicard/PCIKQRNanoDriver.h"

#include <cstring>

#include "drivers/pcicard/FpgaLoader.h"
#include "drivers/pcicard/SLStatus.h"

namespace sl {

namespace {

constexpr const char* kSource = "PCIKQRNanoDriver";
constexpr uint32_t kWindow0Length = 0x400000;
constexpr uint32_t kWindow1Length = 0x800000;
constexpr uint32_t kPoolCopyBytes = 65536;
constexpr ULONG kTag = 0x4E52415A;  // "ZARN"

constexpr uint32_t kPortStatus = 0;
constexpr uint32_t kPortControl = 4;
constexpr uint32_t kPortPage = 8;

}  // namespace

PCIKQRNanoDriver::PCIKQRNanoDriver(PDEVICE_OBJECT physicalDevice, const CM_PARTIAL_RESOURCE_LIST* resources,
                                   BufferPositionSink* sink, StatusBlock* status)
    : fPhysical(physicalDevice), fSink(sink) {
  if (!HasError(status) && resources) {
    for (ULONG i = 0; i < resources->Count; ++i) {
      const CM_PARTIAL_RESOURCE_DESCRIPTOR& d = resources->PartialDescriptors[i];
      switch (d.Type) {
        case CmResourceTypePort:
          fPortBase = static_cast<ULONG>(d.u.Port.Start.QuadPart);
          if (fPortBase == 0) {
            SetDriverError(status, 20, kSource, __LINE__);
            return;
          }
          break;
        case CmResourceTypeInterrupt:
          fHaveInterrupt = true;
          fLevel = static_cast<KIRQL>(d.u.Interrupt.Level);
          fVector = d.u.Interrupt.Vector;
          fAffinity = d.u.Interrupt.Affinity;
          fLatched = d.Flags == 1;
          fShared = d.ShareDisposition == 3;
          break;
        case CmResourceTypeMemory: {
          volatile ULONG** window = d.u.Memory.Length == kWindow0Length   ? &fWindow0
                                    : d.u.Memory.Length == kWindow1Length ? &fWindow1
                                                                          : nullptr;
          if (!window || *window) break;
          *window = static_cast<volatile ULONG*>(MmMapIoSpace(d.u.Memory.Start, d.u.Memory.Length, MmNonCached));
          if (!*window) {
            SetDriverError(status, 16, kSource, __LINE__);
            return;
          }
          break;
        }
        default:
          break;
      }
    }
  }
  if (!HasError(status) && (!fHaveInterrupt || !fPortBase || !fWindow0 || !fWindow1)) {
    SetDriverError(status, 20, kSource, __LINE__);
    return;
  }
  if (HasError(status)) return;
  WritePort(kPortPage, 0);
  fAudio = new (std::nothrow) DmaBuffer(physicalDevice, 65536, 16384, status);
  fProgram = new (std::nothrow) DmaBuffer(physicalDevice, 0, 10240, status);
  if (!fAudio || !fProgram) SetDriverError(status, 16, kSource, __LINE__);
}

PCIKQRNanoDriver::~PCIKQRNanoDriver() {
  if (fPortBase) WritePort(kPortStatus, 4);
  if (fInterrupt) IoDisconnectInterrupt(fInterrupt);
  fInterrupt = nullptr;
  if (fPortBase) WritePort(kPortControl, 1);
  delete fProgram;
  delete fAudio;
  if (fWindow0) MmUnmapIoSpace(const_cast<ULONG*>(fWindow0), kWindow0Length);
  if (fWindow1) MmUnmapIoSpace(const_cast<ULONG*>(fWindow1), kWindow1Length);
}

void PCIKQRNanoDriver::WritePort(uint32_t offset, ULONG value) {
  WRITE_PORT_ULONG(reinterpret_cast<PULONG>(static_cast<uintptr_t>(fPortBase + offset)), value);
}
ULONG PCIKQRNanoDriver::ReadPort(uint32_t offset) {
  return READ_PORT_ULONG(reinterpret_cast<PULONG>(static_cast<uintptr_t>(fPortBase + offset)));
}

int PCIKQRNanoDriver::WindowOf(uint32_t address) { return address >= 0x01800000 && address <= 0x01FFFFFF ? 1 : 0; }

uint32_t PCIKQRNanoDriver::ReadDsp(uint32_t address) {
  if (WindowOf(address)) return fWindow1 ? READ_REGISTER_ULONG(fWindow1 + ((address & 0x7FFFFF) >> 2)) : 0;
  return fWindow0 ? READ_REGISTER_ULONG(fWindow0 + ((address & 0x3FFFFF) >> 2)) : 0;
}

void PCIKQRNanoDriver::WriteDsp(uint32_t address, uint32_t value) {
  if (WindowOf(address)) {
    if (fWindow1) WRITE_REGISTER_ULONG(fWindow1 + ((address & 0x7FFFFF) >> 2), value);
  } else if (fWindow0) {
    WRITE_REGISTER_ULONG(fWindow0 + ((address & 0x3FFFFF) >> 2), value);
  }
  KeMemoryBarrier();
}

void PCIKQRNanoDriver::SetPage(uint32_t address) {
  fPage = address >> 22;
  WritePort(kPortPage, fPage);
}

FpgaLoader* PCIKQRNanoDriver::CreateFpgaLoader() { return new (std::nothrow) SerialPinFpgaLoader(this); }
FpgaLoader* PCIKQRNanoDriver2::CreateFpgaLoader() { return new (std::nothrow) GpioFpgaLoader(this); }

bool PCIKQRNanoDriver::LoadSection(const uint8_t* bytes, uint32_t length, uint32_t address, uint32_t clear) {
  SetPage(address);
  for (uint32_t a = 0; a < clear; a += 4) WriteDsp(address + a, 0);
  if (length > kPoolCopyBytes) return false;
  // (length / 4 + 1) words go out: the copy has one zeroed word more than
  // the largest section, so the last word never reads past it.
  auto* copy = static_cast<uint32_t*>(ExAllocatePoolWithTag(NonPagedPoolNx, kPoolCopyBytes + 4, kTag));
  if (!copy) return false;
  std::memset(copy, 0, kPoolCopyBytes + 4);
  std::memcpy(copy, bytes, length);
  for (uint32_t i = 0; i < length / 4 + 1; ++i) WriteDsp(address + 4 * i, copy[i]);
  ExFreePool(copy);
  return true;
}

bool PCIKQRNanoDriver::Boot(StatusBlock* status) {
  const CardImage& image = GetImage();
  fAcknowledge = image.interruptAcknowledge;
  if (fProgram) {
    fProgram->Free();
    if (!fProgram->Allocate(10240)) SetDriverError(status, 16, kSource, __LINE__);
  }
  if (HasError(status)) return false;
  WritePort(kPortControl, 1);

  // The FPGA, from a pool copy of the bitstream.
  if (image.bitstreamLength > kPoolCopyBytes) return false;
  auto* bits = static_cast<uint8_t*>(ExAllocatePoolWithTag(NonPagedPoolNx, kPoolCopyBytes, kTag));
  if (!bits) return false;
  std::memset(bits, 0, kPoolCopyBytes);
  std::memcpy(bits, image.bitstream, image.bitstreamLength);
  FpgaLoader* loader = CreateFpgaLoader();
  bool done = false;
  if (loader) {
    loader->Begin();
    for (uint32_t i = 0; i < image.bitstreamLength; ++i) loader->WriteByte(bits[i]);
    loader->Finish();
    done = loader->IsDone();
    delete loader;
  }
  ExFreePool(bits);
  if (!done) return false;

  if (!LoadSection(image.section1, image.section1Length, image.section1Address, image.section1Clear)) return false;
  if (image.section2Length &&
      !LoadSection(image.section2, image.section2Length, image.section2Address, image.section2Clear))
    return false;

  if (!fInterrupt) {
    const NTSTATUS connected =
        IoConnectInterrupt(&fInterrupt, InterruptThunk, this, nullptr, fVector, fLevel, fLevel,
                           fLatched ? Latched : LevelSensitive, fShared, fAffinity, FALSE);
    if (!NT_SUCCESS(connected)) {
      // Without its interrupt the card would never run a period: the boot
      // fails instead of pretending.
      fInterrupt = nullptr;
      fInterruptFailed = true;
      SetDriverError(status, 20, kSource, __LINE__);
      return false;
    }
  }

  WritePort(kPortStatus, 0);
  SetPage(image.bootWord);
  WriteDsp(image.bootWord, 0);
  WritePort(kPortControl, 2);
  uint32_t block = 0;
  if (!WaitTicksFor(15, [&] { return (block = ReadDsp(image.bootWord)) != 0; })) {
    WritePort(kPortControl, 1);
    SetDriverError(status, 4, kSource, __LINE__);
    return false;
  }
  fControlBlock = block;
  const uint32_t tableWords[5] = {0, 4, 8, 20, 24};
  for (int i = 0; i < 5; ++i) fTables[i] = ReadControl(tableWords[i]);
  for (uint32_t i = 0; i < 45; ++i) WriteDsp(fTables[0] + 4 * i, 0);

  fRateMultiple = 1;
  fHalfRateMask = 0;
  if (fConfigWord != 0x80000000u) {
    fConfigWord = 0x80000000u;
    fConfigHold = 40000;
    WriteClockConfig();
  }
  WriteClockGenerator();
  SetFreewheelTimes(fFreewheelAddressMs, fFreewheelClockMs);
  WriteTimecodeGenerator();
  ApplyRateFamily();
  WriteControl(kControlByte, 1);
  WriteDsp(0x01800008, image.registerValue);
  return true;
}

bool PCIKQRNanoDriver::Reboot() {
  StatusBlock scratch{};
  return Boot(&scratch);
}

bool PCIKQRNanoDriver::Shutdown() {
  SetRunning(false);
  WritePort(kPortStatus, 4);
  WritePort(kPortControl, 1);
  return true;
}

BOOLEAN PCIKQRNanoDriver::InterruptThunk(PKINTERRUPT, PVOID context) {
  auto* self = static_cast<PCIKQRNanoDriver*>(context);
  return self && self->fInterrupt ? self->ServiceInterrupt() : FALSE;
}

bool PCIKQRNanoDriver::ServiceInterrupt() {
  if (!(ReadPort(kPortStatus) & 2)) return false;
  WriteDsp(fAcknowledge, 16);
  fSampleAccumulator += fPeriodSamples;
  if (fSampleAccumulator >= 2048) {
    fSampleAccumulator = 0;
    const uint32_t peak = ReadControl(296);
    WriteControl(296, 0);
    const uint32_t count = ReadControl(304);
    const uint32_t average = count ? ReadControl(300) / count : 0;
    WriteControl(300, 0);
    WriteControl(304, 0);
    if (peak > fLoadPeak) fLoadPeak = peak;
    if (average > fLoadAverage) fLoadAverage = average;
  }
  if (fInterfaceClockDelay > 0) {
    fInterfaceClockDelay -= static_cast<int32_t>(fPeriodSamples);
    if (fInterfaceClockDelay <= 0) {
      fInterfaceClockDelay = 0;
      WriteClockConfig();
      WriteClockGenerator();
    }
  }
  if (fSink) fSink->OnDmaPoint();
  return true;
}

void PCIKQRNanoDriver::SetPeriodSize(uint32_t code) {
  fPeriodSamples = 16u << (2 * code);
  if (fRateMultiple > 1) fPeriodSamples *= 2;
  WriteControl(kPeriodSamplesWord, fPeriodSamples);
}

void PCIKQRNanoDriver::SetPeriodCount(uint32_t count) { WriteControl(kPeriodCountWord, count); }

void PCIKQRNanoDriver::SetRunning(bool on) {
  if (!fControlBlock) return;
  if (on) {
    WriteControl(kRunWord, 1);
    return;
  }
  if (ReadControl(kRunWord) == 0) return;
  WriteControl(kStopAckWord, 0);
  WriteControl(kRunWord, 0);
  WaitTicksFor(3, [&] { return ReadControl(kStopAckWord) != 0; });
}

void PCIKQRNanoDriver::SetBufferAddress() { WriteControl(kBufferAddressWord, GetBufferBusAddress()); }

uint32_t PCIKQRNanoDriver::AllocateAudioBuffer(uint32_t bytes) {
  if (!fAudio || !fAudio->Allocate(bytes)) return 16;
  SetBufferAddress();
  return 0;
}

void PCIKQRNanoDriver::SetRateFamily48k(bool family48k) {
  if (family48k == fFamily48k) return;
  fFamily48k = family48k;
  ApplyRateFamily();
}

void PCIKQRNanoDriver::SelectClockSource(uint32_t source) {
  fClockSource = source;
  ApplyClockSource();
}

uint32_t PCIKQRNanoDriver::ClockTableEntry(uint32_t source) {
  static constexpr uint32_t kTable[12] = {0x200, 0x200, 0x800, 0x201, 0x202, 0x202,
                                          0x202, 0x202, 0x400, 0x500, 0x600, 0x700};
  return source > 11 ? kTable[0] : kTable[source];
}

uint32_t PCIKQRNanoDriver::ConfigurationWord(uint32_t multiple, uint32_t mask) {
  if (multiple <= 1) return 0x80000000u;
  return ((((mask << 4) | (mask ^ 0xF)) << 20) | 0x80001000u);
}

void PCIKQRNanoDriver::SetRateMultipleAndLinks(uint32_t multiple, uint32_t halfRateMask) {
  for (uint32_t& c : fLockCounters) c = 0;
  fLinkActivity = 0;
  fHalfRateMask = halfRateMask & 0xF;
  fRateMultiple = multiple;
  const uint32_t word = ConfigurationWord(multiple, fHalfRateMask);
  if (word != fConfigWord) {
    fConfigWord = word;
    fConfigHold = 40000;
    WriteClockConfig();
  }
  WriteClockGenerator();
  SetFreewheelTimes(fFreewheelAddressMs, fFreewheelClockMs);
  WriteTimecodeGenerator();
}

bool PCIKQRNanoDriver::UpdateLinkLock(uint32_t activity) {
  bool grew = false;
  bool becameActive = false;
  for (uint32_t link = 0; link < 4 && fRateMultiple >= 2; ++link) {
    const uint32_t bit = 1u << link;
    if (fHalfRateMask & bit) continue;
    if (activity & bit) {
      becameActive |= !(fLinkActivity & bit);
      fLockCounters[link] = 0;
    } else if (++fLockCounters[link] >= 100) {
      fHalfRateMask |= bit;
      fLockCounters[link] = 0;
      grew = true;
    }
  }
  fLinkActivity = activity;
  if (grew) fConfigWord = ConfigurationWord(fRateMultiple, fHalfRateMask);
  if (grew || becameActive) {
    fConfigHold = 40000;
    WriteClockConfig();
  } else if (fConfigHold > 0) {
    fConfigHold -= static_cast<int32_t>(fPeriodSamples);
    if (fConfigHold <= 0) {
      fConfigHold = 0;
      WriteClockConfig();
    }
  }
  return grew;
}

void PCIKQRNanoDriver::SetLinkHalfRate(uint32_t link, uint32_t linkMultiple) {
  if (link >= 4) return;
  if (linkMultiple < 2) fHalfRateMask |= 1u << link;
  else fHalfRateMask &= ~(1u << link);
  fConfigWord = ConfigurationWord(fRateMultiple, fHalfRateMask);
  fConfigHold = 40000;
  WriteClockConfig();
}

void PCIKQRNanoDriver::WriteClockConfig() {
  uint32_t s = fInterfaceClockDelay > 0 ? 0 : fClockSource;
  if (s > 11) s = 0;
  if (s >= 4 && s <= 7) WriteControl(172, 25 * s - 76);
  WriteControl(kClockConfigWord, ClockTableEntry(s) | (fConfigHold > 0 ? 0 : 0xF0000u) | fConfigWord);
}

void PCIKQRNanoDriver::WriteClockGenerator() {
  uint32_t s = fInterfaceClockDelay > 0 ? 0 : fClockSource;
  if (s > 11) s = 0;
  uint32_t a = 1, b = 0, d = 0x80000;
  if (s == 2) d = 0x40000;
  if (s >= 8) {
    if (fHalfRateMask & (1u << (s - 8))) {
      d = 1u << (s + 6);
    } else {
      a = 25 * s - 172;
      b = 0x20000;
    }
  }
  WriteControl(136, a);
  WriteControl(140, d);
  WriteControl(144, b);
}

void PCIKQRNanoDriver::WriteClockMode() {
  uint32_t mode = 0;
  if (fClockSource >= 3 && fClockSource <= 7 && fTimecodeSource) mode = fTimecodeLocked ? 3 : 2;
  else if (fClockSource == 2) mode = 1;
  WriteControl(kClockModeWord, mode);
  WriteControl(kTimecodeSourceWord, fTimecodeSource);
  WriteControl(kTimingChanged, 1);
}

void PCIKQRNanoDriver::ApplyClockSource() {
  fInterfaceClockDelay = fClockSource < 8 ? 0 : static_cast<int32_t>(fRateMultiple * 48000);
  WriteClockConfig();
  WriteClockGenerator();
  WriteClockMode();
}

void PCIKQRNanoDriver::ApplyRateFamily() {
  WriteControl(kRateWord, static_cast<uint32_t>(4194304000000ull / (fFamily48k ? 48000 : 44100)));
  SetFreewheelTimes(fFreewheelAddressMs, fFreewheelClockMs);
  WriteTimecodeGenerator();
}

void PCIKQRNanoDriver::SetFreewheelTimes(int32_t addressMs, int32_t clockMs) {
  fFreewheelAddressMs = addressMs;
  fFreewheelClockMs = clockMs;
  const int64_t perTen = fFamily48k ? 480 : 441;
  auto samples = [&](int32_t ms) {
    return ms < 0 ? 0x7FFFFFFFu : static_cast<uint32_t>(static_cast<int64_t>(ms) * perTen / 10);
  };
  WriteControl(196, samples(clockMs));
  WriteControl(200, samples(addressMs));
}

void PCIKQRNanoDriver::SetFrameRates(uint32_t rate1, uint32_t rate2) {
  fFrameRate1 = rate1;
  fFrameRate2 = rate2;
  WriteTimecodeGenerator();
}

void PCIKQRNanoDriver::WriteTimecodeGenerator() {
  const uint64_t f1 = fFrameRate1 ? fFrameRate1 : 3000, f2 = fFrameRate2 ? fFrameRate2 : 3000;
  const uint64_t base = fFamily48k ? 48000 : 44100;
  const uint64_t w = f1 * 8;
  const uint64_t c1 = 6 * f2;
  WriteControl(156, static_cast<uint32_t>((f2 + 50) / 100));
  WriteControl(164, static_cast<uint32_t>(c1));
  WriteControl(160, static_cast<uint32_t>(c1 / 10));
  WriteControl(176, static_cast<uint32_t>(f2 / 100));
  WriteControl(180, static_cast<uint32_t>((w * 0x100000 / base + 5) / 10));
  const uint64_t d = ReadControl(68);
  WriteControl(184, static_cast<uint32_t>(d * (base * 10) / w));
  WriteControl(188, static_cast<uint32_t>(base * 100 / f1));
  WriteControl(192, static_cast<uint32_t>(((base * 100) % f1) * (1ull << 32) / f1));
  uint64_t r = std::max<uint64_t>(2, ReadControl(72));
  WriteControl(224, static_cast<uint32_t>(fRateMultiple >= 2 ? r / 2 : r));
  WriteControl(228, static_cast<uint32_t>((w / 2 + base * 10 * r) / w));
  const uint64_t divisor = base * r / 64000000;
  WriteControl(240, divisor ? static_cast<uint32_t>(0x40000 / divisor) : 0);
  WriteControl(kTimingChanged, 1);
}

uint32_t PCIKQRNanoDriver::ReadSyncStatus() {
  const uint32_t v = ReadControl(kSyncStatus1);
  if (fClockSource != 3) {
    const uint32_t w = ReadControl(kSyncStatus2);
    if (w == 1) return v == 1 ? 1 : v == 2 ? 3 : 5;
    if (w == 2) return v == 1 || v == 2 ? 3 : 4;
    return 0;
  }
  if (!fTimecodeSource) return 0;
  return v == 1 ? 1 : v == 2 ? 3 : v == 3 ? 4 : 0;
}

uint32_t PCIKQRNanoDriver::ReadSmpteRate() {
  const uint32_t v = ReadControl(kSmpteRate);
  WriteControl(kSmpteRate, 0);
  return v;
}

void PCIKQRNanoDriver::SetTimecodeSource(uint32_t source, bool locked) {
  fTimecodeSource = source;
  fTimecodeLocked = locked;
  WriteClockMode();
}

uint32_t PCIKQRNanoDriver::TimecodeOutputWord(uint32_t s, int64_t p, uint32_t f1, uint32_t f2, uint32_t base,
                                              uint32_t multiple, uint32_t source) {
  if (s == 5) return 0x55;
  if (s != 1 && s != 3) return 0;
  const int64_t l = static_cast<int64_t>(base) * multiple * 100;
  const int64_t m = p * f1 + l / 2;
  const int64_t n = m / l;
  const int64_t c1 = 6 * static_cast<int64_t>(f2);
  const int64_t c2 = c1 / 10;
  const int64_t fps = (f2 + 50) / 100;
  const int64_t o = f2 == 2997 && n % c1 > 2 ? 2 : 0;
  const int64_t k = n % c1;
  const int64_t frame = (k - c2 * ((k - o) / c2)) % fps;
  if (frame * 300 < static_cast<int64_t>(f2)) return 0x55 | (2u << (2 * ((source - 1) / 25)));
  return 0x55;
}

void PCIKQRNanoDriver::WriteTimecodeOutput(int64_t position) {
  if (fClockSource < 3 || fClockSource > 7) return;
  WriteControl(kTimecodeOutputWord, TimecodeOutputWord(ReadSyncStatus(), position, fFrameRate1, fFrameRate2,
                                                       fFamily48k ? 48000 : 44100, fRateMultiple, fTimecodeSource));
}

void PCIKQRNanoDriver::SetTimecodeOutputStart(uint32_t a, uint32_t b, bool stop) {
  WriteControl(204, stop ? 0 : a);
  WriteControl(208, stop ? 0 : a + b);
  WriteControl(212, stop ? a : 0);
}

void PCIKQRNanoDriver::SetGeneratorStart(uint64_t position) {
  // The frame after the one the position falls in, and the samples (16.16)
  // from the position to its start.
  const uint64_t f1 = fFrameRate1 ? fFrameRate1 : 3000;
  const uint64_t l = static_cast<uint64_t>(fFamily48k ? 48000 : 44100) * fRateMultiple * 100;
  const uint64_t e = position * f1 / l + 1;
  uint64_t f = ((e * l - position * f1) << 16) / f1;
  if (fRateMultiple >= 4) f /= 2;
  WriteControl(kGeneratorStartWord, static_cast<uint32_t>(e));
  WriteControl(kGeneratorFractionWord, static_cast<uint32_t>(f));
}

}  // namespace sl
