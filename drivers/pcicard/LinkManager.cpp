#include "drivers/pcicard/LinkManager.h"

#include <algorithm>
#include <cstring>

#include "drivers/pcicard/LinkTransaction.h"

namespace sl {

namespace {

constexpr uint32_t kValidBits[LinkManager::kLinks] = {1u << 17, 1u << 18, 1u << 19, 1u << 20, 1u << 16};
constexpr size_t kSpentHeader = 16;

uint32_t NextIndex(uint32_t i) { return i + 1 == LinkManager::kQueueEntries ? 0 : i + 1; }

}  // namespace

LinkManager::LinkManager(LinkListener* listener) : fListener(listener) {
  for (uint32_t i = 0; i < kLinks; ++i) {
    KeInitializeSpinLock(&fLinks[i].lock);
    std::memset(fLinks[i].queue, 0, sizeof fLinks[i].queue);
  }
  fLinks[kSyncLink].byteGap = 2;
  fLinks[kSyncLink].messageGap = 4;
}

LinkManager::~LinkManager() {
  for (Link& l : fLinks) {
    for (uint32_t i = l.readIndex; i != l.writeIndex; i = NextIndex(i))
      if (l.queue[i].owned && l.queue[i].buffer)
        Release(reinterpret_cast<Spent*>(const_cast<uint8_t*>(l.queue[i].buffer) - kSpentHeader));
    for (Spent* s = l.spent; s;) {
      Spent* next = s->next;
      Release(s);
      s = next;
    }
  }
}

uint8_t* LinkManager::Allocate(uint32_t length) {
  const size_t bytes = kSpentHeader + std::max<uint32_t>(length, 8);
  auto* p = static_cast<uint8_t*>(DriverPool::Allocate(bytes));
  if (!p) return nullptr;
  std::memset(p, 0, bytes);
  return p + kSpentHeader;
}

void LinkManager::Release(Spent* spent) { DriverPool::Free(spent); }

bool LinkManager::Enqueue(uint32_t link, const uint8_t* message, uint32_t length, bool copy, uint32_t id) {
  if (link >= kLinks || !message || length == 0) return false;
  Link& l = fLinks[link];
  if (NextIndex(l.writeIndex) == l.readIndex) return false;
  const uint8_t* buffer = message;
  uint8_t* owned = nullptr;
  if (copy) {
    owned = Allocate(length);
    if (!owned) return false;
    std::memcpy(owned, message, length);
    buffer = owned;
  }
  KIRQL old;
  KeAcquireSpinLock(&l.lock, &old);
  if (NextIndex(l.writeIndex) == l.readIndex) {
    KeReleaseSpinLock(&l.lock, old);
    if (owned) Release(reinterpret_cast<Spent*>(owned - kSpentHeader));
    return false;
  }
  Entry& e = l.queue[l.writeIndex];
  e.ready = false;
  l.writeIndex = NextIndex(l.writeIndex);
  KeReleaseSpinLock(&l.lock, old);
  // The reserved entry is filled outside the lock; the sender waits for
  // its ready flag.
  e.sender = id;
  e.length = length;
  e.owned = owned != nullptr;
  e.buffer = buffer;
  __atomic_store_n(&e.ready, true, __ATOMIC_RELEASE);
  return true;
}

bool LinkManager::Send(uint32_t link, const uint8_t* message, uint32_t length, bool copy, uint32_t id) {
  const bool was = fEnqueueing;
  fEnqueueing = true;
  fActive = true;
  const bool ok = Enqueue(link, message, length, copy, id);
  fEnqueueing = was;
  return ok;
}

bool LinkManager::Request(uint32_t link, LinkTransaction* transaction, const uint8_t* message, uint32_t length,
                          bool copy) {
  if (link >= kLinks || !transaction) return false;
  Link& l = fLinks[link];
  KIRQL old;
  KeAcquireSpinLock(&l.lock, &old);
  if (l.waiting) {
    KeReleaseSpinLock(&l.lock, old);
    return false;
  }
  const uint32_t id = static_cast<uint32_t>(InterlockedIncrement(&fNextId));
  l.waiting = transaction;
  l.waitingId = id;
  KeReleaseSpinLock(&l.lock, old);
  if (Send(link, message, length, copy, id)) return true;
  KeAcquireSpinLock(&l.lock, &old);
  if (l.waiting == transaction && l.waitingId == id) {
    l.waiting = nullptr;
    l.waitingId = 0;
  }
  KeReleaseSpinLock(&l.lock, old);
  return false;
}

void LinkManager::Cancel(uint32_t link) {
  if (link >= kLinks) return;
  KIRQL old;
  KeAcquireSpinLock(&fLinks[link].lock, &old);
  fLinks[link].waiting = nullptr;
  fLinks[link].waitingId = 0;
  KeReleaseSpinLock(&fLinks[link].lock, old);
}

void LinkManager::SetPacing(uint32_t link, uint32_t byteGap, uint32_t messageGap) {
  if (link >= kLinks) return;
  fLinks[link].byteGap = byteGap;
  fLinks[link].messageGap = messageGap;
}

void LinkManager::GetPacing(uint32_t link, uint32_t* byteGap, uint32_t* messageGap) const {
  if (link >= kLinks) return;
  if (byteGap) *byteGap = fLinks[link].byteGap;
  if (messageGap) *messageGap = fLinks[link].messageGap;
}

void LinkManager::SetHalfRate(uint32_t mask, uint32_t rateMultiple) {
  fHalfRateMask = mask;
  fRateMultiple = rateMultiple;
}

bool LinkManager::IsLinkHalfRate(uint32_t link) const {
  return link < 4 && fRateMultiple > 1 && (fHalfRateMask & (1u << link)) != 0;
}

uint32_t LinkManager::QueuedCount(uint32_t link) const {
  if (link >= kLinks) return 0;
  const Link& l = fLinks[link];
  return (l.writeIndex + kQueueEntries - l.readIndex) % kQueueEntries;
}

void LinkManager::DecodeLinkBytes(const uint32_t* in, uint8_t bytes[13]) {
  fGroupFlag = !fGroupFlag;
  std::memset(bytes, 0, 13);
  const uint32_t status = in[8];
  fLinkActivity = status & 0xF;
  for (uint32_t link = 0; link < 4; ++link) {
    if (!(status & (1u << link))) continue;
    uint32_t word = in[link] >> 16;
    if (IsLinkHalfRate(link)) {
      if (fGroupFlag) continue;
      if (status & (1u << (6 + link))) word = in[link];
    }
    bytes[1 + 2 * link] = (word >> 8) & 1;
    bytes[2 + 2 * link] = static_cast<uint8_t>(word);
  }
  bytes[9] = (in[4] >> 24) & 1;
  bytes[10] = static_cast<uint8_t>(in[4] >> 16);
  bytes[11] = (in[4] >> 8) & 1;
  bytes[12] = static_cast<uint8_t>(in[4]);
}

void LinkManager::ReceiveByte(uint32_t link, uint8_t v) {
  Link& l = fLinks[link];
  if (l.received > 0) {
    if (((v & 0x80) && v != 0xF7) || l.received >= kReceiveBytes) {
      l.received = 0;  // garbage: dropped, and the status byte with it
      return;
    }
    l.receive[l.received++] = v;
    if (v != 0xF7) return;
    const uint32_t length = l.received;
    l.received = 0;
    LinkTransaction* t = nullptr;
    KeAcquireSpinLockAtDpcLevel(&l.lock);
    t = l.waiting;
    l.waiting = nullptr;
    l.waitingId = 0;
    KeReleaseSpinLockFromDpcLevel(&l.lock);
    if (t) {
      t->Deactivate();
      t->OnReply(l.receive, length);
    } else if (fListener) {
      fListener->OnLinkMessage(link, l.receive, length);
    }
    return;
  }
  if (v == 0xF0) l.receive[l.received++] = v;
}

void LinkManager::Retire(Link& l, Entry& e) {
  if (e.owned && e.buffer) {
    auto* s = reinterpret_cast<Spent*>(const_cast<uint8_t*>(e.buffer) - kSpentHeader);
    s->next = l.spent;
    l.spent = s;
  }
  if (l.waiting && e.sender != 0 && e.sender == l.waitingId) l.waiting->MarkSent(fFrameCounter + LinkTransaction::kFrameTimeout);
  e.buffer = nullptr;
  e.ready = false;
  l.readIndex = NextIndex(l.readIndex);
}

void LinkManager::ExchangeFrame(const uint32_t* incoming, uint32_t* outgoing) {
  std::memset(outgoing, 0, 4 * kSlotWords);
  uint8_t bytes[13];
  DecodeLinkBytes(incoming, bytes);
  for (uint32_t pair = 0; pair < 6; ++pair) {
    const uint32_t link = pair < 5 ? pair : kSyncLink;
    if (bytes[1 + 2 * pair]) ReceiveByte(link, bytes[2 + 2 * pair]);
    if (pair == 5) break;
    Link& l = fLinks[link];
    LinkTransaction* t = l.waiting;
    if (t && t->IsSent() && fFrameCounter > t->FrameDeadline()) {
      KeAcquireSpinLockAtDpcLevel(&l.lock);
      const bool still = l.waiting == t;
      if (still) {
        l.waiting = nullptr;
        l.waitingId = 0;
      }
      KeReleaseSpinLockFromDpcLevel(&l.lock);
      if (still) {
        t->Deactivate();
        t->OnTimeout();
      }
    }
  }

  if (fActive) {
    bool queued = false;
    if (fSkipNext) {
      fSkipNext = false;
      queued = true;
    } else {
      for (uint32_t link = 0; link < kLinks; ++link) {
        Link& l = fLinks[link];
        KeAcquireSpinLockAtDpcLevel(&l.lock);
        if (l.readIndex == l.writeIndex) {
          KeReleaseSpinLockFromDpcLevel(&l.lock);
          continue;
        }
        queued = true;
        Entry& e = l.queue[l.readIndex];
        if (fFrameCounter < l.nextFrame || !__atomic_load_n(&e.ready, __ATOMIC_ACQUIRE)) {
          KeReleaseSpinLockFromDpcLevel(&l.lock);
          continue;
        }
        const uint8_t byte = e.buffer[l.position++];
        if (l.position >= e.length) {
          l.position = 0;
          l.nextFrame = fFrameCounter + l.messageGap + 1;
          Retire(l, e);
        } else {
          l.nextFrame = fFrameCounter + l.byteGap + 1;
        }
        KeReleaseSpinLockFromDpcLevel(&l.lock);
        const uint32_t word = (static_cast<uint32_t>(byte) << 8) | kValidBits[link];
        outgoing[2 * link + 1] = word;
        if (IsLinkHalfRate(link)) outgoing[2 * link + 2] = word;
        if (fFrameSkip) {
          fSkipNext = true;
          break;
        }
      }
    }
    if (!queued && !fEnqueueing) fActive = false;
  }

  if (!fQuadRate || (fQuadStep = !fQuadStep)) ++fFrameCounter;
}

void LinkManager::Reset() {
  for (uint32_t link = 0; link < kLinks; ++link) {
    Link& l = fLinks[link];
    KIRQL old;
    KeAcquireSpinLock(&l.lock, &old);
    LinkTransaction* t = l.waiting;
    l.waiting = nullptr;
    l.waitingId = 0;
    for (uint32_t i = l.readIndex; i != l.writeIndex; i = NextIndex(i)) {
      Entry& e = l.queue[i];
      if (e.owned && e.buffer) {
        auto* s = reinterpret_cast<Spent*>(const_cast<uint8_t*>(e.buffer) - kSpentHeader);
        s->next = l.spent;
        l.spent = s;
      }
      e.buffer = nullptr;
      e.ready = false;
    }
    l.readIndex = l.writeIndex = 0;
    l.position = 0;
    l.received = 0;
    KeReleaseSpinLock(&l.lock, old);
    if (t) {
      t->Deactivate();
      t->OnTimeout();
    }
  }
  fActive = false;
}

bool LinkManager::WaitIdle() {
  auto idle = [this] {
    for (uint32_t link = 0; link < kLinks; ++link)
      if (QueuedCount(link) || fLinks[link].waiting) return false;
    return !(fListener && fListener->AnyInterfaceBusy());
  };
  bool outOfTime = true;
  for (int64_t tick = 0; tick < kIdleTicks; ++tick) {
    if (idle()) {
      outOfTime = false;
      break;
    }
    LARGE_INTEGER oneTick;
    oneTick.QuadPart = -166667;  // 1/60 s
    KeDelayExecutionThread(KernelMode, FALSE, &oneTick);
  }
  if (outOfTime && idle()) outOfTime = false;
  Reset();
  return outOfTime;
}

void LinkManager::FreeQueues() {
  for (Link& l : fLinks) {
    KIRQL old;
    KeAcquireSpinLock(&l.lock, &old);
    Spent* s = l.spent;
    l.spent = nullptr;
    KeReleaseSpinLock(&l.lock, old);
    while (s) {
      Spent* next = s->next;
      Release(s);
      s = next;
    }
  }
}

}  // namespace sl
