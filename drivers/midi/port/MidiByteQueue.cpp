#include "drivers/midi/port/MidiByteQueue.h"

#include <cstring>

#include "platform/wdm/pool.h"

namespace {

constexpr ULONG kTag = 0x4E52415A;  // "ZARN"

// Byte classes of the status parser.
enum : UCHAR { kData, kStatus3, kStatus2, kSysEx, kCommon1, kSongPosition, kTune, kEnd, kUndefined, kRealTime };
enum : UCHAR { S, R, C, W };

UCHAR ClassOf(UCHAR b) {
  if (b < 0x80) return kData;
  if (b < 0xC0 || (b >= 0xE0 && b < 0xF0)) return kStatus3;
  if (b < 0xE0) return kStatus2;
  if (b >= 0xF8) return kRealTime;  // F9 and FD too
  switch (b) {
    case 0xF0: return kSysEx;
    case 0xF1:
    case 0xF3:
    case 0xF5: return kCommon1;  // F5 takes its port byte
    case 0xF2: return kSongPosition;
    case 0xF6: return kTune;
    case 0xF7: return kEnd;
    default: return kUndefined;  // F4
  }
}

struct Cell {
  UCHAR action;
  UCHAR next;
  bool complete;
};

// Columns: 0 no message, 1 after a two-byte channel status, 2 after a
// three-byte one, 3 running status of a two-byte message, 4 waiting for
// the second data byte, 5 running status of a three-byte message, 6 after
// F1/F3/F5, 7 after F2, 8 waiting for F2's second data byte, 9 in SysEx.
constexpr Cell kTable[9][10] = {
    // data
    {{W, 0, false}, {W, 3, true}, {W, 4, false}, {R, 3, true}, {W, 5, true}, {R, 4, false}, {W, 0, true},
     {W, 8, false}, {W, 0, true}, {W, 9, false}},
    // 80-BF, E0-EF
    {{S, 2, false}, {W, 0, false}, {W, 0, false}, {S, 2, false}, {W, 0, false}, {S, 2, false}, {W, 0, false},
     {W, 0, false}, {W, 0, false}, {S, 2, false}},
    // C0-DF
    {{S, 1, false}, {W, 0, false}, {W, 0, false}, {S, 1, false}, {W, 0, false}, {S, 1, false}, {W, 0, false},
     {W, 0, false}, {W, 0, false}, {S, 1, false}},
    // F0
    {{C, 9, false}, {W, 0, false}, {W, 0, false}, {C, 9, false}, {W, 0, false}, {C, 9, false}, {W, 0, false},
     {W, 0, false}, {W, 0, false}, {W, 9, false}},
    // F1, F3, F5
    {{C, 6, false}, {W, 0, false}, {W, 0, false}, {C, 6, false}, {W, 0, false}, {C, 6, false}, {W, 0, false},
     {W, 0, false}, {W, 0, false}, {C, 6, false}},
    // F2
    {{C, 7, false}, {W, 0, false}, {W, 0, false}, {C, 7, false}, {W, 0, false}, {C, 7, false}, {W, 0, false},
     {W, 0, false}, {W, 0, false}, {C, 7, false}},
    // F6
    {{C, 0, true}, {W, 0, false}, {W, 0, false}, {C, 0, true}, {W, 0, false}, {C, 0, true}, {W, 0, false},
     {W, 0, false}, {W, 0, false}, {C, 0, false}},
    // F7
    {{W, 0, false}, {W, 0, false}, {W, 0, false}, {W, 0, false}, {W, 0, false}, {W, 0, false}, {W, 0, false},
     {W, 0, false}, {W, 0, false}, {C, 0, true}},
    // F4
    {{W, 0, false}, {W, 0, false}, {W, 0, false}, {W, 0, false}, {W, 0, false}, {W, 0, false}, {W, 0, false},
     {W, 0, false}, {W, 0, false}, {W, 0, false}},
};

}  // namespace

struct MidiByteQueue::Chunk {
  Chunk* next;
  const void* source;
  UCHAR port;
  ULONG length;
  UCHAR bytes[1];
};

struct MidiByteQueue::Source {
  const void* source;
  UCHAR running;
  UCHAR port;
  ULONG deferred;  // its chunks waiting in the FIFO
};

MidiByteQueue::MidiByteQueue() { KeInitializeSpinLock(&fLock); }

MidiByteQueue::~MidiByteQueue() {
  ClearLocked();
  if (fBuffer) ExFreePoolWithTag(fBuffer, kTag);
}

void MidiByteQueue::Put(UCHAR b) {
  if (fEnd == fCapacity) {
    const ULONG used = fEnd - fStart;
    if (fStart > 0 && used < fCapacity / 2) {
      std::memmove(fBuffer, fBuffer + fStart, used);
    } else {
      const ULONG grown = fCapacity + (fCapacity > 64 ? fCapacity : 64);
      auto* block = static_cast<UCHAR*>(ExAllocatePoolZero(NonPagedPool, grown, kTag));
      if (!block) return;  // the byte is lost, as when a chunk cannot be copied
      if (used) std::memcpy(block, fBuffer + fStart, used);
      if (fBuffer) ExFreePoolWithTag(fBuffer, kTag);
      fBuffer = block;
      fCapacity = grown;
    }
    fStart = 0;
    fEnd = used;
  }
  fBuffer[fEnd++] = b;
}

MidiByteQueue::Source* MidiByteQueue::RecordOf(const void* source, bool create) {
  for (ULONG i = 0; i < fSourceCount; ++i)
    if (fSources[i].source == source) return &fSources[i];
  if (!create) return nullptr;
  if (fSourceCount == fSourceCapacity) {
    const ULONG grown = fSourceCapacity ? fSourceCapacity * 2 : 4;
    auto* block = static_cast<Source*>(ExAllocatePoolZero(NonPagedPool, grown * sizeof(Source), kTag));
    if (!block) return nullptr;
    if (fSourceCount) std::memcpy(block, fSources, fSourceCount * sizeof(Source));
    const ULONG current = fCurrent ? static_cast<ULONG>(fCurrent - fSources) : 0;
    const bool hadCurrent = fCurrent != nullptr;
    if (fSources) ExFreePoolWithTag(fSources, kTag);
    fSources = block;
    fSourceCapacity = grown;
    fCurrent = hadCurrent ? &fSources[current] : nullptr;
  }
  Source& made = fSources[fSourceCount++];
  made.source = source;
  made.running = 0;
  made.port = kNoPort;
  made.deferred = 0;
  return &made;
}

void MidiByteQueue::WriteLocked(const void* source, UCHAR port, const UCHAR* bytes, ULONG count) {
  if (!fCurrent || fCurrent->source != source) {
    Source* record = RecordOf(source, true);
    if (!record) return;  // no room for the source: its bytes are dropped
    fCurrent = record;
    fLastStatus = 0;  // the next status byte is always written
    // The wire is between messages here; the new source's data bytes
    // continue its own running status, whose length the column must be.
    const UCHAR running = record->running;
    fColumn = running == 0 ? 0 : (running >= 0xC0 && running < 0xE0) ? 3 : 5;
  }
  fCurrent->port = port;
  for (ULONG i = 0; i < count; ++i) WriteByte(bytes[i]);
}

void MidiByteQueue::WriteByte(UCHAR b) {
  // The port is chosen where the bytes reach the wire, so the selector
  // always stands between whole messages of the source it names.
  if (fPortFraming && fCurrent->port != kNoPort && fCurrent->port != fWirePort) {
    Put(0xF5);
    Put(fCurrent->port);
    fWirePort = fCurrent->port;
    fLastStatus = 0;  // a system common byte ends running status on the line
  }
  const UCHAR kind = ClassOf(b);
  if (kind == kRealTime) {
    // A real-time byte passes wherever it falls and leaves the message
    // around it as it was; between messages it completes one of its own.
    if (fColumn == 0 || fColumn == 3 || fColumn == 5) fComplete = true;
    Put(b);
    return;
  }
  const Cell& cell = kTable[kind][fColumn];
  fColumn = cell.next;
  fComplete = cell.complete;
  switch (cell.action) {
    case S:
      fCurrent->running = b;
      if (b != fLastStatus) {
        Put(b);
        fLastStatus = b;
      }
      break;
    case R:
      if (fCurrent->running && fCurrent->running != fLastStatus) {
        Put(fCurrent->running);
        fLastStatus = fCurrent->running;
      }
      Put(b);
      break;
    case C:
      fCurrent->running = 0;
      fLastStatus = 0;
      Put(b);
      break;
    default:
      Put(b);
  }
}

void MidiByteQueue::DrainDeferredLocked(const void* lastWriter) {
  for (;;) {
    while (fComplete && fHead) {
      Chunk* chunk = fHead;
      fHead = chunk->next;
      if (!fHead) fTail = nullptr;
      fDeferredBytes -= chunk->length;
      if (Source* record = RecordOf(chunk->source, false)) --record->deferred;
      WriteLocked(chunk->source, chunk->port, chunk->bytes, chunk->length);
      lastWriter = chunk->source;
      ExFreePoolWithTag(chunk, kTag);
    }
    if (fComplete) {
      fIdle = true;
      fOwner = nullptr;
      return;
    }
    // The message in progress belongs to whoever wrote last; its own
    // waiting bytes continue it.
    fOwner = lastWriter;
    Source* owner = RecordOf(fOwner, false);
    if (!owner || owner->deferred == 0) return;  // nothing of its own waits
    Chunk* previous = nullptr;
    Chunk* chunk = fHead;
    while (chunk && chunk->source != fOwner) {
      previous = chunk;
      chunk = chunk->next;
    }
    if (!chunk) return;
    (previous ? previous->next : fHead) = chunk->next;
    if (fTail == chunk) fTail = previous;
    fDeferredBytes -= chunk->length;
    --owner->deferred;
    WriteLocked(chunk->source, chunk->port, chunk->bytes, chunk->length);
    ExFreePoolWithTag(chunk, kTag);
  }
}

void MidiByteQueue::MergeLocked(const void* source, UCHAR port, const UCHAR* bytes, ULONG count) {
  const bool wasIdle = fIdle;
  fIdle = false;
  if (!wasIdle && source != fOwner) {
    Source* record = RecordOf(source, true);
    auto* chunk = record ? static_cast<Chunk*>(ExAllocatePoolZero(NonPagedPool, sizeof(Chunk) + count, kTag))
                         : nullptr;
    if (!chunk) return;  // dropped, as the queue's allocation failures are
    ++record->deferred;
    chunk->source = source;
    chunk->port = port;
    chunk->length = count;
    std::memcpy(chunk->bytes, bytes, count);
    (fTail ? fTail->next : fHead) = chunk;
    fTail = chunk;
    fDeferredBytes += count;
    return;
  }
  WriteLocked(source, port, bytes, count);
  DrainDeferredLocked(source);
}

ULONG MidiByteQueue::Append(const void* source, const UCHAR* bytes, ULONG count, UCHAR port) {
  if (!bytes || count == 0) return 0;
  KIRQL irql;
  KeAcquireSpinLock(&fLock, &irql);
  // Bytes that go to the wire now and bytes that must wait are bounded
  // apart: waiting writers filling their share never stop the writer
  // whose message they wait for.
  const bool direct = fIdle || source == fOwner;
  const ULONG held = direct ? fEnd - fStart : fDeferredBytes;
  const ULONG taken = held >= kLimit ? 0 : (count < kLimit - held ? count : kLimit - held);
  if (taken) MergeLocked(source, port, bytes, taken);
  KeReleaseSpinLock(&fLock, irql);
  return taken;
}

ULONG MidiByteQueue::AppendRaw(const UCHAR* bytes, ULONG count) {
  if (!bytes || count == 0) return 0;
  KIRQL irql;
  KeAcquireSpinLock(&fLock, &irql);
  const ULONG held = HeldLocked();
  const ULONG taken = held >= kLimit ? 0 : (count < kLimit - held ? count : kLimit - held);
  for (ULONG i = 0; i < taken; ++i) Put(bytes[i]);
  fDropped += count - taken;
  KeReleaseSpinLock(&fLock, irql);
  return taken;
}

ULONG MidiByteQueue::Peek(UCHAR* out, ULONG count) {
  KIRQL irql;
  KeAcquireSpinLock(&fLock, &irql);
  const ULONG have = fEnd - fStart;
  const ULONG n = count < have ? count : have;
  if (n && out) std::memcpy(out, fBuffer + fStart, n);
  KeReleaseSpinLock(&fLock, irql);
  return n;
}

void MidiByteQueue::Remove(ULONG count) {
  KIRQL irql;
  KeAcquireSpinLock(&fLock, &irql);
  const ULONG have = fEnd - fStart;
  fStart += count < have ? count : have;
  if (fStart == fEnd) fStart = fEnd = 0;
  KeReleaseSpinLock(&fLock, irql);
}

UCHAR MidiByteQueue::Pop() {
  KIRQL irql;
  KeAcquireSpinLock(&fLock, &irql);
  UCHAR b = 0;
  if (fStart < fEnd) b = fBuffer[fStart++];
  if (fStart == fEnd) fStart = fEnd = 0;
  KeReleaseSpinLock(&fLock, irql);
  return b;
}

bool MidiByteQueue::IsEmpty() { return Size() == 0; }

ULONG MidiByteQueue::Size() {
  KIRQL irql;
  KeAcquireSpinLock(&fLock, &irql);
  const ULONG n = fEnd - fStart;
  KeReleaseSpinLock(&fLock, irql);
  return n;
}

void MidiByteQueue::ClearLocked() {
  while (fHead) {
    Chunk* next = fHead->next;
    ExFreePoolWithTag(fHead, kTag);
    fHead = next;
  }
  fTail = nullptr;
  fDeferredBytes = 0;
  if (fSources) ExFreePoolWithTag(fSources, kTag);
  fSources = nullptr;
  fSourceCount = fSourceCapacity = 0;
  fCurrent = nullptr;
  fColumn = 0;
  fComplete = false;
  fStart = fEnd = 0;
  fIdle = true;
  fOwner = nullptr;
  fLastStatus = 0;
  fWirePort = kNoPort;
}

void MidiByteQueue::Clear() {
  KIRQL irql;
  KeAcquireSpinLock(&fLock, &irql);
  ClearLocked();
  KeReleaseSpinLock(&fLock, irql);
}

void MidiByteQueue::Release(const void* source) {
  KIRQL irql;
  KeAcquireSpinLock(&fLock, &irql);
  Chunk* previous = nullptr;
  for (Chunk* chunk = fHead; chunk;) {
    Chunk* next = chunk->next;
    if (chunk->source == source) {
      (previous ? previous->next : fHead) = next;
      if (fTail == chunk) fTail = previous;
      fDeferredBytes -= chunk->length;
      ExFreePoolWithTag(chunk, kTag);
    } else {
      previous = chunk;
    }
    chunk = next;
  }
  if (Source* record = RecordOf(source, false)) {
    const ULONG at = static_cast<ULONG>(record - fSources);
    const bool wasCurrent = fCurrent == record;
    const ULONG current = fCurrent ? static_cast<ULONG>(fCurrent - fSources) : 0;
    std::memmove(record, record + 1, (fSourceCount - at - 1) * sizeof(Source));
    --fSourceCount;
    fCurrent = wasCurrent || !fCurrent ? nullptr : &fSources[current > at ? current - 1 : current];
    if (wasCurrent) fLastStatus = 0;
  }
  if (!fIdle && fOwner == source) {
    // Its unfinished message ends here: the next writer starts afresh
    // with a status byte of its own.
    fColumn = 0;
    fComplete = true;
    fLastStatus = 0;
    DrainDeferredLocked(nullptr);
  }
  KeReleaseSpinLock(&fLock, irql);
}

void MidiByteQueue::SetPortFraming(bool on) {
  KIRQL irql;
  KeAcquireSpinLock(&fLock, &irql);
  fPortFraming = on;
  KeReleaseSpinLock(&fLock, irql);
}

ULONG MidiByteQueue::Dropped() {
  KIRQL irql;
  KeAcquireSpinLock(&fLock, &irql);
  const ULONG n = fDropped;
  KeReleaseSpinLock(&fLock, irql);
  return n;
}
