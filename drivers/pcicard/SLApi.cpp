#include "drivers/pcicard/SLApi.h"

#include <cstring>

#include "drivers/interface/shell/ApiSession.h"
#include "drivers/interface/shell/ParamBlockReader.h"
#include "drivers/interface/shell/RegistryKey.h"
#include "drivers/interface/shell/DriverPool.h"
#include "drivers/pcicard/ByteStream.h"
#include "drivers/pcicard/SLDriver.h"
#include "drivers/pcicard/CardMixer.h"
#include "drivers/pcicard/SLStatus.h"
#include "platform/wdm/probe.h"

namespace sl {

namespace {

constexpr const char* kSource = "..\\SLdrvr";
constexpr const char16_t* kWaveKey = u"\\Registry\\Machine\\System\\CurrentControlSet\\Services\\ZSLWave64";
void (*gRebuild)(bool) = nullptr;

// Writes into a caller's memory, a program's through the kernel's checked
// copy (a fault when the pages went away).
void WriteCaller(KPROCESSOR_MODE mode, uint64_t address, const void* data, size_t bytes) {
  if (!bytes) return;
  ParamBlockReader::CheckCallerBuffer(address, bytes, true, mode);
  void* to = reinterpret_cast<void*>(static_cast<uintptr_t>(address));
  if (mode == UserMode) {
    if (!platform::wdm::CopyToUserMemory(to, data, bytes)) ExRaiseStatus(STATUS_ACCESS_VIOLATION);
  } else {
    std::memcpy(to, data, bytes);
  }
}

// Reads from a caller's memory, a program's through the checked copy.
void ReadCaller(KPROCESSOR_MODE mode, uint64_t address, void* data, size_t bytes) {
  ParamBlockReader::CheckCallerBuffer(address, bytes, false, mode);
  const void* from = reinterpret_cast<const void*>(static_cast<uintptr_t>(address));
  if (mode == UserMode) {
    if (!platform::wdm::CopyFromUserMemory(data, from, bytes)) ExRaiseStatus(STATUS_ACCESS_VIOLATION);
  } else {
    std::memcpy(data, from, bytes);
  }
}

// A wide text with its NUL, cut to the buffer's length in bytes.
void WriteText(KPROCESSOR_MODE mode, const BufferDescriptor& buffer, const char16_t* text) {
  size_t chars = 0;
  while (text[chars]) ++chars;
  const size_t bytes = std::min<size_t>((chars + 1) * sizeof(char16_t), buffer.capacity & ~1u);
  if (bytes < sizeof(char16_t)) return;
  char16_t out[256] = {};
  const size_t n = std::min<size_t>(bytes / sizeof(char16_t), 256);
  std::memcpy(out, text, (n - 1) * sizeof(char16_t));
  out[n - 1] = 0;
  WriteCaller(mode, buffer.address, out, n * sizeof(char16_t));
}

bool ReadWaveFlags(ULONG* value) {
  UNICODE_STRING path;
  RtlInitUnicodeString(&path, kWaveKey);
  ULONG length = sizeof *value;
  return ReadValue(&path, u"WAVE_FLAGS", value, &length) && length == sizeof *value;
}

bool WriteWaveFlags(ULONG value) {
  UNICODE_STRING path;
  RtlInitUnicodeString(&path, kWaveKey);
  HANDLE key = OpenKeyPath(&path, true);
  if (!key) return false;
  UNICODE_STRING name;
  RtlInitUnicodeString(&name, u"WAVE_FLAGS");
  const NTSTATUS status = ZwSetValueKey(key, &name, 0, REG_DWORD, &value, sizeof value);
  ZwClose(key);
  return NT_SUCCESS(status);
}

// A target as the driver keeps it: with the reference of the session it
// was given on, through which its notifications go (an empty target stays
// empty: it names no one).
ClientTarget Bound(ClientTarget target, const ApiSession& session) {
  if (target.callback || target.context) target.session = session.Id();
  return target;
}

}  // namespace

void SetWaveChildRebuilder(void (*rebuild)(bool)) { gRebuild = rebuild; }

bool SLApi::BufferMultipleAccepted(uint32_t value, uint32_t rateMultiple) {
  if (!rateMultiple || value % rateMultiple) return false;
  const uint32_t m = value / rateMultiple;
  return m == 1 || m == 4 || m == 16 || m == 64;
}

bool SLApi::BufferSizeAccepted(uint64_t size, uint64_t slots, uint64_t multiple, uint64_t blockLength) {
  // The DMA buffer: 4 bytes x 2 periods x slots x M x S x B, doubled at
  // quad rate; it must stay a 32-bit size with room for its alignment.
  if (size == 0 || size > 0xFFFFFFFFull) return false;
  const uint64_t bytes = 4 * 2 * 2 * slots * multiple * size * blockLength;
  return bytes <= 0x7FFF0000ull;
}

void SLApi::ClientRegistered(uint32_t clientId, uint64_t, FILE_OBJECT* fileObject) {
  SLDriver* card = SLDriver::GetCardObject();
  if (!card) return;
  card->Lock();
  card->BindClient(clientId, fileObject);
  card->Unlock();
}

void SLApi::SessionDetaching(uint64_t sessionId, FILE_OBJECT* fileObject) {
  SLDriver* card = SLDriver::GetCardObject();
  if (!card) return;
  card->Lock();
  // A program that goes with the wave devices taken gives them back.
  const bool held = card->WaveTakenBy(fileObject, sessionId) || (fileObject && card->WaveTakenBy(nullptr, sessionId));
  card->UnregisterClientsOf(fileObject, sessionId);
  if (fileObject) card->UnregisterClientsOf(nullptr, sessionId);
  if (held && gRebuild) gRebuild(true);
  card->Unlock();
}

uint32_t SLApi::CallMethod(ApiSession& session, uint32_t selector, uint64_t paramBlock) {
  if (selector < 3 || selector > 168) return 0;
  const KPROCESSOR_MODE mode = session.Mode();
  ParamBlockReader r(paramBlock, mode);
  StatusBlock* callerStatus = r.Status();
  StatusBlock current{};
  if (mode == UserMode) {
    if (!platform::wdm::CopyFromUserMemory(&current, callerStatus, sizeof current)) ExRaiseStatus(STATUS_ACCESS_VIOLATION);
  } else {
    std::memcpy(&current, callerStatus, sizeof current);
  }
  if (current.code != 0) return 0;
  StatusBlock status{};
  uint32_t result = 0;
  SLDriver* card = SLDriver::GetCardObject();
  if (!card) {
    SetDriverError(&status, 4, kSource, __LINE__);
  } else {
    card->Lock();
    const bool kernel = mode == KernelMode;
    auto client = [&](uint32_t id, bool quietWhenUnknown) -> ClientRecord* {
      ClientRecord* c = card->FindClient(id, session.Id(), kernel);
      if (!c && !(quietWhenUnknown && !card->FindClient(id, 0, true))) SetDriverError(&status, 13, kSource, __LINE__);
      return c;
    };
    __try {
      switch (selector) {
        case 3:
          WriteText(mode, r.Buffer(), kDriverVersionText);
          break;
        case 4:
          WriteText(mode, r.Buffer(), card->GetCardModelName());
          break;
        case 5:
          result = static_cast<uint32_t>(card->IsFeatureSupported(r.U32(), &status));
          break;
        case 6: {
          uint32_t kind = r.U32();
          ClientTarget target = Bound(r.Target(), session);
          if (mode == UserMode) kind = 1;
          result = card->RegisterClient(&status, kind, target, session.Id());
          break;
        }
        case 7:
          if (ClientRecord* c = client(r.U32(), false)) {
            // A client that took the wave devices gives them back as it goes.
            const bool held = c->waveTaken;
            card->UnregisterClient(c);
            if (held && gRebuild) gRebuild(true);
          }
          break;
        case 8: {
          StatusBlock saved{};
          card->SaveSettingsToRegistry(&saved);
          card->ResetDriverState();
          break;
        }
          break;
        case 9:
          if (ClientRecord* c = client(r.U32(), false)) card->StartClientAudio(&status, c);
          break;
        case 10:
          card->ServiceBuffers();
          break;
        case 11:
          if (ClientRecord* c = client(r.U32(), true)) card->StopClientAudio(c);
          break;
        case 12: {
          const uint32_t id = r.U32();
          const ClientTarget target = Bound(r.Target(), session);
          if (ClientRecord* c = client(id, true)) c->bufferTarget = target;
          break;
        }
        case 13: {
          const uint32_t id = r.U32();
          const ClientTarget target = Bound(r.Target(), session);
          if (ClientRecord* c = client(id, true)) card->SetClientTickTarget(c, target);
          break;
        }
        case 20: {
          const uint32_t index = r.U32();
          // A multiple above 1 needs an attached interface that carries it.
          static constexpr uint32_t kRates[6] = {44100, 48000, 88200, 96000, 176400, 192000};
          const uint32_t multiple = index < 2 ? 1 : index < 4 ? 2 : 4;
          bool carried = multiple == 1;
          for (uint32_t slot = 0; slot < SLDriver::kSlots && !carried && index < 6; ++slot)
            carried = card->Interface(slot) && card->Interface(slot)->SupportsRateMultiple(multiple);
          result = index < 6 && carried ? kRates[index] : 0;
          break;
        }
        case 21:
          result = card->GetSampleRate();
          break;
        case 22: {
          const uint32_t rate = r.U32();
          const uint32_t m = rate <= 48000 ? 1 : rate <= 96000 ? 2 : 4;
          result = m != card->RateMultiple();
          break;
        }
        case 23: {
          const uint32_t rate = r.U32();
          const uint32_t allow = r.U32();
          card->SetSampleRate(&status, rate, allow != 0);
          break;
        }
        case 24:
          result = card->Hardware() ? card->Hardware()->ClockSource() : 0;
          break;
        case 25: {
          const uint32_t source = r.U32();
          if (!card->IsClockSourceAvailable(source)) SetDriverError(&status, 14, kSource, __LINE__);
          else card->SetClockSource(source);
          break;
        }
        case 26: {
          const uint32_t source = card->Hardware() ? card->Hardware()->ClockSource() : 0;
          result = source == 0 ? 1 : 0;
          break;
        }
        case 27:
          result = card->IsClockSourceAvailable(r.U32());
          break;
        case 28:
          // The sync state of an external clock: the reader's lock with a
          // timecode clock, the transport's with machine control.
          result = card->Hardware() && card->Hardware()->ClockSource() != 0 ? card->SyncState() : 0xFFFFFFFFu;
          break;
        case 55:
          result = !card->AnyClientStreams();
          break;
        case 56:
          result = card->BeginConfigChange(&status);
          break;
        case 57:
          result = card->ConfigChangeCount() > 0;
          break;
        case 58:
          card->EndConfigChange(&status);
          break;
        case 82: {
          const uint32_t index = r.U32();
          static constexpr uint32_t kMultiples[4] = {1, 4, 16, 64};
          result = index < 4 ? kMultiples[index] * card->RateMultiple() : 0;
          break;
        }
        case 83: {
          const uint32_t value = r.U32();
          if (card->AnyClientStreams()) SetDriverError(&status, 7, kSource, __LINE__);
          else if (!BufferMultipleAccepted(value, card->RateMultiple())) SetDriverError(&status, 14, kSource, __LINE__);
          else card->SetBufferMultiple(value / card->RateMultiple());
          break;
        }
        case 84:
          result = card->BufferMultiple() * card->RateMultiple();
          break;
        case 85: {
          const uint32_t size = r.U32();
          if (card->AnyClientStreams()) {
            SetDriverError(&status, 7, kSource, __LINE__);
          } else if (!BufferSizeAccepted(size, card->EnabledInputs() + card->EnabledOutputs() + 2,
                                         card->BufferMultiple(), card->BlockLength())) {
            SetDriverError(&status, 14, kSource, __LINE__);
          } else {
            card->SetBufferSize(size);
            card->ReallocateBuffers();
          }
          break;
        }
        case 86:
          result = card->BufferSize();
          break;
        case 87:
        case 88: {
          uint32_t latency = selector == 87 ? card->GetInputLatency() : card->GetOutputLatency();
          if (card->DoubleRateDma()) latency *= 2;
          result = latency + 16 * card->BufferSize() * card->BufferMultiple() * card->RateMultiple();
          break;
        }
        case 135: {
          const uint32_t enable = r.U32();
          const uint32_t id = r.U32();
          if (ClientRecord* c = client(id, false)) {
            c->waveTaken = enable == 0;
            if (gRebuild) gRebuild(enable == 1);
          }
          break;
        }
        case 14:
          card->PollInterfaceConnections(&status);
          break;
        case 15:
          for (uint32_t slot = 0; slot < SLDriver::kSlots; ++slot)
            if (SLInterface* i = card->Interface(slot)) i->Resync();
          card->ResyncCard();
          break;
        case 118:
          if (!card->AnyClientStreams()) {
            card->BeginConfigChange(&status);
            if (!HasError(&status)) card->EndConfigChange(&status);
          }
          break;
        case 16: {
          CountingStream counter;
          card->WriteSettings(&status, counter);
          result = counter.GetLength();
          break;
        }
        case 17: {
          const BufferDescriptor buffer = r.Buffer();
          const uint64_t out = r.U64();
          // Written here first: the caller's buffer is filled through the
          // checked copy, what does not fit dropped.
          CountingStream counter;
          card->WriteSettings(&status, counter);
          auto* data = static_cast<uint8_t*>(DriverPool::Allocate(counter.GetLength()));
          if (!data) {
            SetDriverError(&status, 13, kSource, __LINE__);
            break;
          }
          const uint32_t capacity = buffer.capacity < counter.GetLength() ? buffer.capacity : counter.GetLength();
          MemoryStream stream(data, capacity);
          card->WriteSettings(&status, stream);
          const uint32_t reached = stream.GetPosition();
          __try {
            if (reached && buffer.address) WriteCaller(mode, buffer.address, data, reached);
            if (out) WriteCaller(mode, out, &reached, sizeof reached);
          } __except (EXCEPTION_EXECUTE_HANDLER) {
            DriverPool::Free(data);
            ExRaiseStatus(GetExceptionCode());
          }
          DriverPool::Free(data);
          break;
        }
        case 18:
          card->SaveSettingsToRegistry(&status);
          break;
        case 19: {
          const BufferDescriptor buffer = r.Buffer();
          const uint32_t flags = r.U32();
          if (card->AnyClientStreams()) {
            SetDriverError(&status, 7, kSource, __LINE__);
            break;
          }
          if (!buffer.address || buffer.capacity == 0) {
            result = card->ApplySettings(&status, nullptr, 0, flags);
            break;
          }
          // No stream of this driver is longer than its largest settings
          // stream: anything longer is refused before the pool is asked.
          if (buffer.capacity > SLDriver::kMaxSettingsBytes) {
            SetDriverError(&status, 14, kSource, __LINE__);
            break;
          }
          auto* data = static_cast<uint8_t*>(DriverPool::Allocate(buffer.capacity));
          if (!data) {
            SetDriverError(&status, 13, kSource, __LINE__);
            break;
          }
          __try {
            ReadCaller(mode, buffer.address, data, buffer.capacity);
          } __except (EXCEPTION_EXECUTE_HANDLER) {
            DriverPool::Free(data);
            ExRaiseStatus(GetExceptionCode());
          }
          result = card->ApplySettings(&status, data, buffer.capacity, flags);
          DriverPool::Free(data);
          break;
        }
        case 29:
        case 30:
        case 31:
        case 32:
        case 33:
        case 37:
        case 38:
        case 39:
        case 40:
        case 34:
        case 35:
        case 36:
        case 41:
        case 42:
        case 43:
        case 44:
        case 45:
        case 46:
        case 47:
        case 48:
        case 49:
        case 50:
        case 51:
        case 52:
        case 53:
        case 54: {
          if (card->IsFeatureSupported(2, &status) <= 0) {
            if (!HasError(&status)) SetDriverError(&status, 30, kSource, __LINE__);
            break;
          }
          if (selector == 29) {
            const uint32_t id = r.U32();
            const uint32_t on = r.U32();
            if (on) {
              if (card->TimecodeOwner() != -1) SetDriverError(&status, 31, kSource, __LINE__);
              else card->SetTimecodeOwner(id);
            } else if (card->TimecodeOwner() == static_cast<int64_t>(id)) {
              card->SetTimecodeOwner(-1);
            } else {
              SetDriverError(&status, 14, kSource, __LINE__);
            }
          } else if (selector == 30) {
            const BufferDescriptor buffer = r.Buffer();
            result = card->TimecodeOwner() != -1;
            if (result && buffer.capacity > 0) WriteText(mode, buffer, u"Not Implemented");
          } else if (selector == 31) {
            const uint32_t id = r.U32();
            const uint32_t rate = r.U32();
            const uint32_t format = r.U32();
            if (card->TimecodeOwner() != static_cast<int64_t>(id)) SetDriverError(&status, 7, kSource, __LINE__);
            else if (rate > 3 || format > 3 || !(format == rate || (format == 3 && rate > 1)))
              SetDriverError(&status, 14, kSource, __LINE__);
            else card->SetTimecodeFormat(rate, format);
          } else if (selector == 32 || selector == 33) {
            result = selector == 32 ? card->FrameRate() : card->FrameFormat();
          } else if (selector == 34) {
            const uint32_t address = r.U32();
            const uint32_t clock = r.U32();
            card->SetFreewheel(address, clock);
          } else if (selector == 35 || selector == 36) {
            result = selector == 35 ? card->FreewheelAddress() : card->FreewheelClock();
          } else if (selector == 43) {
            card->SetGenerationMode(r.U32());
          } else if (selector == 44) {
            result = card->GenerationMode();
          } else if (selector == 41 || selector == 42) {
            // Reserved: nothing beyond the feature check.
          } else if (selector == 45) {
            const uint64_t high = r.U32();
            const uint64_t low = r.U32();
            card->StartSMPTEGenerator(&status, high << 32 | low);
          } else if (selector == 46) {
            card->StopSMPTEGenerator(&status);
          } else if (selector == 47) {
            result = card->IsSMPTEReaderLocked(&status);
          } else if (selector == 48) {
            result = card->GetSMPTEReaderTime(&status);
          } else if (selector == 53) {
            card->SetTimecodeLevel(&status, r.U32());
          } else if (selector == 54) {
            result = card->TimecodeLevel();
          } else {
            card->EnsureChannelLists(&status);
            const uint32_t value = selector == 40 || selector == 52 ? 0 : r.U32();
            char16_t text[SLInterface::kNameChars] = {};
            switch (selector) {
              case 37: result = card->TimecodeSourceAt(value); break;
              case 49: result = card->TimecodeDestinationAt(value); break;
              case 38: {
                const BufferDescriptor buffer = r.Buffer();
                card->TimecodeName(&status, value, false, text);
                if (!HasError(&status)) WriteText(mode, buffer, text);
                break;
              }
              case 50: {
                const uint64_t flag = r.U64();
                const BufferDescriptor buffer = r.Buffer();
                card->TimecodeName(&status, value, true, text);
                if (HasError(&status)) break;
                const uint32_t notDedicated = (value & 0x10000) == 0;
                if (flag) WriteCaller(mode, flag, &notDedicated, sizeof notDedicated);
                WriteText(mode, buffer, text);
                break;
              }
              case 39: card->SetTimecodeSource(&status, value); break;
              case 51: card->SetTimecodeDestination(&status, value); break;
              case 40: result = card->TimecodeSource(); break;
              case 52: result = card->TimecodeDestination(); break;
            }
          }
          break;
        }
        case 59:
        case 73:
          result = SLDriver::kChannelCount;
          break;
        case 60:
        case 74:
          card->EnsureChannelLists(&status);
          result = selector == 60 ? card->EnabledInputs() : card->EnabledOutputs();
          break;
        case 61:
        case 75: {
          const uint32_t position = r.U32();
          card->EnsureChannelLists(&status);
          result = selector == 61 ? card->InputAt(position) : card->OutputAt(position);
          break;
        }
        case 62:
        case 76: {
          const uint32_t channel = r.U32();
          const uint64_t out = r.U64();
          card->EnsureChannelLists(&status);
          const int32_t p = selector == 62 ? card->InputPosition(channel) : card->OutputPosition(channel);
          if (p < 0 || channel >= SLDriver::kChannelCount) {
            SetDriverError(&status, 15, kSource, __LINE__);
            break;
          }
          const uint32_t enabled =
              static_cast<uint32_t>(p) < (selector == 62 ? card->EnabledInputs() : card->EnabledOutputs());
          if (out) WriteCaller(mode, out, &enabled, sizeof enabled);
          result = static_cast<uint32_t>(p);
          break;
        }
        case 63:
        case 77: {
          const uint32_t channel = r.U32();
          const BufferDescriptor buffer = r.Buffer();
          card->EnsureChannelLists(&status);
          if (channel < SLDriver::kChannelCount)
            WriteText(mode, buffer, selector == 63 ? card->Input(channel).name : card->Output(channel).name);
          break;
        }
        case 64:
        case 78: {
          const uint32_t channel = r.U32();
          const uint64_t active = r.U64();
          const uint64_t enabled = r.U64();
          card->EnsureChannelLists(&status);
          if (channel >= SLDriver::kChannelCount) break;
          const ChannelRecord& c = selector == 64 ? card->Input(channel) : card->Output(channel);
          const uint32_t a = c.active, e = c.enabled;
          if (active) WriteCaller(mode, active, &a, sizeof a);
          if (enabled) WriteCaller(mode, enabled, &e, sizeof e);
          if (selector == 64) {
            const uint64_t block = r.U64();
            const MonitorBlock& m = card->Monitor(channel);
            uint8_t bytes[7] = {m.on, 0, 0, 0, 0, m.gain, m.pan};
            std::memcpy(bytes + 1, &m.output, 4);
            if (block) WriteCaller(mode, block, bytes, sizeof bytes);
          }
          break;
        }
        case 66: {
          const uint32_t channel = r.U32();
          const uint64_t block = r.U64();
          if (channel >= SLDriver::kChannelCount || !block) break;
          uint8_t bytes[7] = {};
          ReadCaller(mode, block, bytes, sizeof bytes);
          MonitorBlock m{bytes[0], 0, bytes[5], bytes[6]};
          std::memcpy(&m.output, bytes + 1, 4);
          // The output indexes the output records: none (-1) or a channel.
          if (m.output < -1 || m.output >= static_cast<int32_t>(SLDriver::kChannelCount)) {
            SetDriverError(&status, 14, kSource, __LINE__);
            break;
          }
          const MonitorBlock old = card->Monitor(channel);
          if (old.on == m.on && old.output == m.output && old.gain == m.gain && old.pan == m.pan) break;
          card->SetMonitor(channel, m);
          if (CardMixer* mixer = card->Mixer())
            mixer->ApplyMixCell(old.gain != m.gain || old.pan != m.pan, old.on != m.on || old.output != m.output);
          break;
        }
        case 67:
        case 68: {
          if (card->IsFeatureSupported(3, &status) <= 0) {
            if (!HasError(&status)) SetDriverError(&status, 14, kSource, __LINE__);
            break;
          }
          const uint32_t channel = r.U32();
          if (channel >= SLDriver::kChannelCount) break;
          if (selector == 67) result = card->InputSwitch(channel);
          else card->SetInputSwitch(channel, r.U32() != 0);
          break;
        }
        case 69:
        case 70:
        case 71:
        case 72: {
          const uint32_t channel = r.U32();
          if (channel >= SLDriver::kChannelCount) break;
          const uint8_t trim = card->InputTrim(channel);
          if (selector == 69) result = trim;
          else if (selector == 70) card->SetInputTrim(channel, static_cast<uint8_t>(r.U32()));
          else if (selector == 71) result = trim <= 95 ? 0 : trim <= 190 ? 1 : 2;
          else {
            const uint32_t range = r.U32();
            card->SetInputTrim(channel, range == 0 ? 64 : range == 1 ? 128 : 255);
          }
          break;
        }
        case 65: {
          const uint32_t channel = r.U32();
          const uint32_t on = r.U32();
          card->EnsureChannelLists(&status);
          card->SetInputEnabled(&status, channel, on != 0);
          break;
        }
        case 79: {
          const uint32_t channel = r.U32();
          const uint32_t value = r.U32();
          card->EnsureChannelLists(&status);
          card->SetOutputEnabled(&status, channel, static_cast<uint8_t>(value));
          break;
        }
        case 81:
          // The channel map rebuilt from the orders: with reuse 0 only
          // while no client has its buffer mapped (error 7).
          card->EnsureChannelLists(&status);
          card->StartEngine(&status, r.U32() != 0);
          break;
        case 80: {
          const uint32_t channel = r.U32();
          const int32_t n = card->ChannelIndexInBank(channel);
          if (n < 0) SetDriverError(&status, 10, kSource, __LINE__);
          else result = static_cast<uint32_t>(n);
          break;
        }
        case 89:
          card->SetStoredCardValue(r.U32());
          break;
        case 90:
          result = card->StoredCardValue();
          break;
        case 91: {
          const bool on = r.U32() != 0;
          if (on == card->MonitorTakeover()) break;
          card->SetMonitorTakeover(on);
          card->ApplyMonitorTakeover(on);
          break;
        }
        case 92:
          result = card->MonitorTakeover();
          break;
        case 112: {
          const uint64_t first = r.U64();
          const uint64_t second = r.U64();
          const uint32_t a = card->StoredChannel(0), b = card->StoredChannel(1);
          if (first) WriteCaller(mode, first, &a, sizeof a);
          if (second) WriteCaller(mode, second, &b, sizeof b);
          break;
        }
        case 113: {
          const uint32_t first = r.U32();
          const uint32_t second = r.U32();
          card->SetStoredChannel(0, static_cast<uint16_t>(first));
          card->SetStoredChannel(1, static_cast<uint16_t>(second));
          break;
        }
        case 114:
          result = SLDriver::kSlots;
          break;
        case 115: {
          const uint32_t slot = r.U32();
          result = card->Interface(slot) != nullptr;
          break;
        }
        case 116: {
          const BufferDescriptor buffer = r.Buffer();
          const uint32_t slot = r.U32();
          const SLInterface* i = card->Interface(slot);
          const uint64_t id = i ? i->GetId() : 0;
          if (buffer.capacity >= sizeof id) WriteCaller(mode, buffer.address, &id, sizeof id);
          break;
        }
        case 117: {
          const uint32_t slot = r.U32();
          const BufferDescriptor buffer = r.Buffer();
          card->EnsureChannelLists(&status);
          if (!card->Interface(slot)) SetDriverError(&status, 14, kSource, __LINE__);
          else WriteText(mode, buffer, card->SlotName(slot));
          break;
        }
        case 119: {
          r.U32();
          const uint32_t force = r.U32();
          result = card->RefreshInterfaceState(&status, force != 0);
          break;
        }
        case 120:
        case 121:
        case 122:
        case 123:
        case 124:
        case 125:
        case 126:
        case 127:
        case 128:
        case 129:
        case 130:
        case 131:
        case 132:
        case 133:
        case 134: {
          SLInterface* i = card->InterfaceById(r.U64());
          if (!i) {
            SetDriverError(&status, 14, kSource, __LINE__);
            break;
          }
          char16_t text[SLInterface::kNameChars] = {};
          switch (selector) {
            case 120: result = i->GetModelNumber(); break;
            case 121: i->GetName(text); WriteText(mode, r.Buffer(), text); break;
            case 122: i->GetVersionText(text); WriteText(mode, r.Buffer(), text); break;
            case 124: {
              const uint32_t index = r.U32();
              const BufferDescriptor buffer = r.Buffer();
              result = i->GetClockSourceName(index, text);
              if (result) WriteText(mode, buffer, text);
              break;
            }
            case 123: {
              // The value block is read and written back whole.
              const uint32_t type = r.U32();
              const uint32_t get = r.U32();
              const BufferDescriptor buffer = r.Buffer();
              uint32_t values[4] = {};
              const uint32_t bytes = buffer.capacity < sizeof values ? buffer.capacity : sizeof values;
              if (bytes >= 4) ReadCaller(mode, buffer.address, values, bytes);
              i->AccessOption(&status, get != 0, type, values, bytes);
              if (get && !HasError(&status) && bytes >= 4) WriteCaller(mode, buffer.address, values, bytes);
              if (!get) card->MarkChannelListsDirty();
              break;
            }
            case 125: result = static_cast<uint32_t>(i->GetSyncBank()); break;
            case 126: i->SetSyncBank(static_cast<int32_t>(r.U32())); break;
            case 127: i->ClearSyncBank(); break;
            case 128: result = i->GetBankCount(); break;
            case 129: result = i->GetBankChannelCount(r.U32()); break;
            case 130: {
              const uint32_t bank = r.U32();
              const uint32_t format = r.U32();
              const BufferDescriptor buffer = r.Buffer();
              result = i->GetBankFormatName(bank, format, text);
              if (result) WriteText(mode, buffer, text);
              break;
            }
            case 131: {
              const uint32_t bank = r.U32();
              const uint32_t format = r.U32();
              i->SetBankFormat(&status, bank, format);
              card->MarkChannelListsDirty();
              break;
            }
            case 132: result = i->GetBankFormat(r.U32()); break;
            case 133: result = i->IsChannelPresent(r.U32(), 0); break;
            case 134: result = i->IsChannelPresent(r.U32(), 1); break;
          }
          break;
        }
        case 93:
        case 94:
        case 95:
        case 96:
        case 97:
        case 98:
        case 99:
        case 100:
        case 101:
        case 102:
        case 103:
        case 104:
        case 105:
        case 106:
        case 107:
        case 108:
        case 110:
        case 136: {
          CardMixer* mixer = card->Mixer();
          if (selector == 136) {
            result = mixer != nullptr;
            break;
          }
          if (!mixer) {
            SetDriverError(&status, 14, kSource, __LINE__);
            break;
          }
          card->EnsureChannelLists(&status);
          if (selector == 93) {
            mixer->TakeProgramFailure();
            mixer->CommitMixer();
            if (mixer->TakeProgramFailure()) SetDriverError(&status, 14, "PCIKQRDriver", __LINE__);
            break;
          }
          if (selector == 110) {
            const BufferDescriptor monitors = r.Buffer();
            const BufferDescriptor cells = r.Buffer();
            const BufferDescriptor pool = r.Buffer();
            if (monitors.capacity < 4 || cells.capacity < 4 || pool.capacity < 4) {
              SetDriverError(&status, 14, "PCIKQRDriver", __LINE__);
              break;
            }
            const uint32_t values[3] = {mixer->LiveMonitors(), mixer->LiveCells(), mixer->PoolSize()};
            WriteCaller(mode, monitors.address, &values[0], 4);
            WriteCaller(mode, cells.address, &values[1], 4);
            WriteCaller(mode, pool.address, &values[2], 4);
            break;
          }
          // A cell is named by an output pair (an even output channel) and
          // an input; it is live when both are active.
          const uint32_t pair = r.U32();
          const uint32_t channels = SLDriver::kSlots * SLInterface::kChannels;
          if (pair >= channels || (pair & 1)) break;
          const uint32_t group = pair / 2;
          const bool pairActive = card->Output(pair).active;
          if (selector >= 99 && selector <= 102) {
            switch (selector) {
              case 99: result = pairActive ? mixer->PairMute(group) : 1; break;
              case 100: result = pairActive ? mixer->PairFader(group) : 0; break;
              case 101: result = mixer->IsSoloActive(group); break;
              case 102: result = mixer->GetBusLiveInputCount(group); break;
            }
            break;
          }
          if (selector == 107 || selector == 108) {
            const uint32_t value = r.U32();
            if (!pairActive) break;
            if (selector == 107) {
              mixer->SetPairMute(group, value != 0);
              mixer->ApplyMixCell(false, true);
            } else if (value <= 0x8000) {
              mixer->SetPairFader(group, static_cast<uint16_t>(value));
              mixer->ApplyMixCell(true, false);
            }
            break;
          }
          const uint32_t input = r.U32();
          if (input >= channels) break;
          const bool live = pairActive && card->Input(input).active;
          switch (selector) {
            case 94: result = live ? mixer->CellSolo(group, input) : 0; break;
            case 95: result = live ? mixer->CellMute(group, input) : 1; break;
            case 96: result = live ? mixer->CellLevel(group, input) : 0; break;
            case 97: result = live ? mixer->CellPan(group, input) : 64; break;
            case 98: result = mixer->IsMixCellWithinCapacity(group, input); break;
            default: {
              const uint32_t value = r.U32();
              if (!live) break;
              if (selector == 103) {
                mixer->SetCellSolo(group, input, value != 0);
                mixer->ApplyMixCell(false, true);
              } else if (selector == 104) {
                mixer->SetCellMute(group, input, value != 0);
                mixer->ApplyMixCell(false, true);
              } else if (selector == 105 && value <= 0x8000) {
                mixer->SetCellLevel(group, input, static_cast<uint16_t>(value));
                mixer->ApplyMixCell(true, false);
              } else if (selector == 106 && value <= 128) {
                mixer->SetCellPan(group, input, static_cast<uint8_t>(value));
                mixer->ApplyMixCell(true, false);
              }
              break;
            }
          }
          break;
        }
        case 109: {
          const BufferDescriptor request = r.Buffer();
          const BufferDescriptor reply = r.Buffer();
          if (request.capacity < 200 || reply.capacity < 416) {
            SetDriverError(&status, 14, "PCIKQRDriver", __LINE__);
            break;
          }
          uint8_t in[200];
          uint8_t out[416] = {};
          ReadCaller(mode, request.address, in, sizeof in);
          card->EnsureChannelLists(&status);
          card->GetMixerMeters(&status, in, out);
          if (!HasError(&status)) WriteCaller(mode, reply.address, out, sizeof out);
          break;
        }
        case 111: {
          const BufferDescriptor first = r.Buffer();
          const BufferDescriptor second = r.Buffer();
          if (first.capacity < 4 || second.capacity < 4) {
            SetDriverError(&status, 14, "PCIKQRDriver", __LINE__);
            break;
          }
          uint32_t average = 0, peak = 0;
          card->GetDSPResourcePercent(&status, &average, &peak);
          if (HasError(&status)) break;
          WriteCaller(mode, first.address, &average, 4);
          WriteCaller(mode, second.address, &peak, 4);
          break;
        }
        case 137:
        case 138:
        case 139:
        case 140:
        case 141:
        case 142:
        case 143:
        case 144:
        case 145:
        case 146:
        case 147:
        case 148:
        case 149:
        case 150:
        case 151:
        case 152:
        case 153:
        case 154: {
          if (card->IsFeatureSupported(5, &status) <= 0) {
            if (!HasError(&status)) SetDriverError(&status, 5, kSource, __LINE__);
            result = 0;
            break;
          }
          CardMixer* mixer = card->Mixer();
          if (!mixer) {
            SetDriverError(&status, 5, kSource, __LINE__);
            break;
          }
          auto& talk = mixer->fTalkback;
          auto& listen = mixer->fListenback;
          auto refresh = [&] {
            mixer->RecomputeDimGains();
            if (talk.engaged || listen.engaged) {
              mixer->ScheduleMixer();
              mixer->RebuildMixerGains();
            }
          };
          auto setListenback = [&](bool on) {
            if (listen.engaged == on) return;
            listen.engaged = on;
            mixer->RecomputeDimGains();
            mixer->ScheduleMixer();
            mixer->RebuildMixerGains();
          };
          switch (selector) {
            case 137:
            case 138: {
              (selector == 137 ? talk : listen).input = r.U32();
              card->PostEvent(5, 0);
              refresh();
              break;
            }
            case 139:
            case 140:
              (selector == 139 ? talk : listen).level = r.U32();
              refresh();
              break;
            case 141:
            case 142: {
              const uint32_t index = r.U32();
              const uint32_t on = r.U32();
              if (index < CardMixer::kPairs) (selector == 141 ? talk : listen).outputs[index] = on & 0xFF;
              refresh();
              break;
            }
            case 143: result = talk.input; break;
            case 144: result = listen.input; break;
            case 145: result = talk.level; break;
            case 146: result = listen.level; break;
            case 147:
            case 148: {
              const uint32_t index = r.U32();
              if (index >= CardMixer::kPairs) SetDriverError(&status, 5, kSource, __LINE__);
              else result = (selector == 147 ? talk : listen).outputs[index];
              break;
            }
            case 149: result = talk.engaged; break;
            case 150: result = listen.engaged; break;
            case 151: result = mixer->fTalkbackLink; break;
            case 152: {
              const bool on = r.U32() != 0;
              if (talk.engaged == on) break;
              talk.engaged = on;
              mixer->RecomputeDimGains();
              if (mixer->fTalkbackLink) setListenback(on);
              mixer->ScheduleMixer();
              mixer->RebuildMixerGains();
              break;
            }
            case 153: setListenback(r.U32() != 0); break;
            case 154:
              mixer->fTalkbackLink = r.U32() != 0 ? 1 : 0;
              if (talk.engaged) setListenback(true);
              break;
          }
          break;
        }
        case 155:
        case 156:
        case 157:
        case 158:
        case 159:
        case 160:
        case 161:
        case 162: {
          uint8_t* store = card->MixerStore();
          if (!store) break;
          const uint32_t channels = SLDriver::kSlots * SLInterface::kChannels;
          if (selector == 158 || selector == 162) {
            const uint32_t input = r.U32();
            if (input >= channels) break;
            uint8_t* pairing = store + 3 * 4608 + 4 * input;
            if (selector == 162) {
              std::memcpy(&result, pairing, 4);
            } else {
              const uint32_t value = r.U32();
              std::memcpy(pairing, &value, 4);
            }
            break;
          }
          const uint32_t pair = r.U32();
          const uint32_t input = r.U32();
          if (pair >= channels || (pair & 1) || input >= channels) break;
          const uint32_t cell = (pair / 2) * 96 + input;
          switch (selector) {
            case 155: store[cell] = static_cast<uint8_t>(r.U32()); break;
            case 156: store[4608 + cell] = static_cast<uint8_t>(r.U32()); break;
            case 157: store[2 * 4608 + cell] = r.U32() == 1 ? 1 : 0; break;
            case 159: result = store[cell]; break;
            case 160: result = store[4608 + cell]; break;
            case 161: result = store[2 * 4608 + cell] & 1; break;
          }
          break;
        }
        case 163: {
          const uint64_t out = r.U64();
          const uint32_t type = card->GetCardType();
          WriteCaller(mode, out, &type, sizeof type);
          break;
        }
        case 164:
          result = card->GetWordOut();
          break;
        case 165:
          card->SetWordOut(r.U32());
          break;
        case 166:
          result = card->HasWordOut();
          break;
        case 167: {
          ULONG flags = 0;
          if (ReadWaveFlags(&flags)) {
            result = flags;
          } else {
            WriteWaveFlags(1);
            result = 1;
          }
          break;
        }
        case 168: {
          const uint32_t set = r.U32();
          const uint32_t mask = r.U32();
          ULONG current = 0;
          ReadWaveFlags(&current);
          WriteWaveFlags(set | (~mask & current));
          break;
        }
        default:
          // Every operation from 3 to 168 has its case above.
          SetDriverError(&status, 14, kSource, __LINE__);
          break;
      }
    } __except (EXCEPTION_EXECUTE_HANDLER) {
      card->Unlock();
      ExRaiseStatus(GetExceptionCode());
    }
    card->Unlock();
  }
  if (status.code != 0) {
    if (mode == UserMode) {
      if (!platform::wdm::CopyToUserMemory(callerStatus, &status, sizeof status)) ExRaiseStatus(STATUS_ACCESS_VIOLATION);
    } else {
      std::memcpy(callerStatus, &status, sizeof status);
    }
  }
  return result;
}

}  // namespace sl
