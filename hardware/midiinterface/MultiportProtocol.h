// The SysEx side of a simulated multiport MIDI interface: eight base setups
// and a current one held as the messages the interface reports, replies to
// every request, writes stored, setup activation, the factory reset, the
// box identity (GSID, unique ID), MMC read-field responses and the MTC
// generator. A fault script can withhold replies or send stray bytes.
// Not thread-safe: the interface on the ports serialises the calls.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <vector>

#include "hardware/midiinterface/MtcGenerator.h"
#include "hardware/midiinterface/MultiportIdentity.h"

namespace hardware::midiinterface {

using Bytes = std::vector<uint8_t>;

class MultiportProtocol {
 public:
  explicit MultiportProtocol(const MultiportIdentity& identity);

  // One message from the host; answers what the interface sends back, in
  // order.
  std::vector<Bytes> Take(const uint8_t* bytes, size_t length);

  // Fault script. The next request of this group and sub-code (0x7E 0x06
  // for the identity request) gets no reply.
  void WithholdNextReply(uint8_t group, uint8_t subCode);
  // Bytes sent ahead of the next reply of this group and sub-code (a lone
  // F7, stray data).
  void InjectBeforeNextReply(uint8_t group, uint8_t subCode, Bytes bytes);
  // Byte 6 of the pedal curve table (model 3): bit 0 lets the start-up on.
  void SetCurveTableFlags(uint8_t flags) { fCurveFlags = flags; }
  // The unique-ID reply carries only this many bytes (16 normally).
  void SetUniqueIDReplyLength(size_t length) { fUniqueIDReplyLength = length; }

  // Knob messages (model 3): F0 00 00 33 07 17 knob, byte 7, maximum,
  // minimum, steps per click, default, SysEx flag, cable and channel (or
  // 0), status high nibble (or the SysEx count), data byte (or the cable),
  // then F7 or the SysEx bytes and F7. The interface keeps what the host
  // wrote; a knob it never got reads as the factory knob.
  Bytes KnobMessage(uint8_t knob) const;
  static Bytes FactoryKnob(uint8_t knob);
  // Pedal messages (model 3): F0 00 00 33 07 15, the pedal byte (bit 4 for
  // pedal B, bits 0-2 the type), byte 7, then by type; the factory pedal is
  // an expression pedal in short-message form (17 bytes). Curve tables:
  // F0 00 00 33 07 16, byte 6 bit 0 for pedal B, byte 7, 128 values, F7.
  // The interface keeps what the host wrote.
  static Bytes FactoryPedal(bool pedalB);
  Bytes PedalMessage(bool pedalB) const;
  Bytes CurveTable(bool pedalB) const;

  // The stored copy of a message (group, sub-code, index byte) of setup n
  // (1 to 8, 0 for the interface-wide messages); empty when none.
  Bytes Stored(uint8_t setup, uint8_t group, uint8_t subCode, uint8_t index = 0) const;
  uint8_t CurrentSetup() const { return fCurrentSetup; }
  const uint8_t* UniqueID() const { return fIdentity.uniqueID; }
  const MultiportIdentity& Identity() const { return fIdentity; }
  // Every host message, in order.
  const std::vector<Bytes>& Received() const { return fReceived; }
  void ClearReceived() { fReceived.clear(); }
  int FullResets() const { return fFullResets; }

  // The ADAT machines chained behind the sync port answer MMC under the
  // consecutive device IDs from global parameter byte 10, byte 11 of them.
  // Each keeps an offset (read field 03, written by 40 06 03) and its track
  // record-ready bits (40 04 4F 02 r0 r1). Machine k's offset is hours,
  // minutes, seconds, frames.
  void SetAdatOffset(uint8_t machine, uint8_t hours, uint8_t minutes, uint8_t seconds, uint8_t frames);
  std::array<uint8_t, 4> AdatOffset(uint8_t machine) const;
  uint8_t AdatTrackMask(uint8_t machine) const;
  // The last record mode the interface was given (40 03 4C 01 mm).
  uint8_t RecordMode() const { return fRecordMode; }

  // The transport: MMC locate (to a time, 44 06 01, or to a written
  // register, 44 02 00 r) moves the time the interface stands at; DEFERRED
  // PLAY (03) runs the generator from there; STOP (01) and PAUSE (09) halt
  // it where it is. Never located, the interface stands at the current
  // setup's start time, where play would start the generator. Read field 01
  // answers this time while the generator stands.
  std::array<uint8_t, 4> Position() const;  // hours, minutes, seconds, frames
  // The MMC time-code type (bits 5 and 6 of a standard time code's hours)
  // of the current setup's frame format.
  uint8_t TimeCodeType() const;

  // MTC: the generator runs from this time (rate code 0 24, 1 25, 2 29.97
  // drop, 3 30 fps) until stopped; Advance answers the quarter frames due.
  void StartMtc(uint8_t hours, uint8_t minutes, uint8_t seconds, uint8_t frames, uint8_t rate);
  void StopMtc() { fMtc.Stop(); }
  Bytes AdvanceMtc(int64_t milliseconds);

 private:
  using Key = uint32_t;  // setup << 24 | group << 16 | sub << 8 | index
  static Key KeyOf(uint8_t setup, uint8_t group, uint8_t sub, uint8_t index) {
    return static_cast<Key>(setup) << 24 | static_cast<Key>(group) << 16 | static_cast<Key>(sub) << 8 | index;
  }
  void Factory();
  // The bulk dumps of a setup follow its cable and SMPTE messages: the
  // dump is the interface's summary of them.
  void SyncDump(uint8_t setup);
  // A message of `length` bytes with its header, index byte and F7.
  static Bytes Make(uint8_t group, uint8_t sub, uint8_t index, size_t length);
  bool PerSetup(uint8_t group, uint8_t sub) const;
  uint8_t SetupFor(uint8_t group, uint8_t sub) const { return PerSetup(group, sub) ? fCurrentSetup : 0; }
  const Bytes* Find(uint8_t setup, uint8_t group, uint8_t sub, uint8_t index) const;
  void Reply(std::vector<Bytes>& out, uint8_t group, uint8_t sub, Bytes reply);
  void Reply(std::vector<Bytes>& out, uint8_t group, uint8_t sub, uint8_t setup, uint8_t index);
  void TakeMaker(std::vector<Bytes>& out, const uint8_t* bytes, size_t length);
  void TakeMmc(std::vector<Bytes>& out, const uint8_t* bytes, size_t length);

  struct AdatMachine {
    std::array<uint8_t, 4> offset{};  // hours, minutes, seconds, frames
    uint8_t trackMask = 0;
  };
  AdatMachine& Machine(uint8_t machine);
  void TakeAdatMmc(std::vector<Bytes>& out, uint8_t machine, const uint8_t* bytes, size_t length);

  MultiportIdentity fIdentity;
  std::map<uint8_t, AdatMachine> fMachines;
  std::map<uint8_t, std::array<uint8_t, 4>> fRegisters;  // written locate registers
  std::array<uint8_t, 4> fOffset{};
  std::array<uint8_t, 4> fLocated{};  // hours, minutes, seconds, frames
  bool fLocatedSet = false;
  bool fOffsetWritten = false;
  uint8_t fRecordMode = 0;
  MultiportIdentity fFactoryIdentity;
  std::map<Key, Bytes> fStore;
  std::map<uint8_t, Bytes> fKnobs;
  std::map<bool, Bytes> fPedals;
  std::map<bool, Bytes> fCurves;
  uint8_t fCurrentSetup = 1;
  uint8_t fCurveFlags = 0x01;
  size_t fUniqueIDReplyLength = 16;
  std::map<uint16_t, int> fWithheld;
  std::map<uint16_t, std::vector<Bytes>> fInjected;
  std::vector<Bytes> fReceived;
  int fFullResets = 0;
  MtcGenerator fMtc;
};

}  // namespace hardware::midiinterface
