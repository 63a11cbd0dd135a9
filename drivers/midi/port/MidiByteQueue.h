// The byte queue of the MIDI port driver: each stream's received bytes,
// and on a port collection the merge of several writing streams into one
// correct MIDI byte stream. A stream's message is never broken by another
// stream's bytes: while one source is inside a message the others' writes
// wait as deferred chunks, in order, and follow once the message is
// complete. Running status is kept per source and put on the wire only
// where it is unambiguous. Every operation takes the queue's spin lock.
#pragma once

#include <cstdint>

#include "platform/wdm/irql.h"
#include "platform/wdm/ntdef.h"

class MidiByteQueue {
 public:
  // What one queue holds at most, of bytes for the wire and apart of
  // deferred chunks: a writer then takes fewer bytes and offers the rest
  // again, and input beyond it is dropped and counted.
  static constexpr ULONG kLimit = 64u << 10;
  static constexpr UCHAR kNoPort = 0xFF;

  MidiByteQueue();
  ~MidiByteQueue();
  MidiByteQueue(const MidiByteQueue&) = delete;
  MidiByteQueue& operator=(const MidiByteQueue&) = delete;

  // The output path: merges `count` bytes of `source`; answers the bytes
  // taken (fewer than `count` only when the queue is full). With port
  // framing on, a source's bytes are preceded on the wire by F5 and its
  // port whenever the wire last carried another port.
  ULONG Append(const void* source, const UCHAR* bytes, ULONG count, UCHAR port = kNoPort);
  // The input path: bytes as they are; answers the bytes kept.
  ULONG AppendRaw(const UCHAR* bytes, ULONG count);
  ULONG Peek(UCHAR* out, ULONG count);
  void Remove(ULONG count);
  UCHAR Pop();
  bool IsEmpty();
  ULONG Size();
  void Clear();
  // The source stopped or went: its waiting chunks go, and a message it
  // left unfinished no longer holds the others back.
  void Release(const void* source);
  void SetPortFraming(bool on);
  // Input bytes dropped because the queue was full.
  ULONG Dropped();

  struct Chunk;
  struct Source;

 private:
  void WriteLocked(const void* source, UCHAR port, const UCHAR* bytes, ULONG count);
  void WriteByte(UCHAR b);
  void Put(UCHAR b);
  void MergeLocked(const void* source, UCHAR port, const UCHAR* bytes, ULONG count);
  void DrainDeferredLocked(const void* lastWriter);
  Source* RecordOf(const void* source, bool create);
  void ClearLocked();
  ULONG HeldLocked() const { return (fEnd - fStart) + fDeferredBytes; }

  KSPIN_LOCK fLock = 0;
  UCHAR* fBuffer = nullptr;
  ULONG fStart = 0, fEnd = 0, fCapacity = 0;
  // Parser: the column and whether the last byte completed a message.
  UCHAR fColumn = 0;
  bool fComplete = false;
  bool fIdle = true;
  const void* fOwner = nullptr;
  UCHAR fLastStatus = 0;
  bool fPortFraming = false;
  UCHAR fWirePort = kNoPort;
  Chunk* fHead = nullptr;
  Chunk* fTail = nullptr;
  ULONG fDeferredBytes = 0;
  Source* fSources = nullptr;
  ULONG fSourceCount = 0, fSourceCapacity = 0;
  Source* fCurrent = nullptr;
  ULONG fDropped = 0;
};
