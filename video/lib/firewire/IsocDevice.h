// One client's handle on the isochronous node of a FireWire video
// interface: the channel's state machine (closed, open, ready, starting,
// running), the DMA ring the driver maps into the process, and the
// buffer-completion and register-write notifications of the driver. The
// program it drives (capture or playback) hears every state change before
// it is stored and every finished ring entry. Abstract: the isoc of the
// video engine implements QuadletWritten.
#pragma once

#include <atomic>
#include <cstdint>

#include "video/lib/VideoDriverClient.h"

namespace zarnfw {

enum IsocState : uint32_t {
  kIsocStateClosed = 0,
  kIsocStateOpen = 1,
  kIsocStateReady = 2,
  kIsocStateStarting = 3,
  kIsocStateRunning = 4,
};

// Node properties and driver notification codes of the FireWire parts.
inline constexpr uint32_t kFWNodePropertyDeviceType = 0;
inline constexpr uint32_t kFWNodePropertySpeed = 3;
inline constexpr uint32_t kFWNodePropertyCycleTime = 4;
inline constexpr uint32_t kFWNodePropertyDriverVersionHigh = 5;
inline constexpr uint32_t kFWNodePropertyDriverVersionLow = 6;
inline constexpr uint32_t kFWNodePropertyRS422Open = 128;
inline constexpr uint32_t kFWNodePropertyContinuousPlayback = 0x6370626B;  // 'cpbk'
inline constexpr uint32_t kFWNodePropertyTxWorkaround = 0x776B6172;        // 'wkar'
inline constexpr uint32_t kFWNodePropertyIsochPriority = 0x69736F63;       // 'isoc'
inline constexpr uint32_t kFWNodePropertyAvidClients = 0x61766964;         // 'avid'
inline constexpr uint32_t kFWNotifyBusReset = 0x42555352;                  // 'BUSR'
inline constexpr uint32_t kFWNotifyNodeOnline = 0x484F4E4C;                // 'HONL'
inline constexpr uint32_t kFWNotifyNodeOffline = 0x484F464C;               // 'HOFL'
inline constexpr uint32_t kFWNotifyBufferComplete = 0x42435054;            // 'BCPT'
inline constexpr uint32_t kFWNotifyQuadletWritten = 0x51575254;            // 'QWRT'
inline constexpr uint32_t kFWNotifyPropertyChanged = 0x50524F50;           // 'PROP'

// The 40-byte record of the isochronous set-up, as the driver reads and
// answers it.
#pragma pack(push, 4)
struct FWIsocSetupRecord {
  uint64_t ringAddress;  // out
  uint32_t length;       // 40
  uint32_t transmit;     // 1 transmit, 0 receive
  uint32_t packetSize;
  uint32_t entrySize;
  uint32_t entryCount;
  uint32_t cleared;  // out
  uint32_t channel;  // out
  uint32_t unused;
};
#pragma pack(pop)
static_assert(sizeof(FWIsocSetupRecord) == 40);

// The DMA program an isoc drives.
class NuDCLProgram {
 public:
  virtual ~NuDCLProgram();
  // Sets the isoc up for the program's ring and attaches its buffers;
  // true when the isoc reached kIsocStateReady.
  virtual bool Prepare() = 0;
  virtual void IsocStateChanged(IsocState from, IsocState to) = 0;
  // One ring entry's DMA finished; the cycle time carries cycles and
  // offset only (25 bits).
  virtual void BufferComplete(uint32_t index, uint32_t cycleTime) = 0;
};

class IsocDevice : public VideoDriverClient {
 public:
  // The wait between two refused set-ups, and how many are sent.
  static constexpr uint32_t kSetupRetryMs = 250;
  static constexpr int kSetupAttempts = 4;

  IsocDevice();
  ~IsocDevice() override;

  void HandleNotification(uint32_t code, uint32_t node, uint32_t a, uint32_t b) override;
  virtual void QuadletWritten(uint32_t address, uint32_t value) = 0;

  // Closes, then takes the node when none is set (a node set earlier
  // stays while the isoc was never opened).
  void Init(int32_t node);
  void Open();
  void Close();
  void Setup(NuDCLProgram* program, bool transmit, uint32_t packetSize, uint32_t entrySize, uint32_t entryCount);
  void Teardown();
  void Start();
  void Stop();
  uint32_t GetSpeed();
  void SetContinuousPlayback(bool on);
  void EnableIsochTxWorkaround(bool on);
  bool AttachBuffer(uint32_t index, uint32_t cycle);
  void DetachBuffer(uint32_t index);
  uint32_t GetCycleTime();

  IsocState GetState() const { return fState.load(); }
  int32_t GetIsocNode() const { return fIsocNode.load(); }
  void SetIsocNode(int32_t node) { fIsocNode.exchange(node); }
  int32_t GetChannel() const { return fChannel.load(); }
  void SetChannel(int32_t channel) { fChannel.exchange(channel); }
  NuDCLProgram* GetCallbackProgram() const { return fProgram.load(); }
  void SetCallbackProgram(NuDCLProgram* program) { fProgram.exchange(program); }
  uint8_t* GetBufferBase() const { return fBufferBase.load(); }
  void SetBufferBase(uint8_t* base) { fBufferBase.exchange(base); }
  int32_t GetBufferSize() const { return fBufferSize.load(); }
  void SetBufferSize(int32_t size) { fBufferSize.exchange(size); }
  uint8_t* GetBufferBasePtr() const { return fBufferBase.load(std::memory_order_relaxed); }

 private:
  void ChangeState(IsocState to);
  // The id the driver knows this process by: node properties any client
  // may read are asked with it too, as the driver answers only its
  // registered clients.
  uint32_t CallerID() const;

  std::atomic<int32_t> fIsocNode{0};
  uint32_t fSpeed = 512;
  std::atomic<int32_t> fChannel{255};
  std::atomic<IsocState> fState{kIsocStateClosed};
  std::atomic<NuDCLProgram*> fProgram{nullptr};
  std::atomic<uint8_t*> fBufferBase{nullptr};
  std::atomic<int32_t> fBufferSize{0};
};

// The node search: the first node of the device type in the driver's
// order, 0 when none (or no registration can be had).
int32_t FindFireWireNodeOfType(uint32_t type);
// A Quiven4's node, else a Quiven3's, else 0.
int32_t FindFireWireIsocNode();
int32_t FindFireWireRS422Node();

// Exported, without fields; nothing creates them.
class LocalIsocPort {
 public:
  LocalIsocPort() = default;
  LocalIsocPort(const LocalIsocPort&) = default;
  virtual ~LocalIsocPort();
  LocalIsocPort& operator=(const LocalIsocPort&);
};
class RemoteIsocPort {
 public:
  RemoteIsocPort() = default;
  RemoteIsocPort(const RemoteIsocPort&) = default;
  virtual ~RemoteIsocPort();
  RemoteIsocPort& operator=(const RemoteIsocPort&);
};
class IsocChannel {
 public:
  IsocChannel& operator=(const IsocChannel&);
};

}  // namespace zarnfw
