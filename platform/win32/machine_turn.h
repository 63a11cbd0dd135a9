// The turn page of a thread's connection to the serving machine: a memory
// file the program makes and passes with the connection's attach, in which
// the two sides hand each other their messages and wait for their turn on
// two counts instead of on the socket. A message that does not fit (or
// that passes a descriptor) goes on the socket; its count moves all the
// same, so each side reads the next message from the page or the socket
// as the other side put it.
//
// Waits look at the count for a moment, then sleep on it (a futex of the
// shared page) and, every few milliseconds of real time, ask the socket
// whether the other side ended: a program killed or a machine gone ends
// the wait. The page is the peer's memory too: what is read from it is
// copied out first and decoded as the socket's bytes are.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "platform/win32/machine_messages.h"

namespace platform::machine {

// The largest message that travels in the page, header included.
constexpr size_t kTurnMessageLimit = 16384;

// The count a waiting side looks at has a cache line of its own: the
// writer fills the message without taking that line from the looking
// side, then moves the count once.
struct TurnSlot {
  // Moves once per message the other side is to read.
  alignas(64) std::atomic<uint32_t> count;
  // The reader sleeps on `count` (the writer then wakes it).
  std::atomic<uint32_t> sleeping;
  // The message's length in `bytes`; 0: it is on the socket.
  alignas(64) std::atomic<uint32_t> length;
  uint32_t reserved;
  char bytes[kTurnMessageLimit];
};

struct TurnPage {
  TurnSlot requests;  // the program's
  TurnSlot answers;   // the machine's
  // Set by either side that ends the connection; both counts move with it.
  alignas(64) std::atomic<uint32_t> closed;
};

constexpr size_t kTurnPageBytes = (sizeof(TurnPage) + 4095) & ~size_t{4095};

// Memory files that cross between a program and the machine. The side
// that maps a file another process holds must know the file keeps its
// size: a file cut short under a mapping faults (SIGBUS) whoever touches
// the lost pages. So such a file is made at its size and sealed there
// (no shrinking, no growing, no further seals); the side that maps one it
// was given refuses it unless it is sealed so and at least `length` long.
// NewSealedMemoryFile answers -1 when no file could be made.
int NewSealedMemoryFile(const char* name, size_t length);
bool IsSealedMemoryFile(int file, size_t length);

// A new page: its memory file in *file (for the attach) and its mapping;
// null when none could be made.
TurnPage* NewTurnPage(int* file);
// Maps a page a peer passed (the descriptor stays the caller's); null when
// the file is no page, or one whose size is not sealed.
TurnPage* MapTurnPage(int file);
void UnmapTurnPage(TurnPage* page);

// Puts `message` for the other side: in the slot when it fits and passes
// no descriptor, else on the socket `fd`; then moves the slot's count.
// False when the socket failed.
bool PutTurn(TurnSlot& slot, int fd, const Message& message, int passFd = -1);

enum class TurnResult { kMessage, kClosed, kMalformed };
// Waits until the slot's count passes `*seen` (looking for `lookoutUs` of
// real time first), then reads that message from the slot or the socket.
// kClosed when the connection ended (the page's `closed`, or the socket's
// end) before it came.
TurnResult TakeTurn(TurnPage& page, TurnSlot& slot, uint32_t* seen, int fd, int lookoutUs, Message* message,
                    int* passedFd = nullptr);

// Ends the connection for both sides' waits.
void CloseTurns(TurnPage& page);

// How long each side looks at the count before it sleeps: the program for
// its answer, the machine for the program's next request.
constexpr int kTurnAnswerLookoutUs = 30;
constexpr int kTurnRequestLookoutUs = 30;

}  // namespace platform::machine
