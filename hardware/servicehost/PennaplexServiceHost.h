// The USB interface family's service host as it stands on the simulated
// machine: a driver outside the package that serves the family's USB
// interfaces (their hardware ids map to it) and publishes one service of
// the class "com_zarn_driver_PennaplexAudio_Device" per started interface.
// Its control device "\\.\ZARNPennaplexServiceHost" answers the requests
// 0x222007-0x222017 (functions 0x801-0x805, METHOD_NEITHER, no output
// buffer) on records in the caller's memory, which it reads and writes
// through the probes (a bad address fails the request):
//   0x801 register a notification port   40 bytes {u64 event handle; u32 port
//         id; u32 message size 64; u32 message count 64; u32 pad; u64 ring
//         control block {write, read, size}; u64 ring}
//   0x802 find services                   144 bytes {char class[128]; u32
//         capacity; u32 count (written); u64 id array}
//   0x803 open a user client              12 bytes {u32 service; u32 type
//         'PXAU'; u32 connection (written)}
//   0x804 close a user client             4 bytes {u32 connection}
//   0x805 call a method                   32 bytes {u32 connection; u32
//         selector; u32 in size; u32 out size; u64 in; u64 out}
// Notifications are 64-byte messages {u32 kind; u32 sub-kind; payload}
// written into each registered port's ring (the write offset advanced,
// the port's event set): a service's arrival (0 / 4) and removal (1 / 4)
// with the number of services now present, and method results (2 / 12)
// {connection, argument 0, argument 1} after every method 4 call; the
// same message carries a connection's notifications {connection, kind,
// value} (0 reset, 1 rate changed to value, 2 latencies changed).
//
// The audio side: method 6 registers a connection's double buffers with a
// 48-byte record {u64 event handle; u32 inputs; u32 outputs; u32 bytes per
// channel (frames x 8); u32 total bytes; u64 block; u64 half-index word;
// u64 64-bit word}, method 7 unregisters them; both answer a status word
// (0 done, 1 refused). While the interface's audio runs (property 5 = 1),
// once per period of frames at its rate on the machine clock the host
// writes the input signal into the half it hands over, takes what the
// client played into the other half, writes that half's index into the
// index word and the sample position after the period into the 64-bit
// word, and sets the event.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

namespace platform::wdm {
class Machine;
}
namespace platform::bus {
class Buses;
}

namespace hardware {

class Hardware;
class PennaplexUnit;

class PennaplexServiceHost {
 public:
  static constexpr const char16_t* kServiceName = u"ZARNPennaplexServiceHost";
  static constexpr const char* kServiceClass = "com_zarn_driver_PennaplexAudio_Device";
  // The type tag of the family's audio user client ('PXAU').
  static constexpr uint32_t kAudioUserClientType = 0x50584155;
  static constexpr uint32_t kMessageBytes = 64;
  static constexpr uint32_t kMessageCount = 64;

  // Registers the driver with the machine and maps the family's hardware
  // ids to it; its devices find their units through the buses.
  static void Install(platform::wdm::Machine& machine, Hardware& hardware, platform::bus::Buses& buses);
  // The loaded host; null while the driver is not loaded.
  static PennaplexServiceHost* Instance();

  // ---- for tests and the machine ----
  // Requests of a function (1-5) so far.
  uint32_t Requests(uint32_t function) const;
  // The services present, in publication order.
  std::vector<uint32_t> ServiceIds() const;
  std::shared_ptr<PennaplexUnit> UnitOf(uint32_t serviceId) const;
  // Writes a message into every registered port's ring.
  void Broadcast(uint32_t kind, uint32_t subKind, const std::vector<uint32_t>& payload);
  // A misbehaving host: the find block's count is written `excess` above
  // what fits the caller's array.
  void SetFindCountExcess(uint32_t excess);
  // The next `count` user-client opens are refused.
  void FailOpens(int count);
  // While on, each method call (function 5) waits inside the host, before
  // it reaches the interface, until a ReleaseHeldMethod lets one go.
  void HoldMethods(bool hold);
  // The calls waiting so.
  uint32_t HeldMethods() const;
  void ReleaseHeldMethod();
  // A misbehaving host: every port's write offset becomes `offset` and its
  // event is set.
  void CorruptWriteOffsets(uint32_t offset);
  // The open connections, in opening order.
  std::vector<uint32_t> ConnectionIds() const;
  // Sends a connection its notification {kind, value}.
  void Notify(uint32_t connection, uint32_t kind, uint32_t value);
  // Buffer registrations in force, and the last method 6 record taken.
  uint32_t BufferRegistrations() const;
  std::vector<uint8_t> LastBufferRegistration() const;
  // Periods handed to a connection's buffers so far (0 when none are).
  uint64_t Periods(uint32_t connection) const;
  // The next `count` method 7 calls answer status 1 and keep the buffers.
  void FailUnregistrations(int count);

  struct State;
  explicit PennaplexServiceHost(State* state) : fState(state) {}

 private:
  State* fState;
};

}  // namespace hardware
