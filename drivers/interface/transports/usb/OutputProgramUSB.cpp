#include "drivers/interface/transports/usb/OutputProgramUSB.h"

#include <cstring>
#include <new>

#include "drivers/interface/models/Driver.h"
#include "drivers/interface/transports/firewire/FireWireStreamFormat.h"
#include "drivers/interface/transports/usb/USBBusTime.h"
#include "drivers/interface/transports/usb/USBClock.h"

namespace {

constexpr int64_t kOneCycle = int64_t{1} << 32;
constexpr int64_t kSecondCycles = int64_t{8000} << 32;

void PutBe32(uint8_t* b, uint32_t v) {
  b[0] = static_cast<uint8_t>(v >> 24);
  b[1] = static_cast<uint8_t>(v >> 16);
  b[2] = static_cast<uint8_t>(v >> 8);
  b[3] = static_cast<uint8_t>(v);
}

bool DataAtByte6(const Driver* model) {
  if (!model) return false;
  const uint32_t code = model->GetModelDescriptorId();
  return code == 6 || code == 9 || code == 21;
}

}  // namespace

OutputBufferUSB::OutputBufferUSB(OutputProgramUSB* program, int32_t g, int32_t e, int32_t quadlets)
    : OutputBuffer(g, g * e, quadlets, g), fProgram(program) {
  // The timecode event word lies at frame bytes 6-7.
  SetEventFormat(6, 0x1000, 0x2000);
}

uint8_t* OutputBufferUSB::FrameData(int32_t packet) { return fProgram->PacketData(packet); }

OutputProgramUSB::OutputProgramUSB(IOManager* engine, USBClock* clock, uint32_t g, uint32_t e,
                                   const StreamFormat* layout)
    : OutputProgram(nullptr, static_cast<int32_t>(g), engine, nullptr),
      fBuffer(this, static_cast<int32_t>(g), static_cast<int32_t>(e),
              static_cast<int32_t>(layout ? layout->transmitQuadlets : 0)),
      fClock(clock),
      fG(g),
      fE(e),
      fLayout(layout) {
  if (DataAtByte6(layout ? layout->model : nullptr)) {
    fMidiData = 8;
    fMidiFlag = 6;
  }
  fRing = new (std::nothrow) Scheduled[kRingPackets]();
}

OutputProgramUSB::~OutputProgramUSB() {
  Stop();
  delete fWriter;
  delete[] fRing;
}

bool OutputProgramUSB::SetStream(USBIsochWriter* writer) {
  delete fWriter;
  fWriter = writer;
  return fWriter != nullptr && fRing != nullptr;
}

FixedPoint64 OutputProgramUSB::CyclesPerFrame(int32_t ticks) {
  return FixedPoint64::FromRaw((static_cast<int64_t>(ticks) << 16) / 3072);
}

FixedPoint64 OutputProgramUSB::WrapSecond(FixedPoint64 t) {
  int64_t raw = t.Raw() % kSecondCycles;
  if (raw < 0) raw += kSecondCycles;
  return FixedPoint64::FromRaw(raw);
}

void OutputProgramUSB::Start(int64_t busCycle, int32_t period) {
  if (!fWriter || !fRing || !fLayout) return;
  KIRQL irql;
  KeAcquireSpinLock(&fLock, &irql);
  fBusCycle = busCycle & ~int64_t{7};
  fTime = WrapSecond(FixedPoint64::FromRaw((busCycle % 8000) * kOneCycle));
  fPhase = FixedPoint64();
  fStartMicro = static_cast<uint32_t>(busCycle & 7);
  fFirst = true;
  fExcess = 0;
  fWrite = fRead = fMidi = 0;
  fMidiTimeSet = false;
  fRecordCount = 0;
  fRunning = true;
  KeReleaseSpinLock(&fLock, irql);
  fWriter->Start(static_cast<uint64_t>(busCycle >> 3));
  for (uint32_t i = 0; i < kInFlight; ++i) FillNext(period);
}

void OutputProgramUSB::Stop() {
  fRunning = false;
  if (fWriter) fWriter->Stop();
}

bool OutputProgramUSB::FillNext(int32_t period) {
  if (!fWriter || !fRing || !fLayout || !fClock) return false;
  KIRQL irql;
  KeAcquireSpinLock(&fLock, &irql);
  USBIsochStream::Transfer* t = fRunning ? fWriter->GetFree() : nullptr;
  if (!t) {
    KeReleaseSpinLock(&fLock, irql);
    return false;
  }
  const uint32_t fb = FrameBytes();
  const uint32_t slots = USBIsochStream::kPacketsPerUrb;
  const ULONG capacity = slots * fWriter->BytesPerPacket();
  std::memset(t->slice, 0, capacity);
  const FixedPoint64 cpf = CyclesPerFrame(period);
  const int64_t countsPerFrame = fClock->CycleDurationToCounts(cpf).Raw();
  int64_t stamp = static_cast<int64_t>(static_cast<uint32_t>(fClock->CycleTimeToDeviceCount(fTime) + fStampOffset))
                  << 32;
  const uint32_t previousExcess = fExcess;
  const uint32_t toPlace = kPacketsPerTransfer - (previousExcess < kPacketsPerTransfer ? previousExcess : 0);
  const uint32_t firstIndex = fWrite;
  const FixedPoint64 firstTime = fTime;
  uint16_t frames[USBIsochStream::kPacketsPerUrb];
  uint32_t micro = 0, placed = 0, frame = 0;
  const int64_t packetCycles = static_cast<int64_t>(fG) * cpf.Raw();
  while (placed < toPlace && micro + 8 <= slots) {
    for (uint32_t j = 0; j < 8; ++j, ++micro) {
      frames[micro] = 0;
      if (fFirst && micro < fStartMicro) continue;
      if (fPhase.Raw() <= 0 && (frame + fG) * fb <= capacity) {
        uint8_t* at = t->slice + static_cast<size_t>(frame) * fb;
        fRing[fWrite % kRingPackets] = {at, static_cast<uint32_t>(stamp >> 32)};
        ++fWrite;
        for (uint32_t f = 0; f < fG; ++f, stamp += countsPerFrame) PutBe32(at + f * fb, static_cast<uint32_t>(stamp >> 32));
        frame += fG;
        frames[micro] = static_cast<uint16_t>(fG);
        ++placed;
        fPhase = FixedPoint64::FromRaw(fPhase.Raw() + packetCycles);
      }
      fPhase = FixedPoint64::FromRaw(fPhase.Raw() - kOneCycle);
    }
  }
  fFirst = false;
  fExcess = placed > toPlace ? placed - toPlace : 0;
  // No microframe goes out empty: an empty one takes the first frame of
  // the next packet that has frames. The frames lie one after the other,
  // so moving a packet boundary keeps their order. A transfer that ends
  // in an empty microframe (the last whole frame planned past its last
  // packet) has nothing after it to take: there the nearest earlier
  // microframe with more than one frame gives up its last one, each
  // boundary between moving by a frame; the frames go out later by at
  // most the microframes moved, well within their stamp offset.
  for (uint32_t m = 0; m < micro; ++m) {
    if (frames[m] != 0) continue;
    bool taken = false;
    for (uint32_t k = m + 1; k < micro && !taken; ++k) {
      if (frames[k] > 0) {
        frames[m] = 1;
        --frames[k];
        taken = true;
      }
    }
    for (uint32_t k = m; !taken && k-- > 0;) {
      if (frames[k] > 1) {
        frames[m] = 1;
        --frames[k];
        taken = true;
      }
    }
  }
  auto& x = t->urb->UrbIsochronousTransfer;
  x.NumberOfPackets = micro;
  ULONG offset = 0;
  for (uint32_t m = 0; m < micro; ++m) {
    x.IsoPacket[m].Offset = offset;
    x.IsoPacket[m].Length = frames[m] * fb;
    x.IsoPacket[m].Status = 0;
    offset += frames[m] * fb;
  }
  x.TransferBufferLength = offset;
  fTime = WrapSecond(FixedPoint64::FromRaw(fTime.Raw() + static_cast<int64_t>(frame) * cpf.Raw()));
  fBusCycle += micro;
  // The record starts where a transfer of 256 packets would have: moved
  // back by the packets the previous transfer placed beyond its 256.
  Record record{period, firstIndex - previousExcess,
                WrapSecond(FixedPoint64::FromRaw(firstTime.Raw() - previousExcess * packetCycles))};
  if (fRecordCount < kInFlight + 1) fRecords[fRecordCount++] = record;
  KeReleaseSpinLock(&fLock, irql);
  return fWriter->Submit(t);
}

void OutputProgramUSB::OnTransferDone() {
  KIRQL irql;
  KeAcquireSpinLock(&fLock, &irql);
  if (fRecordCount > 0) {
    for (uint32_t i = 1; i < fRecordCount; ++i) fRecords[i - 1] = fRecords[i];
    --fRecordCount;
  }
  if (fRecordCount > 0 && static_cast<int32_t>(fMidi - fRecords[0].index) < 0) fMidi = fRecords[0].index;
  KeReleaseSpinLock(&fLock, irql);
}

FixedPoint64 OutputProgramUSB::CurrentOutputTime() {
  KIRQL irql;
  KeAcquireSpinLock(&fLock, &irql);
  const FixedPoint64 t = fRecordCount ? fRecords[0].time : fTime;
  KeReleaseSpinLock(&fLock, irql);
  return t;
}

void OutputProgramUSB::SetReadPosition(int64_t packets) {
  KIRQL irql;
  KeAcquireSpinLock(&fLock, &irql);
  if (fRecordCount) fRead = fRecords[0].index + static_cast<uint32_t>(packets);
  KeReleaseSpinLock(&fLock, irql);
}

uint8_t* OutputProgramUSB::PacketData(int32_t k) {
  if (!fRing || k < 0 || k >= static_cast<int32_t>(kPacketsPerTransfer)) return nullptr;
  const uint32_t index = fRead + static_cast<uint32_t>(k);
  const int32_t ahead = static_cast<int32_t>(fWrite - index);
  if (ahead <= 0 || ahead > static_cast<int32_t>(kRingPackets)) return nullptr;
  return fRing[index % kRingPackets].frame;
}

void OutputProgramUSB::CopyOutput(const int32_t* client) {
  if (!client || !fLayout || !fRing) return;
  firewire::TransmitPacket packets[kPacketsPerTransfer];
  uint32_t used = 0;
  for (uint32_t k = 0; k < fE && k < kPacketsPerTransfer; ++k) {
    uint8_t* frame = PacketData(static_cast<int32_t>(k));
    if (!frame) break;
    // The copy counts a frame's payload from its fourth byte after an
    // 8-byte packet header.
    packets[used++] = {frame - 8, 0, fG};
  }
  const uint32_t offset = fLayout->transmitSampleOffset >= 4 ? fLayout->transmitSampleOffset - 4 : 0;
  firewire::CopyOutput(packets, used, fLayout->transmitQuadlets, used * fG, fLayout->channelsPerBlock, offset,
                       fLayout->transmitChannels, client, nullptr);
}

uint32_t OutputProgramUSB::SendMidiBytes(const uint8_t* bytes, uint32_t count) {
  if (!bytes || !fRing || !fClock) return 0;
  uint32_t sent = 0;
  KIRQL irql;
  KeAcquireSpinLock(&fLock, &irql);
  const uint64_t now = fClock->BusTime() ? fClock->BusTime()->GetBusTime() : 0;
  const uint32_t earliest = fClock->BusTimeToDeviceCount(USBClock::CyclesToCycles16(static_cast<int64_t>(now * 8 + 16)));
  for (; sent < count; ++sent) {
    if (!fMidiTimeSet || static_cast<int32_t>(fMidiTime - earliest) < 0) {
      fMidiTime = earliest;
      fMidiTimeSet = true;
    }
    // The packet whose stamps hold the MIDI time.
    uint32_t k = fMidi;
    bool found = false;
    for (; static_cast<int32_t>(fWrite - k) > 0; ++k) {
      const Scheduled& here = fRing[k % kRingPackets];
      if (static_cast<int32_t>(here.stamp - fMidiTime) >= 0) {
        found = true;
        break;
      }
    }
    if (!found) break;
    Scheduled& packet = fRing[k % kRingPackets];
    fMidi = k + 1;
    fMidiTime = packet.stamp + kMidiStep;
    packet.frame[fMidiData] = bytes[sent];
    packet.frame[fMidiFlag] |= 1;
  }
  KeReleaseSpinLock(&fLock, irql);
  return sent;
}
