// A program that attaches to the machine its test program serves and uses
// the machine's MIDI ports as any program of the package does, through the
// multimedia calls alone. The scenario is the first argument; the exit
// status says what went wrong (0: everything as expected).
//
//   list [--plug <name>]   prints "in <name>" and "out <name>", one a port,
//                          in the order the calls list them (with --plug a
//                          device of this program's own is plugged first)
//   echo <port> <count>    opens the port's input and output, sets the
//                          machine's event "zarn midi ready", takes <count>
//                          messages (short or system-exclusive) and writes
//                          each back to the output as it came (with the
//                          machine's event "zarn midi done": sets the ready
//                          event again and waits for it before closing)
//   hold <port>            opens both, sets the event and waits to be killed
//   open-in <port>         opens the input once: the exit status is the
//                          open's MMRESULT
//   send <port> <length>   opens the output, sets the event, waits for the
//                          machine's event "zarn midi go" (at once when
//                          there is none), writes a system-exclusive
//                          message of <length> bytes (F0, then 0, 1, 2 ...
//                          counting modulo 128, then F7) and the note
//                          90 3C 7F, sets the event again and closes the
//                          output once the machine's event "zarn midi
//                          done" is set (at once when there is none)
//   write-later <port>     opens the output, sets the event, waits for the
//                          machine's event "zarn midi go" and writes a note:
//                          the exit status is the write's MMRESULT
#include <unistd.h>

#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/win32/errors.h"
#include "platform/win32/handles.h"
#include "platform/win32/sync.h"
#include "platform/winmm/mmsystem.h"
#include "platform/winmm/virtual_ports.h"

namespace {

int Fail(int code, const char* what) {
  std::fprintf(stderr, "midi machine program: %s\n", what);
  return code;
}

std::string InName(UINT id) {
  MIDIINCAPSW caps{};
  if (midiInGetDevCapsW(id, &caps, sizeof caps) != MMSYSERR_NOERROR) return {};
  std::string name;
  for (const WCHAR* c = caps.szPname; *c; ++c) name += static_cast<char>(*c);
  return name;
}

std::string OutName(UINT id) {
  MIDIOUTCAPSA caps{};
  if (midiOutGetDevCapsA(id, &caps, sizeof caps) != MMSYSERR_NOERROR) return {};
  return caps.szPname;
}

UINT FindIn(const std::string& name) {
  for (UINT i = 0; i < midiInGetNumDevs(); ++i)
    if (InName(i) == name) return i;
  return ~0u;
}

UINT FindOut(const std::string& name) {
  for (UINT i = 0; i < midiOutGetNumDevs(); ++i)
    if (OutName(i) == name) return i;
  return ~0u;
}

bool Ready() {
  HANDLE ready = OpenEventW(EVENT_ALL_ACCESS, FALSE, u"zarn midi ready");
  if (!ready) return false;
  const bool set = SetEvent(ready);
  CloseHandle(ready);
  return set;
}

int List(int argc, char** argv) {
  std::unique_ptr<platform::winmm::VirtualPortPair> own;
  if (argc > 3 && std::strcmp(argv[2], "--plug") == 0)
    own = std::make_unique<platform::winmm::VirtualPortPair>(argv[3]);
  for (UINT i = 0; i < midiInGetNumDevs(); ++i) std::printf("in %s\n", InName(i).c_str());
  for (UINT i = 0; i < midiOutGetNumDevs(); ++i) std::printf("out %s\n", OutName(i).c_str());
  return 0;
}

// What the input took, in order: short messages and whole buffers.
struct Taken {
  std::mutex lock;
  std::condition_variable changed;
  std::vector<std::vector<uint8_t>> messages;
  HMIDIIN in = nullptr;
};

void CALLBACK OnInput(HMIDIIN, UINT kind, DWORD_PTR instance, DWORD_PTR first, DWORD_PTR) {
  auto* taken = reinterpret_cast<Taken*>(instance);
  std::lock_guard<std::mutex> hold(taken->lock);
  if (kind == MIM_DATA) {
    const auto message = static_cast<DWORD>(first);
    const uint8_t status = static_cast<uint8_t>(message);
    const size_t length = status >= 0xF8 ? 1 : (status & 0xF0) == 0xC0 || (status & 0xF0) == 0xD0 ? 2 : 3;
    std::vector<uint8_t> bytes;
    for (size_t k = 0; k < length; ++k) bytes.push_back(static_cast<uint8_t>(message >> (8 * k)));
    taken->messages.push_back(bytes);
  } else if (kind == MIM_LONGDATA) {
    auto* header = reinterpret_cast<MIDIHDR*>(first);
    if (header->dwBytesRecorded == 0) return;
    taken->messages.emplace_back(reinterpret_cast<uint8_t*>(header->lpData),
                                 reinterpret_cast<uint8_t*>(header->lpData) + header->dwBytesRecorded);
  }
  taken->changed.notify_all();
}

int Echo(const std::string& port, size_t count) {
  const UINT inId = FindIn(port), outId = FindOut(port);
  if (inId == ~0u || outId == ~0u) return Fail(10, "the machine's port is not listed");
  Taken taken;
  const MMRESULT opened = midiInOpen(&taken.in, inId, reinterpret_cast<DWORD_PTR>(&OnInput),
                                     reinterpret_cast<DWORD_PTR>(&taken), CALLBACK_FUNCTION);
  if (opened != MMSYSERR_NOERROR) {
    std::fprintf(stderr, "midi machine program: the open answered %u\n", opened);
    return Fail(11, "the input did not open");
  }
  HMIDIOUT out = nullptr;
  if (midiOutOpen(&out, outId, 0, 0, CALLBACK_NULL) != MMSYSERR_NOERROR) return Fail(12, "the output did not open");
  char data[2][256];
  MIDIHDR buffers[2]{};
  for (int k = 0; k < 2; ++k) {
    buffers[k].lpData = data[k];
    buffers[k].dwBufferLength = sizeof data[k];
    if (midiInPrepareHeader(taken.in, &buffers[k], sizeof buffers[k]) != MMSYSERR_NOERROR ||
        midiInAddBuffer(taken.in, &buffers[k], sizeof buffers[k]) != MMSYSERR_NOERROR)
      return Fail(13, "the input's buffers");
  }
  if (midiInStart(taken.in) != MMSYSERR_NOERROR) return Fail(14, "the input did not start");
  if (!Ready()) return Fail(15, "the machine's event is not there");
  std::vector<std::vector<uint8_t>> messages;
  {
    std::unique_lock<std::mutex> hold(taken.lock);
    taken.changed.wait(hold, [&] { return taken.messages.size() >= count; });
    messages = taken.messages;
  }
  for (const auto& message : messages) {
    if (message[0] == 0xF0) {
      std::vector<char> bytes(message.begin(), message.end());
      MIDIHDR header{};
      header.lpData = bytes.data();
      header.dwBufferLength = static_cast<DWORD>(bytes.size());
      if (midiOutPrepareHeader(out, &header, sizeof header) != MMSYSERR_NOERROR ||
          midiOutLongMsg(out, &header, sizeof header) != MMSYSERR_NOERROR || !(header.dwFlags & MHDR_DONE) ||
          midiOutUnprepareHeader(out, &header, sizeof header) != MMSYSERR_NOERROR)
        return Fail(16, "a long message did not go out");
    } else {
      DWORD word = 0;
      for (size_t k = 0; k < message.size(); ++k) word |= static_cast<DWORD>(message[k]) << (8 * k);
      if (midiOutShortMsg(out, word) != MMSYSERR_NOERROR) return Fail(17, "a short message did not go out");
    }
  }
  // The device may take a while to play it all: with the machine's event
  // "zarn midi done" the output stays open until it is set.
  if (HANDLE done = OpenEventW(EVENT_ALL_ACCESS, FALSE, u"zarn midi done")) {
    if (!Ready()) return Fail(15, "the machine's event is not there");
    if (WaitForSingleObject(done, INFINITE) != WAIT_OBJECT_0) return Fail(19, "the wait for the end");
    CloseHandle(done);
  }
  midiInReset(taken.in);
  for (auto& buffer : buffers) midiInUnprepareHeader(taken.in, &buffer, sizeof buffer);
  if (midiInClose(taken.in) != MMSYSERR_NOERROR || midiOutClose(out) != MMSYSERR_NOERROR)
    return Fail(18, "the closes");
  return 0;
}

int Hold(const std::string& port) {
  HMIDIIN in = nullptr;
  HMIDIOUT out = nullptr;
  const UINT inId = FindIn(port), outId = FindOut(port);
  if (inId == ~0u || outId == ~0u) return Fail(10, "the machine's port is not listed");
  if (midiInOpen(&in, inId, 0, 0, CALLBACK_NULL) != MMSYSERR_NOERROR) return Fail(11, "the input did not open");
  if (midiOutOpen(&out, outId, 0, 0, CALLBACK_NULL) != MMSYSERR_NOERROR) return Fail(12, "the output did not open");
  if (!Ready()) return Fail(15, "the machine's event is not there");
  for (;;) pause();
}

int OpenIn(const std::string& port) {
  const UINT id = FindIn(port);
  if (id == ~0u) return Fail(10, "the machine's port is not listed");
  HMIDIIN in = nullptr;
  const MMRESULT result = midiInOpen(&in, id, 0, 0, CALLBACK_NULL);
  if (result == MMSYSERR_NOERROR) midiInClose(in);
  return static_cast<int>(result);
}

int WriteLater(const std::string& port) {
  const UINT id = FindOut(port);
  if (id == ~0u) return Fail(10, "the machine's port is not listed");
  HMIDIOUT out = nullptr;
  if (midiOutOpen(&out, id, 0, 0, CALLBACK_NULL) != MMSYSERR_NOERROR) return Fail(12, "the output did not open");
  HANDLE go = OpenEventW(EVENT_ALL_ACCESS, FALSE, u"zarn midi go");
  if (!go || !Ready()) return Fail(15, "the machine's events are not there");
  if (WaitForSingleObject(go, INFINITE) != WAIT_OBJECT_0) return Fail(16, "the wait for the go");
  const MMRESULT result = midiOutShortMsg(out, 0x7F3C90);
  midiOutClose(out);
  return static_cast<int>(result);
}

int Send(const std::string& port, size_t length) {
  if (length < 2) return Fail(2, "a system-exclusive message has at least its two ends");
  const UINT id = FindOut(port);
  if (id == ~0u) return Fail(10, "the machine's port is not listed");
  HMIDIOUT out = nullptr;
  if (midiOutOpen(&out, id, 0, 0, CALLBACK_NULL) != MMSYSERR_NOERROR) return Fail(12, "the output did not open");
  if (HANDLE go = OpenEventW(EVENT_ALL_ACCESS, FALSE, u"zarn midi go")) {
    if (!Ready()) return Fail(15, "the machine's event is not there");
    if (WaitForSingleObject(go, INFINITE) != WAIT_OBJECT_0) return Fail(16, "the wait for the go");
    CloseHandle(go);
  }
  std::vector<char> bytes(length);
  for (size_t k = 1; k + 1 < length; ++k) bytes[k] = static_cast<char>((k - 1) % 128);
  bytes.front() = static_cast<char>(0xF0);
  bytes.back() = static_cast<char>(0xF7);
  MIDIHDR header{};
  header.lpData = bytes.data();
  header.dwBufferLength = static_cast<DWORD>(bytes.size());
  if (midiOutPrepareHeader(out, &header, sizeof header) != MMSYSERR_NOERROR ||
      midiOutLongMsg(out, &header, sizeof header) != MMSYSERR_NOERROR || !(header.dwFlags & MHDR_DONE) ||
      midiOutUnprepareHeader(out, &header, sizeof header) != MMSYSERR_NOERROR)
    return Fail(16, "the long message did not go out");
  if (midiOutShortMsg(out, 0x7F3C90) != MMSYSERR_NOERROR) return Fail(17, "the note did not go out");
  if (HANDLE done = OpenEventW(EVENT_ALL_ACCESS, FALSE, u"zarn midi done")) {
    if (!Ready()) return Fail(15, "the machine's event is not there");
    if (WaitForSingleObject(done, INFINITE) != WAIT_OBJECT_0) return Fail(16, "the wait for the end");
    CloseHandle(done);
  }
  if (midiOutClose(out) != MMSYSERR_NOERROR) return Fail(18, "the close");
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string scenario = argc > 1 ? argv[1] : "";
  if (scenario == "list") return List(argc, argv);
  if (scenario == "echo" && argc > 3) return Echo(argv[2], std::strtoul(argv[3], nullptr, 10));
  if (scenario == "hold" && argc > 2) return Hold(argv[2]);
  if (scenario == "open-in" && argc > 2) return OpenIn(argv[2]);
  if (scenario == "write-later" && argc > 2) return WriteLater(argv[2]);
  if (scenario == "send" && argc > 3) return Send(argv[2], std::strtoul(argv[3], nullptr, 10));
  return Fail(2, "usage: list | echo <port> <count> | hold <port> | open-in <port> | send <port> <length> | write-later <port>");
}
