// A driver's MIDI input reaches the program as whole messages however its
// reads cut them: a message begun in one read ends in the next.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <vector>

#include "platform/winmm/driver_devices.h"
#include "platform/winmm/mmsystem.h"
#include "platform/winmm/virtual_ports.h"

namespace {

using platform::winmm::DriverMidiDevices;
using platform::winmm::DriverMidiPin;
using Bytes = std::vector<uint8_t>;

// Hands out its reads one by one, as a driver's pin that had them in pieces.
struct Reads {
  std::mutex lock;
  std::condition_variable wake;
  std::deque<Bytes> pending;
  bool woken = false;
};

class ScriptedPin : public DriverMidiPin {
 public:
  explicit ScriptedPin(Reads& reads) : fReads(reads) {}
  bool Write(const uint8_t*, size_t) override { return false; }
  size_t Read(uint8_t* bytes, size_t room) override {
    std::lock_guard<std::mutex> hold(fReads.lock);
    if (fReads.pending.empty()) return 0;
    const Bytes next = fReads.pending.front();
    fReads.pending.pop_front();
    const size_t n = std::min(room, next.size());
    std::memcpy(bytes, next.data(), n);
    return n;
  }
  void Wait() override {
    std::unique_lock<std::mutex> hold(fReads.lock);
    fReads.wake.wait_for(hold, std::chrono::milliseconds(20),
                         [&] { return !fReads.pending.empty() || fReads.woken; });
    fReads.woken = false;
  }
  void Wake() override {
    std::lock_guard<std::mutex> hold(fReads.lock);
    fReads.woken = true;
    fReads.wake.notify_all();
  }

 private:
  Reads& fReads;
};

class OneInput : public DriverMidiDevices {
 public:
  explicit OneInput(Reads& reads) : fReads(reads) {}
  std::vector<Device> Outputs() override { return {}; }
  std::vector<Device> Inputs() override { return {{"Scripted In", u"\\\\?\\scripted"}}; }
  std::unique_ptr<DriverMidiPin> Open(const Device&, bool input) override {
    if (!input) return nullptr;
    return std::make_unique<ScriptedPin>(fReads);
  }

 private:
  Reads& fReads;
};

struct Received {
  std::mutex lock;
  std::vector<DWORD> messages;
  std::vector<Bytes> buffers;  // MIM_LONGDATA
};

void CALLBACK Callback(HMIDIIN, UINT message, DWORD_PTR instance, DWORD_PTR param1, DWORD_PTR) {
  auto* r = reinterpret_cast<Received*>(instance);
  std::lock_guard<std::mutex> hold(r->lock);
  if (message == MIM_DATA) r->messages.push_back(static_cast<DWORD>(param1));
  if (message == MIM_LONGDATA) {
    const auto* header = reinterpret_cast<const MIDIHDR*>(param1);
    const auto* data = reinterpret_cast<const uint8_t*>(header->lpData);
    r->buffers.emplace_back(data, data + header->dwBytesRecorded);
  }
}

UINT ScriptedDevice() {
  for (UINT i = 0; i < midiInGetNumDevs(); ++i) {
    MIDIINCAPSA caps{};
    if (midiInGetDevCapsA(i, &caps, sizeof(caps)) == MMSYSERR_NOERROR && std::strcmp(caps.szPname, "Scripted In") == 0)
      return i;
  }
  return ~0u;
}

TEST(DriverMidiInput, AMessageCutBetweenReadsArrivesWhole) {
  Reads reads;
  platform::winmm::SetDriverMidiDevices(std::make_shared<OneInput>(reads));
  UINT device = ~0u;
  for (UINT i = 0; i < midiInGetNumDevs(); ++i) {
    MIDIINCAPSA caps{};
    if (midiInGetDevCapsA(i, &caps, sizeof(caps)) == MMSYSERR_NOERROR && std::strcmp(caps.szPname, "Scripted In") == 0)
      device = i;
  }
  ASSERT_NE(device, ~0u);
  Received received;
  HMIDIIN in = nullptr;
  ASSERT_EQ(midiInOpen(&in, device, reinterpret_cast<DWORD_PTR>(Callback), reinterpret_cast<DWORD_PTR>(&received),
                       CALLBACK_FUNCTION),
            MMSYSERR_NOERROR);
  ASSERT_EQ(midiInStart(in), MMSYSERR_NOERROR);
  {
    // A note cut after its key, a real-time byte inside a controller
    // change, then running status cut after its first data byte.
    std::lock_guard<std::mutex> hold(reads.lock);
    reads.pending = {{0x90, 0x3C}, {0x40, 0xB0}, {0x07, 0xF8}, {0x64, 0x08}, {0x09}};
    reads.wake.notify_all();
  }
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (std::chrono::steady_clock::now() < until) {
    platform::winmm::WaitForDelivery();
    std::lock_guard<std::mutex> hold(received.lock);
    if (received.messages.size() >= 4) break;
  }
  platform::winmm::WaitForDelivery();
  {
    std::lock_guard<std::mutex> hold(received.lock);
    EXPECT_EQ(received.messages, (std::vector<DWORD>{0x403C90, 0xF8, 0x6407B0, 0x0908B0}));
  }
  EXPECT_EQ(midiInClose(in), MMSYSERR_NOERROR);
  platform::winmm::SetDriverMidiDevices(nullptr);
}

// A system-exclusive message the driver's reads cut in three fills one
// buffer, as the program's buffer takes it whole; the note after it
// arrives as a message of its own.
TEST(DriverMidiInput, ASystemExclusiveMessageCutBetweenReadsFillsOneBuffer) {
  Reads reads;
  platform::winmm::SetDriverMidiDevices(std::make_shared<OneInput>(reads));
  const UINT device = ScriptedDevice();
  ASSERT_NE(device, ~0u);
  Received received;
  HMIDIIN in = nullptr;
  ASSERT_EQ(midiInOpen(&in, device, reinterpret_cast<DWORD_PTR>(Callback), reinterpret_cast<DWORD_PTR>(&received),
                       CALLBACK_FUNCTION),
            MMSYSERR_NOERROR);
  char buffers[2][64];
  MIDIHDR headers[2]{};
  for (int i = 0; i < 2; ++i) {
    headers[i].lpData = buffers[i];
    headers[i].dwBufferLength = sizeof(buffers[i]);
    ASSERT_EQ(midiInPrepareHeader(in, &headers[i], sizeof(MIDIHDR)), MMSYSERR_NOERROR);
    ASSERT_EQ(midiInAddBuffer(in, &headers[i], sizeof(MIDIHDR)), MMSYSERR_NOERROR);
  }
  ASSERT_EQ(midiInStart(in), MMSYSERR_NOERROR);
  {
    std::lock_guard<std::mutex> hold(reads.lock);
    reads.pending = {{0xF0, 0x00, 0x00}, {0x33, 0x07, 0xF8, 0x21}, {0x00, 0xF7, 0x90}, {0x3C, 0x40}};
    reads.wake.notify_all();
  }
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (std::chrono::steady_clock::now() < until) {
    platform::winmm::WaitForDelivery();
    std::lock_guard<std::mutex> hold(received.lock);
    if (received.messages.size() >= 2) break;
  }
  platform::winmm::WaitForDelivery();
  {
    std::lock_guard<std::mutex> hold(received.lock);
    EXPECT_EQ(received.buffers, (std::vector<Bytes>{{0xF0, 0x00, 0x00, 0x33, 0x07, 0x21, 0x00, 0xF7}}));
    EXPECT_EQ(received.messages, (std::vector<DWORD>{0xF8, 0x403C90}));
  }
  EXPECT_EQ(midiInReset(in), MMSYSERR_NOERROR);
  EXPECT_EQ(midiInClose(in), MMSYSERR_NOERROR);
  platform::winmm::SetDriverMidiDevices(nullptr);
}

}  // namespace
