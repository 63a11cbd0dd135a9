// The messages between a serving machine and the programs attached to it.
// Every kind is one row of ZARN_MACHINE_MESSAGES: its name, its number, the
// most bytes its tail may carry, and its fixed 64-bit words. The message
// records, the encoder and the decoder are all made from that one table, so
// the program's side and the machine's side cannot read a message apart.
//
// On the wire a message is a header of two little-endian 32-bit words (the
// kind's number, the tail's length), then the kind's words (8 bytes each,
// little-endian, in table order), then the tail. A header names the whole
// length before any of the body is read, so a reader refuses an unknown
// kind or an oversized tail without taking more bytes from the peer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

namespace platform::machine {

// The version both sides speak; an attach of another version is refused.
constexpr uint64_t kProtocolVersion = 2;
// The most bytes a buffered device request moves each way.
constexpr size_t kMaxTransfer = 1u << 20;
constexpr size_t kHeaderSize = 8;
// A METHOD_NEITHER request's buffers up to this size travel with it as they
// were when the program made the request: the driver's first reads of them
// need not reach into the program.
constexpr size_t kSnapshotLimit = 4096;
// The largest mailslot message that travels between programs.
constexpr size_t kMaxMailslotMessage = 65536;

// M(Name, number, tail limit, W(word) ...)
//   Attach        a program's first message on a connection; role 0 opens
//                 the program's life connection (its close is the program's
//                 death), role 1 a connection of one of its threads; the
//                 tail is the program's name (UTF-8).
//   Open          "\\.\Name" (tail: the name after "\\.\", UTF-16LE).
//   Control       DeviceIoControl; in/out are the program's own addresses;
//                 the tail carries the input of a buffered or direct
//                 request (a METHOD_NEITHER request's in and out bytes
//                 when both are small and the program found its output
//                 writable, or nothing), the reply's tail its output (of
//                 a METHOD_NEITHER request: what the driver wrote into the
//                 out bytes that came with it, as records of offset into
//                 the output and length, each 32-bit little-endian, then
//                 the bytes), its status the request's NTSTATUS (what an
//                 OVERLAPPED record holds).
//   Close         the program's machine handle.
//   Status        the machine's text report (the reply's tail).
//   Stop          ends the machine once its programs have been told.
//   SharePages    from the machine, inside a request: the program makes
//                 its pages at `address` shared and passes their memory
//                 file with the reply (a driver locked them and maps them).
//   MapPages      from the machine, inside a request: the program maps the
//                 memory file that comes with the message and answers its
//                 address (kernel memory mapped to user mode).
//   EventSet      from the machine on the life connection: the kernel set
//                 the program's event `handle`.
//   Unmap         from the machine on the life connection: a mapping of
//                 MapPages is no longer the kernel's.
//   ClockMoved    from the machine on the life connection: its clock
//                 changed (the attach reply passed the page it is in); the
//                 program's timed waits look at it again.
//   OpenEvent     a named event of the machine (tail: the name, UTF-16LE),
//                 made when `create` and it does not exist; `existed` says
//                 it did. SignalEvent sets (operation 0), resets (1) or
//                 pulses (2) it; WaitEvent waits on it in the machine for
//                 `ms` (INFINITE allowed) and answers WAIT_OBJECT_0 or
//                 WAIT_TIMEOUT. The handle closes with Close.
//   RegisterMessage the machine's number of a registered window message
//                 (tail: the name, UTF-16LE); one number per name on the
//                 whole machine.
//   OpenMailslot  a mailslot of the machine (tail: its "\\.\mailslot\"
//                 path, UTF-16LE): made with its largest message and read
//                 time-out when `create`, else opened for writing.
//                 MailslotWrite puts one message (the tail), MailslotRead
//                 takes the next of at most `capacity` bytes (waiting in
//                 the machine for the slot's time-out), MailslotInfo
//                 answers GetMailslotInfo (and sets the time-out first when
//                 `setTimeout`). The handle closes with Close.
//   WindowBase    the high bits this program's window handles carry, so a
//                 window is named by one number on the whole machine (0:
//                 the machine gives none; the windows stay the program's).
//   PostWindow    a message to another program's window, or to every
//                 program's top-level windows (hwnd HWND_BROADCAST); mode 0
//                 posts, 1 sends and answers the window's result, 2 asks
//                 whether the window is one.
//   WindowMessage from the machine on the life connection: what a program
//                 posted or sent to this program's window; a send (`id` not
//                 0) is answered with WindowAnswer, `delivered` 0 when the
//                 window is none. Mode 3 asks for the program's top-level
//                 window of a class and title (the tail and the words as
//                 FindWindow has them: wParam bit 0 a class, bit 1 a title,
//                 lParam the class's length): `result` its handle.
//   FindWindow    the top-level window of a class and title of another
//                 program (tail: the class's UTF-16LE units, then the
//                 title's; either left out when its flag is 0): the first
//                 program that has one answers with its handle, 0 when none.
//   MidiPorts     the machine's MIDI ports of a direction (`input` 1 the
//                 inputs): the reply's tail one record a port, in the
//                 machine's order, each its 64-bit id (little-endian), its
//                 name's length in one byte and the name.
//   MidiOpen      opens the port of that id for this program: `error` an
//                 MMRESULT, `handle` the machine's handle (closed with
//                 Close, or with the program).
//   MidiOut       what the program writes to an output it opened (the
//                 tail, one message); `result` an MMRESULT.
//   MidiInput     from the machine on the life connection: bytes the
//                 device sent to the input the program holds as `handle`.
//   Unserved      the machine's answer to a request no service of its
//                 program takes (a machine without MIDI ports).
//   KsFilters     the port class filters of the machine's drivers, in the
//                 order they were registered: the reply's tail one record a
//                 filter (platform/ks encodes and decodes them).
#define ZARN_MACHINE_MESSAGES(M, W)                                                                    \
  M(Attach, 1, 256, W(version) W(role))                                                                \
  M(AttachReply, 2, 0, W(error) W(machineProcessId))                                                   \
  M(Open, 3, 1024, W(access) W(flags))                                                                 \
  M(OpenReply, 4, 0, W(error) W(handle))                                                               \
  M(Control, 5, ::platform::machine::kMaxTransfer, W(handle) W(code) W(in) W(inSize) W(out) W(outSize)) \
  M(ControlReply, 6, ::platform::machine::kMaxTransfer, W(result) W(error) W(returned) W(status))      \
  M(Close, 7, 0, W(handle))                                                                            \
  M(CloseReply, 8, 0, W(result) W(error))                                                              \
  M(Status, 9, 0, )                                                                                    \
  M(StatusReply, 10, 65536, )                                                                          \
  M(Stop, 11, 0, )                                                                                     \
  M(StopReply, 12, 0, )                                                                                \
  M(SharePages, 13, 0, W(address) W(pages))                                                            \
  M(SharePagesReply, 14, 0, W(error))                                                                  \
  M(MapPages, 15, 0, W(pages) W(readOnly))                                                             \
  M(MapPagesReply, 16, 0, W(error) W(address))                                                         \
  M(EventSet, 17, 0, W(handle))                                                                        \
  M(Unmap, 18, 0, W(address) W(length))                                                               \
  M(ClockMoved, 19, 0, )                                                                               \
  M(OpenEvent, 20, 1024, W(create) W(manualReset) W(initialState))                                     \
  M(OpenEventReply, 21, 0, W(error) W(handle) W(existed))                                              \
  M(SignalEvent, 22, 0, W(handle) W(operation))                                                        \
  M(SignalEventReply, 23, 0, W(result) W(error))                                                       \
  M(WaitEvent, 24, 0, W(handle) W(ms))                                                                 \
  M(WaitEventReply, 25, 0, W(result) W(error))                                                        \
  M(RegisterMessage, 26, 1024, )                                                                       \
  M(RegisterMessageReply, 27, 0, W(error) W(number))                                                   \
  M(OpenMailslot, 28, 1024, W(create) W(maxMessageSize) W(readTimeout))                                \
  M(OpenMailslotReply, 29, 0, W(error) W(handle))                                                      \
  M(MailslotWrite, 30, ::platform::machine::kMaxMailslotMessage, W(handle))                            \
  M(MailslotWriteReply, 31, 0, W(result) W(error) W(written))                                          \
  M(MailslotRead, 32, 0, W(handle) W(capacity))                                                        \
  M(MailslotReadReply, 33, ::platform::machine::kMaxMailslotMessage, W(result) W(error))               \
  M(MailslotInfo, 34, 0, W(handle) W(setTimeout) W(readTimeout))                                       \
  M(MailslotInfoReply, 35, 0, W(result) W(error) W(maxMessageSize) W(nextSize) W(count) W(readTimeout)) \
  M(WindowBase, 36, 0, )                                                                               \
  M(WindowBaseReply, 37, 0, W(base))                                                                   \
  M(PostWindow, 38, 0, W(hwnd) W(message) W(wParam) W(lParam) W(mode))                                 \
  M(PostWindowReply, 39, 0, W(result) W(error))                                                        \
  M(WindowMessage, 40, 2048, W(hwnd) W(message) W(wParam) W(lParam) W(id) W(mode))                     \
  M(WindowAnswer, 41, 0, W(id) W(result) W(delivered))                                                 \
  M(WindowAnswerReply, 42, 0, )                                                                        \
  M(FindWindow, 43, 2048, W(hasClass) W(hasTitle) W(classUnits))                                       \
  M(FindWindowReply, 44, 0, W(hwnd))                                                                   \
  M(MidiPorts, 45, 0, W(input))                                                                        \
  M(MidiPortsReply, 46, 65536, )                                                                       \
  M(MidiOpen, 47, 0, W(input) W(port))                                                                 \
  M(MidiOpenReply, 48, 0, W(error) W(handle))                                                          \
  M(MidiOut, 49, ::platform::machine::kMaxTransfer, W(handle))                                         \
  M(MidiOutReply, 50, 0, W(result))                                                                    \
  M(MidiInput, 51, ::platform::machine::kMaxTransfer, W(handle))                                       \
  M(Unserved, 52, 0, )                                                                                 \
  M(KsFilters, 53, 0, )                                                                                \
  M(KsFiltersReply, 54, 65536, )

enum class Kind : uint32_t {
#define ZARN_MACHINE_KIND(Name, number, tail, words) k##Name = number,
#define ZARN_MACHINE_NO_WORD(name)
  ZARN_MACHINE_MESSAGES(ZARN_MACHINE_KIND, ZARN_MACHINE_NO_WORD)
#undef ZARN_MACHINE_KIND
};

#define ZARN_MACHINE_WORD_FIELD(name) uint64_t name = 0;
#define ZARN_MACHINE_RECORD(Name, number, tailLimit, words) \
  struct Name {                                             \
    static constexpr Kind kKind = Kind::k##Name;            \
    static constexpr size_t kTailLimit = tailLimit;         \
    words std::string tail;                                 \
  };
ZARN_MACHINE_MESSAGES(ZARN_MACHINE_RECORD, ZARN_MACHINE_WORD_FIELD)
#undef ZARN_MACHINE_RECORD
#undef ZARN_MACHINE_WORD_FIELD

// Any one message; std::monostate for none.
#define ZARN_MACHINE_ALTERNATIVE(Name, number, tail, words) , Name
using Message = std::variant<std::monostate ZARN_MACHINE_MESSAGES(ZARN_MACHINE_ALTERNATIVE, ZARN_MACHINE_NO_WORD)>;
#undef ZARN_MACHINE_ALTERNATIVE

// The table as data: what a reader checks a header against.
struct KindInfo {
  Kind kind;
  const char* name;
  size_t words;
  size_t tailLimit;
};
// The row of a kind number; null for a number no row has.
const KindInfo* FindKind(uint32_t number);

// The bytes of a message (header, words, tail). A tail over its kind's
// limit is cut to the limit: an encoder never makes what a decoder refuses.
std::string Encode(const Message& message);
// The same bytes into `to` when they fit its `room` (else nothing is
// written); answers their length either way (0 for no message).
size_t EncodeTo(const Message& message, char* to, size_t room);

enum class DecodeResult {
  kComplete,   // one whole message decoded; `used` bytes taken
  kNeedMore,   // a well-formed start; more bytes are needed
  kMalformed,  // unknown kind or a tail over the kind's limit
};
// Decodes the first message of `bytes`.
DecodeResult Decode(std::string_view bytes, Message* message, size_t* used);
// What a header says: the kind's row and the body's length after the
// header; null (malformed) for an unknown kind or an oversized tail.
const KindInfo* CheckHeader(std::string_view header, size_t* bodyLength);

// The kind of a message (Kind{0} for none) and its name for reports.
Kind KindOf(const Message& message);
const char* NameOf(const Message& message);

}  // namespace platform::machine

namespace platform::machine {

// The serving machine's socket: "machine.sock" in the machine root.
std::string SocketPath();

// Writes one whole message to a connected stream socket (no SIGPIPE: a
// peer gone away answers false); `passFd`, when not -1, goes with it.
bool Send(int fd, const Message& message, int passFd = -1);
enum class ReceiveResult { kMessage, kClosed, kMalformed };
// Reads one whole message. kClosed when the peer went away (also part way
// through a message), kMalformed when the header or body is refused: the
// caller then closes that connection. A descriptor that came with the
// message lands in *passedFd (-1 when none; closed when not asked for).
ReceiveResult Receive(int fd, Message* message, int* passedFd = nullptr);
// The same for a connection on which the peer sends one message and then
// waits for the answer (a program's request, the machine's question inside
// it): the whole message usually comes with one read. Bytes beyond the
// message are a peer that broke the turn: kMalformed.
ReceiveResult ReceiveTurn(int fd, Message* message, int* passedFd = nullptr);
// Looks for the next message (or the peer's end) for up to `microseconds`
// of real time before the caller sleeps in a read: a turn answered within
// tens of microseconds costs less looked for than slept for and woken.
void LookForTurn(int fd, int microseconds);
// How long each side of a connection without a turn page (a question to
// the machine from a program that does not attach) looks: the asker for
// the answer, the machine for the next question. A thread's connection
// waits on its turn page instead (machine_turn.h).
constexpr int kAnswerLookoutUs = 50;
constexpr int kRequestLookoutUs = 50;

}  // namespace platform::machine
