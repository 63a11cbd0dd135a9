// The SysEx side of a simulated synchroniser: a store of properties, each
// a key (7-bit bytes ended by the first byte with bit 6 set) and a few
// value bytes, reported in the maker's property messages (group 0x20) and
// written the same way; subscriptions to keys, whose changes it reports;
// the identity and box-number exchange; the reset request; MMC to the box
// (read field 01, record mode, transport, locate) and to the machines
// chained behind it (offset and track record-ready), and MTC while its
// transport runs. Not thread-safe: the box on the ports serialises calls.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <map>
#include <vector>

#include "hardware/midiinterface/MtcGenerator.h"

namespace hardware::synchroniser {

using Bytes = std::vector<uint8_t>;

// A machine chained behind the box: its key byte c (03 00 c, 03 00 c 00),
// the kind byte it reports (0 ADAT, 7 Sony 9-pin, others Tascam), its
// option byte and its MMC device ID.
struct ChainedMachine {
  uint8_t c = 0x05;
  uint8_t kind = 0x00;
  uint8_t options = 0x00;
  uint8_t mmcID = 0x2A;
};

struct SynchroniserIdentity {
  uint8_t device = 0x10;                 // the identity reply's byte 2, the MMC device ID
  uint8_t box = 0x12;                    // the box number of the GSID reply
  uint8_t version[2] = {0x21, 0x05};     // identity reply bytes 12 and 13
  uint8_t generation = 1;                // 03 00: the machine list's generation
  std::vector<ChainedMachine> machines;  // none by default
};

class SynchroniserProtocol {
 public:
  explicit SynchroniserProtocol(const SynchroniserIdentity& identity);

  // One message from the host; answers what the box sends back, in order.
  std::vector<Bytes> Take(const uint8_t* bytes, size_t length);

  // The key bytes with the plain terminator 0x40.
  static Bytes Key(std::initializer_list<uint8_t> bytes);
  // 8-bit values in 7-bit groups, least significant bits first: each 7
  // values take 8 bytes.
  static Bytes Pack(const Bytes& values);

  // A change made on the box itself (its front panel): stored, and when
  // the key is subscribed answered by the report of that change.
  std::vector<Bytes> SetProperty(const Bytes& key, const Bytes& value);
  // The stored value (empty when none); for the packed 01 11 41 the values.
  Bytes Property(const Bytes& key) const;
  bool HasProperty(const Bytes& key) const;
  bool Subscribed(const Bytes& key) const;
  size_t SubscriptionCount() const { return fSubscribed.size(); }
  // Adds a chained machine (its three properties); reports nothing.
  void AddMachine(const ChainedMachine& machine);

  uint8_t DeviceID() const { return fIdentity.device; }
  uint8_t Box() const { return fIdentity.box; }
  uint8_t RecordMode() const { return fRecordMode; }
  uint8_t MachineTrackMask(uint8_t mmcID) const;
  std::array<uint8_t, 4> MachineOffset(uint8_t mmcID) const;  // hours, minutes, seconds, frames
  int Resets() const { return fResets; }
  int FlagReleases() const { return fFlagReleases; }
  // Every host message, in order.
  const std::vector<Bytes>& Received() const { return fReceived; }
  void ClearReceived() { fReceived.clear(); }

  // MTC: runs from the located time at the rate of 01 00 20 while the
  // transport plays; Advance answers the quarter frames due.
  void StartMtc(uint8_t hours, uint8_t minutes, uint8_t seconds, uint8_t frames, uint8_t rate);
  void StopMtc() { fMtc.Stop(); }
  bool MtcRunning() const { return fMtc.Running(); }
  Bytes AdvanceMtc(int64_t milliseconds);

 private:
  struct Entry {
    Bytes key;
    Bytes value;  // as on the wire (packed for a packed key)
  };
  void Factory();
  Entry* Find(const Bytes& key);
  const Entry* Find(const Bytes& key) const;
  void Put(const Bytes& key, const Bytes& value);
  Bytes Message(std::initializer_list<uint8_t> bytes) const;
  // The record 00 key n value.
  static void AppendRecord(Bytes& out, const Entry& entry);
  void FullReport(std::vector<Bytes>& out) const;
  void TakeProperties(std::vector<Bytes>& out, const uint8_t* b, size_t length);
  void TakeMmc(std::vector<Bytes>& out, const uint8_t* b, size_t length);
  void TakeMachineMmc(std::vector<Bytes>& out, uint8_t id, const uint8_t* b, size_t length);
  void ReportChange(std::vector<Bytes>& out, const Entry& entry) const;

  struct MachineState {
    std::array<uint8_t, 4> offset{};
    uint8_t trackMask = 0;
  };

  SynchroniserIdentity fIdentity;
  SynchroniserIdentity fFactoryIdentity;
  std::vector<Entry> fStore;
  std::vector<Bytes> fSubscribed;
  std::map<uint8_t, MachineState> fMachines;  // by MMC device ID
  std::array<uint8_t, 4> fLocated{};          // hours, minutes, seconds, frames
  uint8_t fRecordMode = 0;
  int fResets = 0;
  int fFlagReleases = 0;
  std::vector<Bytes> fReceived;
  midiinterface::MtcGenerator fMtc;
};

}  // namespace hardware::synchroniser
