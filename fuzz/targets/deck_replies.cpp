// What a video device's RS-422 port hands the deck controller: the deck's
// replies and the device's frame-info packets, cut into reads anywhere.
// Two controllers run side by side on two devices of the test family, on
// one manual clock, each polling its deck as it does on its own.
//
// Byte 0 bit 0 clear: only replies the controller cannot use reach the
// first controller (framed replies of any command and length whose sum is
// wrong, some split over two reads, some behind frame-info packets); the
// second hears nothing. A reply it cannot use leaves the controller where
// a timeout leaves it: both say and write the very same things.
// Bit 0 set: any bytes at all reach the first controller.
// Either way, once the line has been quiet a while, a good status reply
// and a good time reply reach both, and both take them.
// Byte 0 bit 1: the timecode comes from the deck (clear) or the device.
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "fuzz/FuzzCheck.h"
#include "platform/win32/clock.h"
#include "video/lib/PreferredDevice.h"
#include "video/lib/Sony9PinMaster.h"
#include "video/lib/VideoConfig.h"
#include "video/lib/testing/TestVideoDevice.h"
#include "video/lib/testing/TestVideoService.h"

namespace {

using Bytes = std::vector<uint8_t>;
using zarn::Sony9PinMaster;

Bytes WithSum(Bytes message) {
  uint8_t sum = 0;
  for (uint8_t b : message) sum = static_cast<uint8_t>(sum + b);
  message.push_back(sum);
  return message;
}

Bytes FrameInfo(uint8_t type, uint32_t frame) {
  Bytes packet = {'Z', 'A', 'R', 'N', '4', '2', '2', type, 0, 0, 0, 0};
  std::memcpy(packet.data() + 8, &frame, 4);
  return packet;
}

// Reads the input from the front; zeros once it ran out.
struct Reader {
  const uint8_t* data;
  size_t size;
  size_t at = 0;
  bool More() const { return at < size; }
  uint8_t Byte() { return at < size ? data[at++] : 0; }
};

// The clock a millisecond at a time; each controller does what the step
// woke before the next.
void Run(int ms) {
  for (int i = 0; i < ms; ++i) {
    platform::Clock::AdvanceMs(1);
    platform::Clock::WaitForMachineThreadsAsleep(2000);
  }
}

// What a client of the controller can see of it.
std::string StateOf(Sony9PinMaster& m) {
  std::string state = std::to_string(m.GetTransportState()) + " " + std::to_string(m.GetCurrentFrame()) + " " +
                      std::to_string(m.GetLastErrorByte()) + " " + (m.HasRecentReply() ? "r" : "-") +
                      (m.IsDropFrame() ? "d" : "-") + " ";
  for (char16_t c : m.GetStatusText()) state.push_back(static_cast<char>(c));
  const bool bits[] = {m.IsTapeOut(),      m.IsHardError(),    m.IsLocal(),         m.IsStandby(),
                       m.IsStopped(),      m.IsEjecting(),     m.IsRewinding(),     m.IsFastForwarding(),
                       m.IsRecording(),    m.IsPlaying(),      m.IsServoLocked(),   m.IsShuttling(),
                       m.IsJogging(),      m.IsVarSpeed(),     m.IsReverse(),       m.IsStill(),
                       m.IsCueUpComplete(), m.StatusByte4Bit0(), m.StatusByte5Bit2(), m.IsEndOfTape()};
  state += " ";
  for (bool b : bits) state.push_back(b ? '1' : '0');
  return state;
}

std::vector<std::pair<Bytes, bool>> WritesSince(TestVideoDevice& device, size_t from) {
  const auto all = device.PortWrites();
  return {all.begin() + static_cast<long>(from < all.size() ? from : all.size()), all.end()};
}

// Until the device handed every read to its controller (a read a pass).
void RunUntilRead(TestVideoDevice& device) {
  for (int i = 0; i < 400 && device.PortReadsLeft() > 0; ++i) Run(1);
  FUZZ_CHECK(device.PortReadsLeft() == 0);
}

// One reply the controller cannot use: CMD1 of any group with n data
// bytes, CMD2, the data, and a sum that is not theirs. No byte of it is
// the first of the device's frame-info tag: a packet begins only between
// replies or their parts, so a tag inside one would make other replies of
// its bytes (some of them good).
uint8_t NotTag(uint8_t byte) { return byte == 'Z' ? 'Y' : byte; }
Bytes UnusableReply(Reader& in) {
  const uint8_t first = NotTag(in.Byte());
  const uint8_t n = first & 0x0F;
  Bytes reply = {first, NotTag(in.Byte())};
  for (uint8_t i = 0; i < n; ++i) reply.push_back(NotTag(in.Byte()));
  const uint8_t good = WithSum(reply).back();
  uint8_t sum = static_cast<uint8_t>(good + 1 + in.Byte() % 255);
  if (sum == 'Z') sum = static_cast<uint8_t>(sum == static_cast<uint8_t>(good + 1) ? good + 2 : good + 1);
  reply.push_back(sum);
  return reply;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  Reader in{data + 1, size - 1};
  const bool noise = data[0] & 1;
  const uint32_t timecodeSource = (data[0] >> 1) & 1;
  platform::Clock::SetManual(true);
  auto first = std::make_shared<TestVideoDevice>();
  auto second = std::make_shared<TestVideoDevice>();
  first->softwareID = 1;
  second->softwareID = 2;
  first->registers[12] = second->registers[12] = timecodeSource;
  PreferredDevice::SetFactoryMaker([first, second] {
    return std::make_unique<TestVideoServiceFactory>(std::vector<std::shared_ptr<TestVideoDevice>>{first, second});
  });
  {
    Sony9PinMaster a(uint64_t{1} << 1), b(uint64_t{1} << 2);
    const int blocked = platform::Clock::BlockedThreads();
    FUZZ_CHECK(a.Open());
    FUZZ_CHECK(b.Open());
    FUZZ_CHECK(platform::Clock::WaitForBlockedThreads(blocked + 2));
    Sony9PinMaster::SetRateInfo(a.GetConfig(), 25, false);
    Sony9PinMaster::SetRateInfo(b.GetConfig(), 25, false);
    Run(120);  // the first polls are out
    const size_t fromA = first->PortWrites().size(), fromB = second->PortWrites().size();

    int reads = 0;
    while (in.More() && reads++ < 48) {
      const uint8_t control = in.Byte();
      if (noise) {
        Bytes chunk;
        for (uint8_t i = 0; i < (control & 0x3F) + 1; ++i) chunk.push_back(in.Byte());
        first->QueuePortRead(std::move(chunk));
      } else {
        // Bit 0 a frame-info packet first, bit 1 the reply in two reads,
        // bits 2-3 the quiet before the next read (0, 1, 3 or 10 ms).
        Bytes chunk;
        if (control & 1) {
          const uint8_t type = in.Byte() & 3;
          chunk = FrameInfo(type, uint32_t{in.Byte()} | uint32_t{in.Byte()} << 8);
        }
        const Bytes reply = UnusableReply(in);
        const size_t cut = (control & 2) ? 1 + in.Byte() % reply.size() : reply.size();
        chunk.insert(chunk.end(), reply.begin(), reply.begin() + static_cast<long>(cut));
        first->QueuePortRead(std::move(chunk));
        if (cut < reply.size()) first->QueuePortRead(Bytes(reply.begin() + static_cast<long>(cut), reply.end()));
      }
      RunUntilRead(*first);
      static const int kQuiet[4] = {0, 1, 3, 10};
      Run(kQuiet[(control >> 2) & 3]);
    }
    // A quiet line, past the time a cut reply waits for its rest.
    Run(300);
    if (!noise) {
      FUZZ_CHECK(StateOf(a) == StateOf(b));
      FUZZ_CHECK(WritesSince(*first, fromA) == WritesSince(*second, fromB));
    }

    // The deck answers: standby and tape in, and a position.
    const Bytes status = WithSum({0x79, 0x20, 0x00, 0x80, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00});
    const uint8_t type = timecodeSource == 0 ? 1 : 2;
    Bytes time = FrameInfo(type, 1234);
    const Bytes position = WithSum({0x74, 0x04, 0x05, 0x10, 0x00, 0x00});  // 00:00:10:05
    time.insert(time.end(), position.begin(), position.end());
    for (TestVideoDevice* device : {first.get(), second.get()}) {
      device->QueuePortRead(status);
      device->QueuePortRead(time);
    }
    RunUntilRead(*first);
    RunUntilRead(*second);
    FUZZ_CHECK(a.IsStandby() && !a.IsTapeOut() && !a.IsLocal());
    FUZZ_CHECK(a.GetCurrentFrame() == 10 * 25 + 5);
    FUZZ_CHECK(a.HasRecentReply());
    if (!noise) {
      FUZZ_CHECK(StateOf(a) == StateOf(b));
      FUZZ_CHECK(WritesSince(*first, fromA) == WritesSince(*second, fromB));
    }
    // It goes on polling.
    const size_t written = first->PortWrites().size();
    Run(600);
    FUZZ_CHECK(first->PortWrites().size() > written);
  }
  PreferredDevice::SetFactoryMaker(nullptr);
  platform::Clock::SetManual(false);
  return 0;
}
