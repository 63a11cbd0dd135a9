// The card's byte links: links 0 to 3 to the breakout interfaces, link 4
// the sync port. Messages are paced into the frame groups of the DMA ring,
// one byte per link per group in each direction: outgoing bytes go out
// with a gap of a frames between bytes and b frames between messages (the
// link's pacing); incoming bytes are reassembled into F0 ... F7 messages,
// handed to the link's waiting transaction or, unasked, to the listener.
//
// Each link's ring of 20 entries is filled at passive level and drained in
// the DPC under the link's spin lock; an entry is taken only once its
// ready flag is set. Buffers the manager copied go to the link's spent
// list when sent and are freed at passive level by FreeQueues.
#pragma once

#include <cstdint>

#include "drivers/interface/shell/DriverPool.h"
#include "platform/wdm/wdm.h"

namespace sl {

class LinkTransaction;

// What the manager hands up: messages nobody waits for, and whether an
// interface still has messages of its own in flight.
class LinkListener {
 public:
  virtual void OnLinkMessage(uint32_t link, const uint8_t* message, uint32_t length) = 0;
  virtual bool AnyInterfaceBusy() { return false; }

 protected:
  ~LinkListener() = default;
};

class LinkManager : public PoolObject {
 public:
  static constexpr uint32_t kLinks = 5;
  static constexpr uint32_t kSyncLink = 4;
  static constexpr uint32_t kQueueEntries = 20;
  static constexpr uint32_t kReceiveBytes = 1024;
  static constexpr uint32_t kSlotWords = 11;
  static constexpr int64_t kIdleTicks = 120;

  explicit LinkManager(LinkListener* listener);
  ~LinkManager();
  LinkManager(const LinkManager&) = delete;
  LinkManager& operator=(const LinkManager&) = delete;

  // Enqueues without a transaction; false when the ring is full or the
  // copy cannot be made.
  bool Send(uint32_t link, const uint8_t* message, uint32_t length, bool copy, uint32_t id = 0);
  // Enqueues `transaction`'s request; false when the link already has a
  // waiting transaction or the ring is full.
  bool Request(uint32_t link, LinkTransaction* transaction, const uint8_t* message, uint32_t length, bool copy);
  void Cancel(uint32_t link);
  // One frame group: `incoming` the DSP's last slot of the group, `outgoing`
  // the group's slot 0 (kSlotWords words, all written).
  void ExchangeFrame(const uint32_t* incoming, uint32_t* outgoing);
  // The thirteen link bytes of a group's last slot: 0, then (valid, byte)
  // pairs for links 0 to 3, link 4 and link 4's second byte.
  void DecodeLinkBytes(const uint32_t* incoming, uint8_t bytes[13]);
  // Ends every waiting transaction (OnTimeout), drops what is queued and
  // received; the manager becomes inactive.
  void Reset();
  // Sleeps a tick at a time, for up to 120 ticks, until nothing is queued,
  // no interface is busy and no transaction waits; then resets. True when
  // it ran out of time.
  bool WaitIdle();
  // Frees the spent copies (passive level).
  void FreeQueues();

  void SetPacing(uint32_t link, uint32_t byteGap, uint32_t messageGap);
  void GetPacing(uint32_t link, uint32_t* byteGap, uint32_t* messageGap) const;
  void SetFrameSkip(bool on) { fFrameSkip = on; }
  void SetQuadRate(bool on) { fQuadRate = on; }
  void SetHalfRate(uint32_t mask, uint32_t rateMultiple);
  bool IsLinkHalfRate(uint32_t link) const;
  // The links the card reported active (bits 0 to 3) in the latest group.
  uint32_t LinkActivity() const { return fLinkActivity; }
  bool IsActive() const { return fActive; }
  uint64_t FrameCounter() const { return fFrameCounter; }
  uint32_t QueuedCount(uint32_t link) const;
  LinkTransaction* Waiting(uint32_t link) const { return link < kLinks ? fLinks[link].waiting : nullptr; }

 private:
  struct Entry {
    uint32_t sender;
    uint32_t length;
    bool owned;
    const uint8_t* buffer;
    volatile bool ready;
  };
  struct Spent {
    Spent* next;
  };
  struct Link {
    Entry queue[kQueueEntries];
    uint32_t readIndex = 0;
    uint32_t writeIndex = 0;
    KSPIN_LOCK lock = 0;
    uint32_t position = 0;
    uint64_t nextFrame = 0;
    uint32_t byteGap = 50;
    uint32_t messageGap = 8;
    uint8_t receive[kReceiveBytes];
    uint32_t received = 0;
    LinkTransaction* waiting = nullptr;
    uint32_t waitingId = 0;
    Spent* spent = nullptr;
  };

  bool Enqueue(uint32_t link, const uint8_t* message, uint32_t length, bool copy, uint32_t id);
  void ReceiveByte(uint32_t link, uint8_t value);
  void Retire(Link& l, Entry& e);
  static uint8_t* Allocate(uint32_t length);
  static void Release(Spent* spent);

  LinkListener* fListener;
  Link fLinks[kLinks];
  volatile bool fActive = false;
  volatile bool fEnqueueing = false;
  bool fFrameSkip = false;
  bool fSkipNext = false;
  bool fQuadRate = false;
  bool fQuadStep = false;
  bool fGroupFlag = false;
  uint32_t fHalfRateMask = 0;
  uint32_t fRateMultiple = 1;
  volatile LONG fNextId = 0;
  uint64_t fFrameCounter = 0;
  volatile uint32_t fLinkActivity = 0;
};

}  // namespace sl
